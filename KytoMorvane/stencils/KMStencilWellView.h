#pragma once
// The stencil tile that shows the graphics of one stencil canvas one by one, each reduced into a
// well of a grid, instead of the canvas as it was laid out. Graphics are selected in the wells
// and dragged onto canvases; every change of the selection is announced.
#include "stencils/KMAbstractStencilView.h"

#include <QHash>


class KMStencilWellView : public KMAbstractStencilView {
public:
    static constexpr qreal kWellHeight = 80;        // points
    static constexpr qreal kNominalWellWidth = 77;  // points: decides the columns and the picture width
    static constexpr qreal kImageInset = 2;         // points round a well's picture area
    static constexpr qreal kGridLineWidth = 0.5;    // points
    static constexpr int kMaxDragColumns = 4;

    explicit KMStencilWellView(QWidget* parent = nullptr);
    ~KMStencilWellView() override;

    bool acceptsFirstMouse(const Event& event) const
    {
        Q_UNUSED(event);
        return true;
    }
    // The search's matches less locked graphics and graphics on locked or hidden layers.
    QList<Graphic*> filteredGraphics() const override;

    using QWidget::heightForWidth;
    // Also lays the wells out: the row and column counts are kept.
    qreal heightForWidth(qreal width) const override;
    int numberOfRows() const { return m_numberOfRows; }
    int numberOfColumns() const { return m_numberOfColumns; }
    QRectF cellFrameAtIndex(int index) const;
    static QRectF imageFrameForCellFrame(const QRectF& cell);
    qreal wellWidth() const;
    static qreal wellHeight() { return kWellHeight; }

    // Draws the graphic alone, reduced to fit the rectangle (never enlarged), centred on whole
    // points; nothing for a graphic without drawing bounds.
    static void drawGraphic(QPainter& painter, Graphic* graphic, const QRectF& rect);
    // The picture drawGraphic draws, at its own size; null for a graphic without drawing bounds.
    static QImage imageOfGraphic(Graphic* graphic, QSizeF fitting);

    void updateDisplayForGraphics(const QList<Graphic*>& graphics);
    QList<Graphic*> selectedGraphics() const override;
    void setSelectedGraphics(const QList<Graphic*>& graphics) override;
    // The graphic whose well holds the point (tile points), or null.
    Graphic* graphicUnderPoint(QPointF point) const;

    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    bool dragFromEvent(const Event& mouseDown) override;

protected:
    void drawContent(QPainter& painter, const QRectF& dirty) override;
    void drawGrid(QPainter& painter, int count) const;

private:
    // The pictures of the wells, kept until their graphic changes or the wells change size.
    QImage wellPicture(Graphic* graphic, QSizeF fitting);
    void forgetPictures() { m_pictures.clear(); }
    void observeCanvas();

    mutable int m_numberOfRows = 0;
    mutable int m_numberOfColumns = 0;
    QList<Ref<Graphic>> m_selectedGraphics;
    struct Picture {
        QSizeF fitting;
        QImage image;
    };
    QHash<const Graphic*, Picture> m_pictures;
    const void* m_observedCanvas = nullptr;
};
