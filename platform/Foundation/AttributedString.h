#pragma once
// A string whose characters carry attribute dictionaries in runs, with the mutating operations
// of the text system. Runs are kept merged (no two neighbours hold equal dictionaries) and
// found by binary search, so lookups stay logarithmic in the number of runs on large texts.
#include "Foundation/NSRange.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <vector>

// An attribute dictionary: attribute name -> value. Values that are objects (fonts, colours,
// paragraph styles, shadows) are value types that compare by value; attachments compare by
// identity of the attachment object.
using TextAttributes = QVariantMap;

// The character that stands for an attachment in the text.
constexpr char16_t NSAttachmentCharacter = 0xFFFC;

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const QString& string, const TextAttributes& attributes = {});

    const QString& string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }

    // The attributes of the character at index and, optionally, the run they hold over.
    // An index outside the text raises NSRangeException.
    TextAttributes attributesAtIndex(qsizetype index, NSRange* effectiveRange = nullptr) const;
    // As above, with the range widened as far as the attributes stay equal inside rangeLimit.
    TextAttributes attributesAtIndexLongestEffectiveRange(qsizetype index, NSRange* longestRange,
                                                          NSRange rangeLimit) const;
    // One attribute's value (null when absent); the effective range is where that value holds
    // unchanged, at least the run at index.
    QVariant attributeAtIndex(const QString& name, qsizetype index,
                              NSRange* effectiveRange = nullptr) const;
    QVariant attributeAtIndexLongestEffectiveRange(const QString& name, qsizetype index,
                                                   NSRange* longestRange, NSRange rangeLimit) const;

    // Calls body once per run inside range, in order, with the run clipped to range. Setting
    // *stop ends the walk.
    using RunVisitor = std::function<void(const TextAttributes&, NSRange, bool* stop)>;
    void enumerateAttributesInRange(NSRange range, const RunVisitor& body) const;
    // Calls body once per stretch of range over which the attribute's value (null when absent)
    // stays the same.
    using ValueVisitor = std::function<void(const QVariant&, NSRange, bool* stop)>;
    void enumerateAttribute(const QString& name, NSRange range, const ValueVisitor& body) const;
    // The distinct non-null values of the attribute inside range, in text order.
    QVariantList valuesOfAttribute(const QString& name, NSRange range) const;

    AttributedString attributedSubstringFromRange(NSRange range) const;
    qsizetype runCount() const { return qsizetype(m_runs.size()); }

    friend bool operator==(const AttributedString& a, const AttributedString& b);
    bool isEqualToAttributedString(const AttributedString& other) const { return *this == other; }

    // Mutation. Ranges outside the text raise NSRangeException.
    // Inserted characters take the attributes of the first replaced character, else of the
    // character before the range, else of the character after it.
    void replaceCharactersInRange(NSRange range, const QString& string);
    void replaceCharactersInRange(NSRange range, const AttributedString& string);
    void deleteCharactersInRange(NSRange range) { replaceCharactersInRange(range, QString()); }
    void insertAttributedString(const AttributedString& string, qsizetype index);
    void appendAttributedString(const AttributedString& string);
    void setAttributedString(const AttributedString& string) { *this = string; }
    void setAttributes(const TextAttributes& attributes, NSRange range);
    void addAttribute(const QString& name, const QVariant& value, NSRange range);
    void addAttributes(const TextAttributes& attributes, NSRange range);
    void removeAttribute(const QString& name, NSRange range);

private:
    struct Run {
        qsizetype start;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    void checkRange(NSRange range, const char* operation) const;
    void checkIndex(qsizetype index, const char* operation) const;
    std::size_t runIndexAt(qsizetype index) const;
    std::size_t runsSize() const { return std::size_t(m_runs.size()); }
    qsizetype runEnd(std::size_t run) const;
    std::size_t splitAt(qsizetype position);
    void mergeRuns(std::size_t from, std::size_t to);
    template <typename Edit> void editRuns(NSRange range, Edit edit);

    QString m_string;
    // Sorted by start; first at 0; empty exactly when the text is. Shared by copies until one of
    // them changes its runs: an undo step keeps a text as it was for the price of a count, and a
    // word replaced inside one run changes no run of a one-style text.
    QList<Run> m_runs;
};

// Paragraph boundaries as the text system sees them: a paragraph ends after "\n", "\r",
// "\r\n" or U+2029. The result covers every paragraph range touches, separators included.
NSRange paragraphRangeForRange(const QString& string, NSRange range);
// Whether the character at index ends a paragraph (the "\r" of "\r\n" does not).
bool isParagraphSeparatorAt(const QString& string, qsizetype index);
