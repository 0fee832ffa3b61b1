#pragma once
// A colour as an XML element, the form outliner documents carry colours in:
// <color space="rgb" r="…" g="…" b="…" a="…"/> for colours, <color space="gray" w="…" a="…"/>
// for greys; components are reals from 0 to 1.
#include "AppKit/Color.h"

#include <QByteArray>

namespace KAColor {

// Appends the element to xml (UTF-8). Device and CMYK colours are written in calibrated RGB,
// a pattern as its average colour.
void appendXML(QByteArray& xml, const Color& color);

} // namespace KAColor
