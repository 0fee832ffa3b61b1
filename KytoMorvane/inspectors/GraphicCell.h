#pragma once
// One kind of graphic in the selection pane: the graphics that look alike, a cached picture of
// one of them (the representative), and how many of them are selected. Setting its state selects
// or deselects all of its graphics on their canvases at once.
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>

#include <vector>

class Graphic;
class KMSelection;
class LineGraphic;
class MorvaneWindowController;
class QPainter;
class QPalette;
class ShapedGraphic;

class GraphicCell {
public:
    static constexpr int kCellWidth = 50;  // points
    static constexpr int kCellHeight = 70; // points
    static QSize cellSize() { return {kCellWidth, kCellHeight}; }
    static constexpr quint32 kNoGraphicCount = 0xFFFFFFFF;

    GraphicCell();
    ~GraphicCell();
    GraphicCell(const GraphicCell&) = delete;
    GraphicCell& operator=(const GraphicCell&) = delete;

    void setWindowController(MorvaneWindowController* controller) { m_windowController = controller; }
    MorvaneWindowController* windowController() const { return m_windowController; }
    // The representative: null for a cell without graphics.
    Graphic* graphic() const { return m_graphic; }
    // The graphics in listing order.
    const std::vector<Ref<Graphic>>& graphics() const { return m_graphics; }
    int numberOfGraphics() const { return int(m_graphics.size()); }
    bool containsGraphic(const Graphic* graphic) const { return m_index.contains(graphic); }
    quint32 selectedCount() const { return m_selectedCount; }

    // The window's selection of the graphic's canvas; null for a master canvas's graphic, which
    // the cell never selects.
    KMSelection* selectionForGraphic(const Graphic* graphic) const;
    void addGraphic(Graphic* graphic);
    void removeGraphic(Graphic* graphic);
    void removeAllGraphics();
    void recalculateSelection();
    QList<Graphic*> selectedGraphics() const;

    // 1 when every graphic is selected, else 0.
    int state() const { return m_state; }
    void resetState();
    void resetZeroState() { m_state = 0; }
    // Selects (any state but 0) or deselects every graphic on its canvas, unless the cell is in
    // that state already; then takes the state.
    void setState(int state);

    // ---- Drawing ----
    static QRect imageWellFrameForCellFrame(const QRect& frame);
    // The count label: "selected/total", on two lines when it is long.
    QString labelText() const;
    bool labelUsesSmallFont() const;
    void drawWithFrame(QPainter& painter, const QRect& frame, bool focused, const QPalette& palette);
    void highlight(QPainter& painter, const QRect& frame, const QPalette& palette);
    void drawInteriorWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette);
    bool needNewCache() const;
    void drawCacheImage(QSize size);
    const QImage& graphicImage() const { return m_graphicImage; }
    void drawShapeInRect(QPainter& painter, const QRectF& rect);
    void drawLineInRect(QPainter& painter, const QRectF& rect);
    void drawGroupInRect(QPainter& painter, const QRectF& rect);

private:
    Graphic* m_graphic = nullptr; // one of m_graphics
    std::vector<Ref<Graphic>> m_graphics;
    QHash<const Graphic*, std::size_t> m_index; // place in m_graphics
    Ref<LineGraphic> m_protoLine;
    Ref<ShapedGraphic> m_protoShape;
    QPointer<MorvaneWindowController> m_windowController;
    quint32 m_selectedCount = kNoGraphicCount;
    QImage m_graphicImage;
    qint32 m_cacheDrawingCount = 0;
    int m_state = 0;
};
