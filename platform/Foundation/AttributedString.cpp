/*
 * Keeps a text and the attribute runs over it in step through edits. A run stores just its start;
 * its end is the next run's start or the end of the text. Edits split runs at the borders of the
 * range, change what lies between and merge equal neighbours again, while queries find a run by
 * binary search and walk on from there. Ranges are checked before anything changes, so a raised
 * exception leaves the text as it was. Two free functions find paragraph boundaries in plain
 * strings.
 */
#include "Foundation/AttributedString.h"

#include "KytoBase/KBAssert.h"

#include <utility>

AttributedString::AttributedString(const QString& string, const TextAttributes& attributes)
    : m_string(string)
{
    // An empty text gets no run, so the attributes given with it are dropped.
    if (!m_string.isEmpty())
        m_runs.push_back({0, attributes});
}

void AttributedString::checkRange(NSRange range, const char* operation) const
{
    // The length is compared by subtraction, because location + length could overflow. With 5
    // characters, {3, 3} raises since 3 > 5 - 3, while the empty range {5, 0} at the end passes.
    if (range.location < 0 || range.length < 0 || range.location > length()
        || range.length > length() - range.location)
        KBRaise(NSRangeException, QStringLiteral("%1: range {%2, %3} out of bounds; length %4")
                                      .arg(QLatin1String(operation))
                                      .arg(range.location)
                                      .arg(range.length)
                                      .arg(length()));
}

void AttributedString::checkIndex(qsizetype index, const char* operation) const
{
    // Unlike a range, an index must name a character, so index == length raises too.
    if (index < 0 || index >= length())
        KBRaise(NSRangeException, QStringLiteral("%1: index %2 out of bounds; length %3")
                                      .arg(QLatin1String(operation))
                                      .arg(index)
                                      .arg(length()));
}

// Finds the first run that starts after index and steps back one. With runs at 0, 4 and 9, index 4
// finds the third run and returns 1. There must be at least one run, or the step back would wrap
// around.
std::size_t AttributedString::runIndexAt(qsizetype index) const
{
    const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                                     [](qsizetype i, const Run& run) { return i < run.start; });
    return std::size_t(it - m_runs.begin()) - 1;
}

qsizetype AttributedString::runEnd(std::size_t run) const
{
    return run + 1 < runsSize() ? m_runs[qsizetype(run + 1)].start : length();
}

// Makes a run start at position and returns its index (the run count at the end of the text).
std::size_t AttributedString::splitAt(qsizetype position)
{
    // No run is made at the end of the text, as it would be empty; the run count serves callers as
    // a "one past the last" index.
    if (position >= length())
        return runsSize();
    const std::size_t i = runIndexAt(position);
    // Read without detaching: a position at a run's start changes nothing.
    const Run& at = std::as_const(m_runs)[qsizetype(i)];
    if (at.start == position)
        return i;
    // The attributes are copied out before the insertion, which may move the storage that at
    // refers to.
    Run split{position, at.attributes};
    m_runs.insert(qsizetype(i + 1), std::move(split));
    return i + 1;
}

// Merges equal neighbours among the runs with indices from..to (inclusive, clamped).
void AttributedString::mergeRuns(std::size_t from, std::size_t to)
{
    if (m_runs.empty())
        return;
    // Callers may pass the index just past the last run, hence the clamp; from starts at 1 because
    // each run is compared with the one before it.
    to = std::min(to, runsSize() - 1);
    from = std::max<std::size_t>(from, 1);
    const QList<Run>& runs = m_runs; // read without detaching: equal neighbours are rare
    // Walks downwards so that removing a run does not shift those still to be compared. The later
    // run of a pair goes, and the earlier one then reaches over both.
    for (std::size_t i = to; i >= from && i > 0; --i) {
        if (runs[qsizetype(i)].attributes == runs[qsizetype(i - 1)].attributes)
            m_runs.removeAt(qsizetype(i));
    }
}

template <typename Edit>
void AttributedString::editRuns(NSRange range, Edit edit)
{
    if (range.length == 0)
        return;
    // The start is split first: the second split lies at or after it and so leaves first valid.
    // For one run of 10 characters and the range {3, 4} the runs become 0, 3 and 7, with first 1
    // and last 2.
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end()); // one past the edited runs
    for (std::size_t i = first; i < last; ++i)
        edit(m_runs[qsizetype(i)].attributes);
    // The runs just before and just after the edited ones are included, since the edit may have
    // made them equal to their new neighbours.
    mergeRuns(first == 0 ? 0 : first - 1, last);
}

TextAttributes AttributedString::attributesAtIndex(qsizetype index, NSRange* effectiveRange) const
{
    checkIndex(index, "attributesAtIndex");
    const std::size_t i = runIndexAt(index);
    if (effectiveRange)
        *effectiveRange = {m_runs[qsizetype(i)].start, runEnd(i) - m_runs[qsizetype(i)].start};
    return m_runs[qsizetype(i)].attributes;
}

TextAttributes AttributedString::attributesAtIndexLongestEffectiveRange(qsizetype index,
                                                                        NSRange* longestRange,
                                                                        NSRange rangeLimit) const
{
    checkRange(rangeLimit, "attributesAtIndexLongestEffectiveRange");
    NSRange run;
    TextAttributes result = attributesAtIndex(index, &run);
    // Runs are merged, so a run is already the longest stretch of equal attributes.
    if (longestRange)
        *longestRange = NSIntersectionRange(run, rangeLimit);
    return result;
}

QVariant AttributedString::attributeAtIndex(const QString& name, qsizetype index,
                                            NSRange* effectiveRange) const
{
    // The range given back is that of the whole dictionary's run, so it may end where some other
    // attribute changes although this value goes on.
    NSRange run;
    const TextAttributes attributes = attributesAtIndex(index, effectiveRange ? &run : nullptr);
    if (effectiveRange)
        *effectiveRange = run;
    return attributes.value(name);
}

QVariant AttributedString::attributeAtIndexLongestEffectiveRange(const QString& name,
                                                                 qsizetype index,
                                                                 NSRange* longestRange,
                                                                 NSRange rangeLimit) const
{
    checkRange(rangeLimit, "attributeAtIndexLongestEffectiveRange");
    checkIndex(index, "attributeAtIndexLongestEffectiveRange");
    const std::size_t i = runIndexAt(index);
    const QVariant value = m_runs[qsizetype(i)].attributes.value(name);
    if (longestRange) {
        // Widens from the run at index in both directions while the one value stays equal,
        // whatever the other attributes do. It stops once it has passed a border of rangeLimit,
        // and the intersection trims the overhang.
        std::size_t lo = i;
        while (lo > 0 && m_runs[qsizetype(lo)].start > rangeLimit.location
               && m_runs[qsizetype(lo - 1)].attributes.value(name) == value)
            --lo;
        std::size_t hi = i;
        while (hi + 1 < runsSize() && runEnd(hi) < rangeLimit.end()
               && m_runs[qsizetype(hi + 1)].attributes.value(name) == value)
            ++hi;
        *longestRange = NSIntersectionRange({m_runs[qsizetype(lo)].start, runEnd(hi) - m_runs[qsizetype(lo)].start},
                                            rangeLimit);
    }
    return value;
}

void AttributedString::enumerateAttributesInRange(NSRange range, const RunVisitor& body) const
{
    checkRange(range, "enumerateAttributesInRange");
    if (range.length == 0)
        return;
    bool stop = false;
    for (std::size_t i = runIndexAt(range.location); i < runsSize() && !stop; ++i) {
        // This is a reference into m_runs, so body must not change this string during the walk.
        const Run& run = m_runs[qsizetype(i)];
        const NSRange clipped = NSIntersectionRange({run.start, runEnd(i) - run.start}, range);
        // The first run beyond the range clips to nothing, which ends the walk.
        if (clipped.length == 0)
            break;
        body(run.attributes, clipped, &stop);
    }
}

void AttributedString::enumerateAttribute(const QString& name, NSRange range,
                                          const ValueVisitor& body) const
{
    checkRange(range, "enumerateAttribute");
    if (range.length == 0)
        return;
    bool stop = false;
    std::size_t i = runIndexAt(range.location);
    while (i < runsSize() && m_runs[qsizetype(i)].start < range.end() && !stop) {
        const QVariant value = m_runs[qsizetype(i)].attributes.value(name);
        // Joins following runs with the same value for name. If runs at 0, 3 and 6 share a font
        // and differ in underline, asking for the font calls body once for all three. A stretch
        // without the attribute is reported with a null value.
        std::size_t j = i;
        while (j + 1 < runsSize() && m_runs[qsizetype(j + 1)].start < range.end()
               && m_runs[qsizetype(j + 1)].attributes.value(name) == value)
            ++j;
        body(value, NSIntersectionRange({m_runs[qsizetype(i)].start, runEnd(j) - m_runs[qsizetype(i)].start}, range),
             &stop);
        i = j + 1;
    }
}

QVariantList AttributedString::valuesOfAttribute(const QString& name, NSRange range) const
{
    QVariantList values;
    enumerateAttribute(name, range, [&](const QVariant& value, NSRange, bool*) {
        if (!value.isNull() && !values.contains(value))
            values.append(value);
    });
    return values;
}

AttributedString AttributedString::attributedSubstringFromRange(NSRange range) const
{
    checkRange(range, "attributedSubstringFromRange");
    AttributedString result;
    result.m_string = m_string.mid(range.location, range.length);
    enumerateAttributesInRange(range, [&](const TextAttributes& attributes, NSRange run, bool*) {
        // Starts are rebased to the new text: for the range {4, 5}, a clipped run at 6 starts at
        // 2. The first clipped run begins at range.location and so lands on 0, and the runs need
        // no merge since their neighbours differed already.
        result.m_runs.push_back({run.location - range.location, attributes});
    });
    return result;
}

bool operator==(const AttributedString& a, const AttributedString& b)
{
    // Comparing runs directly works because merging leaves just one way to divide a given text and
    // its attributes into runs.
    return a.m_string == b.m_string && a.m_runs == b.m_runs;
}

void AttributedString::replaceCharactersInRange(NSRange range, const QString& string)
{
    checkRange(range, "replaceCharactersInRange");
    // An empty text has no run to take attributes from, so the new characters get none.
    if (m_runs.empty()) {
        replaceCharactersInRange(range, AttributedString(string));
        return;
    }
    // Picks the character whose attributes the new text takes. An insertion at 2 in "abc" looks at
    // index 1, the "b"; an insertion at 0 has nothing before it and looks at index 0.
    const qsizetype source = range.length > 0 ? range.location
                             : range.location > 0 ? range.location - 1
                                                  : 0;
    const std::size_t run = runIndexAt(std::min(source, length() - 1));
    const qsizetype delta = string.size() - range.length;
    const Run& giver = std::as_const(m_runs)[qsizetype(run)];
    // Characters replaced inside the run that gives the new ones their attributes (as a word in
    // a text of one style is): that run grows or shrinks and the later ones move, with no run
    // split, copied or merged (nor, in the last run, detached from a copy). A run the edit would
    // empty goes by the general way.
    if (range.location >= giver.start && range.end() <= runEnd(run) && runEnd(run) - giver.start + delta > 0) {
        // The condition above needed the old length for the end of the last run, so the text
        // changes only after it. Replacing 3 characters by 5 gives a delta of 2, added to the
        // start of each later run.
        m_string.replace(range.location, range.length, string);
        if (delta != 0)
            for (std::size_t i = run + 1; i < runsSize(); ++i)
                m_runs[qsizetype(i)].start += delta;
        return;
    }
    // The temporary string takes its own copy of the attributes before the edit replaces the runs
    // giver points into.
    replaceCharactersInRange(range, AttributedString(string, giver.attributes));
}

void AttributedString::replaceCharactersInRange(NSRange range, const AttributedString& string)
{
    checkRange(range, "replaceCharactersInRange");
    // Splitting below would change the very runs being inserted, so a string put into itself is
    // copied first.
    if (&string == this) {
        const AttributedString copy = string;
        replaceCharactersInRange(range, copy);
        return;
    }
    const std::size_t first = splitAt(range.location);
    const std::size_t last = splitAt(range.end());
    const qsizetype delta = string.length() - range.length;
    // The runs before the range, the inserted ones, then the rest moved by the change in length.
    const QList<Run>& old = m_runs;
    QList<Run> runs = old.first(qsizetype(first));
    for (Run run : string.m_runs) {
        run.start += range.location;
        runs.append(std::move(run));
    }
    for (std::size_t i = last; i < runsSize(); ++i) {
        Run run = old[qsizetype(i)];
        run.start += delta;
        runs.append(std::move(run));
    }
    m_runs = std::move(runs);
    m_string.replace(range.location, range.length, string.m_string);
    // Only the two seams can have equal neighbours, as the inserted runs were merged among
    // themselves; the last index is the first run after the insertion.
    mergeRuns(first == 0 ? 0 : first - 1, first + string.runsSize());
}

void AttributedString::insertAttributedString(const AttributedString& string, qsizetype index)
{
    replaceCharactersInRange(NSMakeRange(index, 0), string);
}

void AttributedString::appendAttributedString(const AttributedString& string)
{
    replaceCharactersInRange(NSMakeRange(length(), 0), string);
}

void AttributedString::setAttributes(const TextAttributes& attributes, NSRange range)
{
    checkRange(range, "setAttributes");
    editRuns(range, [&](TextAttributes& run) { run = attributes; });
}

void AttributedString::addAttribute(const QString& name, const QVariant& value, NSRange range)
{
    checkRange(range, "addAttribute");
    // A null value is how an absent attribute reads, so it cannot be stored as one. The check
    // precedes any splitting.
    if (value.isNull())
        KBRaise(NSInvalidArgumentException, QStringLiteral("addAttribute: nil value for %1").arg(name));
    editRuns(range, [&](TextAttributes& run) { run.insert(name, value); });
}

void AttributedString::addAttributes(const TextAttributes& attributes, NSRange range)
{
    checkRange(range, "addAttributes");
    editRuns(range, [&](TextAttributes& run) {
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            run.insert(it.key(), it.value());
    });
}

void AttributedString::removeAttribute(const QString& name, NSRange range)
{
    checkRange(range, "removeAttribute");
    editRuns(range, [&](TextAttributes& run) { run.remove(name); });
}

bool isParagraphSeparatorAt(const QString& string, qsizetype index)
{
    const char16_t c = string[index].unicode();
    if (c == u'\n' || c == 0x2029)
        return true;
    // In "a\r\nb" the "\r" at 1 gives false and the "\n" at 2 gives true, so the pair ends one
    // paragraph. A "\r" that is the last character counts as an end.
    return c == u'\r' && (index + 1 >= string.size() || string[index + 1] != QLatin1Char('\n'));
}

NSRange paragraphRangeForRange(const QString& string, NSRange range)
{
    const qsizetype n = string.size();
    // Every edit of a text looks for the ends of its paragraph, a unit at a time: one comparison
    // rules out all but the few units that may end a paragraph.
    const char16_t* units = QStringView(string).utf16();
    // The subtraction wraps in 16 bits, so one comparison tests both bounds: "a" (97) becomes 83,
    // below 8219, and is ruled out, while "\n" (10) wraps to 65532 and goes on to the full test.
    const auto endsParagraphAt = [&](qsizetype index) {
        // Units from after "\r" to before U+2029 (letters, digits, punctuation) end none.
        if (char16_t(units[index] - (u'\r' + 1)) < char16_t(0x2029 - (u'\r' + 1)))
            return false;
        return isParagraphSeparatorAt(string, index);
    };
    qsizetype start = std::clamp<qsizetype>(range.location, 0, n);
    qsizetype end = std::clamp<qsizetype>(range.end(), start, n);
    while (start > 0 && !endsParagraphAt(start - 1))
        --start;
    // An empty range at a paragraph's start still names that paragraph.
    if (end == start || !endsParagraphAt(end - 1)) {
        // Runs on to the next separator and takes it in. In "ab\ncd" the range {3, 0} grows to {3,
        // 2}; {0, 3} already ends after its "\n" and stays as it is.
        while (end < n && !endsParagraphAt(end))
            ++end;
        if (end < n)
            ++end;
    }
    return {start, end - start};
}
