#pragma once
// Draws one row of the canvas sidebar and answers the rows' geometry: thumbnail sizes, row
// heights, title and toggle-button rectangles. A canvas row shows its thumbnail under its title
// (beside it with small icons); a layer row shows its thumbnail, its title, the visible,
// printable and locked toggles and, in the left margin, the markers of the active layer, of a
// shared layer and of a layer holding selected graphics. Thumbnails are the canvases' and
// layers' cached icons, never drawn here. The geometry operations are static so that the
// window's layout and the clicks use the very numbers the drawing does.
#include <QStyledItemDelegate>

class EventSource;
class KMCanvas;
class KMCanvasOutlineView;
class KMLayer;
class KMModel;
struct Event;

class KMCanvasTableCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit KMCanvasTableCell(KMCanvasOutlineView* view);

    // The row toggles, in their order along the row.
    enum LayerButton { VisibleButton = 0, PrintableButton = 1, LockedButton = 2 };
    static constexpr qreal kMinimumRowHeight = 33;
    static constexpr qreal kActiveLayerHotZone = 22; // view x left of which a click makes a layer active

    // --- Geometry (points, the view's coordinates, y downwards).
    // The thumbnail width limit: 96 for canvases, 32 for layers, 28 for every row with small icons.
    static int iconWidth(const KMCanvas* item, bool useSmallIcons);
    // The item's canvas size, scaled so that its longer side is the width limit when it exceeds it.
    static QSizeF iconSizeForItem(const KMCanvas* item, bool useSmallIcons);
    static qreal rowHeight(const KMCanvas* item, bool useSmallIcons);
    // Where the thumbnail goes in the cell: sized by the cached thumbnail when there is one.
    static QRectF iconRect(const QRectF& cell, const KMCanvasOutlineView* view, const KMCanvas* item);
    // The title's x, absolute in the view.
    static qreal textOrigin(const KMCanvas* item, bool useSmallIcons);
    // The title rectangle, where titles are drawn and edited.
    static QRectF editBounds(const QRectF& cell, const KMCanvasOutlineView* view, const KMCanvas* item);
    // The lower left corner of the first toggle of a layer row.
    static QPointF layerButtonOrigin(const QRectF& cell, const KMCanvasOutlineView* view, const KMCanvas* item);
    static QRectF layerButtonRect(LayerButton button, const QRectF& cell, const KMCanvasOutlineView* view,
                                  const KMCanvas* item);
    // The narrow-title rule: a title rectangle narrower than 25 shows only titles of at most 35.
    static bool titleIsDrawn(qreal titleWidth, qreal rectWidth);

    // --- Clicks. A click on a layer row's thumbnail or toggles; true when it was handled here
    // (a double click on the thumbnail makes the layer active; a toggle pressed and released
    // inside itself changes its flag).
    static bool mouseDown(const Event& event, const QRectF& cell, KMCanvasOutlineView* view, KMCanvas* item,
                          EventSource& source);
    // Follows a press on one toggle until the button comes up; false, changing nothing, as soon
    // as the pointer leaves the rectangle. With Option the clicked layer is set apart: it is
    // shown (printable, unlocked) and every other own layer of its canvas hidden (not printable,
    // locked), or, when all of them already were, given the clicked layer's value again.
    static bool trackButtonRect(const QRectF& rect, KMCanvasOutlineView* view, const QString& key, KMLayer* layer,
                                EventSource& source);
    // Sets a layer flag by its key ("isVisible", "isPrintable", "isLocked") through the layer's
    // undoable setters.
    static void setLayerValueForKey(KMLayer* layer, const QString& key, bool value);
    static bool layerValueForKey(const KMLayer* layer, const QString& key);

    // The fonts of the titles: plain, and bold for the window's current canvas.
    static QFont titleFont(bool bold = false);

    // --- Item delegate.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The current canvas or its active layer: drawn as the focus of the window.
    bool hasFocus(const KMCanvas* item) const;
    // The rectangle of the full title shown over a title too long for its row; null when it fits
    // or when the pointer is over the toggles.
    QRectF expansionFrame(const QRectF& cell, const KMCanvas* item, QPointF pointer) const;

private:
    void drawCanvas(QPainter* painter, KMModel* canvas, const QRectF& cell, bool selected) const;
    void drawLayer(QPainter* painter, KMLayer* layer, const QRectF& cell, bool selected) const;
    void drawCanvasIcon(QPainter* painter, KMCanvas* item, const QRectF& cell, bool selected) const;
    void drawText(QPainter* painter, KMCanvas* item, const QRectF& cell) const;

    KMCanvasOutlineView* m_view;
};
