#pragma once
// The style shelf: a fixed row of swatch cells into which styles are dropped and from which they
// are dragged. Its contents are kept in the user defaults under "Style Shelf" (one dictionary per
// cell, empty for an empty cell) and come back at the next launch. Shelf cells are never selected.
#include "inspectors/KMStyleMatrix.h"

class KFPreferenceWrapper;
class Pasteboard;

// A shelf cell: a grey frame around the swatch.
class KMStyleShelfCell : public KMStyleCell {
public:
    void drawWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette) override;
};

class KMStyleShelfMatrix : public KMStyleMatrix {
    Q_OBJECT
public:
    static const QString StyleShelfKey; // "Style Shelf"
    static constexpr int kDefaultCellCount = 8;

    // The shelf reads and writes preferences (the shared wrapper when null), which must outlive it.
    explicit KMStyleShelfMatrix(KFPreferenceWrapper* preferences = nullptr, int cells = kDefaultCellCount, QWidget* parent = nullptr);

    void storeDefaults();
    void loadDefaults();
    void fixTooltips();

    void mouseDown(const Event& event, EventSource& source) override;
    bool dragCellAtRow(int row, int column, const Event& event, QPointF offset, EventSource& source) override;

    // What a drag of pasteboard would do over the shelf: copy when it carries a style.
    static bool acceptsDrag(const Pasteboard& pasteboard);
    // A drop at point (matrix coordinates): the cell under it takes the style, and the shelf is
    // stored. False, changing nothing, when the data is no readable style dictionary or the
    // point is over no cell.
    bool concludeDragOperation(const Pasteboard& pasteboard, QPointF point);

protected:
    std::unique_ptr<KMStyleCell> makeCell() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    KFPreferenceWrapper& m_preferences;
};
