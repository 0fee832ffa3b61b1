#pragma once
// The small pictures of the tools without prototypes to render (navigation, stamp, brush, magnet,
// the pen's nib, the palette's resize corner), drawn here once per name and kept for the run,
// and the cursors made from them. An unknown name gives an empty image.
#include "AppKit/Cursor.h"

#include <QImage>
#include <QString>

// Button art is 18 by 18 points, cursor and brush parts 16 by 16.
QImage toolArtwork(const QString& name);
// A cursor of the named artwork with the hot spot given (in points from the top left).
Cursor toolArtworkCursor(const QString& name, QPoint hotSpot);
