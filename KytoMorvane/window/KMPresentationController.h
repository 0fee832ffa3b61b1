#pragma once
// A full-screen presentation of a document's canvases: a borderless window on the screen of the
// key window, faded in, showing one canvas whole; keys and clicks page through the canvases, and
// a strip of thumbnails slides up from the bottom edge when the pointer reaches it. Nothing in it
// edits the document. The document keeps it among its window controllers while it runs.
#include "shell/KMAbstractWindowController.h"
#include "tools/KMToolPaletteWindowDelegate.h"
#include "window/KMPresentationNavigationController.h"
#include "window/KMPresentationView.h"

#include <QPointer>
#include <QRect>

#include <memory>

class QPropertyAnimation;
class QScreen;
struct Notification;

class KMPresentationController : public KMAbstractWindowController,
                                 public PresentationViewDelegate,
                                 public PresentationNavigationDelegate,
                                 public KMToolPaletteWindowDelegate {
    Q_OBJECT
public:
    static constexpr int kFadeDuration = 500;       // milliseconds
    static constexpr int kStripSlideDuration = 200; // milliseconds
    // How far the tucked-away strip reaches into the screen.
    static constexpr int kStripPeek = 10;           // pixels
    // The key that starts and ends a presentation from the menu.
    static const char* const kPresentationKeyEquivalent;

    KMPresentationController();
    ~KMPresentationController() override;

    void setDocument(KMAbstractDocument* document) override;
    MorvaneView* morvaneView() const override;
    KMPresentationView* presentationView() const { return m_presentationView; }
    KMPresentationNavigationController* navigation() const { return m_navigation.get(); }
    UndoManager* undoManager() const override;
    bool shouldHaveToolPalette() const override { return false; }
    bool isMainDisplay() const { return m_isMainDisplay; }

    // Shows the canvas and starts: on top, key, faded in, the strip tucked below the edge.
    void showPresentationWithModel(KMModel* model);
    // The menu command while presenting: ends it, unless the key is only repeating.
    void showPresentation();
    void hidePresentation() override;

    // The document letting the presentation go (its last window closed): both windows go.
    void close() override;
    bool windowShouldClose() override { return true; }
    void windowWillClose() override;
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;

    // --- Click actions.
    void performJump(DocumentJump* jump) override;
    void displayError(const QVariantMap& error) override;

    // --- The strip.
    void refreshNavigation();
    void canvasIconChanged(const Notification& notification);
    void displayControls();
    void hideControls();
    // Where the strip's window is headed (its frame once a slide has run).
    QRect navigationTargetFrame() const { return m_navigationTarget; }
    void updateMouseLocation(const Event& event) override;
    void updateNavigationSelection() override;

    // --- What the strip asks.
    qsizetype currentModelIndex() const override;
    void prevCanvas() override;
    void nextCanvas() override;
    void moveToCanvas(qsizetype index) override;

    // --- The program going to the back or coming forward, and screens changing.
    void applicationWillBecomeActive();
    void applicationWillResignActive();
    void screenParametersDidChange();

    // The screen a presentation starts on: the key window's, else the primary one; whether it is
    // the one with the menu bar (or the only one).
    static QScreen* presentationScreen(bool* isMainDisplay);

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    void animationDidEnd();
    // Stops the pointer timer and takes the strip off screen.
    void endPresenting();
    void slideNavigation(const QRect& frame);
    void setOnTop(bool onTop);
    QList<KMModel*> documentCanvases() const;

    bool m_isMainDisplay = true;
    QRect m_screenRect;
    KMPresentationView* m_presentationView = nullptr; // the window's, not owned
    std::unique_ptr<KMPresentationNavigationController> m_navigation;
    QPointer<QPropertyAnimation> m_viewAnimation;
    QPointer<QPropertyAnimation> m_navigationAnimation;
    QRect m_navigationTarget;
    bool m_ended = false;
};
