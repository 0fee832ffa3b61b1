#pragma once
// The tool that draws shaped graphics: rectangles, ovals and every other named outline.
#include "tools/KMGraphicTool.h"

class KMShapeTool : public KMGraphicTool {
public:
    QStringList preferredInspectors() const override;
    QString label() const override { return QStringLiteral("Shape"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x2; }

    bool graphicPrototypeIsEquivalentToPrototype(const Graphic* graphic, const Graphic* prototype) const override;
    // The shape's description, an em dash and the style's description.
    QString descriptionForPrototype(const Graphic* prototype) const override;
    // A 32 by 32 point shape of the model's default shape and style.
    Ref<Graphic> defaultPrototype() const override;
    // Always 32 by 32 points at the origin, without text.
    Ref<Graphic> loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const override;
    // Shaped graphics that show something of a shape: a fill, a stroke or a picture.
    bool graphicAppliesToTool(const Graphic* graphic) const override;

    static constexpr qreal kPrototypeSide = 32; // points
};
