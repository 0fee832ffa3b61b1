/*
 * Decides when a tip for the graphic under the pointer appears and goes, and what it says.
 * nextState is a state machine advanced once per poll; it keeps nothing itself, so the caller
 * holds the state, the recorded position and the last graphic. The two text builders combine notes
 * and user data, one as plain text and one as HTML.
 */
#include "shell/KMMouseTips.h"

#include "graphics/Graphic.h"

#include <QStringList>

namespace KMMouseTipsDetail {

// A list reads as its items joined by commas: "a" and "b" give "a, b".
QString valueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// The notes cut after their last character that is not a line end.
QString withoutTrailingLineEnds(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && (text.at(end - 1) == u'\n' || text.at(end - 1) == u'\r' || text.at(end - 1) == QChar::ParagraphSeparator
                       || text.at(end - 1) == QChar::LineSeparator))
        --end;
    text.truncate(end);
    return text;
}

} // namespace KMMouseTipsDetail

using namespace KMMouseTipsDetail;

int KMMouseTips::nextState(int state, const Poll& poll, QPointF& recorded, const Graphic* lastGraphic)
{
    switch (state) {
    case Idle:
        recorded = poll.position;
        return Waiting;
    case Waiting:
        // The pointer has to rest for one whole poll. Polls at x = 10, 12 and 12 with the same y
        // record 10, then record 12, then try the tip.
        if (poll.position != recorded) {
            recorded = poll.position;
            return Waiting;
        }
        return poll.showTip(poll.graphicAt(poll.position)) ? Showing : Idle;
    case Showing: {
        Graphic* under = poll.graphicAt(poll.position);
        // Compares graphics, not positions, so moving within one graphic keeps its tip.
        if (under == lastGraphic)
            return Showing;
        poll.hideTip();
        // Going straight to another graphic shows its tip without a new wait. If there is none to
        // show, the next poll tries once more before the machine returns to Idle.
        return poll.showTip(under) ? Showing : HiddenAfterShowing;
    }
    case HiddenAfterShowing:
        if (poll.showTip(poll.graphicAt(poll.position)))
            return Showing;
        poll.hideTip();
        return Idle;
    default:
        return state;
    }
}

std::optional<QString> KMMouseTips::tipText(const QString& notes, const QVariantMap& userData)
{
    QStringList rows;
    // QVariantMap iterates in key order, so the rows come out sorted by key.
    for (auto entry = userData.cbegin(); entry != userData.cend(); ++entry)
        rows.append(entry.key() + QLatin1Char('\t') + valueText(entry.value()));
    QString text;
    if (rows.isEmpty()) {
        text = notes;
    } else if (isBlank(notes)) {
        text = rows.join(QLatin1Char('\n'));
    } else {
        text = notes;
        // Leaves at least one blank line between notes and rows: "A" gains two line ends, "A\n"
        // gains one, and notes already ending in two or more gain none.
        while (!text.endsWith(QLatin1String("\n\n")))
            text.append(QLatin1Char('\n'));
        text += rows.join(QLatin1Char('\n'));
    }
    // No value means there is no tip to show, as when there is no user data and the notes hold
    // only white space.
    if (isBlank(text))
        return std::nullopt;
    return withoutTrailingLineEnds(text);
}

QString KMMouseTips::tipRichText(const QString& notes, const QVariantMap& userData)
{
    QString html;
    if (!isBlank(notes)) {
        const QString trimmed = withoutTrailingLineEnds(notes);
        // Notes and user data are escaped, so markup typed in them shows as plain characters;
        // pre-wrap keeps the line breaks of the notes.
        html += QStringLiteral("<p style=\"white-space:pre-wrap\">") + trimmed.toHtmlEscaped() + QStringLiteral("</p>");
    }
    if (!userData.isEmpty()) {
        html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
        for (auto entry = userData.cbegin(); entry != userData.cend(); ++entry)
            html += QStringLiteral("<tr><td align=\"right\"><b>%1</b></td><td>%2</td></tr>")
                        .arg(entry.key().toHtmlEscaped(), valueText(entry.value()).toHtmlEscaped());
        html += QStringLiteral("</table>");
    }
    // Blank notes without user data give an empty string here, where tipText gives no value.
    return html;
}

bool KMMouseTips::isSuppressedByEditing(Graphic* graphic, Graphic* editingGraphic)
{
    const Graphic* outermost = graphic ? graphic->greatestAncestor() : nullptr;
    const Graphic* edited = editingGraphic ? editingGraphic->greatestAncestor() : nullptr;
    // Parts of one group share their outermost ancestor, so editing one part suppresses the tips
    // of all. Two nulls are equal as well: no graphic while nothing is edited counts as
    // suppressed.
    return outermost == edited;
}
