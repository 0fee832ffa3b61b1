/*
 * Supplies what the shape tool needs to keep its prototypes: a default one, one loaded from stored
 * properties, a comparison, a description and a test of which graphics qualify. Prototypes made
 * here get the same fixed square bounds, so they differ in shape and style and not in size. The
 * comparison and the description add the outline or picture to what the style alone can tell.
 */
#include "tools/KMShapeTool.h"

#include "tools/KMToolNotifications.h"

#include "shell/KytoMorvaneBundle.h"

#include "archiving/KMImportContext.h"
#include "graphics/ShapedGraphic.h"
#include "images/ImageFill.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

QStringList KMShapeTool::preferredInspectors() const
{
    const QString application = KytoMorvaneBundleIdentifier;
    return {application + QStringLiteral(".FillInspector"), application + QStringLiteral(".StrokeLineInspector"),
            application + QStringLiteral(".ShadowInspector"), application + QStringLiteral(".List")};
}

QString KMShapeTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMShapeTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Shape Tool (%@): Create shapes")).replace(QStringLiteral("%@"), toolTipHotKeyString());
}

bool KMShapeTool::graphicPrototypeIsEquivalentToPrototype(const Graphic* graphic, const Graphic* prototype) const
{
    // A cast of null gives null, so a missing graphic, one of another kind and one without a shape
    // all count as not equivalent. The outline is compared first, and the rest only if the
    // outlines are similar.
    const auto* shaped = dynamic_cast<const ShapedGraphic*>(graphic);
    const auto* prototypeShape = dynamic_cast<const ShapedGraphic*>(prototype);
    if (!shaped || !prototypeShape || !shaped->shape() || !prototypeShape->shape())
        return false;
    return shaped->shape()->isSimilarToShape(*prototypeShape->shape()) && shaped->hasEquivalentPrototypeAsGraphic(prototype);
}

QString KMShapeTool::descriptionForPrototype(const Graphic* prototype) const
{
    if (!prototype)
        return {};
    QString description = KMGraphicTool::descriptionForPrototype(prototype);
    if (description.isEmpty()) {
        // An empty style description is acceptable for a picture, which is then described as an
        // image. Without an image reference there is nothing to add, and the shape's description
        // stands alone without a dash.
        const auto* solid = dynamic_cast<const SolidGraphic*>(prototype);
        if (!solid || !solid->imageFill() || !solid->imageFill()->imageReference())
            return prototype->shortHumanReadableDescription();
        description = KMLocalizedString(QStringLiteral("Image"));
    }
    // The three values are filled in together, so a percent sign followed by a digit inside a
    // description stays plain text.
    return QStringLiteral("%1%2 %3").arg(prototype->shortHumanReadableDescription(), QChar(0x2014), description);
}

Ref<Graphic> KMShapeTool::defaultPrototype() const
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->setBounds(QRectF(0, 0, kPrototypeSide, kPrototypeSide));
    return shape;
}

Ref<Graphic> KMShapeTool::loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->loadPropertyListRepresentation(dictionary, context);
    // Text and bounds are reset after loading, because the stored properties may bring their own.
    // Doing it earlier would let them overwrite the reset.
    if (TextArea* text = shape->textArea())
        text->setContents(QString());
    shape->setBounds(QRectF(0, 0, kPrototypeSide, kPrototypeSide));
    return shape;
}

bool KMShapeTool::graphicAppliesToTool(const Graphic* graphic) const
{
    if (!KMGraphicTool::graphicAppliesToTool(graphic))
        return false;
    // A picture qualifies before the style is looked at, so an image with neither fill nor stroke
    // still counts. Otherwise a fill or stroke must be present and switched on; a shadow alone is
    // not enough.
    const auto* solid = dynamic_cast<const SolidGraphic*>(graphic);
    if (solid && solid->imageFill() && solid->imageFill()->imageReference())
        return true;
    const MorvaneStyle* style = graphic->style();
    return style
        && ((style->fillStyle() && style->fillStyle()->draws()) || (style->strokeStyle() && style->strokeStyle()->draws()));
}
