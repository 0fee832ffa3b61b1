#pragma once
// The attachment of a label to a line. Only what the archiving contexts rely on is declared so
// far: the repair of label offsets that older archives stored with the opposite sign.
#include "KytoFoundation/KFObject.h"

#include <QPointF>

class KMLabelConnection : public KFObject {
public:
    // Flips the stored offset when the flipped one places the label at (within one point of)
    // the location saved with the label; otherwise nothing.
    virtual void fixReversedOffset(const QPointF& savedLocation) = 0;
};
