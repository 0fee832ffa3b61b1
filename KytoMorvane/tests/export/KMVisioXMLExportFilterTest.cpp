// The Visio XML drawing of a document: value formats, print setup and pages, shapes, geometry,
// text and glue; what another reader makes of it; and that exporting leaves the document as it was.
#include "export/KMVisioXMLExportFilter.h"

#include "ShellTestSupport.h"

#include "shell/KMExportWriters.h"
#include "shell/KMMorvaneDocument.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/PrintInfo.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"
#include "document/KMModel.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Connection.h"
#include "graphics/ConnectionMagnet.h"
#include "graphics/Group.h"
#include "images/ImageReference.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLineF>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Reaches the writer's parts that one shape or one text exercises.
class KMVisioXMLExportFilterTestAccess {
public:
    // The Geom sections of path, in the frame of a shape of this size.
    static QString geometry(const BezierPath& path, QSizeF size)
    {
        KMVisioXMLExportFilter filter;
        // The box starts at the origin, so path points are already in the shape's own frame. Its
        // size is what the Width and Height factors are measured against: in a box of 100 x 50, x
        // = 25 becomes Width*0.250000.
        filter.m_currentShapeBounds = QRectF(QPointF(), size);
        const KMVisioXMLTree::Node shape = filter.m_tree.createElement("Shape");
        filter.m_tree.appendChild(filter.m_tree.root(), shape);
        // The pushed element becomes the parent of the rows written next; without it they would
        // have no Shape to go into. The element is put under the root first, so that xmlData()
        // includes it.
        filter._pushTree(shape);
        int index = 0;
        filter._writeGeometryForPath(&path, &index, true, true);
        return QString::fromUtf8(filter.m_tree.xmlData());
    }
    // The rows and Text element of text in a shape.
    static QString text(const AttributedString& text)
    {
        // Each call uses a new filter, so font and row numbers start again from 0 and a test can
        // expect IX="0" whatever ran before it.
        KMVisioXMLExportFilter filter;
        const KMVisioXMLTree::Node shape = filter.m_tree.createElement("Shape");
        filter.m_tree.appendChild(filter.m_tree.root(), shape);
        filter._pushTree(shape);
        filter._writeTextFromAttributedString(text);
        return QString::fromUtf8(filter.m_tree.xmlData());
    }
};

namespace {

// The whole drawing as text. The writer delivers UTF-8 bytes; decoding them here lets the tests
// search with QString functions.
QString exported(GraphDocument& document)
{
    return QString::fromUtf8(KMVisioXMLExportFilter::visioXMLExportFilter()->dataForMorvaneDocument(document));
}

Ref<KMMorvaneDocument> emptyDocument(QSizeF canvasSize = QSizeF(576, 720))
{
    // Registration goes off before the first change, so canvas size and fixtures leave no undo
    // steps. It stays off until settle() is called; tests that look only at the XML may leave that
    // out.
    Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
    document->undoManager()->disableUndoRegistration();
    document->models().first()->setCanvasSize(canvasSize);
    return document;
}

// The document's own state once fixtures are in: no undo, not edited.
void settle(KMMorvaneDocument& document)
{
    // Turns on again what emptyDocument() turned off. Call it once, after the last fixture change:
    // a later change could be recorded and mark the document as edited, which would spoil a
    // comparison of its state before and after the export.
    document.undoManager()->enableUndoRegistration();
    document.clearUndo();
    document.markSaved();
}

template <typename T>
T* add(KMModel* canvas, const Ref<T>& graphic)
{
    // Each graphic goes in at index 0, ahead of those added earlier. The exported IDs still follow
    // the order of adding: in the glue test the shape added first is sheet 1 and the next one
    // sheet 2. Tests that name sheets by number depend on this.
    canvas->addGraphicToLayerIndex(graphic, 0);
    // The caller often passes a temporary Ref, so from here on it is the canvas that keeps the
    // graphic alive. The plain pointer must not be used after the document is gone.
    return graphic.get();
}

Ref<ShapedGraphic> shapeAt(const QRectF& bounds, const QString& shapeName = QStringLiteral("Rectangle"))
{
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->setShape(Shape::shapeWithShapeName(shapeName));
    shape->reallySetBounds(bounds);
    return shape;
}

Ref<LineGraphic> lineThrough(QPointF from, QPointF to)
{
    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->addPoint(from);
    line->addPoint(to);
    return line;
}

AttributedString textIn(const QString& string, const QString& family = QStringLiteral("Helvetica"), qreal size = 12)
{
    // Only a font is set. The missing paragraph style matters, since the font test counts on such
    // text being written with the default alignment.
    return AttributedString(string, {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(family, size))}});
}

QString writeFile(const QTemporaryDir& folder, const QString& xml)
{
    // The name is fixed, so a second call with the same folder replaces the first drawing. The
    // path is good only while the caller's QTemporaryDir lives, because its destructor removes the
    // folder.
    const QString path = folder.filePath(QStringLiteral("drawing.vdx"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    // QFile closes and flushes as it goes out of scope here, so the drawing is complete on disk
    // before another program opens it.
    return path;
}

// A program's standard output and exit status; the status is -1 when it could not run.
std::pair<QString, int> run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False means that the program did not start or was still running after 60 seconds. In the
    // second case the QProcess destructor kills it on return.
    if (!process.waitForFinished(60000))
        return {QString(), -1};
    // Standard error is appended, so that a failed expectation can print the program's complaint.
    // A crash also gives -1, as its exit code would mean nothing.
    return {QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError()),
            process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1};
}

} // namespace

TEST(KMVisioXMLExportFilter, ValuesAreEscapedAndFormattedAsTheFileExpects)
{
    // Text made only of white space is written as references at 0xE000 plus the character code:
    // space 0x20 gives e020, tab 0x09 gives e009, line feed 0x0A gives e00a. Beside other
    // characters, white space stays as it is. A semicolon and characters beyond ASCII become
    // numeric references, and a control character such as 0x01 is dropped.
    const struct {
        QString value;
        const char* escaped;
    } texts[] = {
        {QStringLiteral("A;B"), "A&#x003b;B"},
        {QStringLiteral("   "), "&#xe020;&#xe020;&#xe020;"},
        {QStringLiteral(" \t\n"), "&#xe020;&#xe009;&#xe00a;"},
        {QStringLiteral("A\"&<B>'"), "A&quot;&amp;&lt;B&gt;&apos;"},
        {QStringLiteral("caf\u00e9"), "caf&#x00e9;"},
        {QStringLiteral("a\tb\nc\x01"), "a\tb\nc"},
        {QStringLiteral("plain text"), "plain text"},
        {QString(), ""},
        // A character beyond the basic plane is one reference; a lone surrogate is dropped.
        {QString::fromUcs4(U"x\U0001F600"), "x&#x1f600;"},
        {QStringLiteral("y") + QChar(0xD800), "y"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(KMVisioXMLExportFilter::_escapedStringForValue(c.value), QByteArray(c.escaped)) << c.escaped;

    // Values carry seven significant digits and no exponent: 12 points are 12/72 inch, written
    // 0.1666667, and 12345678 is padded to 12345680. Negative zero and NaN both come out as a
    // plain 0.
    const struct {
        float value;
        const char* written;
    } floats[] = {
        {1, "1"}, {0.5f, "0.5"}, {12.0f / 72.0f, "0.1666667"}, {-4.0f / 72.0f, "-0.05555556"}, {100.0f / 72.0f, "1.388889"},
        {-0.0f, "0"}, {std::nanf(""), "0"}, {1e-6f, "0.000001"}, {12345678.0f, "12345680"},
    };
    for (const auto& c : floats)
        EXPECT_EQ(KMVisioXMLExportFilter::stringForFloat(c.value), QByteArray(c.written)) << c.written;
    // Numbers inside formulas have another form: six decimals, trailing zeros included. NaN
    // becomes zero here too.
    EXPECT_EQ(KMVisioXMLExportFilter::stringForFormulaNumber(0.5), "0.500000");
    EXPECT_EQ(KMVisioXMLExportFilter::stringForFormulaNumber(std::nan("")), "0.000000");

    // No colour is written like black, as 0. Red has a short number as well, while other mixtures
    // become hex: 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153, that is 33, 66 and 99.
    EXPECT_EQ(KMVisioXMLExportFilter::_stringForColor(std::nullopt), "0");
    EXPECT_EQ(KMVisioXMLExportFilter::_stringForColor(Color::blackColor()), "0");
    EXPECT_EQ(KMVisioXMLExportFilter::_stringForColor(Color::colorWithCalibratedRed(1, 0, 0)), "2");
    EXPECT_EQ(KMVisioXMLExportFilter::_stringForColor(Color::colorWithCalibratedRed(0.2, 0.4, 0.6)), "#336699");
    // The written value is transparency, the complement of alpha: 1 - 0.25 = 0.75. A missing
    // colour counts as opaque.
    EXPECT_FLOAT_EQ(KMVisioXMLExportFilter::_alphaForColor(Color::colorWithCalibratedRed(0, 0, 0, 0.25)), 0.75f);
    EXPECT_FLOAT_EQ(KMVisioXMLExportFilter::_alphaForColor(std::nullopt), 0.0f);
}

TEST(KMVisioXMLExportFilter, AnEmptyDocumentGivesOnePageWithItsSheetAndEmptySections)
{
    // The export is compared with the stored file as a whole, so nothing in it may vary between
    // runs, and a deliberate change to the fixed sections of the drawing needs a new golden file.
    Ref<KMMorvaneDocument> document = emptyDocument();
    QFile golden(QStringLiteral(MORVANE_TEST_DATA "/visio/empty.vdx"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported(*document), QString::fromUtf8(golden.readAll()));
}

TEST(KMVisioXMLExportFilter, PaperSizesAreStandardCodesOrWidthAndHeight)
{
    // Sizes are matched in inches: 612 x 792 points are 8.5 x 11, code 18, and 612 x 1008 are 8.5
    // x 14, code 5. Landscape paper keeps the code of its upright form and differs only in
    // PrintLandscape. The drawing size type is 0 where the paper has a code and the canvas is just
    // as large; the last case has equal sizes but no code, and gives 3.
    const struct {
        QSizeF paper; // points, as the print info holds it
        PrintInfo::Orientation orientation;
        QSizeF canvas;
        const char* setup;
        const char* drawingSizeType;
    } cases[] = {
        {{612, 792}, PrintInfo::Portrait, {612, 792}, "<PaperSize>18</PaperSize>\n<PrintLandscape>0</PrintLandscape>", "0"},
        {{792, 612}, PrintInfo::Landscape, {792, 612}, "<PaperSize>18</PaperSize>\n<PrintLandscape>1</PrintLandscape>", "0"},
        {{612, 1008}, PrintInfo::Portrait, {100, 100}, "<PaperSize>5</PaperSize>", "3"},
        // The usual A4 of 595 x 842 points is not within 0.001 inch of the table's 210 x 297 mm.
        {{595, 842}, PrintInfo::Portrait, {595, 842},
         "<PaperWidth>8.263889</PaperWidth>\n<PaperHeight>11.69444</PaperHeight>\n<PrintLandscape>0</PrintLandscape>", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        Ref<KMMorvaneDocument> document = emptyDocument(c.canvas);
        document->printInfo()->setPaperSize(c.paper);
        document->printInfo()->setOrientation(c.orientation);
        const QString xml = exported(*document);
        EXPECT_TRUE(xml.contains(QLatin1String(c.setup))) << qPrintable(xml.left(900));
        EXPECT_TRUE(xml.contains(QStringLiteral("<DrawingSizeType>%1</DrawingSizeType>").arg(QLatin1String(c.drawingSizeType))));
    }
    // This function takes inches, not points. A height off by 0.001 inch already finds no entry,
    // and 0 is the answer for that.
    EXPECT_EQ(KMVisioXMLExportFilter::paperCodeForSize(QSizeF(8.5, 11)), 18);
    EXPECT_EQ(KMVisioXMLExportFilter::paperCodeForSize(QSizeF(8.267716, 11.692913)), 9);
    EXPECT_EQ(KMVisioXMLExportFilter::paperCodeForSize(QSizeF(8.5, 11.001)), 0);
}

TEST(KMVisioXMLExportFilter, PagesCarryEscapedNamesAndTheAverageShadowOffset)
{
    // The offset is the mean of the drawn shadows, in inches, with y negated because the page's y
    // axis points up. (6, 2) and (6, 4) average to (6, 3), giving 6/72 and -3/72. Where there is
    // no shadow, or where the shadows cancel out to (0, 0), the page gets 0 and -4/72 instead.
    const struct {
        QList<QPointF> shadows;
        const char* offset;
    } cases[] = {
        {{}, "<ShdwOffsetX>0</ShdwOffsetX>\n<ShdwOffsetY>-0.05555556</ShdwOffsetY>"},
        {{{3, 0}, {-3, 0}}, "<ShdwOffsetX>0</ShdwOffsetX>\n<ShdwOffsetY>-0.05555556</ShdwOffsetY>"},
        {{{6, 2}, {6, 4}}, "<ShdwOffsetX>0.08333334</ShdwOffsetX>\n<ShdwOffsetY>-0.04166667</ShdwOffsetY>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Ref<KMMorvaneDocument> document = emptyDocument();
        KMModel* canvas = document->models().first().get();
        canvas->internalSetSheetTitle(QStringLiteral("A;B"));
        for (const QPointF& offset : c.shadows) {
            ShapedGraphic* shape = add(canvas, shapeAt({10, 10, 50, 50}));
            shape->style()->shadowStyle()->setDraws(true);
            shape->style()->shadowStyle()->setShadowVector(offset);
        }
        // The case without shadows still has a shape on the canvas, with its shadow turned off, to
        // show that such a shape does not enter the average.
        if (c.shadows.isEmpty()) {
            ShapedGraphic* shape = add(canvas, shapeAt({10, 10, 50, 50}));
            shape->style()->shadowStyle()->setDraws(false);
        }
        const QString xml = exported(*document);
        EXPECT_TRUE(xml.contains(QLatin1String("<Page ID=\"0\" NameU=\"A&#x003b;B\">")));
        EXPECT_TRUE(xml.contains(QLatin1String(c.offset))) << qPrintable(xml.left(1500));
    }
}

TEST(KMVisioXMLExportFilter, ShapeNamesAndArrowSizesFollowTheirRules)
{
    // The two names are joined by a space and the ID follows a dot. A name that is too long is
    // left out whole, not cut: 25 characters of the second leave "Rectangle.3", and 40 of the
    // first give way to "Graphic", which then stands without the second name too. An empty second
    // name leaves no stray space.
    EXPECT_EQ(KMVisioXMLExportFilter::shapeName(u"Circle", u"Blue", "12"), "Circle Blue.12");
    EXPECT_EQ(KMVisioXMLExportFilter::shapeName(QString(40, QLatin1Char('d')), u"Blue", "7"), "Graphic.7");
    EXPECT_EQ(KMVisioXMLExportFilter::shapeName(u"Rectangle", QString(25, QLatin1Char('s')), "3"), "Rectangle.3");
    EXPECT_EQ(KMVisioXMLExportFilter::shapeName(u"A;B", QString(), "4"), "A&#x003b;B.4");

    // At width 1 the code rises with the scale: 0.5 gives 0, 1 gives 2, 3 gives 5 and 10 gives 6.
    // It does not simply rise with the width: at scale 1, both 0.5 and 10 give 0.
    const struct {
        float width, scale;
        int code;
    } arrows[] = {{1, 1, 2}, {0.5f, 1, 0}, {10, 1, 0}, {1, 3, 5}, {1, 0.5f, 0}, {1, 10, 6}};
    for (const auto& c : arrows)
        EXPECT_EQ(KMVisioXMLExportFilter::arrowSizeCode(c.width, c.scale), c.code) << c.width << " at " << c.scale;
}

TEST(KMVisioXMLExportFilter, GeometryRowsCloseSubpathsAndCarryEdgeFormulas)
{
    // Four points make rows 1 to 4, and the close adds row 5 back to the start (0, 50): y is 50/72
    // = 0.6944444 inch and 50/50 = 1.000000 of the height.
    BezierPath rectangle;
    rectangle.moveToPoint({0, 50});
    rectangle.lineToPoint({100, 50});
    rectangle.lineToPoint({100, 0});
    rectangle.lineToPoint({0, 0});
    rectangle.closePath();
    const QString rows = KMVisioXMLExportFilterTestAccess::geometry(rectangle, {100, 50});
    EXPECT_EQ(rows.count(QLatin1String("<Geom ")), 1);
    EXPECT_TRUE(rows.contains(QLatin1String("<MoveTo IX=\"1\">")));
    for (const char* row : {"<LineTo IX=\"2\">", "<LineTo IX=\"3\">", "<LineTo IX=\"4\">",
                            "<LineTo IX=\"5\"><X F=\"Width*0.000000\">0</X>\n<Y F=\"Height*1.000000\">0.6944444</Y>"})
        EXPECT_TRUE(rows.contains(QLatin1String(row))) << row << "\n" << qPrintable(rows);
    // The closing row is the last one; a sixth would mean that the start had been written twice.
    EXPECT_FALSE(rows.contains(QLatin1String("IX=\"6\"")));

    BezierPath endsOnStart = rectangle;
    endsOnStart.removeAllPoints();
    // This path returns to its start by itself, so closing it must add nothing: the rows end at IX
    // 3. The trailing move-to would otherwise show up as row 4 as well.
    endsOnStart.moveToPoint({0, 0});
    endsOnStart.lineToPoint({100, 0});
    endsOnStart.lineToPoint({0, 0});
    endsOnStart.closePath();
    endsOnStart.moveToPoint({5, 5}); // a lone move-to at the end writes nothing
    EXPECT_FALSE(KMVisioXMLExportFilterTestAccess::geometry(endsOnStart, {100, 50}).contains(QLatin1String("IX=\"4\"")));

    BezierPath curve;
    // The row's X and Y hold the end point, 100/72 and 50/72 inch. The two control points go into
    // the E cell as fractions of the size: (25, 0) becomes 0.25 and 0, (75, 50) becomes 0.75 and
    // 1. That cell has the same text twice, as formula and as value.
    curve.moveToPoint({0, 0});
    curve.curveToPoint({100, 50}, {25, 0}, {75, 50});
    const QString nurbs = KMVisioXMLExportFilterTestAccess::geometry(curve, {100, 50});
    EXPECT_TRUE(nurbs.contains(QLatin1String("<NURBSTo IX=\"2\"><X F=\"Width*1.000000\">1.388889</X>\n"
                                             "<Y F=\"Height*1.000000\">0.6944444</Y>")))
        << qPrintable(nurbs);
    EXPECT_TRUE(nurbs.contains(QLatin1String(
        "F=\"NURBS(1, 3, 0, 0, 0.250000,0.000000,0,1, 0.750000,1.000000,0,1)\">NURBS(1, 3, 0, 0, 0.250000,0.000000,0,1, "
        "0.750000,1.000000,0,1)</E>")));

    // A shape without width or height writes factors of 0, never NaN.
    const QString flat = KMVisioXMLExportFilterTestAccess::geometry(curve, {0, 0});
    EXPECT_FALSE(flat.contains(QLatin1String("nan"), Qt::CaseInsensitive)) << qPrintable(flat);
    EXPECT_TRUE(flat.contains(QLatin1String("NURBS(1, 3, 0, 0, 0.000000,0.000000,0,1, 0.000000,0.000000,0,1)")));

    // Two open subpaths stay together in one Geom section, the second beginning with a MoveTo of
    // its own.
    BezierPath open;
    open.moveToPoint({0, 0});
    open.lineToPoint({10, 0});
    open.moveToPoint({0, 10});
    open.lineToPoint({10, 10});
    const QString shared = KMVisioXMLExportFilterTestAccess::geometry(open, {10, 10});
    EXPECT_EQ(shared.count(QLatin1String("<Geom ")), 1);
    EXPECT_EQ(shared.count(QLatin1String("<MoveTo ")), 2);
}

TEST(KMVisioXMLExportFilter, TextRunsBecomeCharAndParaRowsWithMarkers)
{
    AttributedString hello = textIn(QStringLiteral("Hello world"));
    // Characters 6 to 10 are "world", so the text falls into two runs with a Char row each.
    hello.addAttribute(NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica-Bold"), 12)),
                       NSRange{6, 5});
    const QString rows = KMVisioXMLExportFilterTestAccess::text(hello);
    // Both markers open the text, but only cp returns at the change of font, since the paragraph
    // row stays the same.
    EXPECT_TRUE(rows.contains(QLatin1String("<Text><cp IX=\"0\"/><pp IX=\"0\"/>Hello <cp IX=\"1\"/>world</Text>")))
        << qPrintable(rows);
    // The bold run still names font 0: the font table goes by family, and the weight travels in
    // Style.
    EXPECT_TRUE(rows.contains(QLatin1String("<Char IX=\"1\"><Font>0</Font><Color>0</Color><Style>1</Style>")))
        << qPrintable(rows);
    EXPECT_TRUE(rows.contains(QLatin1String("<Size>0.1666667</Size>")));
    // No line feeds inside the text: one after its Text element.
    EXPECT_EQ(rows.indexOf(QLatin1Char('\n')), rows.indexOf(QLatin1String("</Text>")) + 7);

    AttributedString superscript = textIn(QStringLiteral("x"));
    superscript.addAttribute(NSSuperscriptAttributeName, 1, NSRange{0, 1});
    // A superscript run is written with 1.5 times its font size: 18 points instead of 12, or 18/72
    // = 0.25 inch.
    EXPECT_TRUE(KMVisioXMLExportFilterTestAccess::text(superscript).contains(QLatin1String("<Pos>1</Pos><Size>0.25</Size>")));

    EXPECT_TRUE(KMVisioXMLExportFilterTestAccess::text(textIn(QStringLiteral("   ")))
                    .contains(QLatin1String("<pp IX=\"0\"/>&#xe020;&#xe020;&#xe020;</Text>")));

    // Line spacing is -1.2 times the line height multiple, where a multiple of 0 counts as 1. Left
    // tab stops at 28 and 56 points count as the default and are left out. One stop that differs,
    // by its kind or by standing at 30, has the complete list written, including a stop that would
    // match the default.
    const struct {
        qreal multiple;
        QList<TextTab> tabs;
        const char* spacing;
        bool tabsWritten;
    } paragraphs[] = {
        {0, {}, "<SpLine>-1.2</SpLine>", false},
        {2, {TextTab(NSLeftTabStopType, 28), TextTab(NSLeftTabStopType, 56)}, "<SpLine>-2.4</SpLine>", false},
        {1, {TextTab(NSLeftTabStopType, 28), TextTab(NSCenterTabStopType, 56)}, "<SpLine>-1.2</SpLine>", true},
        {1, {TextTab(NSLeftTabStopType, 30)}, "<SpLine>-1.2</SpLine>", true},
    };
    for (const auto& c : paragraphs) {
        SCOPED_TRACE(c.spacing);
        ParagraphStyle style;
        style.setLineHeightMultiple(c.multiple);
        style.setTabStops(c.tabs);
        AttributedString text = textIn(QStringLiteral("a"));
        text.addAttribute(NSParagraphStyleAttributeName, QVariant::fromValue(style), NSRange{0, 1});
        const QString written = KMVisioXMLExportFilterTestAccess::text(text);
        EXPECT_TRUE(written.contains(QLatin1String(c.spacing))) << qPrintable(written);
        EXPECT_EQ(written.contains(QLatin1String("<tp IX=\"0\"/>")), c.tabsWritten);
        // The count guards against partial lists: either every stop of the paragraph is written or
        // none is.
        EXPECT_EQ(written.count(QLatin1String("<Tab IX=")), c.tabsWritten ? c.tabs.size() : 0);
    }
}

TEST(KMVisioXMLExportFilter, FontsAreListedOnceAndNonWrappingTextIsAShapeOfItsOwn)
{
    Ref<KMMorvaneDocument> document = emptyDocument();
    KMModel* second = document->addModel().get();
    second->setCanvasSize(QSizeF(576, 720));
    ShapedGraphic* first = add(document->models().first().get(), shapeAt({10, 10, 100, 50}));
    // The same family is used on both pages, so a font table built page by page would list Courier
    // twice. IDs follow first use, which makes Courier 0 and Helvetica 1.
    first->setTextContents(textIn(QStringLiteral("One"), QStringLiteral("Courier")));
    ShapedGraphic* other = add(second, shapeAt({10, 10, 100, 50}));
    other->setTextContents(textIn(QStringLiteral("Two"), QStringLiteral("Courier")));
    ShapedGraphic* hi = add(second, shapeAt({200, 10, 100, 50}));
    hi->setTextContents(textIn(QStringLiteral("Hi")));
    // Without wrapping, the text leaves the graphic and becomes a shape of its own, so this one
    // graphic takes two IDs.
    hi->setAutoWrap(false);
    LineGraphic* glued = add(second, lineThrough({60, 35}, {250, 35}));
    // (250, 35) is the centre of the graphic's box. The line must go on pointing at the graphic,
    // not at the shape that holds its text.
    glued->setHead(hi->newConnectionAtPoint({250, 35}, 0));

    const QString xml = exported(*document);
    EXPECT_TRUE(xml.contains(QLatin1String("<Fonts><FontEntry Name=\"Courier\" ID=\"0\"/>\n"
                                           "<FontEntry Name=\"Helvetica\" ID=\"1\"/>\n</Fonts>")))
        << qPrintable(xml.left(1200));
    EXPECT_EQ(xml.count(QLatin1String("<Font>0</Font>")), 2);
    // Text without a paragraph style of its own is centred, as the canvas draws it.
    EXPECT_EQ(xml.count(QLatin1String("<HorzAlign>1</HorzAlign>")), 3);
    // The graphic without its text, then the text: two consecutive IDs.
    const QRegularExpression twoShapes(
        QStringLiteral("<Shape ID=\"(\\d+)\" Type=\"Shape\" Name=\"[^\"]*\">(?:(?!</Shape>).)*</Shape>\\s*"
                       "<Shape ID=\"(\\d+)\" Type=\"Shape\" Name=\"[^\"]*\">(?:(?!</Shape>).)*<Text>[^<]*<cp IX=\"0\"/><pp IX=\"0\"/>Hi</Text>"),
        QRegularExpression::DotMatchesEverythingOption);
    // The lookahead in the pattern keeps each half inside a single Shape element, and only white
    // space may stand between the two, so the captured IDs belong to direct neighbours.
    const QRegularExpressionMatch match = twoShapes.match(xml);
    ASSERT_TRUE(match.hasMatch()) << qPrintable(xml);
    EXPECT_EQ(match.captured(2).toInt(), match.captured(1).toInt() + 1);
    // Section 1 is what lies between the first and second "<Shape ID", that is, the outline shape
    // alone.
    EXPECT_FALSE(match.captured(0).section(QStringLiteral("<Shape ID"), 1, 1).contains(QLatin1String("<Text>")));
    // The line glued to the graphic names its outline shape.
    EXPECT_TRUE(xml.contains(QStringLiteral("FromPart=\"12\" ToSheet=\"%1\"").arg(match.captured(1))));
}

TEST(KMVisioXMLExportFilter, GroupsImagesUserDataLocksAndFlipsHaveTheirSections)
{
    Ref<KMMorvaneDocument> document = emptyDocument();
    KMModel* canvas = document->models().first().get();
    Ref<Group> group = Graphic::create<Group>();
    group->setGraphics({shapeAt({100, 100, 40, 40}), shapeAt({160, 120, 40, 40})});
    add(canvas, group);

    // The image has 8 x 4 pixels and the shape 80 x 40 points, so the written image size shows
    // which of the two it was taken from.
    QImage pixels(8, 4, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixels.save(&buffer, "PNG");
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->setOriginalData(png, QStringLiteral("png"), {});
    document->addImageReference(reference);
    ShapedGraphic* picture = add(canvas, shapeAt({300, 300, 80, 40}));
    picture->setImageReference(reference);
    // The ampersand makes the value need escaping on its way into the custom property row.
    picture->setUserData(QVariantMap{{QStringLiteral("Owner"), QStringLiteral("Ann & Bob")}});
    picture->setIsLocked(true);
    picture->flipHorizontally();
    settle(*document);

    const QString xml = exported(*document);
    // The members stand in the group's own box: 140 x 60 points from (100, 100), y up.
    const QString groupShape = xml.section(QStringLiteral("Type=\"Group\""), 1).section(QStringLiteral("</Shapes>"), 0, 0);
    ASSERT_TRUE(groupShape.contains(QLatin1String("<Shapes>"))) << qPrintable(xml);
    // The first member's centre is (120, 120). It lies 20 points right of the group's left edge at
    // 100 and 40 above its lower edge at 160, hence 20/72 and 40/72 inch.
    EXPECT_TRUE(groupShape.contains(QLatin1String("<PinX>0.2777778</PinX>\n<PinY>0.5555556</PinY>"))) << qPrintable(groupShape);
    EXPECT_TRUE(xml.contains(QLatin1String("Type=\"Foreign\"")));
    // "Qk" is how Base64 begins for data starting with the letters BM, the signature of a BMP
    // file. The PNG is therefore converted, not passed through.
    EXPECT_TRUE(xml.contains(QLatin1String("<ForeignData ForeignType=\"Bitmap\">Qk")));
    // 80/72 = 1.111111: the image is given the width of the shape, not that of its pixels.
    EXPECT_TRUE(xml.contains(QLatin1String("<ImgWidth>1.111111</ImgWidth>")));
    EXPECT_TRUE(xml.contains(QLatin1String("<Prop NameU=\"Row_0\" ID=\"0\"><Type>0</Type>\n<Value Unit=\"STR\">Ann &amp; Bob</Value>\n"
                                           "<Label>Owner</Label>")))
        << qPrintable(xml);
    EXPECT_TRUE(xml.contains(QLatin1String("<Protection><LockWidth>1</LockWidth>")));
    EXPECT_TRUE(xml.contains(QLatin1String("<FlipX>1</FlipX>")));
    // A flip cell is written only for the axis that is flipped.
    EXPECT_FALSE(xml.contains(QLatin1String("<FlipY>")));
    EXPECT_EQ(xml.count(QLatin1String("<LayerMem>")), 3); // not the group's own shape
}

TEST(KMVisioXMLExportFilter, GluedEndsNameTheirMagnetsOrThePin)
{
    Ref<KMMorvaneDocument> document = emptyDocument();
    KMModel* canvas = document->models().first().get();
    ShapedGraphic* plain = add(canvas, shapeAt({0, 0, 40, 40}));
    ShapedGraphic* magnetic = add(canvas, shapeAt({200, 0, 40, 40}));
    // Magnet positions are fractions of the size measured from the centre, with y pointing down:
    // top, right, bottom, left. On the box at (200, 0) of size 40 the bottom magnet is at (220,
    // 40) and the left one at (200, 20).
    QList<Ref<ConnectionMagnet>> magnets;
    for (QPointF at : {QPointF(0, -0.5), QPointF(0.5, 0), QPointF(0, 0.5), QPointF(-0.5, 0)})
        magnets.append(makeRef<ConnectionMagnet>(at));
    magnetic->setMagnets(magnets);

    LineGraphic* onMagnet = add(canvas, lineThrough({20, 20}, {220, 40}));
    // The first shape has no magnets, so this end can only name the shape's pin.
    onMagnet->setTail(plain->newConnectionAtPoint({20, 20}, 0));
    // Magnets count from 1 here but rows count from 0 in the file: magnet 3, the bottom one, is
    // Connections.Row_2. ToPart is 100 plus the row, so 102.
    onMagnet->setHead(magnetic->newConnectionAtPoint({220, 40}, 3));
    LineGraphic* free = add(canvas, lineThrough({0, 100}, {50, 100}));
    LineGraphic* headOnly = add(canvas, lineThrough({100, 20}, {200, 20}));
    // Glued to the outline: the magnet nearest the far end, the left one at (200, 20).
    headOnly->setHead(magnetic->newConnectionAtPoint({200, 20}, 0));
    // Ends on a line: on one of its points, and on its stroke as an older document keeps it.
    LineGraphic* onPoint = add(canvas, lineThrough({50, 200}, {50, 100}));
    // This glues the end to a point of the other line, by index; the written row must not take
    // that index for a magnet.
    onPoint->setHead(free->newConnectionAtPoint({50, 100}, 1));
    LineGraphic* onStroke = add(canvas, lineThrough({25, 200}, {25, 100}));
    onStroke->setHead(makeRef<Connection>(free, -1));
    settle(*document);

    const QString xml = exported(*document);
    const QString connects = xml.section(QStringLiteral("<Connects>"), 1).section(QStringLiteral("</Connects>"), 0, 0);
    const QStringList rows = connects.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One row for each glued end: two for the line between the shapes and one each for the three
    // lines glued only at the head. The line with free ends adds none.
    EXPECT_EQ(rows.size(), 5) << qPrintable(connects);
    // FromPart tells the ends of a line apart: 9 is the tail and 12 the head.
    EXPECT_TRUE(connects.contains(QLatin1String("FromPart=\"9\" ToSheet=\"1\" ToCell=\"PinX\" ToPart=\"3\"")))
        << qPrintable(connects);
    EXPECT_TRUE(connects.contains(QLatin1String("FromPart=\"12\" ToSheet=\"2\" ToCell=\"Connections.Row_2.X\" ToPart=\"102\"")));
    EXPECT_TRUE(connects.contains(QLatin1String("FromPart=\"12\" ToSheet=\"2\" ToCell=\"Connections.Row_3.X\" ToPart=\"103\"")));
    // An end on a line names the line's pin: lines have no connection rows.
    EXPECT_EQ(connects.count(QLatin1String("ToCell=\"PinX\" ToPart=\"3\"")), 3);
    // The stroke connection carries -1, which would appear as a negative row number if it were
    // written as a magnet.
    EXPECT_FALSE(connects.contains(QLatin1String("Row_-")));
    // These are the rows of the one shape that has magnets; the plain shape and the lines write
    // none.
    EXPECT_EQ(xml.count(QLatin1String("<Connection ID=")), 4);
}

TEST(KMVisioXMLExportFilter, HostileNamesAndDegenerateShapesStillGiveWellFormedXML)
{
    Ref<KMMorvaneDocument> document = emptyDocument();
    KMModel* canvas = document->models().first().get();
    // The title ends up in an attribute, where a bare quote or "<" would end the value or break
    // the markup. The font name below does the same for the font table.
    canvas->internalSetSheetTitle(QStringLiteral("<\"Plan\" & 'A'>"));
    ShapedGraphic* named = add(canvas, shapeAt({10, 10, 100, 40}));
    named->setTextContents(textIn(QStringLiteral("x < y & \"z\""), QStringLiteral("A\"&<B")));
    // With no width and no height, each factor of this outline and its text would divide by zero.
    ShapedGraphic* flat = add(canvas, shapeAt({200, 10, 0, 0}, QStringLiteral("Circle")));
    flat->setTextContents(textIn(QStringLiteral("flat")));
    LineGraphic* base = add(canvas, lineThrough({0, 200}, {100, 200}));
    LineGraphic* onLine = add(canvas, lineThrough({50, 300}, {50, 200}));
    onLine->setHead(base->newConnectionAtPoint({50, 200}, -1));
    settle(*document);

    const QString xml = exported(*document);
    EXPECT_TRUE(xml.contains(QLatin1String("<FontEntry Name=\"A&quot;&amp;&lt;B\" ID=\"0\"/>"))) << qPrintable(xml.left(1200));
    // These two searches cover the whole drawing, so titles, texts and font names in the fixtures
    // must not contain "nan" or "inf" themselves.
    EXPECT_FALSE(xml.contains(QLatin1String("nan"), Qt::CaseInsensitive));
    EXPECT_FALSE(xml.contains(QLatin1String("inf"), Qt::CaseInsensitive));
    QTemporaryDir folder;
    // With --noout the program prints only its complaints, and --nonet keeps it from fetching
    // anything. If it cannot run, the status is -1 and the test fails rather than being skipped.
    const auto [errors, status] = run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--nonet"),
                                                                   writeFile(folder, xml)});
    EXPECT_EQ(status, 0) << qPrintable(errors);
}

TEST(KMVisioXMLExportFilter, ExportingLeavesTheDocumentAsItWas)
{
    Ref<KMMorvaneDocument> document = emptyDocument();
    KMModel* canvas = document->models().first().get();
    ShapedGraphic* rounded = add(canvas, shapeAt({10, 10, 100, 60}));
    // 9 points must come out as 9/72 = 0.125 inch of Rounding, and the line's 12 points below as
    // 0.1666667.
    rounded->style()->strokeStyle()->setCornerRadius(9);
    rounded->setTextContents(textIn(QStringLiteral("Not wrapped")));
    rounded->setAutoWrap(false);
    LineGraphic* bent = add(canvas, lineThrough({200, 10}, {260, 80}));
    // The extra point between the two ends gives the line a bend, and so a corner to which its
    // radius applies.
    bent->insertPoint({260, 10}, 1);
    bent->lineElement()->setCornerRadius(12);
    bent->setTail(rounded->newConnectionAtPoint({60, 40}, 0));
    settle(*document);
    // Taken after settle(), so that the fixtures are part of the starting state and any difference
    // found later comes from the export. The outline is copied by value for the same reason.
    const QVariantMap before = ShellTestSupport::undoableArchive(*document);
    const BezierPath outlineBefore = *rounded->outlinePath();

    // The writer is registered for the whole process. Clearing it first shows that install() is
    // what provides it, and clearing it again afterwards keeps it from reaching other tests.
    KMExportWriters::installVisioXMLWriter(nullptr);
    KMVisioXMLExportFilter::install();
    KMError error;
    // This asks the document for the type, as a save would, so the way from the document to the
    // installed writer is tested along with the filter.
    const QString xml = QString::fromUtf8(document->dataOfType(KMAbstractDocument::VisioXMLDrawingType, &error));
    KMExportWriters::installVisioXMLWriter(nullptr);

    // Stop here on empty output: the check that no NURBSTo row exists would pass on an empty
    // string.
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(ShellTestSupport::undoableArchive(*document), before);
    EXPECT_FLOAT_EQ(rounded->style()->strokeStyle()->cornerRadius(), 9);
    EXPECT_FLOAT_EQ(bent->lineElement()->cornerRadius(), 12);
    EXPECT_TRUE(isEqualToBezierPath(*rounded->outlinePath(), &outlineBefore));
    // The corners travel as the Rounding cell; the outline is written without them.
    EXPECT_TRUE(xml.contains(QLatin1String("<Rounding>0.125</Rounding>")));
    EXPECT_TRUE(xml.contains(QLatin1String("<Rounding>0.1666667</Rounding>")));
    // Rounded corners in the outline would be curves, and curves are written as NURBSTo rows.
    // Neither graphic has any other curve.
    EXPECT_FALSE(xml.contains(QLatin1String("<NURBSTo"))) << qPrintable(xml);
}

TEST(KMVisioXMLExportFilter, AnotherReaderFindsTheTextsAndPlacesTheShapesWhereTheCanvasHasThem)
{
    // Only -1, a program that could not run, skips the test. Any exit status of the program itself
    // counts as its being there.
    if (run(QStringLiteral("vsd2text"), {QStringLiteral("--help")}).second < 0)
        GTEST_SKIP() << "vsd2text is missing: run scripts/setup";
    // Positions pass through two flips here: the canvas counts y downwards, the drawing upwards,
    // and the reader's output downwards again. A wrong page height or a missing flip would
    // therefore move the shapes.
    Ref<KMMorvaneDocument> document = emptyDocument(QSizeF(576, 720));
    KMModel* canvas = document->models().first().get();
    ShapedGraphic* box = add(canvas, shapeAt({72, 144, 144, 72}));
    box->setTextContents(textIn(QStringLiteral("First box")));
    ShapedGraphic* oval = add(canvas, shapeAt({300, 400, 100, 50}, QStringLiteral("Circle")));
    oval->setTextContents(textIn(QStringLiteral("Caf\u00e9 & co")));
    KMModel* second = document->addModel().get();
    second->setCanvasSize(QSizeF(576, 720));
    add(second, shapeAt({10, 10, 50, 50}))->setTextContents(textIn(QStringLiteral("Second page")));
    settle(*document);

    QTemporaryDir folder;
    const QString path = writeFile(folder, exported(*document));
    const auto [text, textStatus] = run(QStringLiteral("vsd2text"), {path});
    EXPECT_EQ(textStatus, 0);
    for (const char* expected : {"First box", "Caf\u00e9 & co", "Second page"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << qPrintable(text);

    const auto [xhtml, drawStatus] = run(QStringLiteral("vsd2xhtml"), {path});
    EXPECT_EQ(drawStatus, 0);
    // Each outline's first two corners, in points from the page's top left.
    const QRegularExpression move(QStringLiteral("M(-?[\\d.]+),(-?[\\d.]+)\\s*L(-?[\\d.]+),(-?[\\d.]+)"));
    // The top edge of the first box, left to right: it starts at (72, 144) and is 144 points wide,
    // so the next corner is at x = 216.
    const struct {
        QPointF start, next;
    } expected[] = {{{72, 144}, {216, 144}}};
    for (const auto& c : expected) {
        bool found = false;
        // The output holds the outlines of both pages, so one match anywhere is enough. The
        // tolerance of one point leaves room for rounding from points to inches and back.
        for (auto it = move.globalMatch(xhtml); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QPointF start(m.captured(1).toDouble(), m.captured(2).toDouble());
            const QPointF next(m.captured(3).toDouble(), m.captured(4).toDouble());
            if (QLineF(start, c.start).length() <= 1 && QLineF(next, c.next).length() <= 1)
                found = true;
        }
        EXPECT_TRUE(found) << qPrintable(xhtml.left(3000));
    }
    // The oval's right-hand point, where its outline starts.
    const QRegularExpression ovalStart(QStringLiteral("M(-?[\\d.]+),(-?[\\d.]+)\\s*C"));
    // A curve follows the move-to here, which sets the oval apart from the boxes. Its box runs
    // from x = 300 to 400 and from y = 400 to 450, so the right-hand point is (400, 425).
    bool ovalFound = false;
    for (auto it = ovalStart.globalMatch(xhtml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (QLineF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()), QPointF(400, 425)).length() <= 1)
            ovalFound = true;
    }
    EXPECT_TRUE(ovalFound) << qPrintable(xhtml.left(3000));
}
