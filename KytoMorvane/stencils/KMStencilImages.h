#pragma once
// The pictures the stencil tiles name: the tile background "StencilBackground" and the stencil
// icons "GenericPalette", "NonNativePalette" and "MissingPalette", and the dragged diagram
// style's "DiagramStyle", the search list's "Spotlight" and the browser's view-mode segments
// "Stencil-Full" and "Stencil-Wells", drawn here once each.
#include <QImage>
#include <QString>

namespace KMStencilImages {

// The picture of that name; a null image for a name this set does not hold.
QImage imageNamed(const QString& name);

} // namespace KMStencilImages
