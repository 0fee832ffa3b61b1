#pragma once
// Variables that show a graphic's position and size, or the length of the line it labels, in
// the units of the canvas's drawing scale.
#include "text/BuiltInTextTag.h"

// The left edge, measured from the canvas origin.
class XPositionTextTag : public BuiltInTextTag {
public:
    XPositionTextTag() : BuiltInTextTag(QStringLiteral("X"), QStringLiteral("X Position"), 1001) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

// The top edge, measured from the canvas origin.
class YPositionTextTag : public BuiltInTextTag {
public:
    YPositionTextTag() : BuiltInTextTag(QStringLiteral("Y"), QStringLiteral("Y Position"), 1002) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

class WidthTextTag : public BuiltInTextTag {
public:
    WidthTextTag() : BuiltInTextTag(QStringLiteral("Width"), QStringLiteral("Width"), 1003) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

class HeightTextTag : public BuiltInTextTag {
public:
    HeightTextTag() : BuiltInTextTag(QStringLiteral("Height"), QStringLiteral("Height"), 1004) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

// The length of the labelled line's path; offered only for line labels.
class LengthTextTag : public BuiltInTextTag {
public:
    LengthTextTag() : BuiltInTextTag(QStringLiteral("Length"), QStringLiteral("Line Length"), 1005) {}
    bool appliesToGraphic(Graphic* graphic) const override;
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};
