/*
 * Shows a list of graphics as a column of panels, rebuilt whole whenever the list changes.
 * setGraphics stores the graphics, resetSubviews makes the panels, and tile() lays them out and
 * resizes the pane itself.
 */
#include "stencils/KMMultipleStencilGraphicView.h"

#include "stencils/KMStencilGraphicView.h"

#include "graphics/Graphic.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>

KMMultipleStencilGraphicView::KMMultipleStencilGraphicView(QWidget* parent) : QWidget(parent)
{
    // Qt does not erase the background with this attribute, so paintEvent has to fill the whole
    // exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

KMMultipleStencilGraphicView::~KMMultipleStencilGraphicView() = default;

// The pointers are borrowed; the pane's own references last only until the next setGraphics().
QList<Graphic*> KMMultipleStencilGraphicView::graphics() const
{
    QList<Graphic*> graphics;
    graphics.reserve(m_graphics.size());
    for (const Ref<Graphic>& graphic : m_graphics)
        graphics.append(graphic.get());
    return graphics;
}

void KMMultipleStencilGraphicView::setGraphics(const QList<Graphic*>& graphics)
{
    m_graphics.clear();
    for (Graphic* graphic : graphics)
        m_graphics.append(Ref<Graphic>(graphic));
    resetSubviews();
    update();
}

void KMMultipleStencilGraphicView::resetSubviews()
{
    qDeleteAll(m_panels);
    m_panels.clear();
    const auto addPanel = [this](Graphic* graphic) {
        auto* panel = new KMStencilGraphicView(this);
        panel->setGeometry(rect());
        panel->setGraphic(graphic);
        panel->show();
        m_panels.append(panel);
    };
    for (const Ref<Graphic>& graphic : m_graphics)
        addPanel(graphic.get());
    // There is always at least one panel; a null graphic gives the empty one.
    if (m_graphics.isEmpty())
        addPanel(nullptr);
    tile();
}

// Takes the viewport of the nearest enclosing scroll area, or the pane's own width outside one.
qreal KMMultipleStencilGraphicView::visibleWidth() const
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up))
            return scroll->viewport()->width();
    return width();
}

qreal KMMultipleStencilGraphicView::visibleHeight() const
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up))
            return scroll->viewport()->height();
    return height();
}

// With 80 points visible the panels are still 100 wide. Panels of 60 and 50 need 110, but the pane
// becomes 300 if that much is visible.
void KMMultipleStencilGraphicView::tile()
{
    if (m_tiling)
        return;
    m_tiling = true;
    const qreal width = std::max(kMinimumWidth, visibleWidth());
    qreal y = 0;
    for (KMStencilGraphicView* panel : std::as_const(m_panels)) {
        const qreal height = panel->heightForWidth(width);
        panel->setGeometry(QRectF(0, y, width, height).toRect());
        y += height;
    }
    // This resize calls resizeEvent and so tile() again; m_tiling ends that nested call.
    resize(int(width), int(std::max(y, visibleHeight())));
    m_tiling = false;
}

void KMMultipleStencilGraphicView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}

void KMMultipleStencilGraphicView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    tile();
}
