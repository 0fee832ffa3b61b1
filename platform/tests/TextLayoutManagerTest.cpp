/*
 * Checks how TextLayoutManager breaks text into lines, answers questions about positions, follows
 * edits and draws. Most tests build a Layout, which joins a TextStorage, a manager and a container
 * of a given width, then change the storage or container and ask the manager again. Asking for
 * lines or a used rectangle brings the layout up to date, so tests that need an existing layout
 * before an edit ask for one first. The edit tests compare the result with a layout made from
 * scratch. The drawing tests look at pixels in a QImage, or render PDF data with outside tools and
 * are skipped where those are not installed.
 */
#include "AppKit/Font.h"
#include "AppKit/TextLayoutManager.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/Shadow.h"
#include "AppKit/TextAttachment.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"
#include "Graphics/PDFDataFromDrawing.h"
#include "PDFTools.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

namespace LayoutManagerTestDetail {

// Seventy characters: fourteen words with one space between neighbours. The wrapping test relies
// on the single spaces, the long-paragraph test on the fourteen words, and several attribute
// ranges below on the character positions.
const QString kPangram = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running far away");

// A storage, a layout manager and one container of the given width, wired together.
struct Layout {
    // The storage is given a plain pointer to the manager, and members are destroyed in reverse
    // order, the manager before the storage. The destructor therefore detaches the manager while
    // both still exist. Pass a Layout by reference, as a copy would share these objects and detach
    // the manager when it goes.
    Ref<TextStorage> storage;
    Ref<TextLayoutManager> manager = makeRef<TextLayoutManager>();
    Ref<TextContainer> container;

    // Font and paragraph style are set as attributes over the whole text. The container has
    // unlimited height, so until a test changes that, only the width decides how the text is
    // broken.
    Layout(const QString& text, qreal width, const ParagraphStyle& style = ParagraphStyle(), qreal size = 12)
        : storage(makeRef<TextStorage>(text, TextAttributes{
              {NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), size))},
              {NSParagraphStyleAttributeName, QVariant::fromValue(style)}})),
          container(makeRef<TextContainer>(QSizeF(width, kTextContainerUnlimitedSize)))
    {
        manager->addTextContainer(container);
        storage->addLayoutManager(manager.get());
    }
    ~Layout() { storage->removeLayoutManager(manager.get()); }

    // Returns the glyph range of each line, in order. The storage's length serves as the glyph
    // count because the tests use glyph and character indexes alike. The callback leaves its last
    // argument alone, so the enumeration is not stopped early.
    QList<NSRange> lines()
    {
        QList<NSRange> out;
        manager->enumerateLineFragmentsForGlyphRange({0, storage->length()}, [&](const QRectF&, const QRectF&, NSRange g, bool*) {
            out.append(g);
        });
        return out;
    }
};

ParagraphStyle aligned(NSTextAlignment alignment)
{
    ParagraphStyle style;
    style.setAlignment(alignment);
    return style;
}


TEST(TextLayoutManager, WrapsAtWordsIntoMoreLinesAsTheWidthShrinks)
{
    // The narrower widths allow a span of line counts, so that small differences in font metrics
    // do not fail the test.
    const struct { qreal width; int minLines; int maxLines; } cases[] = {
        {kTextContainerUnlimitedSize, 1, 1}, {300, 2, 2}, {150, 3, 5}, {60, 7, 14}};
    for (const auto& c : cases) {
        Layout layout(kPangram, c.width);
        const QList<NSRange> lines = layout.lines();
        EXPECT_GE(lines.size(), c.minLines) << c.width;
        EXPECT_LE(lines.size(), c.maxLines) << c.width;
        // Holds where the next line has to start. It begins at 0 and must end at 70, the length of
        // the text, so neither a gap nor an overlap can go unnoticed.
        qsizetype next = 0;
        for (const NSRange& line : lines) {
            EXPECT_EQ(line.location, next); // lines cover the text without gaps
            next = line.end();
            // Every line but the first starts a word.
            if (line.location > 0) {
                EXPECT_EQ(kPangram[line.location - 1], QLatin1Char(' ')) << c.width;
            }
            const QRectF used = layout.manager->lineFragmentUsedRectForGlyphAtIndex(line.location);
            EXPECT_LE(used.right(), c.width + 0.01);
        }
        EXPECT_EQ(next, kPangram.size());
    }
}

TEST(TextLayoutManager, HitTestsAndRangeRectanglesAgree)
{
    // Narrow enough to wrap, and with a paragraph break, so that both kinds of line end occur.
    Layout layout(QStringLiteral("Hello there, wide World!\nSecond paragraph of text."), 120);
    const qsizetype n = layout.storage->length();
    for (qsizetype i = 0; i < n; ++i) {
        // The loop tries visible characters only. The space that ends a wrapped line is covered by
        // the checks after it.
        if (layout.storage->string()[i] == QLatin1Char('\n') || layout.storage->string()[i] == QLatin1Char(' '))
            continue;
        const QList<QRectF> rects = layout.manager->rectsForCharacterRange({i, 1});
        ASSERT_EQ(rects.size(), 1) << i;
        // Starts outside the range 0 to 1, so a call that leaves it unset fails the check below.
        qreal fraction = -1;
        const qsizetype hit = layout.manager->glyphIndexForPoint(rects[0].center(), layout.container.get(), &fraction);
        EXPECT_EQ(hit, i);
        EXPECT_NEAR(fraction, 0.5, 0.05) << i;
        // The point lies just inside the character's left edge, in its first half, so the
        // insertion position is before the character and not after it.
        EXPECT_EQ(layout.manager->characterIndexForInsertionAtPoint(rects[0].topLeft() + QPointF(0.2, 1), layout.container.get()), i);
        const QRectF caret = layout.manager->insertionPointRectForCharacterIndex(i);
        EXPECT_NEAR(caret.x(), rects[0].left(), 0.01) << i;
    }
    // A range over a line break gives one rectangle per line.
    EXPECT_EQ(layout.manager->rectsForCharacterRange({0, n}).size(), layout.manager->numberOfLines());
    // Past the end of a line: its last glyph, all the way through.
    qreal fraction = 0;
    const QRectF first = layout.manager->lineFragmentUsedRectForGlyphAtIndex(0);
    const qsizetype atEnd = layout.manager->glyphIndexForPoint({first.right() + 50, first.center().y()}, layout.container.get(), &fraction);
    EXPECT_EQ(fraction, 1.0);
    NSRange line;
    layout.manager->lineFragmentRectForGlyphAtIndex(0, &line);
    EXPECT_EQ(atEnd, line.end() - 1); // the line's last glyph, its trailing space
    // Above and below the text: its first glyph at the start and its last at the end.
    const QRectF used = layout.manager->usedRectForTextContainer(layout.container.get());
    EXPECT_EQ(layout.manager->glyphIndexForPoint({first.center().x(), used.top() - 5}, layout.container.get(), &fraction), 0);
    EXPECT_EQ(fraction, 0.0);
    EXPECT_EQ(layout.manager->glyphIndexForPoint({first.center().x(), used.bottom() + 5}, layout.container.get(), &fraction), n - 1);
    EXPECT_EQ(fraction, 1.0);
}

TEST(TextLayoutManager, AlignedLinesMeetTheContainerEdges)
{
    constexpr qreal kWidth = 150;
    constexpr qreal kTolerance = 0.05; // points
    for (NSTextAlignment alignment : {NSRightTextAlignment, NSJustifiedTextAlignment, NSLeftTextAlignment, NSCenterTextAlignment}) {
        Layout layout(kPangram, kWidth, aligned(alignment));
        const QList<NSRange> lines = layout.lines();
        ASSERT_GE(lines.size(), 3);
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const QRectF used = layout.manager->lineFragmentUsedRectForGlyphAtIndex(lines[k].location);
            const bool last = k + 1 == lines.size();
            switch (alignment) {
            case NSRightTextAlignment: EXPECT_NEAR(used.right(), kWidth, kTolerance) << k; break;
            case NSJustifiedTextAlignment:
                // The last line of a justified paragraph is not stretched, so only its left edge
                // is checked. The other lines must reach both edges.
                if (!last) {
                    EXPECT_NEAR(used.right(), kWidth, kTolerance) << k;
                }
                EXPECT_NEAR(used.left(), 0, kTolerance);
                break;
            case NSLeftTextAlignment: EXPECT_NEAR(used.left(), 0, kTolerance); break;
            // Stands for centred text, the one alignment in the list without a case of its own.
            default: EXPECT_NEAR(used.center().x(), kWidth / 2, kTolerance); break;
            }
        }
    }
}

TEST(TextLayoutManager, ParagraphSpacingIndentsAndLineHeights)
{
    // Each distance has a different value, so that a mix-up between two of them changes the
    // result. The minimum line height is well above the natural height of 12-point text and
    // therefore decides the height of each line.
    ParagraphStyle style;
    style.setFirstLineHeadIndent(20);
    style.setHeadIndent(8);
    style.setParagraphSpacing(10);
    style.setParagraphSpacingBefore(4);
    style.setMinimumLineHeight(30);
    Layout layout(QStringLiteral("alpha beta gamma delta epsilon\nzeta"), 120, style);
    const QList<NSRange> lines = layout.lines();
    ASSERT_GE(lines.size(), 3);
    const QRectF first = layout.manager->lineFragmentUsedRectForGlyphAtIndex(0);
    const QRectF second = layout.manager->lineFragmentUsedRectForGlyphAtIndex(lines[1].location);
    EXPECT_NEAR(first.left(), 20, 0.01);
    EXPECT_NEAR(second.left(), 8, 0.01);
    EXPECT_NEAR(first.height(), 30, 0.01);
    // The last line but one belongs to the first paragraph because "zeta" fits on a single line.
    // With at least three lines in all, it is not that paragraph's first line, so no spacing
    // before it comes in.
    const QRectF lastOfFirst = layout.manager->lineFragmentRectForGlyphAtIndex(lines[lines.size() - 2].location);
    const QRectF nextParagraph = layout.manager->lineFragmentUsedRectForGlyphAtIndex(lines.back().location);
    // From top to top there is one line of 30 points, 10 of spacing after the first paragraph and
    // 4 before the second, 44 in all.
    EXPECT_NEAR(nextParagraph.top() - lastOfFirst.top(), 30 + 10 + 4, 0.01);
}

TEST(TextLayoutManager, EditsGiveTheSameLayoutAsAFreshOne)
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += kPangram + QLatin1Char('\n');
    Layout edited(text, 200);
    edited.manager->usedRectForTextContainer(edited.container.get()); // lay out, then edit
    // Each range counts in the text as the edits before it left it, so the order of the list
    // matters.
    const struct { NSRange range; const char* with; } edits[] = {
        {{5, 0}, "INSERTED WORDS THAT WRAP "}, {{80, 10}, ""}, {{150, 0}, "\n\n"},
        {{72, 1}, ""},  // joins two paragraphs
        {{0, 0}, "\r\n"}, {{300, 40}, "x"}};
    for (const auto& e : edits) {
        // The layout is brought up to date after each edit, so the next one has to correct
        // existing lines. Without that, all the edits could be answered by one layout at the end.
        edited.storage->replaceCharactersInRange(e.range, QString::fromUtf8(e.with));
        edited.manager->usedRectForTextContainer(edited.container.get());
    }
    // Changes attributes and no characters, and is left pending until the lines are asked for
    // below.
    edited.storage->addAttribute(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Times-Bold"), 20)), {200, 30});

    Layout fresh(edited.storage->string(), 200);
    // The constructor gives the fresh layout the plain text in one font. Copying the attributed
    // string brings over the run in the larger font, without which the lines could differ for a
    // good reason.
    fresh.storage->setAttributedString(edited.storage->attributedString());
    ASSERT_EQ(edited.lines(), fresh.lines());
    for (const NSRange& line : fresh.lines())
        EXPECT_EQ(edited.manager->lineFragmentUsedRectForGlyphAtIndex(line.location),
                  fresh.manager->lineFragmentUsedRectForGlyphAtIndex(line.location)) << line.location;
    EXPECT_EQ(edited.manager->usedRectForTextContainer(edited.container.get()),
              fresh.manager->usedRectForTextContainer(fresh.container.get()));
}

// Lines, used rectangles, insertion points and hit tests of two layouts of the same text.
void expectSameLayout(Layout& edited, Layout& fresh, const std::string& trace)
{
    // Adds the description of the case to each failure reported from here on, so that a random
    // case can be told from the others.
    SCOPED_TRACE(trace);
    const QList<NSRange> lines = fresh.lines();
    // The lines have to agree before anything else is compared, since the checks below use the
    // fresh layout's line starts as indexes into both. A failed ASSERT leaves this function only,
    // so the caller has to look for it.
    ASSERT_EQ(edited.lines(), lines);
    for (const NSRange& line : lines) {
        ASSERT_EQ(edited.manager->lineFragmentUsedRectForGlyphAtIndex(line.location),
                  fresh.manager->lineFragmentUsedRectForGlyphAtIndex(line.location)) << line.location;
        // Tries the start and the middle of each line. An empty line gives the same position
        // twice.
        for (qsizetype at : {line.location, line.location + line.length / 2}) {
            const QRectF caret = fresh.manager->insertionPointRectForCharacterIndex(at);
            ASSERT_EQ(edited.manager->insertionPointRectForCharacterIndex(at), caret) << at;
            // Half a point to the right of the insertion point and halfway up it, so the point
            // lies within the line instead of on an edge. Only agreement is checked, not a
            // particular index.
            const QPointF inside = caret.center() + QPointF(0.5, 0);
            ASSERT_EQ(edited.manager->characterIndexForInsertionAtPoint(inside, edited.container.get()),
                      fresh.manager->characterIndexForInsertionAtPoint(inside, fresh.container.get())) << at;
        }
    }
    ASSERT_EQ(edited.manager->usedRectForTextContainer(edited.container.get()),
              fresh.manager->usedRectForTextContainer(fresh.container.get()));
}

// Number of random cases, which the environment variable can raise for a longer run. Unset, not a
// number, zero or negative all give 300.
int randomEditCases()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("MORVANE_RANDOM_CASES", &ok);
    return ok && n > 0 ? n : 300;
}

// A long paragraph is laid out again only around each edit; whatever the edits, its lines are
// those of a layout made from scratch.
TEST(TextLayoutManager, EditsOfALongParagraphGiveTheSameLayoutAsAFreshOne)
{
    // Shorter than the stretches the text engine shapes a paragraph in (4,096 characters), so
    // that the fresh layout too is shaped in one piece and places each glyph alike.
    QString words;
    // Takes the words of the pangram in turn and puts two spaces after each ninth one. As 9 and 14
    // share no factor, the double spaces follow different words from round to round. The text ends
    // at 3,808 characters at most, and six insertions of the longest insert, 39 characters, bring
    // it to 4,042, still below 4,096.
    for (int i = 0; words.size() < 3800; ++i)
        words += kPangram.section(QLatin1Char(' '), i % 14, i % 14) + (i % 9 == 8 ? QStringLiteral("  ") : QStringLiteral(" "));
    const ParagraphStyle styles[] = {ParagraphStyle(), aligned(NSJustifiedTextAlignment), aligned(NSCenterTextAlignment)};
    // Covers a change within a word, a new place to break, text that wraps, a word too long for
    // most lines, and pure deletion.
    const QString inserts[] = {QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("wide words wrapping "),
                               QStringLiteral("Averyveryverylongwordthatbreaksanywhere"), QString()};
    // The fixed seed gives the same cases on each run, so a failure can be repeated. The cases
    // draw from one sequence, so adding or removing a draw changes the ones that follow.
    std::mt19937 random(90);
    const int cases = randomEditCases();
    for (int c = 0; c < cases; ++c) {
        // Five widths from 180 to 340 and three styles: as 5 and 3 share no factor, fifteen cases
        // in a row cover each pairing once.
        Layout edited(words + QStringLiteral("\nlast paragraph"), 180 + (c % 5) * 40, styles[c % 3]);
        edited.manager->usedRectForTextContainer(edited.container.get());
        const int editCount = 1 + int(random() % 6);
        std::string done;
        for (int e = 0; e < editCount; ++e) {
            // Looked up again for each edit because the edit before may have moved it. No insert
            // contains a break, and removals stop short of this one, so it is always found.
            const qsizetype paragraphEnd = edited.storage->string().indexOf(QLatin1Char('\n'));
            // Most edits near the start, where a reflow runs longest; some anywhere.
            const qsizetype at = random() % 3 ? qsizetype(random() % 40) : qsizetype(random() % paragraphEnd);
            // About one edit in four removes text, up to 29 characters. The limit keeps the
            // paragraph break, so the second paragraph is never joined to the first.
            const qsizetype removed = random() % 4 == 0 ? std::min<qsizetype>(qsizetype(random() % 30), paragraphEnd - at) : 0;
            const QString& insert = inserts[random() % std::size(inserts)];
            edited.storage->replaceCharactersInRange({at, removed}, insert);
            // Notes position, removed length and inserted length: " {12,5}+20" means that five
            // characters at 12 gave way to twenty.
            done += " {" + std::to_string(at) + "," + std::to_string(removed) + "}+" + std::to_string(insert.size());
            if (random() % 2) // laid out between edits, or several edits at once
                edited.manager->usedRectForTextContainer(edited.container.get());
        }
        // The larger font is left pending, so it is laid out together with whatever edits have not
        // been laid out yet. Position 1,500 always lies within the long paragraph, which loses at
        // most 174 characters to six edits.
        if (c % 7 == 0) // a bigger font in the middle of the paragraph
            edited.storage->addAttribute(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Times-Bold"), 20)),
                                         {1500, 10});
        Layout fresh(edited.storage->string(), edited.container->containerSize().width(), styles[c % 3]);
        fresh.storage->setAttributedString(edited.storage->attributedString());
        expectSameLayout(edited, fresh, "case " + std::to_string(c) + ":" + done);
        // An ASSERT that failed inside expectSameLayout does not end this test, so the loop stops
        // here and leaves the first failing case as the last one reported.
        if (HasFatalFailure())
            return;
    }
}

// Typing at the start of a long paragraph changes the drawing of a few lines only.
TEST(TextLayoutManager, TypingInALongParagraphChangesTheDrawingOfAFewLines)
{
    QString words;
    // Adds 71 characters at a time and stops at 20,022, all in one paragraph.
    while (words.size() < 20000)
        words += kPangram + QLatin1Char(' ');
    Layout layout(words, 300);
    // Lays out the whole text and keeps its extent for the check at the end.
    const QRectF all = layout.manager->usedRectForTextContainer(layout.container.get());
    // Takes away the change reported for the first layout. Otherwise it would be counted with the
    // first edit below, whose rectangle would then cover the whole text.
    layout.manager->takeChangedRect();
    const qreal line = layout.manager->lineFragmentRectForGlyphAtIndex(0).height();
    for (const QString& typed : {QStringLiteral("x"), QStringLiteral("xy"), QStringLiteral("x"), QString()}) {
        // Replaces what the round before typed: the text's length beyond the original words is 0,
        // 1, 2 and then 1. The start of the text thus goes through "x", "xy" and "x" back to
        // nothing.
        layout.storage->replaceCharactersInRange({0, layout.storage->length() - words.size()}, typed);
        const QRectF changed = layout.manager->takeChangedRect();
        ASSERT_FALSE(changed.isNull());
        // Four lines leave room for a word that moves on to the next lines, but not for a redraw
        // of the paragraph. The change must also begin at the top, where the typing happens.
        EXPECT_LE(changed.height(), 4 * line) << qPrintable(typed);
        EXPECT_EQ(changed.top(), 0);
    }
    // The last round removed the typed text, so the extent must be exactly what it was before the
    // edits.
    EXPECT_EQ(layout.manager->usedRectForTextContainer(layout.container.get()), all);
}

TEST(TextLayoutManager, ContainerHeightLimitsTheGlyphsLaidOut)
{
    Layout layout(kPangram, 60);
    const qsizetype all = layout.lines().size();
    const QRectF firstLine = layout.manager->lineFragmentRectForGlyphAtIndex(0);
    // Two and a half lines high: the third line does not fit whole and is left out entirely, so
    // two lines remain and the used height is that of two.
    layout.container->setContainerSize({60, firstLine.height() * 2.5});
    const NSRange glyphs = layout.manager->glyphRangeForTextContainer(layout.container.get());
    EXPECT_EQ(layout.lines().size(), 2);
    EXPECT_LT(glyphs.end(), kPangram.size());
    EXPECT_NEAR(layout.manager->usedRectForTextContainer(layout.container.get()).height(), firstLine.height() * 2, 0.01);
    // Lower than any line, so the range is empty.
    layout.container->setContainerSize({60, 1});
    EXPECT_EQ(layout.manager->glyphRangeForTextContainer(layout.container.get()).length, 0);
    // Taking the limit away again must bring back every line, which shows that the shorter heights
    // lost nothing for good.
    layout.container->setContainerSize({60, kTextContainerUnlimitedSize});
    EXPECT_EQ(layout.lines().size(), all);
    // The unlimited height never limits: a line raised past it is still laid out.
    layout.storage->addAttribute(NSBaselineOffsetAttributeName, 2 * kTextContainerUnlimitedSize, {kPangram.size() - 1, 1});
    EXPECT_EQ(layout.manager->glyphRangeForTextContainer(layout.container.get()).length, kPangram.size());
    EXPECT_EQ(layout.lines().size(), all);
}

// What the lines laid out for a tall container say a shorter one holds is what a container of that
// height holds: at every height from none to all, with the fragment after a final break fitting
// or not.
TEST(TextLayoutManager, TheGlyphsFittingAHeightAreThoseAContainerOfThatHeightHolds)
{
    // Two paragraphs, a text that ends in a break, and no text at all. The last two have a
    // fragment without characters, which has to obey the height as well.
    for (const QString& text : {kPangram + QStringLiteral("\n") + kPangram, kPangram + QStringLiteral("\n"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        // The tall layout only answers questions about a height, while the other has its container
        // set to that height and serves as the reference.
        Layout tall(text, 80);
        Layout shorter(text, 80);
        const qreal lineHeight = tall.manager->defaultLineHeightForFont(Font::fontWithName(QStringLiteral("Helvetica"), 12));
        const qreal all = tall.manager->usedRectForTextContainer(tall.container.get()).bottom();
        // Goes up in quarters of a line and on to one line past the end, so that each line is
        // tried while it is cut off at several places and once it fits.
        for (qreal height = 0; height <= all + lineHeight; height += lineHeight / 4) {
            SCOPED_TRACE(height);
            QRectF used;
            const NSRange fitting = tall.manager->glyphRangeFittingHeight(height, &used);
            shorter.container->setContainerSize({80, height});
            EXPECT_EQ(fitting, shorter.manager->glyphRangeForTextContainer(shorter.container.get()));
            EXPECT_EQ(used, shorter.manager->usedRectForTextContainer(shorter.container.get()));
        }
        // Asking leaves the tall container's own layout as it was.
        EXPECT_EQ(tall.manager->usedRectForTextContainer(tall.container.get()).bottom(), all);
    }
}

TEST(TextLayoutManager, EmptyTextAndTrailingBreaksHaveAnExtraFragment)
{
    Layout empty(QString(), 100);
    EXPECT_EQ(empty.manager->glyphRangeForTextContainer(empty.container.get()).length, 0);
    // Even without characters there is a line high enough for an insertion point in the 12-point
    // font.
    EXPECT_GT(empty.manager->extraLineFragmentRect().height(), 10);
    // Nothing is drawn, so the used width is just the padding at the left and right.
    EXPECT_EQ(empty.manager->usedRectForTextContainer(empty.container.get()).width(), 2 * kDefaultLineFragmentPadding);

    Layout trailing(QStringLiteral("abc\n"), 100);
    const QRectF extra = trailing.manager->extraLineFragmentRect();
    EXPECT_NEAR(extra.top(), trailing.manager->lineFragmentRectForGlyphAtIndex(0).bottom(), 0.01);
    // Index 4 is the position after the break, past the last character. The insertion point
    // belongs on the new, empty line and not at the end of "abc".
    EXPECT_EQ(trailing.manager->insertionPointRectForCharacterIndex(4).top(), extra.top());
    Layout plain(QStringLiteral("abc"), 100);
    // Without a break at the end there is no extra line, which is reported as a null rectangle.
    EXPECT_TRUE(plain.manager->extraLineFragmentRect().isNull());
}

TEST(TextLayoutManager, HyphenatesLongWordsWhenAsked)
{
    const QString text = QStringLiteral("Representatives of international organizations negotiated "
                                        "comprehensive agreements concerning environmental responsibilities");
    ParagraphStyle style;
    style.setHyphenationFactor(1.0f);
    // The same text and width twice, so that the paragraph style's hyphenation factor is the one
    // difference between the two.
    Layout plain(text, 150);
    Layout hyphenated(text, 150, style);

    bool brokeInsideAWord = false;
    // A line that starts between two letters was broken inside a word. One such line is enough,
    // since where the breaks fall depends on the hyphenation rules.
    for (const NSRange& line : hyphenated.lines())
        if (line.location > 0 && text[line.location - 1].isLetter() && text[line.location].isLetter())
            brokeInsideAWord = true;
    EXPECT_TRUE(brokeInsideAWord);
    // The control: without a factor, each line after the first must follow a space.
    for (const NSRange& line : plain.lines())
        EXPECT_TRUE(line.location == 0 || text[line.location - 1] == QLatin1Char(' '));
    // Glyphs stay characters: hit tests see no soft hyphens.
    const QRectF r = hyphenated.manager->rectsForCharacterRange({10, 1}).value(0);
    EXPECT_EQ(hyphenated.manager->glyphIndexForPoint(r.center(), hyphenated.container.get()), 10);
    // The layout manager's own factor applies where the paragraph sets none.
    plain.manager->setHyphenationFactor(1.0f);
    // The plain layout had already made its lines when the factor was set, so setting it must also
    // discard them.
    EXPECT_EQ(plain.lines(), hyphenated.lines());
}

TEST(TextLayoutManager, TheInsertionPointStepsOverWholeCharactersAndVisuallyInRightToLeftRuns)
{
    using Move = TextLayoutManager::CursorMovement;
    const QString emoji = QStringLiteral("\U0001F600");
    // Positions count UTF-16 units. The emoji takes two, so in "a", emoji, "b" it covers 1 and 2,
    // and a step from 1 has to land on 3. Likewise the accent at 2 belongs to the "e" at 1, and no
    // step may stop between them.
    struct Case {
        const char* name;
        QString text;
        qsizetype from;
        Move move;
        qsizetype to;
    } const cases[] = {
        {"next over a surrogate pair", QStringLiteral("a") + emoji + QStringLiteral("b"), 1, Move::Next, 3},
        {"previous over a surrogate pair", QStringLiteral("a") + emoji + QStringLiteral("b"), 3, Move::Previous, 1},
        {"left over a letter and its accent", QStringLiteral("ce\u0301d"), 3, Move::Left, 1},
        {"right over a letter and its accent", QStringLiteral("ce\u0301d"), 1, Move::Right, 3},
        {"next across a paragraph break", QStringLiteral("ab\ncd"), 2, Move::Next, 3},
        {"previous back across it", QStringLiteral("ab\ncd"), 3, Move::Previous, 2},
        {"the start stays", QStringLiteral("ab"), 0, Move::Left, 0},
        {"the end stays", QStringLiteral("ab"), 2, Move::Right, 2},
        // Right to left, the left arrow reads on: to the logically next letter.
        {"left in a right-to-left run", QStringLiteral("\u05D0\u05D1\u05D2"), 1, Move::Left, 2},
        {"right in a right-to-left run", QStringLiteral("\u05D0\u05D1\u05D2"), 2, Move::Right, 1},
        {"left in a left-to-right run beside one", QStringLiteral("ab \u05D0\u05D1"), 2, Move::Left, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout(c.text, 300);
        // A new layout for each case, wide enough that no line wraps and each step depends on the
        // characters alone.
        EXPECT_EQ(layout.manager->cursorPositionFrom(c.from, c.move), c.to);
    }
    // Soft hyphens placed for hyphenation are no positions: every step moves by one letter.
    ParagraphStyle hyphenating;
    hyphenating.setHyphenationFactor(1.0f);
    const QString words = QStringLiteral("Representatives of international organizations");
    // So narrow that the long words have to be broken, which is where hyphens come in.
    Layout hyphenated(words, 60, hyphenating);
    for (qsizetype at = 0; at < words.size(); ++at) {
        // Checks each step in both directions, so a position that is skipped or visited twice
        // fails whichever way it is crossed.
        EXPECT_EQ(hyphenated.manager->cursorPositionFrom(at, Move::Next), at + 1) << at;
        EXPECT_EQ(hyphenated.manager->cursorPositionFrom(at + 1, Move::Previous), at) << at;
    }
}

TEST(TextLayoutManager, RightToLeftTextReportsItsEmbeddingLevel)
{
    // Four characters of Latin text and space, then four Hebrew letters at 4 to 7. Even embedding
    // levels run left to right and odd ones right to left, hence 0 at the start and 1 at index 5.
    Layout layout(QStringLiteral("abc \u05E9\u05DC\u05D5\u05DD"), 300);
    EXPECT_EQ(layout.manager->intAttribute(NSGlyphAttributeBidiLevel, 0), 0);
    EXPECT_EQ(layout.manager->intAttribute(NSGlyphAttributeBidiLevel, 5), 1);
    EXPECT_TRUE(layout.manager->isRightToLeftAtGlyphIndex(7));
    // A paragraph set right to left runs its neutral characters right to left, Latin or not;
    // a Latin paragraph after a Hebrew one stays left to right.
    ParagraphStyle rightToLeft;
    rightToLeft.setBaseWritingDirection(NSWritingDirectionRightToLeft);
    Layout set(QStringLiteral("abc."), 300, rightToLeft);
    // Index 3 is the full stop. It has no direction of its own and takes that of the paragraph.
    EXPECT_EQ(set.manager->intAttribute(NSGlyphAttributeBidiLevel, 3), 1);
    Layout mixed(QStringLiteral("\u05E9\u05DC\nabc"), 300);
    EXPECT_EQ(mixed.manager->intAttribute(NSGlyphAttributeBidiLevel, 0), 1);
    EXPECT_EQ(mixed.manager->intAttribute(NSGlyphAttributeBidiLevel, 4), 0);
    // Hebrew runs right to left: its first letter stands right of its last.
    EXPECT_GT(layout.manager->rectsForCharacterRange({4, 1})[0].left(), layout.manager->rectsForCharacterRange({7, 1})[0].left());
    // Visits the Hebrew letters one by one: the centre of each letter's rectangle must lead back
    // to its own index although the letters run the other way.
    for (qsizetype i = 4; i < 8; ++i) {
        const QRectF r = layout.manager->rectsForCharacterRange({i, 1})[0];
        qreal fraction = 0;
        EXPECT_EQ(layout.manager->glyphIndexForPoint(r.center(), layout.container.get(), &fraction), i);
        EXPECT_NEAR(fraction, 0.5, 0.05);
        // Reading right to left, a point near the right edge is near the glyph's start.
        layout.manager->glyphIndexForPoint({r.right() - 0.5, r.center().y()}, layout.container.get(), &fraction);
        EXPECT_LT(fraction, 0.3) << i;
    }
}

TEST(TextLayoutManager, AttachmentsAreSizedInline)
{
    // Has a fixed size and no image, so the checks concern only the room that the layout keeps for
    // it.
    struct Box : TextAttachment {
        QSizeF cellSize() const override { return {40, 30}; }
    };
    Layout layout(QStringLiteral("ab"), 300);
    // Inserted between the letters, the attachment takes index 1 and "b" moves to 2.
    layout.storage->insertAttributedString(attributedStringWithAttachment(makeRef<Box>()), 1);
    const QRectF box = layout.manager->rectsForCharacterRange({1, 1})[0];
    EXPECT_NEAR(box.width(), 40, 0.05);
    // The text is in a 12-point font, so a line this high can only come from the attachment.
    EXPECT_GE(layout.manager->lineFragmentUsedRectForGlyphAtIndex(0).height(), 30);
    const QPointF a = layout.manager->locationForGlyphAtIndex(0);
    const QPointF b = layout.manager->locationForGlyphAtIndex(2);
    // The distance between the origins of "a" and "b" is the width of "a" plus that of the
    // attachment, so taking off the first must leave 40.
    EXPECT_NEAR(b.x() - a.x() - Font::fontWithName(QStringLiteral("Helvetica"), 12).advancementForCharacter(U'a'), 40, 0.05);
}

TEST(TextLayoutManager, DrawsDecorationsShadowsBackgroundsAndAttachments)
{
    Layout layout(QStringLiteral("Under Strike\nShadow"), 150, ParagraphStyle(), 20);
    TextStorage& s = *layout.storage;
    // The ranges follow the text: "Under" is 0 to 4, "Strike" 6 to 11, the break 12 and "Shadow"
    // 13 to 18. The attachment appended below takes 19.
    s.addAttribute(NSUnderlineStyleAttributeName, NSUnderlineStyleDouble, {0, 5});
    s.addAttribute(NSUnderlineColorAttributeName, QColor(Qt::blue), {0, 5});
    s.addAttribute(NSStrikethroughStyleAttributeName, NSUnderlineStyleThick, {6, 6});
    s.addAttribute(NSStrikethroughColorAttributeName, QColor(Qt::red), {6, 6});
    s.addAttribute(NSBackgroundColorAttributeName, QColor(Qt::yellow), {13, 6});
    s.addAttribute(NSShadowAttributeName, QVariant::fromValue(Shadow({3, -3}, 2, QColor(0, 0, 0, 160))), {13, 6});
    s.addAttribute(NSForegroundColorAttributeName, QColor(Qt::darkGreen), {13, 6});
    QImage attachmentImage(12, 12, QImage::Format_ARGB32);
    attachmentImage.fill(Qt::magenta);
    auto attachment = makeRef<TextAttachment>();
    attachment->setImage(attachmentImage);
    s.appendAttributedString(attributedStringWithAttachment(attachment));

    QImage image(160, 64, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const NSRange glyphs = layout.manager->glyphRangeForTextContainer(layout.container.get());
    // The background goes first, as it would otherwise cover the glyphs.
    layout.manager->drawBackgroundForGlyphRange(glyphs, {0, 0}, &painter);
    layout.manager->drawGlyphsForGlyphRange(glyphs, {0, 0}, &painter);
    // Ends the painting before the image's pixels are read and compared.
    painter.end();
    // Letter shapes vary a little with the font engine, so this comparison has a tolerance, while
    // the colour checks after it are exact.
    EXPECT_TRUE(TestSupport::matchesReferenceImage(image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("text-decorations.png")), 0.03));

    // Geometry that does not depend on glyph shapes: the background and the attachment.
    const QRectF attachmentRect = layout.manager->rectsForCharacterRange({19, 1})[0];
    EXPECT_EQ(image.pixelColor(attachmentRect.center().toPoint()), QColor(Qt::magenta));
    const QRectF background = layout.manager->rectsForCharacterRange({13, 6})[0];
    // One point in from the corner keeps clear of the smoothed edge of the background.
    EXPECT_EQ(image.pixelColor((background.topLeft() + QPointF(1, 1)).toPoint()), QColor(Qt::yellow));
}

// The ink (non-white pixels) of an image within the columns [x0, x1): its top and bottom rows
// and the mean column of its topmost and bottommost quarter.
struct Ink {
    // A top of -1 means that no ink was found. Check for that before using the mean columns, which
    // have a meaning only where there is ink.
    int top = -1, bottom = -1;
    qreal topX = 0, bottomX = 0;
};

// Works in two passes: the first finds the top and bottom rows, the second averages the columns of
// ink near each of them. A pixel counts as ink when its grey value is below 128, so the pale edges
// of smoothed glyphs are left out. The columns are limited to the image.
Ink inkBetween(const QImage& image, int x0, int x1)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                // Rows are visited from the top down, so the first ink sets the top and each later
                // one moves the bottom.
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
            }
    const auto meanX = [&](int from, int to) {
        qreal sum = 0;
        int n = 0;
        for (int y = from; y <= to; ++y)
            for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    sum += x;
                    ++n;
                }
        return n ? sum / n : 0.0;
    };
    // For ink in rows 10 to 38 this is 7, so the means are taken over rows 10 to 17 and 31 to 38.
    const int quarter = (ink.bottom - ink.top) / 4;
    ink.topX = meanX(ink.top, ink.top + quarter);
    ink.bottomX = meanX(ink.bottom - quarter, ink.bottom);
    return ink;
}

// Draws the whole text at the origin on white, with the painter's default settings. The size must
// leave room for the text, as anything beyond the edge is lost to the measurements.
QImage drawn(Layout& layout, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout.manager->drawGlyphsForGlyphRange(layout.manager->glyphRangeForTextContainer(layout.container.get()), {0, 0}, &painter);
    return image;
}

TEST(TextLayoutManager, RaisedRunsAreDrawnRaisedAndMakeRoomInTheLine)
{
    Layout plain(QStringLiteral("HH"), 300, ParagraphStyle(), 20);
    // Height of a line without raised text, against which the growth in each case is measured.
    const qreal plainHeight = plain.manager->lineFragmentUsedRectForGlyphAtIndex(0).height();
    // Superscript one level (0.4 em = 8 points up), subscript, and an explicit offset of 12 points.
    const struct { QString name; QVariant value; qreal raise; } cases[] = {
        {NSSuperscriptAttributeName, 1, 8}, {NSSuperscriptAttributeName, -1, -8}, {NSBaselineOffsetAttributeName, 12.0, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raise);
        Layout layout(QStringLiteral("HH"), 300, ParagraphStyle(), 20);
        // Only the second "H" is moved, so the first marks where the baseline is.
        layout.storage->addAttribute(c.name, c.value, {1, 1});
        // The line grows by the distance whichever way the run moves, above for a raised one and
        // below for a lowered one, hence the absolute value.
        EXPECT_NEAR(layout.manager->lineFragmentUsedRectForGlyphAtIndex(0).height(), plainHeight + std::abs(c.raise), 1.0);
        const QImage image = drawn(layout, {120, 80});
        const QRectF first = layout.manager->rectsForCharacterRange({0, 1})[0];
        const QRectF second = layout.manager->rectsForCharacterRange({1, 1})[0];
        // The columns come from each letter's own rectangle, so the ink of one is not counted for
        // the other.
        const Ink upright = inkBetween(image, int(first.left()), int(first.right()));
        const Ink raised = inkBetween(image, int(second.left()), int(second.right()));
        // Rows count downwards, so a raised letter has the smaller number: with a raise of 8, tops
        // at 20 and 12 give 20 - 12 = 8. Top and bottom must move alike, or the letter was resized
        // as well as moved.
        EXPECT_NEAR(upright.top - raised.top, c.raise, 1.5);
        EXPECT_NEAR(upright.bottom - raised.bottom, c.raise, 1.5);
    }
}

TEST(TextLayoutManager, TextIsDrawnInItsOwnColourWhateverThePainterPen)
{
    // Runs in the paragraph's font and the default colour are laid out without a format of their
    // own: they must still come out black, beside a coloured run, under a painter set to blue.
    Layout layout(QStringLiteral("HH HH"), 300, ParagraphStyle(), 30);
    layout.storage->addAttribute(NSForegroundColorAttributeName, QColor(Qt::red), {3, 2});
    QImage image(160, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block, so painting is finished before the pixels are
        // counted.
        QPainter painter(&image);
        painter.setPen(Qt::blue);
        layout.manager->drawGlyphsForGlyphRange({0, layout.storage->length()}, {0, 0}, &painter);
    }
    // Counts the matching pixels in the columns of a rectangle over the full height of the image,
    // so ink above or below the rectangle is included.
    const auto inked = [&](const QRectF& r, auto&& matches) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = int(r.left()); x < int(r.right()) && x < image.width(); ++x)
                count += matches(image.pixelColor(x, y)) ? 1 : 0;
        return count;
    };
    const QRectF plain = layout.manager->rectsForCharacterRange({0, 2})[0];
    const QRectF red = layout.manager->rectsForCharacterRange({3, 2})[0];
    // The colour limits lie far apart. A smoothed edge of black on white is grey, with its three
    // parts about equal, so it passes for neither blue nor red. An edge of red on white keeps its
    // full red and is never taken for black.
    const auto isBlack = [](const QColor& c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; };
    const auto isBlue = [](const QColor& c) { return c.blue() > 150 && c.red() < 100; };
    const auto isRed = [](const QColor& c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    EXPECT_GT(inked(plain, isBlack), 50);
    EXPECT_EQ(inked(plain, isBlue), 0);
    EXPECT_GT(inked(red, isRed), 50);
    EXPECT_EQ(inked(red, isBlack), 0);
}

TEST(TextLayoutManager, ObliqueRunsLeanAboutTheBaseline)
{
    // An obliqueness of 0 is the control, and the negative one must lean the other way.
    for (const qreal obliqueness : {0.0, 0.5, -0.25}) {
        SCOPED_TRACE(obliqueness);
        Layout layout(QStringLiteral("I"), 300, ParagraphStyle(), 40);
        layout.storage->addAttribute(NSObliquenessAttributeName, obliqueness, {0, 1});
        const Ink ink = inkBetween(drawn(layout, {100, 80}), 0, 100);
        ASSERT_GE(ink.top, 0);
        // The top quarter's centre moves right by the slant times its height above the bottom one.
        const qreal rise = 0.75 * (ink.bottom - ink.top);
        // The centres of the top and bottom quarters are three quarters of the height apart. Ink
        // 28 rows high gives a rise of 21, so an obliqueness of 0.5 moves the top 10.5 columns to
        // the right and -0.25 moves it 5.25 to the left.
        EXPECT_NEAR(ink.topX - ink.bottomX, obliqueness * rise, 1.5);
    }
}

TEST(TextLayoutManager, LigaturesCanBeTurnedOff)
{
    // The serif face shapes "ffi" and "fl" as ligatures, which are narrower than their letters.
    const auto width = [](const QVariant& ligature) {
        Layout layout(QStringLiteral("office fluffy"), kTextContainerUnlimitedSize, ParagraphStyle(), 20);
        layout.storage->addAttribute(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("DejaVuSerif"), 20)),
                                     {0, layout.storage->length()});
        // An invalid value leaves the attribute off, which gives the default. Setting 1 must give
        // the same width, and setting 0 a larger one.
        if (ligature.isValid())
            layout.storage->addAttribute(NSLigatureAttributeName, ligature, {0, layout.storage->length()});
        return layout.manager->usedRectForTextContainer(layout.container.get()).width();
    };
    const qreal standard = width(QVariant());
    EXPECT_NEAR(width(1), standard, 0.01);
    EXPECT_GT(width(0), standard + 1);
}

} // namespace LayoutManagerTestDetail

using TestSupport::renderedPDF;
using TestSupport::uncompressedPDF;

// Into a PDF, text of fonts and paragraph styles alone goes in one text object for each stretch
// of one font, every glyph drawn, in order, where drawing line by line puts it: centred lines at
// an origin off the text engine's grid, on either side of zero, with a run in a second font
// inside a line. Text with anything more (an explicit colour, an underline) is still drawn line
// by line.
TEST(TextLayoutManager, PlainTextGoesIntoAPDFAsOneTextObjectPerStretchOfOneFont)
{
    using namespace LayoutManagerTestDetail;
    // Working folder for the outside tools, deleted with its contents when the test ends.
    QTemporaryDir folder;
    const QRectF page(0, 0, 220, 160);
    // Builds its own layout for each call, so no attribute carries over from one PDF to the next.
    // The second font covers "jumps", characters 20 to 24, which splits the text into three
    // stretches of one font.
    const auto pdfOf = [&](const TextAttributes& extra, NSRange extraRange, QPointF origin) {
        Layout layout(kPangram, 90, aligned(NSCenterTextAlignment));
        layout.storage->addAttribute(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), 15)),
                                     {20, 5});
        if (!extra.isEmpty())
            layout.storage->addAttributes(extra, extraRange);
        return PDFDataFromDrawing(page, [&](QPainter& painter) {
            painter.fillRect(page, Qt::white);
            layout.manager->drawGlyphsForGlyphRange({0, layout.storage->length()}, origin, &painter);
        });
    };
    // Counts the lines of the text without the second font. It serves as a lower limit for the
    // number of text objects below, not as an exact count.
    const int lines = [] {
        Layout layout(kPangram, 90, aligned(NSCenterTextAlignment));
        return int(layout.lines().size());
    }();
    ASSERT_GT(lines, 3);
    // Black is also the colour of text without the attribute, so the page looks the same, but the
    // explicit colour has it drawn line by line. That makes it the reference for the other way of
    // drawing.
    const TextAttributes black{{NSForegroundColorAttributeName, QColor(Qt::black)}};
    for (const QPointF origin : {QPointF(10.3, 7.77), QPointF(-4.6171, 5.01)}) {
        SCOPED_TRACE(origin.x());
        const QByteArray together = pdfOf({}, {}, origin);
        const QByteArray lineByLine = pdfOf(black, {0, kPangram.size()}, origin);
        const QByteArray plainContent = uncompressedPDF(together, folder.path());
        // An empty result is taken to mean that the tool is not installed. Skipping ends the whole
        // test, including the origins and resolutions not yet tried.
        if (plainContent.isEmpty())
            GTEST_SKIP() << "qpdf is not installed (scripts/setup installs it)";
        // In a PDF page's content, BT begins a text object, so counting it counts the text
        // objects.
        EXPECT_EQ(plainContent.count("BT\n"), 3); // before, in and after the second font
        EXPECT_GE(uncompressedPDF(lineByLine, folder.path()).count("BT\n"), lines);
        const TextAttributes underlined{{NSUnderlineStyleAttributeName, int(NSUnderlineStyleSingle)}};
        EXPECT_GE(uncompressedPDF(pdfOf(underlined, {30, 10}, origin), folder.path()).count("BT\n"), lines);
        // At 72 dots per inch a point is one pixel and at 144 it is two, so the second pass shows
        // smaller shifts.
        for (const int dotsPerInch : {72, 144}) {
            const QImage a = renderedPDF(together, dotsPerInch, folder.path());
            const QImage b = renderedPDF(lineByLine, dotsPerInch, folder.path());
            // Skips only when both pages failed to render. If just one did, the comparison below
            // still runs.
            if (a.isNull() && b.isNull())
                GTEST_SKIP() << "pdftoppm is not installed (scripts/setup installs it)";
            // The renderer may shade a glyph's edge pixels a little differently inside one text
            // object than alone; a glyph out of place differs far more.
            EXPECT_LE(TestSupport::imageDifference(a, b, 96), 0.001) << dotsPerInch << " dpi";
        }
    }
}

// Text drawn with a placement lands where a painter moved by that placement puts it, plain or
// line by line, into a PDF and into an image; the PDF then carries no change of transform for it.
TEST(TextLayoutManager, PlacedTextLandsWhereAMovedPainterPutsIt)
{
    using namespace LayoutManagerTestDetail;
    QTemporaryDir folder;
    const QRectF page(0, 0, 220, 160);
    // The negative origin is brought back on to the page by the placement: with (60, 40) the text
    // starts at (39.7, 33.23).
    const QPointF origin(-20.3, -6.77);
    // Draws the same text in one of two ways: either the painter is moved first, or the placement
    // is handed to the layout manager and the painter stays where it is. The two results are
    // compared below.
    const auto draw = [&](QPainter& painter, const TextAttributes& extra, QPointF placement, bool moved) {
        Layout layout(kPangram, 90, aligned(NSCenterTextAlignment));
        if (!extra.isEmpty())
            layout.storage->addAttributes(extra, {30, 10});
        // Filled before the painter moves, so that the white background covers the same page in
        // both cases.
        painter.fillRect(page, Qt::white);
        // Saved here and restored at the end, so the move does not outlast this call.
        painter.save();
        if (moved) {
            painter.translate(placement);
            layout.manager->drawGlyphsForGlyphRange({0, layout.storage->length()}, origin, &painter);
        } else {
            layout.manager->drawGlyphsForGlyphRange({0, layout.storage->length()}, origin, &painter, placement);
        }
        painter.restore();
    };
    const TextAttributes underlined{{NSUnderlineStyleAttributeName, int(NSUnderlineStyleSingle)}};
    for (const TextAttributes& extra : {TextAttributes(), underlined}) {
        // One placement in whole points and one with fractions, which also shows rounding of the
        // position.
        for (const QPointF placement : {QPointF(60, 40), QPointF(57.31, 41.006)}) {
            SCOPED_TRACE(QStringLiteral("%1 %2 underlined: %3").arg(placement.x()).arg(placement.y()).arg(!extra.isEmpty()).toStdString());
            // The image starts with unset pixels, which does no harm because draw fills all 220 ×
            // 160 of them first. The copy separates from the original as soon as one of them is
            // painted on.
            QImage placedImage(220, 160, QImage::Format_ARGB32_Premultiplied), movedImage = placedImage;
            {
                QPainter painter(&placedImage);
                draw(painter, extra, placement, false);
            }
            {
                QPainter painter(&movedImage);
                draw(painter, extra, placement, true);
            }
            // Both images come from the same painting code, so they must agree in every pixel,
            // while the rendered PDFs further down are allowed a small difference.
            EXPECT_EQ(placedImage, movedImage);

            const QByteArray placed = PDFDataFromDrawing(page, [&](QPainter& painter) { draw(painter, extra, placement, false); });
            const QByteArray moved = PDFDataFromDrawing(page, [&](QPainter& painter) { draw(painter, extra, placement, true); });
            const QByteArray content = uncompressedPDF(placed, folder.path());
            if (content.isEmpty()) {
                GTEST_SKIP() << "qpdf is not installed (scripts/setup installs it)";
            }
            // In a PDF, cm changes the transform. Plain text with a placement must need fewer of
            // these than text under a moved painter. Underlined text is not held to this.
            if (extra.isEmpty()) {
                EXPECT_LT(content.count(" cm\n"), uncompressedPDF(moved, folder.path()).count(" cm\n"));
            }
            for (const int dotsPerInch : {72, 144}) {
                const QImage a = renderedPDF(placed, dotsPerInch, folder.path());
                const QImage b = renderedPDF(moved, dotsPerInch, folder.path());
                if (a.isNull() && b.isNull()) {
                    GTEST_SKIP() << "pdftoppm is not installed (scripts/setup installs it)";
                }
                EXPECT_LE(TestSupport::imageDifference(a, b, 96), 0.001) << dotsPerInch << " dpi";
            }
        }
    }
}
