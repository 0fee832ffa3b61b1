#include "text/KMTextStorage.h"

#include "text/TextTag.h"

#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "KytoBase/KBAssert.h"

#include <QDebug>

namespace KMTextStorageDetail {

bool isTagMark(char16_t c)
{
    return c == u'<' || c == u'%' || c == u'>';
}

// Whether replacing range of text (a text holding no tag) by string leaves it without one. A tag
// is the pair "<%" and, later, the pair "%>": every pair of neighbours after the edit stood side
// by side before it (in the same order), is inside the new characters, or meets them at either
// end, so new characters without the three marks make no pair; a deletion makes one pair only,
// where its two sides meet.
bool editMakesNoTag(const QString& text, NSRange range, const QString& string)
{
    for (const QChar c : string)
        if (isTagMark(c.unicode()))
            return false;
    if (!string.isEmpty() || range.location == 0 || range.end() >= text.size())
        return true;
    return !isTagMark(text.at(range.location - 1).unicode()) || !isTagMark(text.at(range.end()).unicode());
}

} // namespace KMTextStorageDetail

KMTextStorage::KMTextStorage(const QString& string, const TextAttributes& attributes)
    : m_realTextStorage(string, attributes)
{
}

KMTextStorage::KMTextStorage(const AttributedString& string) : m_realTextStorage(string) {}

KMTextStorage::KMTextStorage(AttributedString&& string) : m_realTextStorage(std::move(string)) {}

KMTextStorage::~KMTextStorage()
{
    m_fastDelegate = nullptr;
}

const QString& KMTextStorage::string() const { return m_realTextStorage.string(); }

TextAttributes KMTextStorage::attributesAtIndex(qsizetype index, NSRange* effectiveRange) const
{
    if (index == -1 || index == 0xFFFFFFFF) {
        if (effectiveRange)
            *effectiveRange = {NSNotFound, 0};
        return {};
    }
    if (index < 0 || index >= m_realTextStorage.length()) {
        if (effectiveRange)
            *effectiveRange = {m_realTextStorage.length(), 0};
        return {};
    }
    return m_realTextStorage.attributesAtIndex(index, effectiveRange);
}

void KMTextStorage::replaceCharactersInRange(NSRange range, const QString& string)
{
    const qsizetype length = m_realTextStorage.length();
    if (range.location < 0 || range.length < 0 || range.end() > length)
        KBRaise(NSRangeException, QStringLiteral("KMTextStorage: range {%1, %2} out of bounds; length %3")
                                      .arg(range.location).arg(range.length).arg(length));
    // Deleting the whole text keeps its attributes for the next text typed in.
    if (string.isEmpty() && range.length != 0 && range.length == length)
        m_zeroLengthAttributes = m_realTextStorage.attributesAtIndex(0);
    const bool firstInsertion = length == 0 && !string.isEmpty();
    const bool stillNoTags = m_tagScan.load(std::memory_order_relaxed) == TagScan::NoTags
        && KMTextStorageDetail::editMakesNoTag(m_realTextStorage.string(), range, string);

    m_realTextStorage.replaceCharactersInRange(range, string);
    charactersChanged();
    if (stillNoTags)
        m_tagScan.store(TagScan::NoTags, std::memory_order_relaxed);

    bool alignmentDue = false;
    if (firstInsertion) {
        if (m_zeroLengthAttributes) {
            m_realTextStorage.setAttributes(*m_zeroLengthAttributes, {0, m_realTextStorage.length()});
            m_zeroLengthAttributes.reset();
        } else if (!m_synchronizedStorage) {
            alignmentDue = true;
        }
    }
    edited(NSTextStorageEditedCharacters, range, string.size() - range.length);
    mirrorReplacement(range, string);
    if (alignmentDue && m_fastDelegate)
        m_fastDelegate->adjustAlignment(this);
}

void KMTextStorage::mirrorReplacement(NSRange range, const QString& string)
{
    TextStorage* mirror = m_synchronizedStorage;
    if (!mirror)
        return;
    // A mirror that no longer has the edited range has gone its own way: it is left alone rather
    // than failing an edit that has already been made here.
    if (range.end() > mirror->length()) {
        qWarning("KMTextStorage: synchronized storage too short for {%lld, %lld}; not mirrored",
                 static_cast<long long>(range.location), static_cast<long long>(range.length));
        return;
    }
    mirror->beginEditing();
    try {
        mirror->replaceCharactersInRange(range, string);
    } catch (...) {
        mirror->endEditing();
        throw;
    }
    mirror->endEditing();
}

void KMTextStorage::setAttributes(const TextAttributes& attributes, NSRange range)
{
    TextAttributes applied = attributes;
    if (m_synchronizedStorage) {
        // The outline copy shows every font at one size; nothing else of the graphic's text.
        const QVariant font = attributes.value(NSFontAttributeName);
        if (font.isNull() || !font.canConvert<Font>())
            return;
        applied = {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(font.value<Font>().fontName(),
                                                                                kSynchronizedFontSize))}};
    }
    m_realTextStorage.setAttributes(applied, range);
    edited(NSTextStorageEditedAttributes, range, 0);
}

void KMTextStorage::beginEditing()
{
    TextStorage::beginEditing();
    ++m_editingCount;
}

void KMTextStorage::endEditing()
{
    {
        // The depth closes even when processing the edits raises.
        struct Close {
            int& count;
            ~Close()
            {
                if (count > 0)
                    --count;
            }
        } close{m_editingCount};
        TextStorage::endEditing();
    }
    // Groups opened while edits are processed belong to an edit made outside any group, which
    // does not reach the fast delegate.
    if (m_editingCount > 0 || m_processingEditing)
        return;
    if (m_fastDelegate)
        m_fastDelegate->textStorageDidProcessEditing(nullptr);
}

void KMTextStorage::processEditing()
{
    struct Processing {
        bool& flag;
        const bool was;
        explicit Processing(bool& f) : flag(f), was(f) { flag = true; }
        ~Processing() { flag = was; }
    } processing(m_processingEditing);
    if (m_fastDelegate)
        m_fastDelegate->textStorageDidEdit(this);
    try {
        TextStorage::processEditing();
    } catch (const KBException& exception) {
        // The edit stands; the contents are taken afresh so no half-processed state lingers.
        qWarning() << "KMTextStorage: exception while processing edits:" << exception.name()
                   << exception.reason();
        AttributedString fresh(m_realTextStorage);
        m_realTextStorage = std::move(fresh);
    }
}

void KMTextStorage::setString(const QString& string)
{
    m_realTextStorage.replaceCharactersInRange({0, m_realTextStorage.length()}, string);
    charactersChanged();
}

void KMTextStorage::setAttributedString(const AttributedString& string)
{
    m_realTextStorage.setAttributedString(string);
    charactersChanged();
}

void KMTextStorage::charactersChanged()
{
    m_tagScan = TagScan::NotScanned;
    if (m_fastDelegate) {
        m_fastDelegate->charactersDidChange(this);
        m_fastDelegate->textStorageDidEdit(this);
    }
}

bool KMTextStorage::mayHoldTags() const
{
    TagScan scan = m_tagScan.load(std::memory_order_relaxed);
    if (scan == TagScan::NotScanned) {
        scan = TextTag::hasPossibleTags(m_realTextStorage) ? TagScan::MayHoldTags : TagScan::NoTags;
        m_tagScan.store(scan, std::memory_order_relaxed);
    }
    return scan == TagScan::MayHoldTags;
}
