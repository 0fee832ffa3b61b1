#pragma once
// Lays out a text storage in a text container with QTextLayout, one cached layout per
// paragraph, and answers the geometry questions of the text system: line fragments, used
// rectangles, glyph and character ranges, hit tests, selection and caret rectangles, and
// drawing at a point with QPainter.
//
// Glyphs are counted like characters: glyph i stands for character i (a character drawn as
// part of a cluster, such as the second half of a surrogate pair, is a glyph of no width).
// Container coordinates have y growing down from the container's top-left corner.
#include "AppKit/Font.h"
#include "Foundation/NSRange.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class ParagraphStyle;
class QPainter;
class QTextLayout;
class TextContainer;
class TextStorage;

// Glyph attribute asking for the bidirectional embedding level.
constexpr int NSGlyphAttributeBidiLevel = 2;

class TextLayoutManager : public KFObject {
public:
    TextLayoutManager();
    ~TextLayoutManager() override;

    TextStorage* textStorage() const { return m_storage; }
    // Called by TextStorage::addLayoutManager/removeLayoutManager; drops all layout.
    void setTextStorage(TextStorage* storage);
    // Moves this layout manager to another storage.
    void replaceTextStorage(TextStorage* storage);

    // Only the first container receives text; later ones stay empty.
    const QList<Ref<TextContainer>>& textContainers() const { return m_containers; }
    void addTextContainer(const Ref<TextContainer>& container);
    void removeTextContainerAtIndex(qsizetype index);
    void textContainerChangedGeometry(TextContainer* container);

    // Used where a paragraph's own factor is 0; 0 (never) to 1.
    float hyphenationFactor() const { return m_hyphenationFactor; }
    void setHyphenationFactor(float factor);
    bool usesScreenFonts() const { return m_usesScreenFonts; }
    void setUsesScreenFonts(bool uses) { m_usesScreenFonts = uses; }
    bool backgroundLayoutEnabled() const { return m_backgroundLayout; }
    void setBackgroundLayoutEnabled(bool enabled) { m_backgroundLayout = enabled; }

    // Told by the storage after each processing of edits (range after the edit).
    void textStorageEdited(TextStorage* storage, unsigned mask, NSRange newCharRange, qsizetype delta,
                           NSRange invalidatedCharRange);
    void invalidateLayout();
    // Where drawing changed since the last call, in container coordinates: as wide as the
    // container, or null when everything may have changed. Lays the text out first.
    QRectF takeChangedRect();

    // Geometry; each lays the text out first when needed.
    qsizetype numberOfGlyphs() const;
    NSRange glyphRangeForTextContainer(TextContainer* container);
    QRectF usedRectForTextContainer(TextContainer* container);
    // What a container as wide as the first but of the given height would hold, from the lines
    // laid out for the first (no layout of its own): the glyphs that fit and their used rectangle,
    // as glyphRangeForTextContainer and usedRectForTextContainer would give for that container.
    NSRange glyphRangeFittingHeight(qreal height, QRectF* usedRect);
    TextContainer* textContainerForGlyphAtIndex(qsizetype glyphIndex, NSRange* effectiveGlyphRange = nullptr);
    virtual QRectF lineFragmentRectForGlyphAtIndex(qsizetype glyphIndex, NSRange* effectiveGlyphRange = nullptr);
    QRectF lineFragmentUsedRectForGlyphAtIndex(qsizetype glyphIndex, NSRange* effectiveGlyphRange = nullptr);
    // The fragment after a final paragraph separator, or of an empty text; empty otherwise.
    QRectF extraLineFragmentRect();
    QRectF extraLineFragmentUsedRect();
    // x from the fragment's left edge and y of the baseline from the fragment's top.
    QPointF locationForGlyphAtIndex(qsizetype glyphIndex);
    qsizetype numberOfLines();
    using LineFragmentVisitor = std::function<void(const QRectF& rect, const QRectF& usedRect, NSRange glyphRange, bool* stop)>;
    void enumerateLineFragmentsForGlyphRange(NSRange glyphRange, const LineFragmentVisitor& body);

    NSRange glyphRangeForCharacterRange(NSRange charRange, NSRange* actualCharRange = nullptr);
    NSRange characterRangeForGlyphRange(NSRange glyphRange, NSRange* actualGlyphRange = nullptr);
    qsizetype characterIndexForGlyphAtIndex(qsizetype glyphIndex) const;
    qsizetype glyphIndexForCharacterAtIndex(qsizetype charIndex) const;

    // The glyph nearest the point and how far through it (0..1, in reading direction) the
    // point lies; points past either end of a line give that end's glyph and 0 or 1, points above
    // the text the first glyph and 0, points below it the last glyph and 1.
    qsizetype glyphIndexForPoint(QPointF point, TextContainer* container, qreal* fraction = nullptr);
    // The insertion point (between characters) nearest the point.
    qsizetype characterIndexForInsertionAtPoint(QPointF point, TextContainer* container);
    // Where the insertion point goes from charIndex: to the next or previous character as the
    // reader sees it (a grapheme cluster: never inside a surrogate pair nor before a combining
    // mark), or one such character to the left or right as shown, right-to-left runs included.
    // Paragraph ends are crossed; the ends of the text stay where they are.
    enum class CursorMovement { Next, Previous, Left, Right };
    qsizetype cursorPositionFrom(qsizetype charIndex, CursorMovement movement);
    QRectF boundingRectForGlyphRange(NSRange glyphRange, TextContainer* container);
    // One rectangle per line the range touches: the selection's highlight.
    QList<QRectF> rectsForCharacterRange(NSRange charRange);
    // A zero-width rectangle the height of the line where an insertion point at index stands.
    QRectF insertionPointRectForCharacterIndex(qsizetype charIndex);
    int intAttribute(int attributeTag, qsizetype glyphIndex);
    bool isRightToLeftAtGlyphIndex(qsizetype glyphIndex) { return intAttribute(NSGlyphAttributeBidiLevel, glyphIndex) % 2; }

    static qreal defaultLineHeightForFont(const Font& font);
    // The height of a line in style whose glyphs make it natural high (before line spacing).
    static qreal lineHeightFor(const ParagraphStyle& style, qreal natural);

    // Drawing with the container's top-left corner at origin in the painter's coordinates
    // (y down). Whole lines that the range touches are drawn.
    void drawBackgroundForGlyphRange(NSRange glyphRange, QPointF origin, QPainter* painter);
    void drawGlyphsForGlyphRange(NSRange glyphRange, QPointF origin, QPainter* painter);
    // The same as after painter->translate(placement), whose effect it has; output that writes
    // each text call (a PDF) gets the glyphs placed instead, sparing it a change of transform,
    // which it writes out with the whole drawing state each time.
    void drawGlyphsForGlyphRange(NSRange glyphRange, QPointF origin, QPainter* painter, QPointF placement);

    struct Paragraph;
    struct Line;

private:
    void ensureLayout();
    void resplit();
    // An edit that leaves the paragraphs as they are is kept with its paragraph, to be laid out
    // around it; false when the paragraphs must be split again.
    bool noteEditWithinParagraph(NSRange newCharRange, qsizetype delta);
    // The layout of the paragraph's characters [from, to) (relative). whole: all of it, noting
    // its hyphens, attachments and raised runs in the paragraph; otherwise a stretch between
    // lines, none when it holds what a stretch cannot be laid out alone with.
    std::shared_ptr<QTextLayout> makeLayout(Paragraph& paragraph, qsizetype from, qsizetype to, bool whole);
    // All lines of layout, the first at top; layoutBase is the paragraph's layout position of
    // the layout's first position.
    std::vector<Line> layOutLines(const Paragraph& paragraph, const std::shared_ptr<QTextLayout>& layout, int layoutBase,
                                  qreal top, qreal containerWidth, qreal padding);
    void finishLines(Paragraph& paragraph, bool addParagraphSpacing);
    void layoutParagraph(Paragraph& paragraph, qreal containerWidth, qreal padding);
    // Lays out again only the lines an edit changed; false when the paragraph must be laid out
    // whole.
    bool relayoutEdit(Paragraph& paragraph, qreal containerWidth, qreal padding);
    void stack(qreal containerHeight);
    // The lines that fit a container of the first one's width and the given height, stacked.
    struct Fitting {
        qsizetype end = 0; // characters that fit
        QRectF used;
        QRectF extra;      // the fragment after a final separator, when it fits
        QRectF extraUsed;
    };
    Fitting fitInto(qreal containerHeight) const;
    const Line* lineForCharacter(qsizetype charIndex, const Paragraph** paragraph);
    const Line* lineNearestY(qreal y, const Paragraph** paragraph);
    qreal xForCharacter(const Paragraph& paragraph, qsizetype charIndex) const;
    qreal xInLine(const Paragraph& paragraph, const Line& line, qsizetype charIndex) const;
    void glyphExtent(const Paragraph& paragraph, const Line& line, qsizetype from, qsizetype to, qreal* left, qreal* right) const;

    TextStorage* m_storage = nullptr;
    QList<Ref<TextContainer>> m_containers;
    float m_hyphenationFactor = 0;
    bool m_usesScreenFonts = false;
    bool m_backgroundLayout = false;

    std::vector<std::unique_ptr<Paragraph>> m_paragraphs;
    bool m_needsResplit = true;
    bool m_needsStack = true;
    qreal m_laidOutWidth = -1;
    qreal m_laidOutPadding = -1;
    qsizetype m_containerEnd = 0; // characters that fit the first container
    QRectF m_usedRect;
    QRectF m_extraRect;
    QRectF m_extraUsedRect;
    qreal m_stackedBottom = 0; // where the last stacking ended
    QRectF m_changedRect;      // since the last takeChangedRect
    bool m_changedAll = true;
};
