// The tiles of the stencil browser: their sizes, the wells of a stencil and the drags out of them,
// the title bar and its install button, the search filter, and the tile area that makes, reuses
// and replaces tiles as stencils, searches and files change.
#include "../ShellTestSupport.h"
#include "../../../MorvaneShapes/tests/LogCapture.h"
#include "../../../testsupport/TestSupport.h"

#include "shell/KMDocumentController.h"
#include "shell/KMDocumentControllerServices.h"
#include "shell/KMMorvaneDocument.h"
#include "stencils/KMMissingStencilView.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMOutlineStyleView.h"
#include "stencils/KMResourceReferenceCell.h"
#include "stencils/KMStencilView.h"
#include "stencils/KMStencilWellView.h"
#include "stencils/KMTemplateView.h"
#include "tools/PasteboardHelper.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "document/KMStencilReference.h"
#include "document/KMTemplateReference.h"
#include "graphics/Graphic.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/ScriptedEventSource.h"
#include "Foundation/AttributedString.h"
#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A tile of the default natural size.
struct PlainTile : KMAbstractReferenceView {
    // Without a document the tile has no preview to measure, which leaves the height test with the
    // base class's own figures: 48 points of picture and 37 of title and margins make 85.
    GraphDocument* document() const override { return nullptr; }
};

// A stencil kept in memory: one canvas of n rectangles 40 points wide, the first at x = 20.
struct WellFixture {
    explicit WellFixture(int n, qreal width = 300)
    {
        document = makeRef<GraphDocument>();
        canvas = document->models().first().get();
        for (int i = 0; i < n; ++i) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            // The rectangles start at 20, 70, 120 and so on, with 10 points between them. No two
            // share an x, so a test can put them in a definite order by sorting on it.
            shape->reallySetBounds(QRectF(20 + 50 * i, 20, 40, 30));
            canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
            shapes.append(shape.get());
        }
        // The canvas lists its front-most graphic first.
        std::reverse(shapes.begin(), shapes.end());
        // After the reversal shapes[0] is the rectangle made last, furthest right, and
        // shapes.last() is the one at x = 20. Indices in the tests follow this order, which is
        // also the order of the wells.
        reference = Ref<KMStencilReference>(new KMStencilReference(document.get()));
        host.resize(int(width), 600);
        tile = new KMStencilWellView(&host);
        tile->setResourceReference(Ref<ResourceReference>(reference.get()), 0);
        // The geometry comes after the resource because the height depends on the number of wells:
        // ten graphics at a width of 300 need four rows of 80 points below the title.
        tile->setGeometry(0, 0, int(width), int(tile->heightForWidth(width)));
        tile->setEventSource(&events);
        ShellTestSupport::activateWindow(&host);
    }
    // Members are destroyed in reverse order, so events goes before host, and host is what deletes
    // the tile. Detaching the source here keeps the tile from holding a pointer to a destroyed
    // object in between.
    ~WellFixture() { tile->setEventSource(nullptr); }
    // The centre of well i.
    QPointF well(int i) const { return tile->cellFrameAtIndex(i).center(); }
    // A press at from, dragged through the points given; a release left over is a click.
    void gesture(QPointF from, const QList<QPointF>& through, ModifierFlags flags = {})
    {
        // The whole gesture is queued before the press is delivered, because the tile reads the
        // following events from its source while it is still inside mouseDown.
        for (QPointF point : through)
            events.addEvent(Event::mouse(EventType::LeftMouseDragged, point, flags));
        const Event up = Event::mouse(EventType::LeftMouseUp, through.isEmpty() ? from : through.last(), flags);
        events.addEvent(up);
        tile->mouseDown(Event::mouse(EventType::LeftMouseDown, from, flags));
        // A release still in the queue means that mouseDown returned without consuming it, so it
        // is handed to mouseUp here. The distantPast limit makes this a look at the queue without
        // waiting.
        if (events.nextEventMatchingMask(EventMasks::LeftMouseUp, EventSource::distantPast))
            tile->mouseUp(up);
        QApplication::processEvents();
    }

    LogCapture quiet;
    Ref<GraphDocument> document;
    KMModel* canvas = nullptr;
    QList<Graphic*> shapes; // in the canvas's order
    Ref<KMStencilReference> reference;
    // Declared after the document and the reference, so the widgets are torn down while both still
    // exist.
    QWidget host;
    KMStencilWellView* tile = nullptr;
    ScriptedEventSource events;
};

// Stencil, template and style files in a folder of their own, opened through the application's
// document controller as the browser opens them.
struct LibraryFiles {
    LibraryFiles()
    {
        KMDocumentControllerServices::installAtLaunch();
        KMAbstractDocument::setErrorPresenter([this](const KMError& error) { shown.append(error.localizedDescription()); });
    }
    ~LibraryFiles()
    {
        // The presenter captures this object, so it is removed before the object goes. Errors
        // raised while the documents close are therefore not added to shown.
        KMAbstractDocument::setErrorPresenter({});
        KMDocumentController& controller = KMDocumentController::sharedDocumentController();
        // The list is read afresh on every pass, since closing a document changes it; the loop
        // relies on close() taking the document out of the controller.
        while (!controller.documents().isEmpty())
            controller.documents().last()->close();
    }
    QString save(const Ref<KMMorvaneDocument>& document, const QString& name, const QString& type)
    {
        const QString path = folder.filePath(name);
        KMError error;
        // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion can only be used in a
        // function returning void. After a failed save the path is still returned and the test
        // carries on.
        EXPECT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), type, KMAbstractDocument::SaveAsOperation, &error))
            << qPrintable(error.displayString());
        return path;
    }
    // A stencil of the given canvases, titled "Canvas 1", "Canvas 2", ….
    QString stencil(const QString& name, int canvases)
    {
        Ref<KMMorvaneDocument> document = ShellTestSupport::documentWithCanvases(canvases);
        // The titles tell the tiles of one stencil apart. Calling this again with the same name
        // writes to the same path, which is how tests put a deleted file back.
        for (int i = 0; i < canvases; ++i)
            document->models()[i]->setSheetTitle(QStringLiteral("Canvas %1").arg(i + 1));
        return save(document, name, GraphDocument::StencilTypeName);
    }
    LogCapture quiet;
    // The folder is removed only after the destructor's body has run, so the documents opened from
    // it are closed before their files disappear.
    QTemporaryDir folder;
    QStringList shown; // the errors shown to the user
};

// The user default that chooses wells, set for the length of a scope.
struct WellsDefault {
    explicit WellsDefault(bool wells) { set(wells); }
    // The end of the scope writes an invalid QVariant, not the value found at the start, so these
    // scopes do not nest: an inner one also ends the choice of the outer one.
    ~WellsDefault() { KFPreferenceWrapper::sharedPreferenceWrapper().setObject(QVariant(), KMStencilReference::UseStencilWellsKey); }
    // Static, so that a test can switch presentation halfway while the object that opened the
    // scope still does the clearing.
    static void set(bool wells) { KFPreferenceWrapper::sharedPreferenceWrapper().setBool(wells, KMStencilReference::UseStencilWellsKey); }
};

} // namespace

TEST(StencilTilesTest, ResourceTilesAreAsHighAsTheirPreviewAndMarginsAsk)
{
    LibraryFiles files;
    PlainTile plain;
    // a = 180 > 48: the natural height, with the 17-point title and 20 points of margin.
    EXPECT_EQ(plain.heightForWidth(200.0), 85);

    Ref<KMMorvaneDocument> wide = ShellTestSupport::documentWithCanvases(1);
    wide->models().first()->setCanvasSize(QSizeF(1000, 500));
    const QString path = files.save(wide, QStringLiteral("Wide.mvtemplate"), GraphDocument::TemplateTypeName);
    KMTemplateView preview;
    preview.setResourceReference(Ref<ResourceReference>(new KMTemplateReference(path, QString(), false)));
    ASSERT_NE(preview.document(), nullptr);
    // The canvas is twice as wide as it is high, so the 180 points left between the margins give a
    // picture 90 points high; with the title's 17 and the margins' 20 that makes 127.
    EXPECT_EQ(preview.heightForWidth(200.0), 127);
    // The preview is 128 points on its longer side: the canvas at 0.128.
    EXPECT_EQ(preview.image().size(), QSize(128, 64));

    // A document that cannot be opened leaves the title and the margins.
    const QString broken = files.folder.filePath(QStringLiteral("Broken.mvtemplate"));
    ASSERT_TRUE(TestSupport::writeFile(broken, "not a document"));
    KMTemplateView unopenedTemplate;
    unopenedTemplate.setResourceReference(Ref<ResourceReference>(new KMTemplateReference(broken, QString(), false)));
    KMOutlineStyleView unopenedStyle;
    unopenedStyle.setResourceReference(Ref<ResourceReference>(new KMOutlineStyleReference(broken, QString(), false)));
    const std::initializer_list<KMAbstractReferenceView*> unopened{&unopenedTemplate, &unopenedStyle};
    for (KMAbstractReferenceView* tile : unopened) {
        EXPECT_EQ(tile->document(), nullptr);
        // Just 17 + 20: the 48-point natural height of a tile without a document is not added when
        // opening the document has failed.
        EXPECT_EQ(tile->heightForWidth(200.0), 37);
    }
    // The user was told, once: not again at every layout and drawing.
    const qsizetype told = files.shown.size();
    // A lower bound, since two tiles share the one broken file and the number of messages for the
    // pair is not the point. What counts is that the number stays put afterwards.
    EXPECT_GE(told, 1);
    for (KMAbstractReferenceView* tile : unopened) {
        QImage picture(200, 37, QImage::Format_ARGB32_Premultiplied);
        tile->resize(200, 37);
        // Rendering into an image runs the tile's painting without showing a window. Together with
        // the height asked for next, it covers both paths that could try to open the document
        // again.
        tile->render(&picture);
        EXPECT_EQ(tile->heightForWidth(200.0), 37);
    }
    EXPECT_EQ(files.shown.size(), told);
}

TEST(StencilTilesTest, WellsFillTheTileInColumnsOfAtLeast77Points)
{
    // The columns are the whole number of 77-point wells that fit, at least one and at most the
    // number of graphics. At 300 points 300 / 77 gives 3, so ten graphics take 4 rows of 100-point
    // wells. At 1000 points 12 would fit, but three graphics make 3 columns. At 60 points a single
    // column remains, narrower than 77.
    struct Case {
        const char* name;
        int graphics;
        qreal width;
        int columns;
        int rows;
        qreal wellWidth;
    } const cases[] = {
        {"ten at 300", 10, 300, 3, 4, 100},
        {"three at 1000", 3, 1000, 3, 1, 1000.0 / 3},
        {"narrower than a well", 4, 60, 1, 4, 60},
        {"none", 0, 300, 0, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WellFixture f(c.graphics, c.width);
        const qreal title = KMAbstractStencilView::kStencilTitleHeight;
        // With no graphics there are no rows, and the height is 1 point below the title instead of
        // 0.
        EXPECT_EQ(f.tile->heightForWidth(c.width), std::max(1.0, c.rows * 80.0) + title);
        EXPECT_EQ(f.tile->numberOfColumns(), c.columns);
        EXPECT_EQ(f.tile->numberOfRows(), c.rows);
        EXPECT_NEAR(f.tile->wellWidth(), c.wellWidth, 1e-9);
        if (c.graphics > 0) {
            // Wells run left to right and then down. For ten graphics in three columns the last
            // index is 9: 9 % 3 = 0 puts it in the first column and 9 / 3 = 3 in the fourth row,
            // 240 points below the title.
            const QRectF last = f.tile->cellFrameAtIndex(c.graphics - 1);
            EXPECT_NEAR(last.x(), ((c.graphics - 1) % c.columns) * c.wellWidth, 1e-9);
            EXPECT_EQ(last.y(), title + ((c.graphics - 1) / c.columns) * 80);
            EXPECT_EQ(KMStencilWellView::imageFrameForCellFrame(last).size(), QSizeF(77, 76));
        }
        // The first index past the grid, 12 for ten graphics at 300 and 0 for none, gives an empty
        // rectangle.
        EXPECT_EQ(f.tile->cellFrameAtIndex(c.columns * c.rows), QRectF());
    }

    // Ten at 300: the line after the first column runs the whole height, the two after it stop a
    // row short, over the empty part of the last row.
    WellFixture f(10, 300);
    QImage picture(f.tile->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    f.tile->render(&picture);
    // Halfway down the fourth row: three full rows of 80 points and then 40, well away from the
    // horizontal lines.
    const int lastRow = int(KMAbstractStencilView::kStencilTitleHeight + 3 * 80 + 40);
    // The 0.5-point line falls on the pixel left of its x or on its own.
    const auto isGridLine = [&](int x, int y) {
        int greenest = 0;
        for (int px : {x - 1, x}) {
            // Green is compared with the mean of red and blue, so white and neutral greys score
            // about 0 and only a tinted pixel counts. A pixel of (200, 230, 200), for example,
            // scores 30 and passes the limit of 12.
            const QColor colour = picture.pixelColor(px, y);
            greenest = std::max(greenest, colour.green() - (colour.red() + colour.blue()) / 2);
        }
        return greenest > 12;
    };
    // The last row holds one graphic, at its left end. The line at 100 borders that well, while
    // the line at 200 would run between two empty places; one row higher the same line separates
    // two filled wells.
    EXPECT_TRUE(isGridLine(100, lastRow));
    EXPECT_FALSE(isGridLine(200, lastRow));
    EXPECT_TRUE(isGridLine(200, lastRow - 80));
}

TEST(StencilTilesTest, AGraphicIsReducedIntoItsWellNeverEnlarged)
{
    // The fixture starts with an empty canvas, so the two graphics of this test are the only ones
    // on it.
    WellFixture f(0);
    Ref<ShapedGraphic> small = Graphic::create<ShapedGraphic>();
    small->reallySetBounds(QRectF(0, 0, 20, 10));
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(small);
    Ref<ShapedGraphic> large = Graphic::create<ShapedGraphic>();
    large->reallySetBounds(QRectF(0, 0, 400, 100));
    f.canvas->addGraphicToFirstVisibleUnlockedLayer(large);
    const QSizeF area(77, 76);
    // The comparison uses the drawing bounds, which can be larger than the bounds set above
    // because they cover what is painted. The tolerance of 1 allows for rounding to whole pixels.
    const QSizeF smallBounds = KMModel::drawingBoundsForGraphics({small.get()}).size();
    const QSize smallPicture = KMStencilWellView::imageOfGraphic(small.get(), area).size();
    EXPECT_NEAR(smallPicture.width(), smallBounds.width(), 1);
    EXPECT_NEAR(smallPicture.height(), smallBounds.height(), 1);
    const QSizeF largeBounds = KMModel::drawingBoundsForGraphics({large.get()}).size();
    const QSize largePicture = KMStencilWellView::imageOfGraphic(large.get(), area).size();
    EXPECT_EQ(largePicture.width(), 77);
    // The width is the limiting side, and the height follows in proportion. Bounds of exactly 400
    // by 100 would give 77 * 100 / 400 = 19.25, far below the 76 available.
    EXPECT_NEAR(largePicture.height(), 77 * largeBounds.height() / largeBounds.width(), 1);
    // An empty area has no usable scale, and the result is a null image.
    EXPECT_TRUE(KMStencilWellView::imageOfGraphic(large.get(), QSizeF()).isNull());
}

TEST(StencilTilesTest, LockedAndHiddenGraphicsLeaveNoEmptyWell)
{
    WellFixture f(4);
    f.shapes[1]->setIsLocked(true);
    EXPECT_EQ(f.tile->filteredGraphics(), (QList<Graphic*>{f.shapes[0], f.shapes[2], f.shapes[3]}));
    // The hidden layer is inserted at index 0, and the new graphic goes to layer index 0 below, so
    // it lands on the hidden layer while the four rectangles stay on the visible one.
    Ref<KMLayer> hidden = f.canvas->addLayerAtIndex(0);
    hidden->setIsVisible(false);
    Ref<ShapedGraphic> onHidden = Graphic::create<ShapedGraphic>();
    onHidden->reallySetBounds(QRectF(0, 0, 10, 10));
    f.canvas->addGraphicToLayerIndex(onHidden, 0);
    EXPECT_EQ(f.tile->filteredGraphics().size(), 3);
    // The wells close up over the locked graphic: the second well now shows shapes[2], and hit
    // testing has to use the same filtered list as the layout.
    EXPECT_EQ(f.tile->graphicUnderPoint(f.well(1)), f.shapes[2]);
}

TEST(StencilTilesTest, TheSearchLooksInNotesAndInUserDataKeysAndValues)
{
    WellFixture f(4);
    f.shapes[0]->setNotes(AttributedString(QStringLiteral("A Router for the core")));
    f.shapes[1]->setUserData(QVariantMap{{QStringLiteral("vendor"), QStringLiteral("acme")}});
    f.shapes[2]->setNotes(AttributedString(QStringLiteral("router")));
    f.shapes[2]->setUserData(QVariantMap{{QStringLiteral("kind"), QStringLiteral("router")}});
    struct Case {
        const char* search;
        QList<int> found;
    } const cases[] = {
        {"ROUTER", {0, 2}},   // case ignored; notes and user data of one graphic count once
        {"vendor", {1}},      // a key
        {"acme", {1}},        // a value
        {"vendor acme", {1}}, // keys, then values
        {"switch", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        QList<Graphic*> expected;
        for (int i : c.found)
            expected.append(f.shapes[i]);
        // The static filter and the tile's own search are checked against the same expectation.
        // Both keep the canvas's order, which is why the indices in the table are ascending.
        EXPECT_EQ(KMAbstractStencilView::filterGraphics(f.shapes, QString::fromLatin1(c.search)), expected);
        f.tile->setSearchString(QString::fromLatin1(c.search));
        EXPECT_EQ(f.tile->filteredGraphics(), expected);
    }
    // An empty search string matches everything, so clearing the search brings all four graphics
    // back, in their old order.
    f.tile->setSearchString(QString());
    EXPECT_EQ(f.tile->filteredGraphics(), f.shapes);
}

TEST(StencilTilesTest, ClicksSelectWellsAndEveryChangeIsAnnounced)
{
    WellFixture f(4);
    int posted = 0;
    // The address of the counter serves as the observer's identity and is what removeObserver gets
    // at the end. Only notifications sent by this tile are counted.
    NotificationCenter::defaultCenter().addObserver(&posted, StencilSelectionDidChangeNotification, f.tile,
                                                    [&](const Notification&) { ++posted; });
    // The steps build on one another: each starts from the selection left by the one before, so
    // their order matters.
    struct Step {
        const char* name;
        int well; // -1: below the wells
        ModifierFlags flags;
        QList<int> selected;
        int posts;
    } const steps[] = {
        {"click", 0, {}, {0}, 1},
        {"shift-click adds at the front", 2, ModifierFlag::Shift, {2, 0}, 1},
        {"command-click adds", 3, ModifierFlag::Command, {3, 2, 0}, 1},
        {"shift-click deselects", 2, ModifierFlag::Shift, {3, 0}, 1},
        // A click on one of several selected ends with it alone.
        {"click in the selection", 0, {}, {0}, 2},
        {"the same click again", 0, {}, {0}, 0},
        {"click outside the wells", -1, {}, {}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Reset for each step, so that posts is the number of announcements of that step alone.
        posted = 0;
        // Four graphics at 300 points fill the first row of three and the first place of the
        // second. The point at x = 150, half a point above the bottom edge, falls in the empty
        // second place of that row, where there is no graphic to hit.
        const QPointF at = s.well >= 0 ? f.well(s.well) : QPointF(150, f.tile->height() - 0.5);
        f.gesture(at, {}, s.flags);
        QList<Graphic*> expected;
        for (int i : s.selected)
            expected.append(f.shapes[i]);
        EXPECT_EQ(f.tile->selectedGraphics(), expected);
        EXPECT_EQ(posted, s.posts);
    }
    // None of the presses moved before its release, so no drag may have started.
    EXPECT_TRUE(f.events.drags().isEmpty());
    NotificationCenter::defaultCenter().removeObserver(&posted);
}

TEST(StencilTilesTest, ADragOfWellsCarriesTheGraphicsAsTheyAreWithPdfAndTiff)
{
    WellFixture f(6, 500);
    // Everything is selected beforehand, so a drag that starts on one well has to carry all six
    // graphics and not just the one pressed.
    f.tile->setSelectedGraphics(f.shapes);
    f.gesture(f.well(0), {f.well(0) + QPointF(20, 20)});
    ASSERT_EQ(f.events.drags().size(), 1);
    const ScriptedEventSource::Drag& drag = f.events.drags().first();
    // Six graphics in four columns: a 4 × 2 picture of 77 × 80-point cells.
    EXPECT_EQ(drag.image.size(), QSize(4 * 77, 2 * 80));
    // The centre of the fourth cell in the second row. Six graphics fill cells 0 to 5, which
    // leaves cells 6 and 7 fully transparent.
    EXPECT_EQ(qAlpha(drag.image.pixel(3 * 77 + 38, 80 + 40)), 0) << "the last cells stay empty";
    // The application's own format leads the list, so a receiver that takes the first type it
    // knows gets graphics and not a picture.
    EXPECT_EQ(drag.pasteboard.types().first(), PasteboardHelper::GraphicPboardType);

    // Pasted into a new document, the graphics come out as they were.
    Ref<KMMorvaneDocument> pasted = KMMorvaneDocument::create();
    const auto graphics = PasteboardHelper::pasteboardGraphics(drag.pasteboard, pasted->models().first().get());
    ASSERT_TRUE(graphics);
    ASSERT_EQ(graphics->size(), 6);
    QList<QRectF> before;
    QList<QRectF> after;
    for (Graphic* g : f.shapes)
        before.append(g->bounds());
    for (const Ref<Graphic>& g : *graphics)
        after.append(g->bounds());
    // Both lists are sorted by x, so the comparison is about the bounds and not about the order in
    // which graphics are pasted. The values 20, 70, up to 270 are all different, which makes the
    // order unambiguous.
    std::sort(before.begin(), before.end(), [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
    std::sort(after.begin(), after.end(), [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
    EXPECT_EQ(after, before);

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("drag.pdf"));
    const QString tiff = folder.filePath(QStringLiteral("drag.tiff"));
    ASSERT_TRUE(TestSupport::writeFile(pdf, drag.pasteboard.dataForType(Pasteboard::PDFType)));
    ASSERT_TRUE(TestSupport::writeFile(tiff, drag.pasteboard.dataForType(Pasteboard::TIFFType)));
    // Outside programs read the data back: qpdf checks the structure of the PDF and identify has
    // to recognise the TIFF. Damaged bytes stored under the right type would fail here.
    MORVANE_RUN_TOOL(check, QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    EXPECT_EQ(check->exitCode, 0) << check->output.toStdString() << check->errors.toStdString();
    MORVANE_RUN_TOOL(identify, QStringLiteral("identify"), {tiff});
    EXPECT_EQ(identify->exitCode, 0) << identify->errors.toStdString();
    EXPECT_TRUE(identify->output.contains("TIFF")) << identify->output.toStdString();
}

TEST(StencilTilesTest, TheTileAreaShowsOneTileACanvasAndAMissingTileForADeletedFile)
{
    LibraryFiles files;
    // With wells off, each canvas gets a live KMStencilView, the type that the loop below expects.
    WellsDefault wells(false);
    const QString two = files.stencil(QStringLiteral("Two.mvstencil"), 2);
    const QString one = files.stencil(QStringLiteral("One.mvstencil"), 1);
    Ref<KMStencilReference> twoRef(new KMStencilReference(two, QString(), false));
    Ref<KMStencilReference> oneRef(new KMStencilReference(one, QString(), false));
    QWidget window;
    window.resize(300, 600);
    auto* area = new KMMultipleResourceView(&window);
    area->resize(300, 600);
    window.show();
    area->setResources({Ref<KFObject>(twoRef.get()), Ref<KFObject>(oneRef.get())});
    ASSERT_EQ(area->tiles().size(), 3);
    // The canvas title is appended only for a stencil with several canvases; a stencil with one
    // canvas shows just its own title.
    const QStringList expectedTitles{twoRef->title() + " : Canvas 1", twoRef->title() + " : Canvas 2", oneRef->title()};
    QStringList titles;
    qreal y = 0;
    for (KMAbstractReferenceView* tile : area->tiles()) {
        titles.append(tile->titleText());
        EXPECT_NE(dynamic_cast<KMStencilView*>(tile), nullptr);
        // Stacked at the area's width, each as high as it asks.
        EXPECT_EQ(tile->geometry(), QRect(0, int(y), 300, int(std::ceil(tile->heightForWidth(300.0)))));
        y += tile->height();
    }
    EXPECT_EQ(titles, expectedTitles);
    EXPECT_EQ(area->tiles()[1]->modelIndex(), 1u);

    // A deleted file: one 40-point missing tile, announced once, after the tiles are in place;
    // an observer that rebuilds at once finds a consistent area.
    ASSERT_TRUE(QFile::remove(one));
    int posts = 0;
    bool missingInPlace = false;
    // Limited to notifications about oneRef, so that the other stencil in the area cannot add to
    // the count.
    NotificationCenter::defaultCenter().addObserver(&posts, StencilHasChangedNotification, oneRef.get(), [&](const Notification&) {
        ++posts;
        missingInPlace = dynamic_cast<KMMissingStencilView*>(area->tiles().last()) != nullptr;
        // A rebuild from inside the notification of a rebuild. If the nested call announced the
        // same missing file again, the observer would call itself over and over, so the area must
        // already have recorded the change when it posts.
        area->resetSubviews();
    });
    area->resetSubviews();
    // Nothing has changed since the previous call, so this rebuild must not announce anything:
    // posts stays at 1.
    area->resetSubviews();
    ASSERT_EQ(area->tiles().size(), 3);
    auto* missing = dynamic_cast<KMMissingStencilView*>(area->tiles().last());
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->height(), 40);
    EXPECT_EQ(missing->titleText(), oneRef->title() + " : File Missing");
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(missingInPlace);
    // The file back: its tile again, announced once more.
    files.stencil(QStringLiteral("One.mvstencil"), 1);
    area->resetSubviews();
    EXPECT_NE(dynamic_cast<KMStencilView*>(area->tiles().last()), nullptr);
    EXPECT_EQ(posts, 2);
    NotificationCenter::defaultCenter().removeObserver(&posts);
}

TEST(StencilTilesTest, ARebuildReusesTilesOfTheSameKindOnly)
{
    LibraryFiles files;
    WellsDefault wells(false);
    const QString path = files.stencil(QStringLiteral("Two.mvstencil"), 2);
    Ref<KMStencilReference> reference(new KMStencilReference(path, QString(), false));
    QWidget window;
    KMMultipleResourceView* area = new KMMultipleResourceView(&window);
    area->resize(300, 400);
    area->setResources({Ref<KFObject>(reference.get())});
    // A copy of the list, so it keeps naming the first set of tiles whatever the area later does
    // with its own.
    const QList<KMAbstractReferenceView*> before = area->tiles();
    ASSERT_EQ(before.size(), 2);
    // A new search keeps the tiles, and with them their selections.
    area->resetSubviewsWithSearchString(QStringLiteral("oval"));
    // This compares pointers: the same widgets must still be there, not equal new ones. The next
    // line checks that the search has nevertheless reached them.
    EXPECT_EQ(area->tiles(), before);
    EXPECT_EQ(dynamic_cast<KMAbstractStencilView*>(before.first())->searchString(), QStringLiteral("oval"));

    // A QPointer turns null when its widget is destroyed. With plain pointers, a new tile
    // allocated at the address of a deleted one would look like a reused tile.
    QList<QPointer<KMAbstractReferenceView>> old;
    for (KMAbstractReferenceView* tile : before)
        old.append(tile);
    // The other presentation needs another class of tile, so both must be replaced although the
    // stencil and its canvases are unchanged.
    WellsDefault::set(true);
    area->resetSubviews();
    ASSERT_EQ(area->tiles().size(), 2);
    for (KMAbstractReferenceView* tile : area->tiles()) {
        EXPECT_NE(dynamic_cast<KMStencilWellView*>(tile), nullptr);
        EXPECT_FALSE(old.contains(tile));
    }
}

TEST(StencilTilesTest, TheTitleBarHasAnInstallButtonForAStencilOutsideTheLibraryOnly)
{
    LibraryFiles files;
    WellsDefault wells(false);
    const QString path = files.stencil(QStringLiteral("Outside.mvstencil"), 1);
    struct Case {
        const char* name;
        bool builtIn;
        int popUpMode;
        bool button;
        qreal titleHeight;
    } const cases[] = {
        {"outside the library", false, 0, true, 28},
        {"built in", true, 0, false, 28},
        // The pop-up presentation hides the title of a lone tile, unless it holds a button.
        {"built in, pop-up", true, 1, false, 0},
        {"outside the library, pop-up", false, 1, true, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases use the same file; whether the stencil counts as built in comes only from
        // this constructor argument.
        Ref<KMStencilReference> reference(new KMStencilReference(path, QString(), c.builtIn));
        QWidget window;
        auto* area = new KMMultipleResourceView(&window);
        area->resize(300, 400);
        area->setStencilViewMode(c.popUpMode);
        area->setResources({Ref<KFObject>(reference.get())});
        ASSERT_EQ(area->tiles().size(), 1);
        auto* tile = dynamic_cast<KMStencilView*>(area->tiles().first());
        ASSERT_NE(tile, nullptr);
        tile->setupControls();
        EXPECT_EQ(tile->findChildren<QPushButton*>().size(), c.button ? 1 : 0);
        // The title height, the top of the content, the top of the palette and the total height
        // all have to follow the same figure. When the title is hidden it is 0, and the palette
        // moves up to the top of the tile.
        EXPECT_EQ(tile->referenceTitleHeight(), c.titleHeight);
        EXPECT_EQ(tile->contentRect().top(), c.titleHeight);
        EXPECT_EQ(tile->paletteView()->geometry().top(), int(c.titleHeight));
        EXPECT_EQ(tile->heightForWidth(300.0), c.titleHeight + tile->paletteView()->heightForWidth(300.0));
        if (c.button) {
            QPushButton* button = tile->installButton();
            EXPECT_EQ(button->text(), QStringLiteral("Install"));
            // QRect::right() is one less than the left edge plus the width, so 1 is added to get
            // the true edge: 296, which leaves 4 points to the right of the button.
            EXPECT_EQ(button->geometry().right() + 1, 300 - 4);
            EXPECT_EQ(tile->titleControlsWidth(), button->width() + 4);
            QList<KMStencilReference*> installed;
            // The action is shared by all stencil views and captures a local list, so it is
            // cleared straight after the click, which runs it synchronously.
            KMAbstractStencilView::setInstallAction([&](KMStencilReference* stencil) { installed.append(stencil); });
            button->click();
            KMAbstractStencilView::setInstallAction({});
            EXPECT_EQ(installed, QList<KMStencilReference*>{reference.get()});
        }
    }
}

TEST(StencilTilesTest, TheTitleIconDragsTheStencilFileOut)
{
    LibraryFiles files;
    const QString path = files.stencil(QStringLiteral("Dragged.mvstencil"), 1);
    struct Case {
        const char* name;
        bool moved;
        QPointF press;
        bool fileThere;
        bool dragged;
    } const cases[] = {
        {"drag from the icon", true, {14, 14}, true, true},
        {"released before moving", false, {14, 14}, true, false},
        {"pressed beside the icon", true, {40, 14}, true, false},
        {"file missing", true, {14, 14}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<KMStencilReference> reference(new KMStencilReference(path, QString(), false));
        QWidget host;
        auto* tile = new KMStencilView(&host);
        tile->setResourceReference(Ref<ResourceReference>(reference.get()), 0);
        tile->resize(300, 200);
        ScriptedEventSource events;
        tile->setEventSource(&events);
        // The file goes after the tile has been given its reference, so the tile is set up
        // normally and only the drag meets the missing file.
        if (!c.fileThere)
            QFile::remove(path);
        // Left out for the case released before moving: the source then holds only the release,
        // and a press without a drag event must not start a drag.
        if (c.moved)
            events.addEvent(Event::mouse(EventType::LeftMouseDragged, c.press + QPointF(10, 10)));
        events.addEvent(Event::mouse(EventType::LeftMouseUp, c.press + QPointF(10, 10)));
        tile->mouseDown(Event::mouse(EventType::LeftMouseDown, c.press));
        // A fatal check, because the lines below read the first drag and there has to be one.
        ASSERT_EQ(events.drags().size(), c.dragged ? 1 : 0);
        if (c.dragged) {
            EXPECT_EQ(events.drags().first().pasteboard.filenames(), QStringList{path});
            EXPECT_EQ(events.drags().first().image.size(), QSize(24, 24));
        }
        // The cases share one file, so a case that removes it puts it back, and the table can be
        // reordered or extended.
        if (!c.fileThere)
            files.stencil(QStringLiteral("Dragged.mvstencil"), 1);
        // The source was declared after the host and is destroyed before it, so the tile is
        // detached while both exist.
        tile->setEventSource(nullptr);
    }
}

namespace {

// A source-list row with an icon or a spinner.
struct IconItem : KMResourceItem {
    // The image's pixels are left unset, because the layout test needs only its size and whether
    // it is null.
    QImage icon() const override { return withIcon ? QImage(16, 16, QImage::Format_ARGB32) : QImage(); }
    bool withIcon = true;
};

} // namespace

TEST(StencilTilesTest, ASourceListRowPlacesItsIconAndTitle)
{
    Ref<IconItem> item = makeRef<IconItem>();
    item->setTitle(QStringLiteral("Network"));
    Ref<IconItem> spinning = makeRef<IconItem>();
    // Without an icon, the wish for a progress indicator is what separates this row from the bare
    // one: it reserves a 16-point place where the bare row reserves none.
    spinning->withIcon = false;
    spinning->setWantsProgressIndicator(true);
    Ref<IconItem> bare = makeRef<IconItem>();
    bare->withIcon = false;
    // The text starts 4 points after the image: 2 + 18 + 4 = 24 for an icon and 2 + 16 + 4 = 22
    // for a spinner, and it takes the rest of the 100 points, 76 or 78. A row of type 1 leaves no
    // place for an icon even though its item has one.
    struct Case {
        const char* name;
        KMResourceItem* item;
        int type;
        bool sourceList;
        QRectF image;
        QRectF text;
    } const cases[] = {
        // A 20-point row: an 18-point icon 2 points in, the text 24 points in and 2 points lower.
        {"icon", item.get(), 0, false, {2, 1, 18, 18}, {24, 2, 76, 20}},
        {"icon in a source list", item.get(), 0, true, {2, 1, 18, 18}, {24, -2, 76, 20}},
        {"spinner", spinning.get(), 0, false, {2, 2, 16, 16}, {22, 2, 78, 20}},
        {"no icon", bare.get(), 0, false, {}, {0, 2, 100, 20}},
        {"text row", item.get(), 1, false, {}, {0, 2, 100, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KMResourceReferenceCell cell(c.type);
        cell.setItem(Ref<KMResourceItem>(c.item));
        // Both start as null rectangles, which is also the image expected of a row without an icon
        // or a spinner.
        QRectF image;
        QRectF text;
        cell.calculateImageRect(&image, &text, QRectF(0, 0, 100, 20), c.sourceList);
        EXPECT_EQ(image, c.image);
        EXPECT_EQ(text, c.text);
    }
    KMResourceReferenceCell cell;
    cell.setItem(Ref<KMResourceItem>(item.get()));
    EXPECT_EQ(cell.title(), QStringLiteral("Network"));
    EXPECT_TRUE(cell.titleFont({false, false, false}).bold() == false);
    EXPECT_TRUE(cell.titleFont({false, true, true}).bold());
    EXPECT_EQ(cell.titleColor({false, true, true}), QColor(Qt::white));
    // A plain string takes the place of the item set before, so the cell no longer represents an
    // object.
    cell.setString(QStringLiteral("plain"));
    EXPECT_EQ(cell.representedObject(), nullptr);
    KMResourceReferenceCell description(1);
    EXPECT_TRUE(description.titleFont({}).italic());
}

TEST(StencilTilesTest, APressOnALiveTilesCanvasSelectsInItsStencilView)
{
    // Used here for its document and reference; the tile under test is a second one, showing the
    // same canvas in a window of its own.
    WellFixture source(3);
    QWidget host;
    host.resize(400, 400);
    auto* tile = new KMStencilView(&host);
    tile->setResourceReference(Ref<ResourceReference>(source.reference.get()), 0);
    tile->resize(400, int(tile->heightForWidth(400.0)));
    ShellTestSupport::activateWindow(&host);
    ScriptedEventSource events;
    tile->setEventSource(&events);
    // The first rectangle lies at (20, 20) on the canvas, 28 points below the title bar's top.
    const QPointF onFirst(40, 28 + 35);
    // The release is queued before the press is delivered, so that the tracking inside mouseDown
    // finds its end. The point is the centre of the rectangle, (40, 35) on the canvas, moved down
    // by the 28-point title.
    events.addEvent(Event::mouse(EventType::LeftMouseUp, onFirst));
    tile->mouseDown(Event::mouse(EventType::LeftMouseDown, onFirst));
    // The rectangle at x = 20 was made first and so lies at the back, which puts it last in the
    // fixture's list.
    EXPECT_EQ(tile->selectedGraphics(), QList<Graphic*>{source.shapes.last()});
    tile->setSelectedGraphics({});
    EXPECT_TRUE(tile->selectedGraphics().isEmpty());
    tile->setEventSource(nullptr);
}

TEST(StencilTilesTest, TheTileAreaAsksForTheWidthOfItsWidestCanvas)
{
    LibraryFiles files;
    WellsDefault wells(false);
    const QString path = files.stencil(QStringLiteral("Two.mvstencil"), 2);
    Ref<KMStencilReference> reference(new KMStencilReference(path, QString(), false));
    QWidget window;
    auto* area = new KMMultipleResourceView(&window);
    area->resize(200, 300);
    area->setResources({Ref<KFObject>(reference.get())});
    ASSERT_EQ(area->tiles().size(), 2);
    qreal widest = 0;
    qreal total = 0;
    // Two passes, because every height is taken at the width of the widest canvas, which is known
    // only once all the tiles have been asked.
    for (KMAbstractReferenceView* tile : area->tiles())
        widest = std::max(widest, dynamic_cast<KMAbstractStencilView*>(tile)->idealSize().width());
    for (KMAbstractReferenceView* tile : area->tiles())
        total += tile->heightForWidth(widest);
    // The area is 200 points wide, so a canvas wider than that shows that the size asked for comes
    // from the canvases and not from the present width.
    EXPECT_GT(widest, 200);
    // The difference between the window's width and the area's 200 points is the space beside the
    // area. It is added so that the window, once resized, leaves the area the full width of the
    // widest canvas.
    EXPECT_EQ(area->idealSizeForSubviews(), QSizeF(widest + (window.width() - 200), total));
    WellsDefault::set(true);
    // With wells on, the canvases set no width, and the area asks for the window's present width
    // and its own present height. The tiles were not rebuilt by the test in between.
    EXPECT_EQ(area->idealSizeForSubviews(), QSizeF(window.width(), area->height()));
}
