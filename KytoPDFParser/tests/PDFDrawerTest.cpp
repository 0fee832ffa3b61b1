// The content-stream interpreter on scripted content: the graphics-state stack, matrices, the
// text matrix through BT, Td, TD, TL, T*, Tm and TJ, colours, the current point, inline images,
// and the characters a recording subclass is handed.
#include "PDFTestFiles.h"

#include "PDFArray.h"
#include "PDFDisplay.h"
#include "PDFDrawer.h"
#include "PDFException.h"
#include "PDFPage.h"
#include "PDFParser.h"
#include "PDFView.h"

#include "Foundation/KMError.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

// Records the text matrix of every character it is handed.
class CharacterRecordingDrawer : public PDFDrawer {
public:
    // With no view there is nothing to look resource names up in, so a font or colour space named
    // in the content stays unresolved. The null second argument leaves out the page lays.
    explicit CharacterRecordingDrawer(PDFView* view = nullptr) : PDFDrawer(view, nullptr) {}
    // Replaces the drawing of a glyph by a record of it. The matrix is copied as it stands at the
    // call, so later advances of the text matrix don't alter entries already in the list.
    void drawCharacter(uchar code, const QTransform& textMatrix) override { shown.append({code, textMatrix}); }

    struct Shown {
        uchar code;
        QTransform textMatrix;
    };
    QList<Shown> shown;
};

// Runs content through a fresh recording interpreter; the stack left and any failure's name.
struct InterpretedContent {
    // A default-made result already holds a drawer, so the member is not null even before
    // interpret() puts its own there.
    Ref<CharacterRecordingDrawer> drawer = makeRef<CharacterRecordingDrawer>();
    uint32_t stackLeft = 0;
    QString failure;
};

// A PDFException ends the run but not the test: its name goes into failure, stackLeft stays 0, and
// the drawer keeps the state reached up to that operator. Callers therefore check failure before
// they trust the state. Other exception types pass through to the test.
InterpretedContent interpret(const QByteArray& content, PDFView* view = nullptr)
{
    InterpretedContent out;
    out.drawer = makeRef<CharacterRecordingDrawer>(view);
    // The line break before the end marker keeps it a token of its own. Without it "12 TL" would
    // run on into the marker and neither the operator nor the end would be recognised.
    PDFParser parser(content + "\nKytoPDFEndString\n");
    try {
        // What comes back is the operand stack at the marker. Its count tells whether an operator
        // took too few operands, which the graphics state alone wouldn't show.
        out.stackLeft = parser.parseUpToString("KytoPDFEndString", out.drawer.get()).count();
    } catch (const PDFException& exception) {
        out.failure = exception.name();
    }
    return out;
}

QPointF translationOf(const QTransform& m) { return {m.dx(), m.dy()}; }

// All four components are compared whatever the colour space, so values left behind by an earlier,
// wider colour show up too.
std::array<float, 4> componentsOf(const PDFColor& color)
{
    return {color.components[0], color.components[1], color.components[2], color.components[3]};
}

// Operands are floats: 0.1 × 7200 is 720 within float precision.
::testing::AssertionResult near(const QPointF& actual, const QPointF& expected)
{
    // The tolerance is absolute and holds for each coordinate by itself, which suits page
    // coordinates of up to some thousands.
    if (std::abs(actual.x() - expected.x()) < 1e-3 && std::abs(actual.y() - expected.y()) < 1e-3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x() << ", " << actual.y() << ") is not (" << expected.x() << ", "
                                         << expected.y() << ")";
}

// Each case gives both the text matrix and the start of the line, because Td, TD and T* move from
// the line start while shown text and TJ numbers move the matrix alone. In the TD case 500 - 14 =
// 486 and the leading becomes -14, so T* ends at 472. After the Tm that scales by 2, "5 1 Td" adds
// (10, 2) to (10, 10).
TEST(PDFDrawer, TextMatrixFollowsTheTextOperators)
{
    // The last two cases have a font name that can't be resolved, so only the numbers in TJ move
    // anything: 500 / 1000 × 10 is 5 to the left, from 100 to 95, with the line start still at
    // 100. The closing "0 0 Td" goes back to that line start and drops the shift.
    const struct {
        const char* content;
        QPointF textMatrix;
        QPointF lineStart;
    } cases[] = {
        {"1 0 0 1 72 720 cm BT", {72, 720}, {72, 720}},
        {"1 0 0 1 72 720 cm BT 10 0 Td", {82, 720}, {82, 720}},
        {"BT 12 TL 100 500 Td T*", {100, 488}, {100, 488}},
        {"BT 100 500 Td 0 -14 TD T*", {100, 472}, {100, 472}},
        {"BT 2 0 0 2 10 10 Tm 5 1 Td", {20, 12}, {20, 12}},
        // A translation after a scale is in the scaled space.
        {"0.1 0 0 0.1 0 0 cm 1 0 0 1 720 7200 cm BT", {72, 720}, {72, 720}},
        // Tm in the space of the transformation matrix, as BT is.
        {"0.1 0 0 0.1 0 0 cm BT 1 0 0 1 720 7000 Tm", {72, 700}, {72, 700}},
        {"0.1 0 0 0.1 0 0 cm BT 1 0 0 1 720 7000 Tm 0 -100 Td", {72, 690}, {72, 690}},
        // TJ numbers move by thousandths of the size, against the writing direction.
        {"BT /F9 10 Tf 100 100 Td [500] TJ", {95, 100}, {100, 100}},
        {"BT /F9 10 Tf 100 100 Td [(A) -250 (B) 500.5] TJ 0 0 Td", {100, 100}, {100, 100}},
    };
    for (const auto& c : cases) {
        const InterpretedContent run = interpret(c.content);
        // Stops the test here, since the state after a failure is only that of the operators
        // before it.
        ASSERT_TRUE(run.failure.isEmpty()) << c.content;
        const PDFDrawState& state = run.drawer->drawState();
        EXPECT_TRUE(near(translationOf(state.textMatrix), c.textMatrix)) << c.content;
        EXPECT_TRUE(near(state.textLineStartPoint, c.lineStart)) << c.content;
    }
}

// The stored leading is the vertical step that T* adds: TL negates its operand and TD stores its
// own as it is. So 12 TL and 0 -12 TD leave the same value, and both move down the page.
TEST(PDFDrawer, LeadingKeepsItsSignInvertedForTL)
{
    EXPECT_FLOAT_EQ(interpret("12 TL").drawer->drawState().leading, -12);
    EXPECT_FLOAT_EQ(interpret("0 -14 TD").drawer->drawState().leading, -14);
}

TEST(PDFDrawer, SavedStatesNestAndAnUnmatchedRestoreIsIgnored)
{
    // The first Q finds no saved state and the last one finds none left. The two between them go
    // back past "0.25 g" and the translation to the state of the first q, so the fill is 0.5 and
    // the matrix the identity. An unmatched Q must leave the current state alone, not reset it.
    InterpretedContent run = interpret("Q 0.5 g q 1 0 0 1 5 5 cm 0.25 g q 2 w Q Q Q");
    ASSERT_TRUE(run.failure.isEmpty());
    EXPECT_EQ(run.drawer->savedStateCount(), 0);
    EXPECT_EQ(run.drawer->drawState().fillColor.components[0], 0.5f);
    EXPECT_TRUE(run.drawer->drawState().transformationMatrix.isIdentity());

    // The later matrix applies first: the scale is set inside the translated space, so the offset
    // stays (5, 5) and isn't doubled to (10, 10). The content ends with both q still open, hence
    // two saved states.
    run = interpret("1 0 0 1 5 5 cm q 2 0 0 2 0 0 cm q");
    EXPECT_EQ(run.drawer->savedStateCount(), 2);
    EXPECT_EQ(run.drawer->drawState().transformationMatrix, QTransform(2, 0, 0, 2, 5, 5));
}

TEST(PDFDrawer, ColourOperatorsSetWholeColours)
{
    const struct {
        const char* content;
        std::array<float, 4> fill;
        std::array<float, 4> stroke;
    } cases[] = {
        {"0.5 g 0.25 G", {0.5f, 0, 0, 0}, {0.25f, 0, 0, 0}},
        {"1 0 0 rg 0 1 0 RG", {1, 0, 0, 0}, {0, 1, 0, 0}},
        {"0.1 0.2 0.3 0.4 k 0.4 0.3 0.2 0.1 K", {0.1f, 0.2f, 0.3f, 0.4f}, {0.4f, 0.3f, 0.2f, 0.1f}},
        {"0.1 0.2 0.3 0.4 k 1 g", {1, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const InterpretedContent run = interpret(c.content);
        // Compared exactly, not within a tolerance: an operand such as 0.1 has to arrive as the
        // same float as the literal 0.1f.
        EXPECT_EQ(componentsOf(run.drawer->drawState().fillColor), c.fill) << c.content;
        EXPECT_EQ(componentsOf(run.drawer->drawState().strokeColor), c.stroke) << c.content;
    }
    const InterpretedContent alpha = interpret("0.5 ca 0.25 CA");
    EXPECT_FLOAT_EQ(alpha.drawer->drawState().fillAlpha, 0.5f);
    EXPECT_FLOAT_EQ(alpha.drawer->drawState().strokeAlpha, 0.25f);
}

// A curve leaves the point at its last operand pair, and h returns to where the subpath began.
// Painting or n clears only the flag and keeps the coordinates, so after S the point still reads
// (30, 40) but doesn't count. In these cases re leaves the point where it was.
TEST(PDFDrawer, PathOperatorsFollowTheCurrentPointOnly)
{
    const struct {
        const char* content;
        QPointF point;
        bool hasPoint;
        int clipping;
    } cases[] = {
        {"10 20 m", {10, 20}, true, 0},
        {"10 20 m 30 40 l", {30, 40}, true, 0},
        {"10 20 m 1 2 3 4 5 6 c", {5, 6}, true, 0},
        {"10 20 m 1 2 3 4 v 7 8 9 10 y", {9, 10}, true, 0},
        {"10 20 m 30 40 l h", {10, 20}, true, 0},
        {"10 20 m 0 0 50 50 re", {10, 20}, true, 0},
        {"10 20 m 30 40 l S", {30, 40}, false, 0},
        {"10 20 m W n", {10, 20}, false, 1},
        {"10 20 m W* f*", {10, 20}, false, 2},
        {"1 1 m B* 2 2 m b* 3 3 m F", {3, 3}, false, 0},
    };
    for (const auto& c : cases) {
        const InterpretedContent run = interpret(c.content);
        ASSERT_TRUE(run.failure.isEmpty()) << c.content;
        const PDFDrawState& state = run.drawer->drawState();
        EXPECT_EQ(state.currentPoint, c.point) << c.content;
        EXPECT_EQ(state.hasCurrentPoint, c.hasPoint) << c.content;
        // W gives 1 and W* gives 2, and the value is still there after the painting operator that
        // follows.
        EXPECT_EQ(state.clipping, c.clipping) << c.content;
    }
}

// An operator that took too few or too many operands would show in the count at the end or as a
// failure. The names /Sh and /Im lead to nothing without a view, yet sh and Do must still take
// them off the stack.
TEST(PDFDrawer, AcceptedOperatorsConsumeTheirOperands)
{
    const InterpretedContent run = interpret("[3 1] 0 d 1 i 2 j 1 J 10 M 3 w /Sh sh /Im Do 2 Tr 3 Ts 50 Tz 1 Tc 2 Tw "
                                      "5 0 d0 1 0 0 0 1 1 d1 BT ET");
    EXPECT_TRUE(run.failure.isEmpty());
    EXPECT_EQ(run.stackLeft, 0u);
    const PDFDrawState& state = run.drawer->drawState();
    EXPECT_EQ(state.renderingMode, 2);
    EXPECT_FLOAT_EQ(state.rise, 3);
    // Kept as the percentage that was written, so 50 and not 0.5.
    EXPECT_FLOAT_EQ(state.horizontalScale, 50);
    EXPECT_FLOAT_EQ(state.characterSpace, 1);
    EXPECT_FLOAT_EQ(state.wordSpace, 2);
}

TEST(PDFDrawer, QuoteOperatorsSetSpacingAndMoveToTheNextLine)
{
    // Each quote operator moves down one line before it shows its string: 700 - 14 - 14 = 672. The
    // double quote takes the word spacing first, then the character spacing. No font is set, so
    // the strings themselves show nothing, but the moves and the spacing must happen all the same.
    const InterpretedContent run = interpret("BT 100 700 Td 14 TL (a) ' 3 4 (b) \"");
    ASSERT_TRUE(run.failure.isEmpty());
    EXPECT_EQ(run.drawer->drawState().textLineStartPoint, QPointF(100, 672));
    EXPECT_FLOAT_EQ(run.drawer->drawState().wordSpace, 3);
    EXPECT_FLOAT_EQ(run.drawer->drawState().characterSpace, 4);
}

// Without a font there are no widths, so strings are passed over and nothing reaches
// drawCharacter(). No TL was given, so the leading is 0 and the quote operator comes back to the
// line start at (72, 720), whatever the number in TJ did.
TEST(PDFDrawer, TextBeforeAnyFontShowsNothing)
{
    const InterpretedContent run = interpret("BT 72 720 Td (AB) Tj [(C) 100 (D)] TJ (E) ' ET");
    ASSERT_TRUE(run.failure.isEmpty());
    EXPECT_TRUE(run.drawer->shown.isEmpty());
    EXPECT_EQ(translationOf(run.drawer->drawState().textMatrix), QPointF(72, 720 + 0.0));
}

TEST(PDFDrawer, InlineImagesAreReadAndSkipped)
{
    // Two pixels of one 8-bit component make two bytes of data, one of them outside ASCII. The
    // operators after EI show that parsing picks up at the right byte, and the empty stack that no
    // key or value of the image's dictionary is left over.
    InterpretedContent run = interpret("q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\xff\nEI Q 5 w 0.5 g");
    EXPECT_TRUE(run.failure.isEmpty());
    EXPECT_EQ(run.stackLeft, 0u);
    EXPECT_EQ(run.drawer->drawState().fillColor.components[0], 0.5f);
    // A stray EI is only a warning.
    run = interpret("EI 0.25 g");
    EXPECT_TRUE(run.failure.isEmpty());
    EXPECT_EQ(run.drawer->drawState().fillColor.components[0], 0.25f);
    // Image data without its EI ends the parse as a damaged page.
    EXPECT_EQ(interpret("BI /W 2 /H 1 ID \x01\x02").failure, QStringLiteral("PDF Page Corrupt"));
}

TEST(PDFDrawer, EveryInterpreterClassRunsThroughOneTable)
{
    // The addresses are compared: a subclass uses the same table as PDFDrawer and must not build
    // one of its own. Its overrides are reached through virtual calls.
    Ref<CharacterRecordingDrawer> drawer = makeRef<CharacterRecordingDrawer>();
    EXPECT_EQ(drawer->parserDispatchTable(), &PDFDrawer::sharedParserDispatchTable());
    // Without a class set, interpreters are PDFDrawer's own.
    EXPECT_EQ(typeid(*PDFDrawer::drawingClass()(nullptr, nullptr)), typeid(PDFDrawer));
    // Static, so that the lambda below can count without a capture. A lambda with no capture
    // converts to a plain function pointer, which can also be compared for equality.
    static int made = 0;
    const PDFDrawer::DrawingClass counting = [](PDFView* view, PDFPageLays* lays) -> Ref<PDFDrawer> {
        ++made;
        return PDFDrawer::create(view, lays);
    };
    // The class set here holds for the whole process, not for one drawer, so it has to be taken
    // back before the test ends.
    PDFDrawer::setDrawingClass(counting);
    EXPECT_EQ(PDFDrawer::drawingClass(), counting);
    PDFDrawer::drawingClass()(nullptr, nullptr);
    EXPECT_EQ(made, 1);
    // Null brings back the default maker: the next drawer is made without the counting function,
    // and made stays at 1.
    PDFDrawer::setDrawingClass(nullptr);
    PDFDrawer::drawingClass()(nullptr, nullptr);
    EXPECT_EQ(made, 1);
}

// A page whose resources hold the font /F1 (advances: space 0.25, A 0.6, B 0.7 of the size) and
// the colour spaces /Gray, /RGB and /CMYK, shown in a view that the interpreter asks for them.
class InterpreterWithResources : public ::testing::Test, public PDFDisplay {
protected:
    // The objects are numbered by their place in the list: 1 the catalog, 2 the page tree, 3 the
    // page, 4 the font, 5 the content. An object inserted among them shifts the references written
    // in the strings. The storage is set before the page is drawn, because the view can ask for it
    // through storage().
    void SetUp() override
    {
        QByteArray widths = "250";
        // Codes 33 to 64 have width 0, so Widths gets 1 + 32 + 2 = 35 entries, as many as 32 to 66
        // needs. Fewer zeros would give A and B the wrong widths.
        for (int code = 33; code < 65; ++code)
            widths += " 0";
        widths += " 600 700";
        m_storage = PDFTestFiles::opened(PDFTestFiles::handMadePDF({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 4 0 R >> "
            "/ColorSpace << /Gray /DeviceGray /RGB /DeviceRGB /CMYK /DeviceCMYK >> >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 66 /Widths [" + widths + "] >>",
            PDFTestFiles::streamObject({}, "0 0 1 rg f"),
        }));
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // view that has no page.
        ASSERT_EQ(m_storage->pages().size(), 1);
        // Makes this the view's page, so that names such as /F1 and /RGB are looked up in its
        // resources.
        view.drawPage(m_storage->pages().first().get());
    }
    PDFStorage* storage() const override { return m_storage.get(); }
    int pageIndex() const override { return 0; }
    void saveAsType(const QString&, const QString&) override {}

    // Only the view differs from the plain interpret(): it is what lets the interpreter find fonts
    // and colour spaces.
    InterpretedContent run(const QByteArray& content) { return interpret(content, &view); }
    // The x of each character handed on, from the first one's.
    static QList<qreal> advances(const InterpretedContent& run)
    {
        // first() is called only inside the loop, so a run that showed no character gives an empty
        // list and never asks an empty one for its first entry.
        QList<qreal> xs;
        for (const auto& shown : run.drawer->shown)
            xs.append(shown.textMatrix.dx() - run.drawer->shown.first().textMatrix.dx());
        return xs;
    }

    Ref<PDFStorage> m_storage;
    // Declared after the storage and therefore destroyed before it, so the document outlives the
    // view that shows its page.
    PDFView view{this};
};

// An advance is width × size plus the character spacing, plus the word spacing for a space, then
// scaled by the text matrix. At size 10, "AB" goes 6 and then 7 to 13; with 1 Tc it is 7 and 8, so
// 15. At size 20 under a scale of 2, A takes 0.6 × 20 × 2 = 24 and B takes 28, so 52.
TEST_F(InterpreterWithResources, ShowingAdvancesByWidthsAndSpacing)
{
    // A space with 2 Tw takes 2.5 + 2 = 4.5, and Tz, Ts and Tr leave that x unchanged. Characters
    // in rendering mode 3 are still handed on. In TJ, 500 takes 5 off A's advance of 6, so B
    // stands at 1, while -500 adds 5 and puts it at 11.
    const struct {
        const char* content;
        QList<qreal> xs;      // each character's x from the first's
        qreal endX;           // the text matrix's x afterwards
    } cases[] = {
        {"BT /F1 10 Tf (AB) Tj", {0, 6}, 13},
        {"BT /F1 10 Tf 1 Tc (AB) Tj", {0, 7}, 15},
        {"BT /F1 10 Tf 2 Tw ( A) Tj", {0, 4.5}, 10.5},
        {"BT /F1 10 Tf 2 Tw 50 Tz ( A) Tj", {0, 4.5}, 10.5},
        {"BT /F1 10 Tf 2 Tw 5 Ts 3 Tr ( A) Tj", {0, 4.5}, 10.5},
        {"BT /F1 10 Tf [(A) 500 (B)] TJ", {0, 1}, 8},
        {"BT /F1 10 Tf [(A) -500 (B) (A)] TJ", {0, 11, 18}, 24},
        {"BT /F1 10 Tf 0 0 Td (AB) Tj 0 0 Td", {0, 6}, 0},
        {"BT /F1 20 Tf 2 0 0 2 0 0 Tm (AB) Tj", {0, 24}, 52},
        {"BT /F1 10 Tf () Tj [] TJ (A) Tj", {0}, 6},
        {"BT /F9 10 Tf (AB) Tj", {}, 0},
    };
    for (const auto& c : cases) {
        const InterpretedContent interpreted = run(c.content);
        ASSERT_TRUE(interpreted.failure.isEmpty()) << c.content;
        const QList<qreal> xs = advances(interpreted);
        // The sizes must agree before the loop below uses one index for both lists.
        ASSERT_EQ(xs.size(), c.xs.size()) << c.content;
        for (qsizetype i = 0; i < xs.size(); ++i)
            EXPECT_NEAR(xs[i], c.xs[i], 1e-4) << c.content << " character " << i;
        EXPECT_NEAR(interpreted.drawer->drawState().textMatrix.dx(), c.endX, 1e-4) << c.content;
    }
    // The characters are handed on as the string's bytes.
    const InterpretedContent shown = run("BT /F1 10 Tf (AB) Tj");
    ASSERT_EQ(shown.drawer->shown.size(), 2);
    EXPECT_EQ(shown.drawer->shown[0].code, 'A');
    EXPECT_EQ(shown.drawer->shown[1].code, 'B');
}

// The space in force decides how many operands sc pops, from the last component to the first. For
// /Gray it takes only the 0.5 and leaves the 7. A name that isn't found leaves no space, so sc
// pops nothing: the 0.5 stays on the stack and the fill stays 0.3.
TEST_F(InterpreterWithResources, ComponentsArePoppedByTheSpacesCount)
{
    const struct {
        const char* content;
        std::array<float, 4> fill;
        uint32_t left; // operands left on the stack
    } cases[] = {
        {"0.5 sc", {0.5f, 0, 0, 0}, 0}, // the initial space is DeviceGray
        {"/Gray cs 7 0.5 sc", {0.5f, 0, 0, 0}, 1},
        {"/RGB cs 0.1 0.2 1 sc", {0.1f, 0.2f, 1, 0}, 0},
        {"/CMYK cs 0.1 0.2 0.3 0.4 sc", {0.1f, 0.2f, 0.3f, 0.4f}, 0},
        {"/RGB cs 1 (x) 0 sc", {1, 0, 0, 0}, 0}, // an object gives 0
        {"1 0 0 rg /Gray cs", {1, 0, 0, 0}, 0},  // the components stay
        {"0.3 g /Nowhere cs 0.5 sc", {0.3f, 0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        const InterpretedContent interpreted = run(c.content);
        ASSERT_TRUE(interpreted.failure.isEmpty()) << c.content;
        EXPECT_EQ(componentsOf(interpreted.drawer->drawState().fillColor), c.fill) << c.content;
        EXPECT_EQ(interpreted.stackLeft, c.left) << c.content;
    }
    // cs changes the space even though it keeps the components, and the space is the one the view
    // gives for that name.
    EXPECT_EQ(run("1 0 0 rg /Gray cs").drawer->drawState().fillColor.space, view.colorSpaceForResourceName(QStringLiteral("Gray")));
    EXPECT_EQ(run("/Nowhere CS").drawer->drawState().strokeColor.space, nullptr);
    const InterpretedContent stroke = run("/RGB CS 0 0.5 1 SC");
    EXPECT_EQ(stroke.drawer->drawState().strokeColor.components[1], 0.5f);
    // SC must not touch the fill, whose second component is still 0.
    EXPECT_EQ(stroke.drawer->drawState().fillColor.components[1], 0.0f);
}

TEST_F(InterpreterWithResources, AShortOperandStackEndsThePageWithBoundsCheckFailed)
{
    // /RGB needs three operands and finds two, so the third pop fails. The lone sc below needs
    // one, for the initial gray space, and finds an empty stack.
    EXPECT_EQ(run("/RGB cs 0.5 1 sc").failure, QStringLiteral("BoundsCheck Failed"));
    EXPECT_EQ(run("sc").failure, QStringLiteral("BoundsCheck Failed"));
    // At the page's drawing, as its error.
    const QByteArray content = "/RGB cs 0.5 1 sc";
    // This page needs /RGB among its resources: with an unknown space sc would pop nothing and
    // there would be no error to report.
    QByteArray pdf = PDFTestFiles::handMadePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /ColorSpace << /RGB /DeviceRGB >> >> >>",
        PDFTestFiles::streamObject({}, content),
    });
    Ref<PDFStorage> storage = PDFTestFiles::opened(pdf);
    ASSERT_EQ(storage->pages().size(), 1);
    view.drawPage(storage->pages().first().get());
    view.refreshCache();
    // The exception's name becomes the description of the view's error and its message the failure
    // reason. The length is 0 there because the 1 and the 0.5 had already been popped when the
    // third component was asked for.
    EXPECT_EQ(view.drawingError().localizedDescription(), QStringLiteral("BoundsCheck Failed"));
    EXPECT_EQ(view.drawingError().localizedFailureReason(), QStringLiteral("Array length 0 indexed by 0!"));
}

} // namespace
