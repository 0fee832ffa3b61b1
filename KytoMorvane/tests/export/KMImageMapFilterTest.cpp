// HTML image maps: one area per linked graphic in pixels of the exported picture, links through
// groups and line labels, jumps to other canvases' pages, and a page xmllint's HTML parser takes.
#include "export/KMImageMapFilter.h"

#include "ShellTestSupport.h"

#include "Foundation/UndoManager.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Group.h"
#include "graphics/Link.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "shell/KMMorvaneDocument.h"
#include "shell/KMPreferences.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Fixture for one export: a fresh document, its first canvas, the filter, and the list of graphics
// handed to it. The document is declared before canvas because canvas is initialised from it. The
// list holds bare pointers, so the canvas has to keep each graphic alive once shape() drops its
// own Ref.
struct ImageMap {
    Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
    KMModel* canvas = document->models().first().get();
    KMImageMapFilter filter;
    QList<Graphic*> graphics;

    ImageMap()
    {
        // Undo stays off for the life of the fixture, so building a drawing records nothing.
        document->undoManager()->disableUndoRegistration();
        canvas->setCanvasSize(QSizeF(400, 300));
        // The preferences are static and outlive a test, so each fixture sets them again;
        // otherwise the scale of 2 from the polygon test would reach whatever runs after it. With
        // the whole canvas at one pixel per point, bounds and coords share the same numbers.
        KMPreferences::setExportAreaType(KMPreferences::ExportWholeCanvas);
        KMPreferences::setExportScale(1);
        KMPreferences::setPixelsPerPoint(1);
        filter.setHTMLExtension(QStringLiteral("html"));
    }
    // Makes a named shape, puts it on the fixture's canvas or on the one given, and also records
    // it for export. A null link leaves the graphic unlinked, which differs from a link with an
    // empty address.
    ShapedGraphic* shape(const char* name, const QRectF& bounds, const Ref<Link>& link, KMModel* on = nullptr)
    {
        Ref<ShapedGraphic> graphic = Graphic::create<ShapedGraphic>();
        graphic->setShape(Shape::shapeWithShapeName(QString::fromLatin1(name)));
        graphic->reallySetBounds(bounds);
        if (link)
            graphic->setLink(link);
        (on ? on : canvas)->addGraphicToLayerIndex(graphic, 0);
        graphics.append(graphic.get());
        return graphic.get();
    }
    static Ref<Link> url(const char* address) { return Link::createWithURLString(QString::fromUtf8(address)); }
    QString map() { return QString::fromLatin1(filter.imageMapRepresentationOfGraphics(graphics, canvas)); }
};

// Removes the wrapper by its exact text. If the map's name or line breaks change, the wrapper
// stays and the startsWith checks on the result fail.
QString areasOf(const QString& map)
{
    QString areas = map;
    areas.remove(QStringLiteral("<map name=\"MorvaneExport\">\n"));
    areas.remove(QStringLiteral("</map>\n"));
    return areas;
}

} // namespace

TEST(KMImageMapFilter, AreasFollowTheShapeAndItsRotation)
{
    // Bounds 10,20,100,50 become the corners 10,20,110,70. The circle's centre lies at 30.7,40.2
    // and is written as 30,40, so fractions are cut, not rounded. HTML's rect has upright edges
    // and its circle a single radius, hence poly for the turned rectangle and for the 60 by 40
    // circle.
    const struct {
        const char* name;
        const char* shape;
        QRectF bounds;
        float rotation;
        const char* address;
        // A prefix of the expected output: the whole line for rect and circle, only the opening
        // for poly, where the points are left to the next test.
        QString area;
    } cases[] = {
        {"an upright rectangle", "Rectangle", QRectF(10, 20, 100, 50), 0, "http://example.org/a b?x=1&y=<2>",
         "\t<area shape=rect coords=\"10,20,110,70\" href=\"http://example.org/a%20b?x=1&amp;y=%3C2%3E\">\n"},
        {"a square circle", "Circle", QRectF(10.7, 20.2, 40, 40), 0, "http://example.org/",
         "\t<area shape=circle coords=\"30,40,20\" href=\"http://example.org/\">\n"},
        {"a rotated rectangle", "Rectangle", QRectF(10, 20, 100, 50), 45, "http://example.org/", "\t<area shape=poly coords=\""},
        {"a circle out of square", "Circle", QRectF(10, 20, 60, 40), 0, "http://example.org/", "\t<area shape=poly coords=\""},
        {"an empty address writes no href", "Rectangle", QRectF(0, 0, 5, 5), 0, "", "\t<area shape=rect coords=\"0,0,5,5\">\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMap f;
        ShapedGraphic* graphic = f.shape(c.shape, c.bounds, ImageMap::url(c.address));
        graphic->reallySetRotation(c.rotation);
        const QString areas = areasOf(f.map());
        EXPECT_TRUE(areas.startsWith(c.area)) << areas.toStdString();
        // startsWith alone would accept further areas after the first one.
        EXPECT_EQ(areas.count(QStringLiteral("<area")), 1);
    }
}

TEST(KMImageMapFilter, APolygonTakesEveryEndPointOnceAndClosesOnTheFirst)
{
    ImageMap f;
    // Has to follow the fixture, whose constructor puts the scale back to 1.
    KMPreferences::setExportScale(2);
    f.shape("Diamond", QRectF(0, 0, 40, 20), ImageMap::url("http://example.org/"));
    const QString areas = areasOf(f.map());
    // The diamond's corners doubled, the first point written first and repeated at the end.
    EXPECT_TRUE(areas.startsWith(QStringLiteral("\t<area shape=poly coords=\""))) << areas.toStdString();
    // The shape value is unquoted, so the first quoted field is the list of coordinates.
    const QString coords = areas.section(QLatin1Char('"'), 1, 1);
    const QStringList numbers = coords.split(QLatin1Char(','));
    ASSERT_EQ(numbers.size() % 2, 0) << coords.toStdString();
    // Four corners and the closing point make five pairs, ten numbers at the least.
    ASSERT_GE(numbers.size(), 10) << coords.toStdString();
    EXPECT_EQ(numbers.mid(0, 2), numbers.mid(numbers.size() - 2)) << coords.toStdString();
    // Compares each point with its successor. The bound i + 3 stops at the last pair that still
    // has one: with ten numbers, i runs over 0, 2, 4 and 6.
    for (qsizetype i = 0; i + 3 < numbers.size(); i += 2)
        EXPECT_FALSE(numbers[i] == numbers[i + 2] && numbers[i + 1] == numbers[i + 3]) << coords.toStdString();
    // 80 is the width of 40 doubled; the height only reaches 40, so the limit is tight for x
    // alone.
    for (const QString& number : numbers)
        EXPECT_TRUE(number.toInt() >= 0 && number.toInt() <= 80) << coords.toStdString();
}

TEST(KMImageMapFilter, GroupsAndLinesPassTheirLinkToMembersAndLabels)
{
    ImageMap f;
    ShapedGraphic* plain = f.shape("Rectangle", QRectF(0, 0, 10, 10), {});
    ShapedGraphic* own = f.shape("Rectangle", QRectF(20, 0, 10, 10), ImageMap::url("http://own.example/"));
    // shape() has recorded both members already. Left in the list, they would be exported on their
    // own as well as through the group.
    f.graphics.clear();
    const Ref<Group> group = Group::groupGraphics({plain, own});
    ASSERT_TRUE(group);
    // The plain member has to take this link, while the other keeps its own address.
    group->setLink(ImageMap::url("http://group.example/"));
    f.graphics.append(group.get());

    Ref<LineGraphic> line = Graphic::create<LineGraphic>();
    line->addPoint(QPointF(100, 100));
    line->addPoint(QPointF(300, 100));
    f.canvas->addGraphicToLayerIndex(line, 0);
    line->addLabelAtPosition(0.5, 0, Color::whiteColor(), false, std::nullopt, std::nullopt);
    // The link is set on the line only; the label gets none of its own, so its area shows that the
    // line's link was passed on.
    line->setLink(ImageMap::url("http://line.example/"));
    f.graphics.append(line.get());

    const QString areas = areasOf(f.map());
    EXPECT_TRUE(areas.contains(QStringLiteral("coords=\"0,0,10,10\" href=\"http://group.example/\""))) << areas.toStdString();
    EXPECT_TRUE(areas.contains(QStringLiteral("coords=\"20,0,30,10\" href=\"http://own.example/\""))) << areas.toStdString();
    EXPECT_EQ(areas.count(QStringLiteral("href=\"http://line.example/\"")), 1) << areas.toStdString();
    // Two group members and one label.
    EXPECT_EQ(areas.count(QStringLiteral("<area")), 3) << "the line itself has no area";
}

TEST(KMImageMapFilter, JumpsLeadToTheirCanvasPagesAndNowhereElse)
{
    // The document has two canvases. Stepping past either end gives no area instead of wrapping
    // round to the other canvas.
    const struct {
        const char* name;
        int from;          // canvas of the graphic
        int jump;          // DocumentJump type, or 0 for a jump to canvas 1
        const char* href;  // null: no area
    } cases[] = {
        {"next from the first", 0, DocumentJump::NextModel, "Second_page.html"},
        {"previous from the first", 0, DocumentJump::PreviousModel, nullptr},
        {"next from the last", 1, DocumentJump::NextModel, nullptr},
        {"previous from the last", 1, DocumentJump::PreviousModel, "Canvas_1.html"},
        {"a named canvas", 0, 0, "Second_page.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageMap f;
        KMModel* second = f.document->addModel().get();
        // The space in the name turns into an underscore in the file name, and the extension is
        // the one the fixture set on the filter.
        ShellTestSupport::renameCanvas(second, QStringLiteral("Second page"));
        KMModel* on = c.from == 0 ? f.canvas : second;
        // A jump of 0 equals neither constant and so falls through to the named canvas. This works
        // only as long as neither constant is 0.
        Ref<DocumentJump> jump = c.jump == DocumentJump::NextModel       ? Ref<DocumentJump>(DocumentJump::nextModelJump())
                                 : c.jump == DocumentJump::PreviousModel ? Ref<DocumentJump>(DocumentJump::previousModelJump())
                                                                         : DocumentJump::createWithModel(second);
        f.shape("Rectangle", QRectF(10, 10, 20, 20), Link::createWithDocumentJump(jump), on);
        // map() would pass the first canvas every time; here the canvas has to be the one holding
        // the graphic.
        const QString areas = QString::fromLatin1(f.filter.imageMapRepresentationOfGraphics(f.graphics, on));
        // A jump without a target drops the area altogether, unlike an empty address, which keeps
        // the area and omits its href.
        if (c.href)
            EXPECT_TRUE(areas.contains(QStringLiteral(" href=\"%1\">").arg(QLatin1String(c.href)))) << areas.toStdString();
        else
            EXPECT_FALSE(areas.contains(QStringLiteral("<area"))) << areas.toStdString();
    }
}

TEST(KMImageMapFilter, HiddenLayersAndUnlinkedGraphicsGiveNoAreas)
{
    ImageMap f;
    f.shape("Rectangle", QRectF(0, 0, 10, 10), {});
    ShapedGraphic* hidden = f.shape("Rectangle", QRectF(0, 0, 10, 10), ImageMap::url("http://hidden.example/"));
    KMLayer* layer = f.canvas->addLayerAtIndex(0).get();
    // Only the linked graphic moves to the layer about to be hidden. The other stays where it was,
    // so it is left out for want of a link and not for its layer.
    f.canvas->moveGraphicsToLayer({hidden}, layer);
    layer->setIsVisible(false);
    // The map element is written even when it has no areas.
    EXPECT_EQ(f.map(), QStringLiteral("<map name=\"MorvaneExport\">\n</map>\n"));
}

TEST(KMImageMapFilter, ThePageShowsThePictureThroughTheMapAndParsesAsHTML)
{
    ImageMap f;
    // The address holds both kinds of quote and an ampersand, the characters that could break an
    // attribute.
    f.shape("Rectangle", QRectF(10, 20, 100, 50), ImageMap::url("http://example.org/?q=\"quoted\"&x='1'"));
    QTemporaryDir folder;
    const QString page = folder.filePath(QStringLiteral("My drawing.html"));
    const QByteArray html = f.filter.HTMLRepresentationOfGraphics(f.graphics, f.canvas,
                                                                   QUrl::fromLocalFile(folder.filePath(QStringLiteral("My drawing.png"))));
    // The picture is named relative to the page, without its folder and with the space
    // percent-encoded, and usemap repeats the map's name after a hash.
    EXPECT_TRUE(html.endsWith("</map>\n<img border=0 src=\"My%20drawing.png\" usemap=\"#MorvaneExport\">\n")) << html.toStdString();
    EXPECT_FALSE(html.contains("\"quoted\"")) << "quotes inside an address never end the attribute";
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html);
    // Closing flushes the page to disk before the other process reads it.
    file.close();
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), page});
    // When xmllint isn't installed the wait returns false and the test fails; it isn't skipped.
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // The HTML parser can complain and still exit with 0, so its error output has to be empty too.
    EXPECT_TRUE(lint.readAllStandardError().isEmpty());
}
