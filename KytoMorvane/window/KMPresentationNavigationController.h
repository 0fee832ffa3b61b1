#pragma once
// The contents of the presentation's thumbnail strip: one thumbnail per canvas in a row that is
// centred when it fits and scrolls when it does not, between a previous-canvas and a next-canvas
// button on the strip's centre line, with a button that ends the presentation. The presentation
// controller owns it and moves its window.
#include <QImage>
#include <QList>

#include <memory>

class KMModel;
class KMPresentationCanvasCell;
class KMPresentationNavigationWindow;
class QPushButton;
class QScrollArea;
class QWidget;

// What the strip asks of the presentation.
class PresentationNavigationDelegate {
public:
    virtual ~PresentationNavigationDelegate() = default;
    virtual qsizetype currentModelIndex() const = 0;
    virtual void prevCanvas() = 0;
    virtual void nextCanvas() = 0;
    virtual void moveToCanvas(qsizetype index) = 0;
    virtual void hidePresentation() = 0;
};

class KMPresentationCanvasMatrix;

class KMPresentationNavigationController {
public:
    static constexpr int kWindowHeight = 170;    // pixels
    static constexpr qreal kCentredGrowth = 3;   // points above and below a centred row
    static constexpr int kButtonTop = 6;         // pixels
    static constexpr int kButtonHeight = 26;     // pixels
    static constexpr int kButtonWidth = 90;      // pixels
    static constexpr int kScrollTop = 36;        // pixels

    KMPresentationNavigationController();
    ~KMPresentationNavigationController();
    KMPresentationNavigationController(const KMPresentationNavigationController&) = delete;
    KMPresentationNavigationController& operator=(const KMPresentationNavigationController&) = delete;

    void setDelegate(PresentationNavigationDelegate* delegate) { m_delegate = delegate; }
    KMPresentationNavigationWindow* window() const { return m_window.get(); }
    int windowHeight() const;

    // One cell per canvas, in order: columns are added at the end or taken from the front, then
    // every cell is labelled again.
    void displayModels(const QList<KMModel*>& canvases);
    void updateMatrixSelection();
    void updateCell(qsizetype index, const QImage& icon);
    void presentationCellSelection(qsizetype column);
    void exitPresentation();
    void nextCanvas();
    void prevCanvas();
    // Lays out the row (centred or scrolling) and the two paging buttons.
    void tile();

    // --- What the strip shows, for its tests.
    qsizetype numberOfColumns() const;
    const KMPresentationCanvasCell& cellAt(qsizetype column) const;
    qsizetype selectedColumn() const;
    QRect matrixFrame() const;
    QScrollArea* scrollView() const { return m_scrollView; }
    QPushButton* prevButton() const { return m_prevButton; }
    QPushButton* nextButton() const { return m_nextButton; }
    QPushButton* exitButton() const { return m_exitButton; }
    QWidget* canvasList() const;

private:
    PresentationNavigationDelegate* m_delegate = nullptr; // not owned: the presentation controller
    std::unique_ptr<KMPresentationNavigationWindow> m_window;
    QScrollArea* m_scrollView = nullptr;     // children of the window
    QPushButton* m_prevButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QWidget* m_documentView = nullptr;       // the scroll view's widget, holding the row
    KMPresentationCanvasMatrix* m_canvasList = nullptr;
};
