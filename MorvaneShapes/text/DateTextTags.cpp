/*
 * Answers the three date variables through one routine, replacementWithArgument(), which leaves
 * the choice of date to the virtual dateForDocument(). Without a document it gives no replacement,
 * even for the current date, which doesn't read one.
 */
#include "text/DateTextTags.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "text/CalendarFormat.h"

namespace DateTextTagsDetail {

// Runs while the library's static objects are set up. didLoad() returns true each time, so the &&
// chain reaches all three.
const bool kRegistered = BuiltInTextTag::didLoad<DateTextTag>() && BuiltInTextTag::didLoad<CreationDateTextTag>()
    && BuiltInTextTag::didLoad<ModificationDateTextTag>();

const QString kDefaultDateFormat = QStringLiteral("%x");

} // namespace DateTextTagsDetail

TextTag::Replacement DateTextTag::replacementWithArgument(const Argument& argument, Graphic*, KMModel* model) const
{
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document)
        return std::nullopt;
    const QDateTime date = dateForDocument(document);
    if (!date.isValid())
        return TextTagLocalizedString(QStringLiteral("Unknown"));
    QString text;
    if (argument)
        text = CalendarFormat::format(date, *argument);
    // Covers both a missing argument and a format that expands to nothing.
    if (text.isEmpty())
        text = CalendarFormat::format(date, DateTextTagsDetail::kDefaultDateFormat);
    return text;
}

QDateTime DateTextTag::dateForDocument(GraphDocument*) const
{
    return QDateTime::currentDateTime();
}

QDateTime CreationDateTextTag::dateForDocument(GraphDocument* document) const
{
    return document->creationDate();
}

QDateTime ModificationDateTextTag::dateForDocument(GraphDocument* document) const
{
    return document->lastModificationDate();
}
