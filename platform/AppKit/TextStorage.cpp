/*
 * Holds text with its attributes and tells the attached layout managers what each edit changed.
 * The other editing methods end in replaceCharactersInRange or setAttributes, which change
 * m_contents and report to edited(). That merges the range, the length change and the kinds of
 * edit into shared state until the outermost beginEditing/endEditing pair closes, when
 * processEditing lets the delegate act, repairs the attributes and notifies the managers. Readers
 * walk the text run by run through attributesAtIndex, and some widen a run across equal
 * neighbours.
 */
#include "AppKit/TextStorage.h"

#include "AppKit/Font.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "KytoBase/KBAssert.h"

#include <algorithm>
#include <optional>

TextStorage::TextStorage(const QString& string, const TextAttributes& attributes)
    : m_contents(string, attributes)
{
}

TextStorage::TextStorage(const AttributedString& string) : m_contents(string) {}

TextStorage::~TextStorage()
{
    // The managers hold a bare pointer back to this storage, so it is cleared before the storage
    // goes.
    for (TextLayoutManager* manager : std::as_const(m_layoutManagers))
        manager->setTextStorage(nullptr);
}

const QString& TextStorage::string() const { return m_contents.string(); }

TextAttributes TextStorage::attributesAtIndex(qsizetype index, NSRange* effectiveRange) const
{
    return m_contents.attributesAtIndex(index, effectiveRange);
}

void TextStorage::replaceCharactersInRange(NSRange range, const QString& string)
{
    m_contents.replaceCharactersInRange(range, string);
    // The range is in coordinates before the edit and the delta is the growth: replacing {2, 3} by
    // five characters reports {2, 3} and 2.
    edited(NSTextStorageEditedCharacters, range, string.size() - range.length);
}

void TextStorage::setAttributes(const TextAttributes& attributes, NSRange range)
{
    m_contents.setAttributes(attributes, range);
    edited(NSTextStorageEditedAttributes, range, 0);
}

void TextStorage::replaceCharactersInRangeWithAttributedString(NSRange range, const AttributedString& string)
{
    // One bracket makes the new characters and all their attribute runs a single edit to process,
    // so no manager sees the text with its attributes half set. The characters go in first because
    // the runs are then set at their places in the new text.
    beginEditing();
    replaceCharactersInRange(range, string.string());
    string.enumerateAttributesInRange({0, string.length()}, [&](const TextAttributes& attributes, NSRange run, bool*) {
        setAttributes(attributes, {range.location + run.location, run.length});
    });
    endEditing();
}

void TextStorage::insertAttributedString(const AttributedString& string, qsizetype index)
{
    replaceCharactersInRangeWithAttributedString({index, 0}, string);
}

void TextStorage::appendAttributedString(const AttributedString& string)
{
    replaceCharactersInRangeWithAttributedString({length(), 0}, string);
}

void TextStorage::setAttributedString(const AttributedString& string)
{
    replaceCharactersInRangeWithAttributedString({0, length()}, string);
}

// Applies edit to a copy of each run's attributes inside range and stores the changed ones.
template <typename Edit>
void TextStorage::editRuns(NSRange range, Edit edit)
{
    if (range.location < 0 || range.length < 0 || range.end() > length())
        KBRaise(NSRangeException, QStringLiteral("TextStorage: range {%1, %2} out of bounds; length %3")
                                      .arg(range.location).arg(range.length).arg(length()));
    // Opened only after the range check, so a refused range leaves the editing depth as it was.
    beginEditing();
    qsizetype index = range.location;
    while (index < range.end()) {
        NSRange run;
        TextAttributes attributes = attributesAtIndex(index, &run);
        // The run may start before index or reach past the range, so only the overlap is changed:
        // run {0, 10} with range {4, 3} gives {4, 3}.
        const NSRange piece = NSIntersectionRange(run, {index, range.end() - index});
        const TextAttributes before = attributes;
        edit(attributes);
        // Runs the edit leaves equal are not stored and so report nothing. If no run changes, the
        // closing endEditing finds no edit of this call to process.
        if (attributes != before)
            setAttributes(attributes, piece);
        index = piece.end();
    }
    endEditing();
}

void TextStorage::addAttribute(const QString& name, const QVariant& value, NSRange range)
{
    // A null value is what attributeAtIndex returns for a missing attribute, so one cannot be
    // stored as if it were set.
    if (value.isNull())
        KBRaise(NSInvalidArgumentException, QStringLiteral("addAttribute: nil value for %1").arg(name));
    editRuns(range, [&](TextAttributes& a) { a.insert(name, value); });
}

void TextStorage::addAttributes(const TextAttributes& attributes, NSRange range)
{
    editRuns(range, [&](TextAttributes& a) {
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            a.insert(it.key(), it.value());
    });
}

void TextStorage::removeAttribute(const QString& name, NSRange range)
{
    editRuns(range, [&](TextAttributes& a) { a.remove(name); });
}

QVariant TextStorage::attributeAtIndex(const QString& name, qsizetype index, NSRange* effectiveRange) const
{
    return attributesAtIndex(index, effectiveRange).value(name);
}

TextAttributes TextStorage::attributesAtIndexLongestEffectiveRange(qsizetype index, NSRange* longestRange,
                                                                   NSRange rangeLimit) const
{
    NSRange run;
    const TextAttributes attributes = attributesAtIndex(index, &run);
    if (longestRange) {
        // Subclasses may report shorter runs than the longest; widen across equal neighbours.
        qsizetype start = run.location, end = run.end();
        // Each step jumps to the start of the whole preceding run, which may lie before
        // rangeLimit; the intersection at the end cuts off the excess on both sides.
        while (start > rangeLimit.location) {
            NSRange before;
            if (attributesAtIndex(start - 1, &before) != attributes)
                break;
            start = before.location;
        }
        while (end < rangeLimit.end()) {
            NSRange after;
            if (attributesAtIndex(end, &after) != attributes)
                break;
            end = after.end();
        }
        *longestRange = NSIntersectionRange({start, end - start}, rangeLimit);
    }
    return attributes;
}

QVariant TextStorage::attributeAtIndexLongestEffectiveRange(const QString& name, qsizetype index,
                                                            NSRange* longestRange, NSRange rangeLimit) const
{
    // Only the named value is compared, so runs that differ in other attributes join: one font
    // over {0, 4} and {4, 6} with two colours gives {0, 10}, if rangeLimit allows it.
    NSRange run;
    const QVariant value = attributesAtIndex(index, &run).value(name);
    if (longestRange) {
        qsizetype start = run.location, end = run.end();
        while (start > rangeLimit.location) {
            NSRange before;
            if (attributesAtIndex(start - 1, &before).value(name) != value)
                break;
            start = before.location;
        }
        while (end < rangeLimit.end()) {
            NSRange after;
            if (attributesAtIndex(end, &after).value(name) != value)
                break;
            end = after.end();
        }
        *longestRange = NSIntersectionRange({start, end - start}, rangeLimit);
    }
    return value;
}

void TextStorage::enumerateAttributesInRange(NSRange range, const AttributedString::RunVisitor& body) const
{
    bool stop = false;
    // The walk advances only if attributesAtIndex reports a run that contains index. Each run is
    // looked up after the previous visit, so body may change attributes, but the end is fixed by
    // range, so it must not change the text's length.
    qsizetype index = range.location;
    while (index < range.end() && !stop) {
        NSRange run;
        const TextAttributes attributes = attributesAtIndex(index, &run);
        const NSRange piece = NSIntersectionRange(run, {index, range.end() - index});
        body(attributes, piece, &stop);
        index = piece.end();
    }
}

void TextStorage::enumerateAttribute(const QString& name, NSRange range,
                                     const AttributedString::ValueVisitor& body) const
{
    bool stop = false;
    qsizetype index = range.location;
    while (index < range.end() && !stop) {
        NSRange stretch;
        // The limit starts at index, so a stretch never reaches back into what was already
        // visited, and neighbouring runs with an equal value are visited as one.
        const QVariant value = attributeAtIndexLongestEffectiveRange(name, index, &stretch,
                                                                     {index, range.end() - index});
        body(value, stretch, &stop);
        index = stretch.end();
    }
}

QVariantList TextStorage::valuesOfAttribute(const QString& name, NSRange range) const
{
    // The substring's characters count from 0, so the ranges it works with are relative to
    // range.location.
    return attributedSubstringFromRange(range).valuesOfAttribute(name, {0, range.length});
}

AttributedString TextStorage::attributedSubstringFromRange(NSRange range) const
{
    AttributedString result(string().mid(range.location, range.length));
    enumerateAttributesInRange(range, [&](const TextAttributes& attributes, NSRange run, bool*) {
        // Runs are shifted to the substring's own start: for range {5, 10}, a run at {8, 2} is set
        // at {3, 2}.
        result.setAttributes(attributes, {run.location - range.location, run.length});
    });
    return result;
}

void TextStorage::beginEditing() { ++m_editingDepth; }

void TextStorage::endEditing()
{
    // Raised before the count is lowered, so an unmatched call cannot take the depth below zero.
    if (m_editingDepth == 0)
        KBRaise(NSInternalInconsistencyException, QStringLiteral("endEditing without beginEditing"));
    // Pairs nest and only the outermost one processes. While m_processing is set, closing a pair
    // starts nothing, so edits by the delegate or the attribute fixes join the running pass
    // instead of recursing.
    if (--m_editingDepth == 0 && m_editedMask != 0 && !m_processing)
        processEditing();
}

void TextStorage::edited(unsigned mask, NSRange range, qsizetype delta)
{
    // The range comes in coordinates before the edit and is kept in those after it: {4, 3} with
    // delta -2 becomes {4, 1}.
    const NSRange after{range.location, std::max<qsizetype>(0, range.length + delta)};
    if (m_editedMask == 0) {
        m_editedRange = after;
        m_changeInLength = delta;
    } else {
        // Carry the earlier edited range into the coordinates after this edit.
        qsizetype start = m_editedRange.location;
        qsizetype end = m_editedRange.end();
        // An end of the earlier range at or past the replaced stretch moves by delta; one inside
        // it snaps to that stretch's edge. With {5, 3} edited earlier, replacing {2, 1} by three
        // characters moves it to {7, 3}, and the union with {2, 3} is {2, 8}.
        if (start >= range.end())
            start += delta;
        else if (start > range.location)
            start = range.location;
        if (end >= range.end())
            end += delta;
        else if (end > range.location)
            end = after.end();
        m_editedRange = NSUnionRange({start, std::max<qsizetype>(0, end - start)}, after);
        m_changeInLength += delta;
    }
    m_editedMask |= mask;
    // Outside any bracket each edit is processed at once.
    if (m_editingDepth == 0 && !m_processing)
        processEditing();
}

void TextStorage::processEditing()
{
    // The destructor resets the state on each way out, including the early return and an
    // exception. Until then the delegate and the managers can still read what was edited, and
    // further edits add to it without starting a second pass.
    struct ProcessingScope {
        TextStorage* storage;
        explicit ProcessingScope(TextStorage* s) : storage(s) { s->m_processing = true; }
        ~ProcessingScope()
        {
            storage->m_processing = false;
            storage->m_editedMask = 0;
            storage->m_editedRange = {NSNotFound, 0};
            storage->m_changeInLength = 0;
        }
    } scope(this);

    // Called before the range is read, so edits the delegate makes here widen m_editedRange and
    // get their attributes fixed too.
    if (m_delegate)
        m_delegate->textStorageWillProcessEditing(this);
    // Clamped to the present text: deleting the end of a text leaves an empty range at length(),
    // which is still valid for finding its paragraph.
    const qsizetype start = std::clamp<qsizetype>(m_editedRange.location, 0, length());
    const NSRange clipped{start, std::clamp<qsizetype>(m_editedRange.length, 0, length() - start)};
    // The paragraphs the edits touch are fixed (found by the fixing, and only where it needs them).
    if (length() > 0)
        fixAttributesInRange(clipped);
    if (m_delegate)
        m_delegate->textStorageDidProcessEditing(this);

    // A text laid out nowhere (nearly every text of a canvas between its drawings) has no one
    // to tell what to lay out again.
    if (m_layoutManagers.isEmpty())
        return;
    // Read after the fixes and the delegate, whose edits count as well. The copies give every
    // manager the same values even if one of them edits the text, and the copied list keeps the
    // loop valid if managers are added or removed meanwhile.
    const unsigned mask = m_editedMask;
    const NSRange range = m_editedRange;
    const qsizetype delta = m_changeInLength;
    const NSRange invalidated = length() > 0 ? paragraphRangeForRange(string(), clipped) : NSRange{};
    const QList<TextLayoutManager*> managers = m_layoutManagers;
    for (TextLayoutManager* manager : managers)
        manager->textStorageEdited(this, mask, range, delta, invalidated);
}

void TextStorage::invalidateAttributesInRange(NSRange range)
{
    // A range outside the text is cut to nothing and fixes nothing, yet the managers still drop
    // their layout. With no processing under way and no bracket open, a fix that stores a change
    // runs a pass of its own.
    const NSRange clipped = NSIntersectionRange(range, {0, length()});
    if (clipped.length > 0)
        fixAttributesInRange(paragraphRangeForRange(string(), clipped));
    const QList<TextLayoutManager*> managers = m_layoutManagers;
    for (TextLayoutManager* manager : managers)
        manager->invalidateLayout();
}

namespace TextStorageDetail {

// Past this many attributes a run's dictionary is searched by the map's own lookup.
constexpr qsizetype kWalkedAttributes = 16;

// An attribute of a run, found by walking its few entries and comparing lengths before names:
// the map's own lookup compares whole names at every level of its tree.
const QVariant* attributeIn(const TextAttributes& attributes, const QString& name)
{
    // The result points into attributes and holds only while that map lives unchanged. A null
    // pointer means no entry; an entry may still hold a null value, so callers test for both.
    if (attributes.size() > kWalkedAttributes) {
        const auto found = attributes.constFind(name);
        return found == attributes.cend() ? nullptr : &found.value();
    }
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        if (it.key().size() == name.size() && it.key() == name)
            return &it.value();
    return nullptr;
}

} // namespace TextStorageDetail

void TextStorage::fixAttributesInRange(NSRange range)
{
    // Most texts a document reads are in one style throughout. Where one stretch of attributes
    // covers every paragraph the range touches, each paragraph already has one paragraph style and,
    // without an attachment, only the font can be wrong; the walks below find the same. A stretch
    // over the whole text covers them all without their being looked for (every edit of a text
    // comes here).
    const qsizetype n = length();
    // Finding the paragraphs means searching the text, so it is done at first need and kept. The
    // kept range stays right through the fixes, which change attributes and not characters.
    std::optional<NSRange> found;
    const auto paragraphs = [&] {
        if (!found)
            found = paragraphRangeForRange(string(), range);
        return *found;
    };
    if (n > 0) {
        NSRange uniform;
        // After a deletion at the end the range may start at n, where no character stands, so the
        // last one is looked up instead.
        const TextAttributes attributes = attributesAtIndex(std::clamp<qsizetype>(range.location, 0, n - 1), &uniform);
        // Looked up in place: a copy of each value would be made only to be tested.
        const QVariant* attachment = TextStorageDetail::attributeIn(attributes, NSAttachmentAttributeName);
        // With n = 20, a stretch {0, 20} passes without paragraphs() being called; a stretch {0,
        // 12} passes only if the touched paragraphs end by 12.
        const bool wholeText = uniform.location == 0 && uniform.length == n;
        if ((!attachment || attachment->isNull())
            && (wholeText || (paragraphs().length > 0 && uniform.location <= paragraphs().location
                              && uniform.end() >= paragraphs().end()))) {
            const QVariant* font = TextStorageDetail::attributeIn(attributes, NSFontAttributeName);
            // A value that cannot be read as a Font is removed, not replaced; the attribute is
            // then simply absent.
            if (font && !font->isNull() && !font->canConvert<Font>())
                removeAttribute(NSFontAttributeName, paragraphs());
            return;
        }
    }
    fixFontAttributeInRange(paragraphs());
    fixParagraphStyleAttributeInRange(paragraphs());
    fixAttachmentAttributeInRange(paragraphs());
}

void TextStorage::fixFontAttributeInRange(NSRange range)
{
    enumerateAttribute(NSFontAttributeName, range, [&](const QVariant& value, NSRange run, bool*) {
        // Stretches without a font arrive as null values and are left alone.
        if (!value.isNull() && !value.canConvert<Font>())
            removeAttribute(NSFontAttributeName, run);
    });
}

void TextStorage::fixParagraphStyleAttributeInRange(NSRange range)
{
    const QString& text = string();
    NSRange paragraph = paragraphRangeForRange(text, range);
    qsizetype start = paragraph.location;
    const qsizetype end = paragraph.end();
    while (start < end) {
        // An empty range at start finds the one paragraph holding it, so each paragraph is settled
        // separately.
        const NSRange current = paragraphRangeForRange(text, {start, 0});
        // An empty paragraph would leave start where it is and the loop would not end.
        if (current.length == 0)
            break;
        const QVariant style = attributeAtIndex(NSParagraphStyleAttributeName, start);
        NSRange same;
        attributeAtIndexLongestEffectiveRange(NSParagraphStyleAttributeName, start, &same, current);
        // The style at the paragraph's first character decides for all of it. In paragraph {10, 8}
        // whose first style ends at 14, that style is spread over {14, 4}; if the first character
        // has none, or no ParagraphStyle, the attribute is removed from the whole paragraph.
        if (same.end() < current.end()) {
            const NSRange rest{same.end(), current.end() - same.end()};
            if (style.isNull() || !style.canConvert<ParagraphStyle>())
                removeAttribute(NSParagraphStyleAttributeName, current);
            else
                addAttribute(NSParagraphStyleAttributeName, style, rest);
        }
        start = current.end();
    }
}

void TextStorage::fixAttachmentAttributeInRange(NSRange range)
{
    const QString& text = string();
    enumerateAttribute(NSAttachmentAttributeName, range, [&](const QVariant& value, NSRange run, bool*) {
        if (value.isNull())
            return;
        // An attachment may stay only on attachment characters. In a run {0, 4} whose sole such
        // character is at 2, {0, 2} and then {3, 1} lose the attribute.
        for (qsizetype i = run.location; i < run.end(); ++i) {
            if (text[i].unicode() == NSAttachmentCharacter)
                continue;
            qsizetype j = i;
            while (j < run.end() && text[j].unicode() != NSAttachmentCharacter)
                ++j;
            removeAttribute(NSAttachmentAttributeName, {i, j - i});
            // j stands on an attachment character or at the run's end, so the loop's own increment
            // steps past it.
            i = j;
        }
    });
}

void TextStorage::addLayoutManager(TextLayoutManager* layoutManager)
{
    if (!layoutManager || m_layoutManagers.contains(layoutManager))
        return;
    // Leaving the previous storage sets the manager's storage to null, so it must come before
    // setTextStorage(this), or the new link would be wiped out. A manager thus belongs to one
    // storage at a time.
    if (TextStorage* previous = layoutManager->textStorage())
        previous->removeLayoutManager(layoutManager);
    m_layoutManagers.append(layoutManager);
    layoutManager->setTextStorage(this);
}

void TextStorage::removeLayoutManager(TextLayoutManager* layoutManager)
{
    // The pointer is cleared only if the manager was in this list, so one attached to another
    // storage keeps its link.
    if (m_layoutManagers.removeOne(layoutManager))
        layoutManager->setTextStorage(nullptr);
}
