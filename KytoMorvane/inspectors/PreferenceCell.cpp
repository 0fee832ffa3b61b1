#include "inspectors/PreferenceCell.h"

#include "graphics/Graphic.h"
#include "graphics/RenderingView.h"

#include <QPainter>

#include <cmath>

PreferenceCell::PreferenceCell(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PreferenceCell::~PreferenceCell() = default;

void PreferenceCell::setGraphic(Graphic* graphic)
{
    m_graphics.clear();
    if (graphic)
        m_graphics.append(Ref<Graphic>(graphic));
    update();
}

QPointF PreferenceCell::centringTranslation(const QRectF& frame, const QRectF& drawingBounds)
{
    const QPointF offset = frame.center() - drawingBounds.center();
    return {std::floor(offset.x()) + 0.5, std::floor(offset.y()) + 0.5};
}

void PreferenceCell::drawInteriorWithFrame(QPainter& painter, const QRectF& frame)
{
    Graphic* shown = graphic();
    if (!shown)
        return;
    painter.save();
    painter.translate(centringTranslation(frame, shown->drawingBounds()));
    RenderingView view;
    view.drawSingleGraphic(painter, shown, true, true);
    painter.restore();
}

void PreferenceCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setRenderHint(QPainter::Antialiasing);
    drawInteriorWithFrame(painter, QRectF(rect()));
}
