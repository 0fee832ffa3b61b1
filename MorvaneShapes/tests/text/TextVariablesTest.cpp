/*
 * Checks what the variables in a graphic's text are replaced with. Each test builds its own
 * VariableFixture, changes its document, canvas or graphic, and compares the result of replaced()
 * with the text expected. Calls that give only a text are answered for the fixture's graphic on
 * its canvas; the others name another graphic and canvas. A variable that has no answer there
 * stays as typed, while a value that is merely missing may read Unknown or nothing, and the tests
 * keep these outcomes apart.
 */
#include "TextTagTestSupport.h"

#include "document/KMLayerClone.h"
#include "geometry/KMScale.h"
#include "geometry/PathMeasurement.h"

#include "AppKit/BezierPath.h"
#include "AppKit/PrintInfo.h"

#include <QDate>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace TextTagTest;

namespace TextTagTest {

// A line with a fixed path, and a label on it.
class PathLine : public Graphic {
public:
    const BezierPath* bezierPath() const override { return hasPath ? &path : nullptr; }
    BezierPath path;
    bool hasPath = true;
};

class LineLabel : public CanvasTest::BoxGraphic {
public:
    Graphic* labelConnectionLine() const override { return line.get(); }
    Ref<Graphic> line;
};

// The centre of page (column, row), both from 1, on canvas.
QRectF boxOnPage(const KMModel& canvas, int column, int row)
{
    const QSizeF page = canvas.pageSize();
    // With a page 200 wide, column 2 gives a left edge of 1.5 * 200 - 5 = 295, so the box is
    // centred on 300.
    return QRectF((column - 0.5) * page.width() - 5, (row - 0.5) * page.height() - 5, 10, 10);
}

} // namespace TextTagTest

TEST(TextVariables, PageThreeOfFourOnTheSecondRowOfATwoByTwoCanvas)
{
    VariableFixture f;
    f.canvas->setHorizontalPagesVerticalPages(2, 2);
    f.graphic->reallySetBounds(boxOnPage(*f.canvas, 1, 2));
    // Pages run across first, then down: one full row of 2 plus column 1 makes 3. Numbering down
    // first would give 2 here, so this position tells the two orders apart.
    EXPECT_EQ(f.replaced(QStringLiteral("Page <%#%> of <%TotalPages%>")), QStringLiteral("Page 3 of 4"));
    f.graphic->reallySetBounds(boxOnPage(*f.canvas, 2, 2));
    EXPECT_EQ(f.replaced(QStringLiteral("<%#%>")), QStringLiteral("4"));
    // Left of and above the canvas count as the first column and row.
    f.graphic->reallySetBounds(QRectF(-500, -500, 10, 10));
    EXPECT_EQ(f.replaced(QStringLiteral("<%#%>")), QStringLiteral("1"));
}

// Page numbers go on from the canvases before. The first canvas is 3 pages across but prints on
// one, so it uses up a single number: left is on page 1 + 1 = 2 and right on page 3.
TEST(TextVariables, PagesContinueAfterACanvasPrintedOnOnePage)
{
    VariableFixture f;
    f.canvas->setHorizontalPagesVerticalPages(3, 1);
    f.canvas->setPrintCanvasOnOnePage(true);
    const Ref<KMModel> second = makeRef<KMModel>();
    f.document->addModel(second);
    second->setHorizontalPagesVerticalPages(2, 1);
    const Ref<Graphic> left = CanvasTest::box(QString(), boxOnPage(*second, 1, 1));
    const Ref<Graphic> right = CanvasTest::box(QString(), boxOnPage(*second, 2, 1));
    second->addGraphicToLayerIndex(left, 0);
    second->addGraphicToLayerIndex(right, 0);
    EXPECT_EQ(f.replaced(QStringLiteral("<%#%>/<%TotalPages%>"), left.get(), second.get()), QStringLiteral("2/5"));
    EXPECT_EQ(f.replaced(QStringLiteral("<%#%>/<%TotalPages%>"), right.get(), second.get()), QStringLiteral("3/5"));
    // The canvas on one page is one page wherever the graphic lies.
    f.graphic->reallySetBounds(boxOnPage(*f.canvas, 3, 1));
    EXPECT_EQ(f.replaced(QStringLiteral("<%#%>")), QStringLiteral("1"));
    EXPECT_EQ(f.replaced(QStringLiteral("<%CanvasNumber%> of <%TotalCanvases%>"), left.get(), second.get()),
              QStringLiteral("2 of 2"));
}

TEST(TextVariables, PaperNoLargerThanItsMarginsGivesPageOneOfOne)
{
    VariableFixture f;
    f.canvas->setHorizontalPagesVerticalPages(2, 2);
    Ref<PrintInfo> info = makeRef<PrintInfo>();
    // A width of 100 less 50 on each side leaves nothing to print on, so there is no page width to
    // divide a position by.
    info->setPaperSize(QSizeF(100, 100));
    info->setLeftMargin(50);
    info->setRightMargin(50);
    f.document->setPrintInfo(info);
    ASSERT_EQ(f.canvas->pageSize().width(), 0);
    f.graphic->reallySetBounds(QRectF(300, 300, 10, 10));
    EXPECT_EQ(f.replaced(QStringLiteral("Page <%#%> of <%TotalPages%>")), QStringLiteral("Page 1 of 1"));
    // Such a canvas is one page for the pages after it too, whatever its pages across and down.
    const Ref<KMModel> second = makeRef<KMModel>();
    f.document->addModel(second);
    const Ref<Graphic> onSecond = CanvasTest::box(QString(), QRectF(10, 10, 10, 10));
    second->addGraphicToLayerIndex(onSecond, 0);
    EXPECT_EQ(f.replaced(QStringLiteral("Page <%#%> of <%TotalPages%>"), onSecond.get(), second.get()),
              QStringLiteral("Page 2 of 2"));
}

TEST(TextVariables, MasterCanvasesNumberAmongThemselvesAndAreNotCanvases)
{
    VariableFixture f;
    const Ref<KMModel> master = KMModel::createMasterModel();
    f.document->addMasterModel(master);
    master->setSheetTitle(QStringLiteral("Master"));
    const Ref<Graphic> onMaster = CanvasTest::box();
    master->addGraphicToLayerIndex(onMaster, 0);
    f.canvas->addMasterModel(master.get());
    f.canvas->setHorizontalPagesVerticalPages(4, 1);
    master->setHorizontalPagesVerticalPages(2, 1);
    // A master has no canvas number, so that variable stays as typed, and the total of 1 leaves
    // the master out. The pages are the master's own 2, not added to the canvas's 4.
    EXPECT_EQ(f.replaced(QStringLiteral("<%CanvasNumber%>|<%TotalCanvases%>|<%TotalPages%>"), onMaster.get(), master.get()),
              QStringLiteral("<%CanvasNumber%>|1|2"));
    // Shown through the clone on the canvas, the layer reads as the master's title.
    EXPECT_EQ(f.replaced(QStringLiteral("<%Layer%> on <%Canvas%>"), onMaster.get(), f.canvas.get()),
              QStringLiteral("Master on Sheet"));
}

TEST(TextVariables, NamesOfCanvasLayerDocumentAndPeople)
{
    VariableFixture f;
    f.canvas->layers().first()->setName(QStringLiteral("Ground"));
    // A document without a name leaves its variable as typed, while a missing creator or modifier
    // reads Unknown.
    EXPECT_EQ(f.replaced(QStringLiteral("<%Layer%>|<%Document%>|<%Creator%>|<%Modifier%>")),
              QStringLiteral("Ground|<%Document%>|Unknown|Unknown"));
    f.document->name = QStringLiteral("Plan.morvane");
    f.document->setCreator(QStringLiteral("Ada"));
    f.document->setLastModifier(QStringLiteral("Grace"));
    EXPECT_EQ(f.replaced(QStringLiteral("<%Document%>|<%Creator%>|<%Modifier%>")), QStringLiteral("Plan.morvane|Ada|Grace"));

    // Off a document, the variables that read it stay; the canvas title does not need one.
    const Ref<KMModel> loose = makeRef<KMModel>();
    loose->setSheetTitle(QStringLiteral("Loose"));
    const QString all = QStringLiteral("<%Canvas%>|<%Document%>|<%Creator%>|<%Date%>|<%CreationDate%>|<%#%>|"
                                       "<%TotalPages%>|<%CanvasNumber%>|<%TotalCanvases%>|<%Authors%>|<%Version%>");
    // Authors and Version differ from the others that read the document: without one they give
    // empty text, which is why the expected text ends in two bars with nothing after them.
    EXPECT_EQ(f.replaced(all, f.graphic.get(), loose.get()),
              QStringLiteral("Loose|<%Document%>|<%Creator%>|<%Date%>|<%CreationDate%>|<%#%>|"
                             "<%TotalPages%>|<%CanvasNumber%>|<%TotalCanvases%>||"));
}

TEST(TextVariables, DatesInTheirCalendarFormat)
{
    VariableFixture f;
    // The year is read before and after the replacement, so a run across midnight on New Year's
    // Eve still passes.
    const int yearBefore = QDate::currentDate().year();
    const QString year = f.replaced(QStringLiteral("<%date %Y%>"));
    EXPECT_TRUE(year == QString::number(yearBefore) || year == QString::number(QDate::currentDate().year())) << qPrintable(year);
    // Today's date can't be written into the test, so just the shape of the default format is
    // checked. An empty argument must give the same form as none.
    const QRegularExpression shortDate(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d$"));
    EXPECT_TRUE(shortDate.match(f.replaced(QStringLiteral("<%Date %>"))).hasMatch());
    EXPECT_TRUE(shortDate.match(f.replaced(QStringLiteral("<%Date%>"))).hasMatch());

    EXPECT_EQ(f.replaced(QStringLiteral("<%CreationDate%>/<%ModificationDate %Y%>")), QStringLiteral("Unknown/Unknown"));
    // Both are built as local times, which is what the formatter prints, so the expected texts
    // don't depend on the machine's time zone.
    f.document->setCreationDate(QDateTime(QDate(2007, 3, 9), QTime(14, 5, 7)));
    f.document->setLastModificationDate(QDateTime(QDate(2008, 12, 31), QTime(23, 59)));
    EXPECT_EQ(f.replaced(QStringLiteral("<%CreationDate %Y-%m-%d %H:%M%>")), QStringLiteral("2007-03-09 14:05"));
    EXPECT_EQ(f.replaced(QStringLiteral("<%CreationDate%>")), QStringLiteral("03/09/07"));
    EXPECT_EQ(f.replaced(QStringLiteral("<%ModificationDate %A %e %B%>")), QStringLiteral("Wednesday 31 December"));
    // printf conversions in a document's format are plain text.
    EXPECT_EQ(f.replaced(QStringLiteral("<%CreationDate %s%n%08x%>")), QStringLiteral("%s%n%08x"));
}

TEST(TextVariables, PositionsAndSizesInTheCanvasUnits)
{
    VariableFixture f;
    KMScale* scale = f.canvas->displayScale();
    ASSERT_TRUE(scale->setScaleString(QStringLiteral("1 in = 1 in"), false));
    // X and Y count from the canvas origin: 144 - 72 = 72 and 36 - 18 = 18. The width and height
    // are not shifted.
    f.canvas->setCanvasOrigin(QPointF(72, 18));
    // Bounds (144, 36, 72, 18).
    EXPECT_EQ(f.replaced(QStringLiteral("<%X%>|<%Y%>|<%Width%>|<%Height%>")),
              scale->unitStringForValue(72, true) + u'|' + scale->unitStringForValue(18, true) + u'|'
                  + scale->unitStringForValue(72, true) + u'|' + scale->unitStringForValue(18, true));
    // The expected strings above come from the canvas's own scale, so this checks one value
    // independently: 72 points at full size are 1 inch.
    EXPECT_TRUE(f.replaced(QStringLiteral("<%X%>")).startsWith(u'1'));
}

TEST(TextVariables, LengthOnlyForLabelsOfLinesWithAPath)
{
    VariableFixture f;
    const Ref<PathLine> line = Graphic::create<PathLine>();
    line->path.moveToPoint(QPointF(0, 0));
    // A 3-4-5 triangle: 30 across and 40 down make a length of 50.
    line->path.lineToPoint(QPointF(30, 40));
    const Ref<LineLabel> label = Graphic::create<LineLabel>();
    label->line = line;
    f.canvas->addGraphicToLayerIndex(label, 0);

    const TextTag* length = TextTag::textTagForName(QStringLiteral("Length"));
    EXPECT_FALSE(length->appliesToGraphic(f.graphic.get()));
    EXPECT_TRUE(length->appliesToGraphic(label.get()));
    EXPECT_TRUE(TextTag::textTagForName(QStringLiteral("Width"))->appliesToGraphic(f.graphic.get()));

    EXPECT_EQ(f.replaced(QStringLiteral("<%Length%>")), QStringLiteral("<%Length%>"));
    EXPECT_EQ(f.replaced(QStringLiteral("<%Length%>"), label.get()), f.canvas->displayScale()->unitStringForValue(50, true));
    // The label still has its line, but a line without a path has nothing to measure, so the
    // variable stays as typed.
    line->hasPath = false;
    EXPECT_EQ(f.replaced(QStringLiteral("<%Length%>"), label.get()), QStringLiteral("<%Length%>"));
}

TEST(TextVariables, UserDataAndDocumentProperties)
{
    VariableFixture f;
    f.graphic->setUserData(QVariantMap{{QStringLiteral("status"), QStringLiteral("open")},
                                       {QStringLiteral("count"), 42},
                                       {QStringLiteral("ratio"), 0.5}});
    // Numbers become text. A key without a value and a variable without a key both give empty text
    // instead of staying as typed.
    EXPECT_EQ(f.replaced(QStringLiteral("<%UserData status%>|<%UserData count%>|<%UserData ratio%>|<%UserData none%>|<%UserData%>")),
              QStringLiteral("open|42|0.5||"));

    // Authors, a list, is joined with line breaks. Keywords holds a single string instead of a
    // list and gives nothing, like Projects and Subject, which have no value. Version and Comments
    // show that a number and a string are accepted there.
    f.document->setUserData({{QStringLiteral("kMDItemAuthors"), QVariantList{QStringLiteral("Ada"), QStringLiteral("Grace")}},
                             {QStringLiteral("kMDItemKeywords"), QStringLiteral("single")},
                             {QStringLiteral("kMDItemVersion"), 3},
                             {QStringLiteral("kMDItemComments"), QStringLiteral("note")}});
    EXPECT_EQ(f.replaced(QStringLiteral("<%Authors%>|<%Keywords%>|<%Projects%>|<%Version%>|<%Comments%>|<%Subject%>")),
              QStringLiteral("Ada\nGrace|||3|note|"));
}
