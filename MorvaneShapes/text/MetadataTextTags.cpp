/*
 * Looks up stored values by key and turns them into text. UserDataTag takes its key from the
 * variable's argument and reads the graphic, while the document property variables fix theirs on
 * construction and read through documentEntry. Failed checks here return an empty string rather
 * than no replacement, so the variable disappears from the text instead of staying.
 */
#include "text/MetadataTextTags.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/ValueDescription.h"

#include <QStringList>
#include <QVariant>

namespace MetadataTextTagsDetail {

const bool kRegistered = BuiltInTextTag::didLoad<UserDataTag>() && BuiltInTextTag::didLoad<AuthorsTag>()
    && BuiltInTextTag::didLoad<OrganizationsTag>() && BuiltInTextTag::didLoad<LanguagesTag>()
    && BuiltInTextTag::didLoad<KeywordsTag>() && BuiltInTextTag::didLoad<ProjectsTag>()
    && BuiltInTextTag::didLoad<VersionTag>() && BuiltInTextTag::didLoad<CopyrightTag>()
    && BuiltInTextTag::didLoad<SubjectTag>() && BuiltInTextTag::didLoad<DescriptionTag>()
    && BuiltInTextTag::didLoad<CommentsTag>();

QVariant documentEntry(KMModel* model, const QString& key)
{
    // With no model or no document the answer is an invalid QVariant, the same as for a key that
    // isn't stored, so callers need only one case.
    GraphDocument* document = model ? model->document() : nullptr;
    return document ? document->userData().value(key) : QVariant();
}

} // namespace MetadataTextTagsDetail

TextTag::Replacement UserDataTag::replacementWithArgument(const Argument& argument, Graphic* graphic, KMModel*) const
{
    if (!graphic || !argument)
        return QString();
    return descriptionOfValue(graphic->userData().value(*argument));
}

// The tag string also serves as the display name.
MetadataListTag::MetadataListTag(const QString& tagString, const QString& entryKey)
    : BuiltInTextTag(tagString, tagString, 0), m_entryKey(entryKey)
{
}

TextTag::Replacement MetadataListTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    const QVariant entry = MetadataTextTagsDetail::documentEntry(model, m_entryKey);
    // The type must match exactly: a QStringList has another type id and gives "" too, as does an
    // absent entry.
    if (entry.metaType().id() != QMetaType::QVariantList)
        return QString();
    QStringList items;
    for (const QVariant& item : entry.toList())
        items.append(descriptionOfValue(item));
    // Newlines go only between items: "A" and "B" give "A\nB", and an empty list gives "".
    return items.join(QLatin1Char('\n'));
}

MetadataTextTag::MetadataTextTag(const QString& tagString, const QString& entryKey)
    : BuiltInTextTag(tagString, tagString, 0), m_entryKey(entryKey)
{
}

TextTag::Replacement MetadataTextTag::replacementWithArgument(const Argument&, Graphic*, KMModel* model) const
{
    return descriptionOfValue(MetadataTextTagsDetail::documentEntry(model, m_entryKey));
}
