// The display copy of a text area, in which text variables are replaced, and the older date
// placeholders.
#include "text/TextArea.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "text/CalendarFormat.h"
#include "text/TextTag.h"

#include "KytoFoundation/KFLocalizedString.h"
#include "MorvaneShapes.h"

void TextArea::updateDisplayContentsForModel(KMModel* model)
{
    m_displayContents.reset();
    if (contentsLength() == 0 || !model)
        return;
    if (!m_contents->mayHoldTags())
        return;
    const AttributedString& text = m_contents->realTextStorage();
    AttributedString copy = text;
    // A master canvas shows its variables as typed: they are replaced on the canvases that use
    // it. Elsewhere a copy that replaced nothing would only keep the graphic from its cache.
    if (!model->isMasterModel() && (!TextTag::replaceTagsInText(copy, solidGraphic(), model) || copy == text))
        return;
    m_displayContents = makeRef<TextStorage>(copy);
    resizeIfNeeded();
}

void TextArea::updateStorage(AttributedString& text, const std::optional<QDateTime>& date, const QString& marker) const
{
    if (marker.isEmpty())
        return;
    const QString closing = QStringLiteral("%>");
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.string().indexOf(marker, from);
        if (start < 0)
            return;
        const qsizetype end = text.string().indexOf(closing, start);
        if (end < 0)
            return;
        const qsizetype formatStart = start + marker.size();
        QString format = end > formatStart ? text.string().mid(formatStart, end - formatStart) : QString();
        if (format.size() <= 1)
            format = QStringLiteral("%x");
        QString value = date && date->isValid()
            ? CalendarFormat::format(*date, format)
            : KFLocalizedString(QStringLiteral("Unknown"), QString(), MorvaneShapesBundleIdentifier);
        if (value.isEmpty())
            value = CalendarFormat::format(QDateTime::currentDateTime(), QStringLiteral("%x"));
        text.replaceCharactersInRange({start, end + closing.size() - start}, value);
        // A date written with the marker in it is not read again.
        from = start + value.size();
    }
}
