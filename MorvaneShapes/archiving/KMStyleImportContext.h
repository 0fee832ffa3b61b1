#pragma once
// What a style or style element needs while it reads itself: the shapes and line ends behind
// the identifiers it stored. Each answer is a new object owned by the caller, or null.
#include "KytoFoundation/Ref.h"

#include <QVariant>

class LineEnd;
class Shape;

class KMStyleImportContext {
public:
    virtual ~KMStyleImportContext() = default;

    virtual Ref<Shape> shapeFromIdentifier(const QVariant& identifier) = 0;
    virtual Ref<LineEnd> lineEndFromIdentifier(const QVariant& identifier) = 0;
};
