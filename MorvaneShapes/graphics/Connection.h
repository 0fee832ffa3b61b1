#pragma once
// The attachment of one end (of a line, a label or a connected shape) to a target graphic. The
// target keeps the connections that point at it and tells them when it moves or goes away; the
// attachment itself (magnets, crossings, re-routing) is built by the connection classes.
#include "KytoFoundation/KFObject.h"

class Graphic;

class Connection : public KFObject {
public:
    // The graphic that holds the connection (a line, a label, a connected shape).
    virtual Graphic* dependent() const = 0;
    virtual Graphic* target() const = 0;
    virtual void setTarget(Graphic* target) = 0;
    // The target moved or changed shape: the end follows.
    virtual void targetMoved() = 0;
    // The target is being deleted: the end lets go.
    virtual void targetDeleted() = 0;
};
