#pragma once
// What a style or style element needs while it writes itself: identifiers for the shapes and
// line ends it refers to. Identifiers are property-list values (a null QVariant stands for none)
// or, in contexts that copy inside one process, the objects themselves.
#include <QVariant>

class LineEnd;
class Shape;

class KMStyleExportContext {
public:
    virtual ~KMStyleExportContext() = default;

    virtual QVariant identifierForShape(Shape* shape) = 0;
    // Written as "0" when there is no line end.
    virtual QVariant identifierForLineEnd(LineEnd* lineEnd) = 0;
};
