#include "window/KMRulerView.h"

namespace {
constexpr qreal kBackgroundWhite = 0.9; // device grey of the ground
} // namespace

KMRulerView::KMRulerView(Orientation orientation, QWidget* parent) : RulerView(orientation, parent)
{
    // The platform ruler fills its ground with the window colour and draws its edge in the mid
    // colour.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, rulerViewBackgroundColor());
    colours.setColor(QPalette::Mid, QColor(Qt::lightGray));
    setPalette(colours);
}

QColor KMRulerView::rulerViewBackgroundColor()
{
    return QColor::fromRgbF(kBackgroundWhite, kBackgroundWhite, kBackgroundWhite, 1.0);
}
