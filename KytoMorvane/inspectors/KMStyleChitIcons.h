#pragma once
// The small pictures a style chit shows instead of a prototype: an element that is off ("NoFill",
// "NoStroke", "NoShadow", "NoImage"), the table of the outline ("OutlineTableChit") and the nine text positions and three automatic sizes
// ("Text_TopLeft" … "Text_BottomRight", "Text_AutoFull", "Text_AutoLeft", "Text_AutoMiddle",
// "Text_AutoRight"). Drawn here rather than shipped as files, so they stay sharp at any ratio.
#include <QImage>
#include <QString>

namespace KMStyleChitIcons {

// Draws the named icon over the 18-point square at the painter's origin; false for an unknown
// name (nothing drawn).
bool drawIcon(const QString& name, class QPainter& painter);

} // namespace KMStyleChitIcons
