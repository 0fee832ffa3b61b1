/*
 * Supplies the names of the canvas, layer, document, creator and last modifier as replacement
 * text. Each variable finds the object that holds its name, giving no replacement when that object
 * is missing, and passes the name through givenName, which separates a name never given from an
 * empty one.
 */
#include "text/NameTextTags.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

namespace NameTextTagsDetail {

const bool kRegistered = BuiltInTextTag::didLoad<CanvasTextTag>() && BuiltInTextTag::didLoad<LayerTextTag>()
    && BuiltInTextTag::didLoad<DocumentTextTag>() && BuiltInTextTag::didLoad<CreatorTextTag>()
    && BuiltInTextTag::didLoad<ModifierTextTag>();

// A null text is a name that was never given: the variable then stays.
TextTag::Replacement givenName(const QString& name)
{
    // The test is isNull, not isEmpty: a name set to "" is returned and shows as empty text, while
    // a null QString leaves the variable in place.
    if (name.isNull())
        return std::nullopt;
    return name;
}

GraphDocument* documentOf(KMModel* model)
{
    return model ? model->document() : nullptr;
}

} // namespace NameTextTagsDetail

TextTag::Replacement CanvasTextTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    return model ? NameTextTagsDetail::givenName(model->sheetTitle()) : std::nullopt;
}

TextTag::Replacement LayerTextTag::replacementWithArgument(const Argument&, Graphic* graphic, KMModel*) const
{
    if (!graphic)
        return std::nullopt;
    // The graphic's own model decides, not the model passed in, which may be another canvas. On a
    // master the title is final: if it is null the variable stays, with no fall back to the
    // layer's name.
    if (KMModel* own = graphic->model(); own && own->isMasterModel())
        return NameTextTagsDetail::givenName(own->sheetTitle());
    KMLayer* layer = graphic->layer();
    return layer ? NameTextTagsDetail::givenName(layer->name()) : std::nullopt;
}

TextTag::Replacement DocumentTextTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    GraphDocument* document = NameTextTagsDetail::documentOf(model);
    // Two separate cases end in no replacement: no document to ask, and a document whose display
    // name is null.
    return document ? NameTextTagsDetail::givenName(document->displayName()) : std::nullopt;
}

TextTag::Replacement CreatorTextTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    GraphDocument* document = NameTextTagsDetail::documentOf(model);
    return document ? NameTextTagsDetail::givenName(document->creator()) : std::nullopt;
}

TextTag::Replacement ModifierTextTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    GraphDocument* document = NameTextTagsDetail::documentOf(model);
    return document ? NameTextTagsDetail::givenName(document->lastModifier()) : std::nullopt;
}
