#pragma once
// Variables that show names: of the canvas, the layer, the document, its creator and its last
// modifier.
#include "text/BuiltInTextTag.h"

class CanvasTextTag : public BuiltInTextTag {
public:
    CanvasTextTag() : BuiltInTextTag(QStringLiteral("Canvas"), QStringLiteral("Canvas Name"), 1) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

// A graphic on a master canvas shows the master's title: that is the name its users see.
class LayerTextTag : public BuiltInTextTag {
public:
    LayerTextTag() : BuiltInTextTag(QStringLiteral("Layer"), QStringLiteral("Layer Name"), 1.1f) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

class DocumentTextTag : public BuiltInTextTag {
public:
    DocumentTextTag() : BuiltInTextTag(QStringLiteral("Document"), QStringLiteral("Document Name"), 2) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

class CreatorTextTag : public BuiltInTextTag {
public:
    CreatorTextTag() : BuiltInTextTag(QStringLiteral("Creator"), QStringLiteral("Creator"), 6) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};

class ModifierTextTag : public BuiltInTextTag {
public:
    ModifierTextTag() : BuiltInTextTag(QStringLiteral("Modifier"), QStringLiteral("Modifier"), 7) {}
    Replacement replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel* model) const override;
};
