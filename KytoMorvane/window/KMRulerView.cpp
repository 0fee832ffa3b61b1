#include "window/KMRulerView.h"

namespace {
constexpr qreal kBackgroundWhite = 0.9; // device grey of the ground
constexpr qreal kBaselineInset = 15;     // points the markers' baseline lies into the scale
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

qreal KMRulerView::baselineLocation() const { return RulerView::baselineLocation() + kBaselineInset; }

qreal KMRulerView::thicknessRequiredByMarker(const RulerMarker&) const { return 0; }

void KMRulerView::setMarkers(const QList<RulerMarker>& markers)
{
    update();
    RulerView::setMarkers(markers);
}
