#pragma once
// The attachment of a label (a solid graphic) to a line: a connection whose position is the
// place along the line's path. Its number is not a magnet's, so magnet renumbering passes it by.
#include "graphics/Connection.h"

#include <QPointF>

class KMLabelConnection : public Connection {
public:
    bool isLabelConnection() const override { return true; }
    // Flips the stored offset when the flipped one places the label at (within one point of)
    // the location saved with the label; otherwise nothing.
    virtual void fixReversedOffset(const QPointF& savedLocation) = 0;
};
