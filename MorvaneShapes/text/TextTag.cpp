#include "text/TextTag.h"

#include "MorvaneShapes.h"

#include "AppKit/TextStorage.h"
#include "Foundation/AttributedString.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QStringView>

#include <algorithm>

namespace TextTagDetail {

const QString kTagStart = QStringLiteral("<%");
const QString kTagEnd = QStringLiteral("%>");

// Calls beginEditing now and endEditing when the scope ends, also when a variable raises.
class EditingBracket {
public:
    explicit EditingBracket(TextStorage& storage) : m_storage(storage) { m_storage.beginEditing(); }
    ~EditingBracket() { m_storage.endEditing(); }
    EditingBracket(const EditingBracket&) = delete;
    EditingBracket& operator=(const EditingBracket&) = delete;

private:
    TextStorage& m_storage;
};

// The scan shared by both kinds of text. Text offers string() and
// replaceCharactersInRange(NSRange, QString).
template <typename Text>
bool replaceTags(Text& text, Graphic* graphic, KMModel* model)
{
    bool found = false;
    qsizetype pos = 0;
    for (;;) {
        const QString& string = text.string();
        const qsizetype start = string.indexOf(kTagStart, pos);
        if (start < 0)
            break;
        const qsizetype nameStart = start + kTagStart.size();
        const qsizetype close = string.indexOf(kTagEnd, nameStart);
        if (close < 0)
            break;
        const NSRange range{start, close + kTagEnd.size() - start};
        pos = range.end();

        const QString inside = string.mid(nameStart, close - nameStart);
        const qsizetype space = inside.indexOf(QLatin1Char(' '));
        const QString name = space < 0 ? inside : inside.left(space);
        TextTag::Argument argument;
        if (space >= 0)
            argument = inside.mid(space + 1);

        TextTag::Replacement replacement;
        if (TextTag* tag = TextTag::textTagForName(name))
            replacement = tag->replacementWithArgument(argument, graphic, model);
        if (replacement) {
            text.replaceCharactersInRange(range, *replacement);
            // The scan resumes after the inserted text: a replacement is never read as variables.
            pos = range.location + replacement->size();
        }
        found = true;
        if (pos >= text.string().size())
            break;
    }
    return found;
}

} // namespace TextTagDetail

using namespace TextTagDetail;

QString TextTagLocalizedString(const QString& key)
{
    return KFLocalizedString(key, QString(), MorvaneShapesBundleIdentifier);
}

// ---- The variable ------------------------------------------------------------------------------

TextTag::Replacement TextTag::replacementWithArgument(const Argument&, Graphic*, KMModel*) const
{
    KBRequestConcreteImplementation("TextTag", "replacementWithArgument:forGraphic:inModel:");
}

int TextTag::compareOrder(const TextTag& other) const
{
    return tagOrder() < other.tagOrder() ? -1 : 1;
}

bool TextTag::appliesToGraphic(Graphic*) const
{
    return true;
}

QString TextTag::tagString() const
{
    KBRequestConcreteImplementation("TextTag", "tagString");
}

// ---- Replacing the variables of a text -----------------------------------------------------------

bool TextTag::replaceTagsInText(AttributedString& text, Graphic* graphic, KMModel* model)
{
    return replaceTags(text, graphic, model);
}

bool TextTag::replaceTagsInText(TextStorage& text, Graphic* graphic, KMModel* model)
{
    EditingBracket bracket(text);
    return replaceTags(text, graphic, model);
}

bool TextTag::hasPossibleTags(const AttributedString& text)
{
    return hasPossibleTags(text.string());
}

bool TextTag::hasPossibleTags(const QString& text)
{
    // Asked of every text a document reads and of every text changed, nearly all without a tag:
    // the search for one unit runs over many units at a step, and only its hits are looked at
    // further (the general string search costs more to set up than such a text costs to scan).
    const QStringView units(text);
    const auto pairFrom = [&units](QChar first, QChar second, qsizetype from) {
        for (qsizetype at = units.indexOf(first, from); at >= 0 && at + 1 < units.size(); at = units.indexOf(first, at + 1))
            if (units[at + 1] == second)
                return at;
        return qsizetype(-1);
    };
    const qsizetype start = pairFrom(u'<', u'%', 0);
    return start >= 0 && pairFrom(u'%', u'>', start + 2) >= 0;
}

// ---- The registry ----------------------------------------------------------------------------------

TextTag::Registry& TextTag::registry()
{
    static Registry shared;
    return shared;
}

const QList<Ref<TextTag>>& TextTag::allTextTags()
{
    QList<Ref<TextTag>>& all = registry().all;
    std::stable_sort(all.begin(), all.end(), [](const Ref<TextTag>& a, const Ref<TextTag>& b) {
        return a->compareOrder(*b) < 0;
    });
    return all;
}

void TextTag::registerTextTag(const Ref<TextTag>& tag)
{
    if (!tag)
        KBRaise(NSInvalidArgumentException, QStringLiteral("registerTextTag: needs a variable"));
    Registry& r = registry();
    r.all.append(tag);
    r.byName.insert(tag->tagString().toLower(), tag);
}

TextTag* TextTag::textTagForName(const QString& name)
{
    return registry().byName.value(name.toLower()).get();
}
