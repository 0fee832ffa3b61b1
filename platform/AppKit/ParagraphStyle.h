#pragma once
// Paragraph attributes of text: alignment, spacing, indents, line heights, tab stops, line
// breaking, writing direction and hyphenation. A value type; all lengths are in points.
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <QtGlobal>

enum NSTextAlignment : int {
    NSLeftTextAlignment = 0,
    NSRightTextAlignment = 1,
    NSCenterTextAlignment = 2,
    NSJustifiedTextAlignment = 3,
    NSNaturalTextAlignment = 4,
};

enum NSLineBreakMode : int {
    NSLineBreakByWordWrapping = 0,
    NSLineBreakByCharWrapping = 1,
    NSLineBreakByClipping = 2,
    NSLineBreakByTruncatingHead = 3,
    NSLineBreakByTruncatingTail = 4,
    NSLineBreakByTruncatingMiddle = 5,
};

enum NSWritingDirection : int {
    NSWritingDirectionNatural = -1,
    NSWritingDirectionLeftToRight = 0,
    NSWritingDirectionRightToLeft = 1,
};

enum NSTextTabType : int {
    NSLeftTabStopType = 0,
    NSRightTabStopType = 1,
    NSCenterTabStopType = 2,
    NSDecimalTabStopType = 3,
};

// A tab stop: where it stands and how text aligns on it.
class TextTab {
public:
    TextTab() = default;
    TextTab(NSTextTabType type, qreal location) : m_type(type), m_location(location) {}
    NSTextTabType tabStopType() const { return m_type; }
    qreal location() const { return m_location; }
    friend bool operator==(const TextTab&, const TextTab&) = default;

private:
    NSTextTabType m_type = NSLeftTabStopType;
    qreal m_location = 0;
};

class ParagraphStyle {
public:
    ParagraphStyle(); // the default style: natural alignment, twelve left tabs 28 points apart
    static const ParagraphStyle& defaultParagraphStyle();
    static NSWritingDirection defaultWritingDirectionForLanguage(const QString&) { return NSWritingDirectionLeftToRight; }

    NSTextAlignment alignment() const { return m_alignment; }
    void setAlignment(NSTextAlignment a) { m_alignment = a; }
    qreal lineSpacing() const { return m_lineSpacing; } // added between lines
    void setLineSpacing(qreal v) { m_lineSpacing = std::max<qreal>(0, v); }
    qreal paragraphSpacing() const { return m_paragraphSpacing; } // after the paragraph
    void setParagraphSpacing(qreal v) { m_paragraphSpacing = std::max<qreal>(0, v); }
    qreal paragraphSpacingBefore() const { return m_paragraphSpacingBefore; }
    void setParagraphSpacingBefore(qreal v) { m_paragraphSpacingBefore = std::max<qreal>(0, v); }
    qreal headIndent() const { return m_headIndent; }
    void setHeadIndent(qreal v) { m_headIndent = std::max<qreal>(0, v); }
    // Positive: from the leading margin; zero or negative: from the trailing edge inwards.
    qreal tailIndent() const { return m_tailIndent; }
    void setTailIndent(qreal v) { m_tailIndent = v; }
    qreal firstLineHeadIndent() const { return m_firstLineHeadIndent; }
    void setFirstLineHeadIndent(qreal v) { m_firstLineHeadIndent = std::max<qreal>(0, v); }
    qreal minimumLineHeight() const { return m_minimumLineHeight; }
    void setMinimumLineHeight(qreal v) { m_minimumLineHeight = std::max<qreal>(0, v); }
    qreal maximumLineHeight() const { return m_maximumLineHeight; } // 0: no limit
    void setMaximumLineHeight(qreal v) { m_maximumLineHeight = std::max<qreal>(0, v); }
    qreal lineHeightMultiple() const { return m_lineHeightMultiple; } // 0: natural height
    void setLineHeightMultiple(qreal v) { m_lineHeightMultiple = std::max<qreal>(0, v); }
    const QList<TextTab>& tabStops() const { return m_tabStops; }
    void setTabStops(QList<TextTab> tabs);
    void addTabStop(const TextTab& tab);
    void removeTabStop(const TextTab& tab) { m_tabStops.removeAll(tab); }
    qreal defaultTabInterval() const { return m_defaultTabInterval; } // 0: none past the stops
    void setDefaultTabInterval(qreal v) { m_defaultTabInterval = std::max<qreal>(0, v); }
    NSLineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(NSLineBreakMode m) { m_lineBreakMode = m; }
    NSWritingDirection baseWritingDirection() const { return m_baseWritingDirection; }
    void setBaseWritingDirection(NSWritingDirection d) { m_baseWritingDirection = d; }
    float hyphenationFactor() const { return m_hyphenationFactor; } // 0 (never) to 1
    void setHyphenationFactor(float f) { m_hyphenationFactor = std::clamp(f, 0.0f, 1.0f); }

    // Where a tab from x (points from the leading margin) goes: the first stop past x, else
    // the next multiple of the default interval, else x itself when neither exists.
    qreal nextTabLocation(qreal x, NSTextTabType* type = nullptr) const;

    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;

private:
    NSTextAlignment m_alignment = NSNaturalTextAlignment;
    qreal m_lineSpacing = 0;
    qreal m_paragraphSpacing = 0;
    qreal m_paragraphSpacingBefore = 0;
    qreal m_headIndent = 0;
    qreal m_tailIndent = 0;
    qreal m_firstLineHeadIndent = 0;
    qreal m_minimumLineHeight = 0;
    qreal m_maximumLineHeight = 0;
    qreal m_lineHeightMultiple = 0;
    QList<TextTab> m_tabStops;
    qreal m_defaultTabInterval = 0;
    NSLineBreakMode m_lineBreakMode = NSLineBreakByWordWrapping;
    NSWritingDirection m_baseWritingDirection = NSWritingDirectionNatural;
    float m_hyphenationFactor = 0;
};
