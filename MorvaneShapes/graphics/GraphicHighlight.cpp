// The colour in which graphics and their texts are highlighted.
#include "graphics/Graphic.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace {
// The alternate selection colour when no application palette is available.
const QColor kFallbackSelectionColor = QColor::fromRgbF(0.22f, 0.46f, 0.84f);
} // namespace

QColor Graphic::highlightColor()
{
    return qGuiApp ? QGuiApplication::palette().color(QPalette::Highlight) : kFallbackSelectionColor;
}
