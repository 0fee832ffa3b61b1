// The view of a stencil canvas: how it sizes the canvas into its tile, what its tile's search lets
// it hit and draw, the gestures that select and drag copies out, links, and the context menu.
#include "../ShellTestSupport.h"
#include "../../../MorvaneShapes/tests/LogCapture.h"

#include "graphics/Group.h" // the canvas view keeps weak references to groups
#include "canvas/GraphicView.h"
#include "stencils/PaletteView.h"
#include "tools/KMModeController.h"
#include "tools/KMStampTool.h"
#include "tools/KMStyleTool.h"
#include "tools/PasteboardHelper.h"
#include "window/MorvaneWindowController.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/ResourceReference.h"
#include "graphics/KMSelection.h"
#include "graphics/Link.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/Color.h"
#include "AppKit/Cursor.h"
#include "AppKit/ScriptedEventSource.h"
#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A stencil tile as the view sees it: it answers the graphics its search lets through.
class FilterTile : public QWidget, public KMFilteredGraphicsSource {
public:
    using QWidget::QWidget;
    QList<Graphic*> filteredGraphics() const override { return allowed; }
    // Plain pointers to graphics the canvas holds. PaletteWindow::add appends each new graphic, so
    // everything matches until a test replaces the list.
    QList<Graphic*> allowed;
};

// A stencil canvas shown in a view inside a tile inside a shown, active window; the view takes its
// tracking events from a script.
struct PaletteWindow {
    // The window is twice as tall as the tile, which leaves its lower half free for a second tile:
    // with the default size, the area from y = 300 to 600.
    explicit PaletteWindow(QSize size = QSize(400, 300))
    {
        document = makeRef<GraphDocument>();
        // A plain pointer into the document, usable as long as the document member keeps its
        // model.
        canvas = document->models().first().get();
        window.resize(size.width(), size.height() * 2);
        tile = new FilterTile(&window);
        tile->setGeometry(0, 0, size.width(), size.height());
        view = new PaletteView(QRectF(QPointF(0, 0), QSizeF(size)), tile);
        view->setGraphModel(canvas);
        view->setEventSource(&events);
        ShellTestSupport::activateWindow(&window);
    }
    // Members go in reverse order, so the events are destroyed before the window deletes the view
    // inside it. The view therefore has to let go of both the script and the canvas here, while
    // they still exist.
    ~PaletteWindow()
    {
        view->setEventSource(nullptr);
        view->setGraphModel(nullptr);
    }
    // The local reference ends with this method; the canvas keeps the shape alive, and the plain
    // pointer returned relies on that.
    ShapedGraphic* add(const QRectF& bounds)
    {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(bounds);
        canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
        tile->allowed.append(shape.get());
        return shape.get();
    }
    // Tests give points on the canvas, while events carry widget positions; converting here keeps
    // the gestures right even when the view scales the canvas down.
    Event mouse(EventType type, QPointF at, ModifierFlags flags = {}) const
    {
        return Event::mouse(type, view->convertToWidget(at), flags, 1);
    }
    // A press at from, dragged through the points given, released at the last (canvas points).
    void gesture(QPointF from, const QList<QPointF>& through, ModifierFlags flags = {})
    {
        // The drags and the release are queued before the press is delivered, because mouseDown
        // does its tracking by pulling from the script and would otherwise find nothing there.
        for (QPointF point : through)
            events.addEvent(mouse(EventType::LeftMouseDragged, point, flags));
        events.addEvent(mouse(EventType::LeftMouseUp, through.isEmpty() ? from : through.last(), flags));
        view->mouseDown(mouse(EventType::LeftMouseDown, from, flags));
        // A press that does not track leaves its events in the script. They are thrown away here
        // so that the next gesture does not start with the release of this one.
        while (events.nextEventMatchingMask(EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantPast)) {
        }
        QApplication::processEvents();
    }
    QList<Graphic*> selected() const { return view->selection()->orderedSelectedGraphics(); }

    // Declared first, so it exists before the document and the view are made and outlasts both.
    LogCapture quiet;
    Ref<GraphDocument> document;
    KMModel* canvas = nullptr;
    QWidget window;
    FilterTile* tile = nullptr;
    PaletteView* view = nullptr;
    ScriptedEventSource events;
};

// The user and the desktop, scripted: what was asked and opened, and the answer.
struct ScriptedDesktop {
    // The handlers go into the shared workspace and capture this object, so they must not outlive
    // it; the destructor clears them.
    explicit ScriptedDesktop(bool agree) : agrees(agree)
    {
        Workspace& w = Workspace::sharedWorkspace();
        w.setURLHandler([this](const QUrl& url) { opened.append(url.toString()); return true; });
        w.setConfirmation([this](const QString& subject) { asked.append(subject); return agrees; });
        w.setBeepHandler([] {});
    }
    ~ScriptedDesktop()
    {
        Workspace& w = Workspace::sharedWorkspace();
        w.setURLHandler({});
        w.setConfirmation({});
        w.setBeepHandler({});
        // The runner is not set by this type but by the link test, which points it at a local
        // engine; clearing it here keeps that address from reaching later tests.
        Link::setScriptRunner(nullptr);
    }
    bool agrees;
    QStringList opened;
    QStringList asked;
};

// A script engine that records what it runs.
struct RecordingScripts : LinkScriptRunner {
    // The source itself serves as the compiled form, so sourceOfScript gives back the same text
    // and no script language is needed.
    std::optional<QByteArray> compile(const QString& source, QVariantMap*) override { return source.toUtf8(); }
    bool execute(const QByteArray& script, QVariantMap*) override
    {
        executed.append(script);
        return true;
    }
    QString sourceOfScript(const QByteArray& script) override { return QString::fromUtf8(script); }
    QList<QByteArray> executed;
};

} // namespace

TEST(PaletteViewTest, SizesTheCanvasIntoItsTileNeverEnlarged)
{
    // The first row in numbers: a left margin of 10, a width of 100 and the margin again make 120,
    // while the height runs from 0 to -5 + 50 = 45. That is below the minimum, so the tile asks
    // for 150 even at a width of 400.
    struct Case {
        const char* name;
        QRectF graphic;  // the content's one graphic
        QSizeF content;  // expected content size
        qreal width;     // a tile width
        qreal height;    // its height for that width
        QSize frame;     // a frame
        QSizeF bounds;   // the bounds the frame shows
    } const cases[] = {
        // The left margin is repeated on the right; what lies above the origin is cut.
        {"margins", {10, -5, 100, 50}, {120, 45}, 400, 150, {400, 300}, {400, 300}},
        // The height is first raised to 150, then scaled with the width.
        {"narrow tile", {0, 0, 300, 100}, {300, 100}, 150, 75, {150, 80}, {300, 160}},
        {"tall content", {0, 0, 100, 400}, {100, 400}, 50, 200, {100, 200}, {200, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteWindow f;
        f.add(c.graphic);
        EXPECT_EQ(f.view->contentSize(), c.content);
        EXPECT_EQ(f.view->heightForWidth(c.width), c.height);
        f.view->resize(c.frame);
        // The tighter of the two directions sets the scale. Content of 100 by 400 in a frame of
        // 100 by 200 fits in width but needs one half in height, so the bounds become 200 by 400.
        // In the first row both directions have room, and the bounds stay equal to the frame.
        EXPECT_EQ(f.view->bounds().size(), c.bounds);
    }
    // With no graphics the content has no width to scale by, and the minimum height of 150 is the
    // answer.
    PaletteWindow empty;
    EXPECT_EQ(empty.view->contentSize(), QSizeF(0, 0));
    EXPECT_EQ(empty.view->heightForWidth(200.0), 150);
}

TEST(PaletteViewTest, GraphicsTheSearchDoesNotMatchAreFaintAndCannotBeHit)
{
    PaletteWindow f;
    QList<Graphic*> all;
    for (int i = 0; i < 5; ++i)
        all.append(f.add(QRectF(20 + 70 * i, 40, 50, 50)));
    // The search is narrowed only after all five are on the canvas, so those left out still exist
    // and are still drawn.
    f.tile->allowed = {all[1], all[3]};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const bool matches = i == 1 || i == 3;
        // The squares are 50 wide and start 70 apart, so 45 + 70 * i is the middle of each one; i
        // = 1 gives 115, inside 90 to 140.
        EXPECT_EQ(f.view->graphicUnderPoint(QPointF(45 + 70 * i, 65)), matches ? all[i] : nullptr);
    }
    // A band over all five selects only the two matches.
    f.gesture(QPointF(5, 5), {QPointF(200, 60), QPointF(395, 120)});
    // Compared as sets, since the order in which a band selects is not part of what is checked.
    EXPECT_EQ(QSet<Graphic*>(f.selected().cbegin(), f.selected().cend()), (QSet<Graphic*>{all[1], all[3]}));
    // A click on a non-match selects nothing.
    f.gesture(QPointF(45, 65), {});
    // The band had left two graphics selected, so this also shows that a click on a non-match
    // counts as one on empty canvas and clears the selection. With nothing selected, the picture
    // below has no selection marks that could darken an edge.
    EXPECT_TRUE(f.selected().isEmpty());

    // The outline of a non-match is drawn at a tenth of its strength.
    QImage picture(f.view->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    f.view->render(&picture);
    const auto darkestOnLeftEdge = [&](int i) {
        // The line may be blended over neighbouring pixels, so the darkest of the five around the
        // edge is taken, half way down the square.
        int darkest = 255;
        for (int dx = -2; dx <= 2; ++dx)
            darkest = std::min(darkest, qGray(picture.pixel(20 + 70 * i + dx, 65)));
        return darkest;
    };
    EXPECT_LT(darkestOnLeftEdge(1), 128);
    // A black line at a tenth of its strength over white comes to about 230: lighter than 200, yet
    // below 255, which proves that it is still drawn.
    EXPECT_GT(darkestOnLeftEdge(0), 200);
    EXPECT_LT(darkestOnLeftEdge(0), 255);
}

TEST(PaletteViewTest, ClickAndDragDragsTheWholeSelectionAClickLeavesOneSelected)
{
    struct Case {
        const char* name;
        QList<QPointF> through;
        qsizetype dragged;        // graphics on the drag's pasteboard; 0: no drag
        qsizetype selectedAfter;
    } const cases[] = {
        {"drag", {{80, 80}}, 2, 2},
        {"click", {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteWindow f;
        ShapedGraphic* a = f.add(QRectF(20, 20, 50, 50));
        ShapedGraphic* b = f.add(QRectF(120, 20, 50, 50));
        // The third graphic stays out of the selection, so a drag that took along the whole canvas
        // would show three graphics instead of two.
        f.add(QRectF(220, 20, 50, 50));
        // Both are selected before the press on the first. The press alone must not reduce the
        // selection, as the view cannot know yet whether a drag follows; only the release without
        // one does.
        f.view->selection()->selectGraphics({a, b});
        f.gesture(QPointF(45, 45), c.through);
        ASSERT_EQ(f.events.drags().size(), c.dragged ? 1 : 0);
        if (c.dragged) {
            const ScriptedEventSource::Drag& drag = f.events.drags().first();
            // The pasteboard is read back into graphics, so the count covers what a drop would
            // receive and not just what was selected.
            const auto graphics = PasteboardHelper::pasteboardGraphics(drag.pasteboard, f.canvas);
            ASSERT_TRUE(graphics);
            EXPECT_EQ(graphics->size(), c.dragged);
        }
        EXPECT_EQ(f.selected().size(), c.selectedAfter);
        EXPECT_TRUE(f.selected().contains(a));
    }
}

TEST(PaletteViewTest, AClickInASecondStencilViewClearsTheFirstsSelection)
{
    PaletteWindow f;
    ShapedGraphic* first = f.add(QRectF(20, 20, 50, 50));
    auto* secondTile = new FilterTile(&f.window);
    secondTile->setGeometry(0, 300, 400, 300);
    // The window is already on screen, and children added after that stay hidden until shown; a
    // hidden view could not take the focus.
    secondTile->show();
    // Both views show the same canvas, so the graphic selected in the first is on the second's
    // canvas too, and the selection has to belong to the view.
    KMModel* other = f.document->models().first().get();
    auto* second = new PaletteView(QRectF(0, 0, 400, 300), secondTile);
    second->show();
    second->setGraphModel(other);
    second->setEventSource(&f.events);
    secondTile->allowed = f.tile->allowed;

    f.gesture(QPointF(45, 45), {});
    EXPECT_EQ(f.selected(), QList<Graphic*>{first});
    EXPECT_TRUE(f.view->hasFocus());
    int posted = 0;
    // Observing starts after the first click, so only the change caused by the second view is
    // counted. The counter's address doubles as the observer's key.
    NotificationCenter::defaultCenter().addObserver(&posted, StencilSelectionDidChangeNotification, f.view,
                                                    [&](const Notification&) { ++posted; });
    // The release is queued by hand because gesture works on the first view only. The point (300,
    // 200) is empty canvas, as the one graphic ends at 70.
    f.events.addEvent(Event::mouse(EventType::LeftMouseUp, QPointF(300, 200)));
    second->mouseDown(Event::mouse(EventType::LeftMouseDown, QPointF(300, 200)));
    QApplication::processEvents();
    NotificationCenter::defaultCenter().removeObserver(&posted);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_TRUE(f.selected().isEmpty());
    EXPECT_EQ(posted, 1);
    // The second view borrows the script of f and is deleted with its window, which happens after
    // the script is gone; the destructor of f detaches only its own view.
    second->setEventSource(nullptr);
    second->setGraphModel(nullptr);
}

TEST(PaletteViewTest, ALinkOutsideAStencilFromOutsideTheLibraryAsksFirst)
{
    // Only the path matters: no stencil file is written there, the document is just told that it
    // lies in this folder.
    QTemporaryDir downloads;
    struct Case {
        const char* name;
        bool script;
        bool downloaded; // the stencil lies outside the library
        bool agree;
        int asked;
        int followed; // addresses opened or scripts run
    } const cases[] = {
        {"address, own stencil", false, false, false, 0, 1},
        {"address, downloaded, refused", false, true, false, 1, 0},
        {"address, downloaded, agreed", false, true, true, 1, 1},
        {"script, downloaded, refused", true, true, false, 1, 0},
        {"script, downloaded, agreed", true, true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteWindow f;
        ScriptedDesktop desktop(c.agree);
        RecordingScripts engine;
        Link::setScriptRunner(&engine);
        // Without an address the document counts as the user's own stencil, and its link is
        // followed without asking.
        if (c.downloaded)
            f.document->setFileURL(QUrl::fromLocalFile(downloads.filePath(QStringLiteral("Downloaded.gstencil"))));
        ShapedGraphic* plain = f.add(QRectF(120, 20, 50, 50));
        // Something is selected before the click, so the empty selection at the end shows that
        // following a link clears it and does not select the link's graphic.
        f.view->selection()->selectGraphic(plain);
        ShapedGraphic* link = f.add(QRectF(20, 20, 50, 50));
        link->setLink(c.script ? Link::createWithScriptSource(QStringLiteral("beep"))
                               : Link::createWithURLString(QStringLiteral("https://example.org/")));
        link->setIsLocked(true);
        f.gesture(QPointF(45, 45), {});
        // Following waits for the click to finish.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return desktop.asked.size() + desktop.opened.size() + engine.executed.size() == c.asked + c.followed; },
            2000));
        // The sum alone could hide an address opened without a question, since that also makes 1,
        // so the two counts are checked apart.
        EXPECT_EQ(desktop.asked.size(), c.asked);
        EXPECT_EQ(desktop.opened.size() + engine.executed.size(), c.followed);
        EXPECT_TRUE(f.selected().isEmpty());
    }
}

TEST(PaletteViewTest, ThePointerOverALinkShowsTheHandAndTheTarget)
{
    PaletteWindow f;
    ShapedGraphic* first = f.add(QRectF(20, 20, 50, 50));
    // The two links share the strip from x = 60 to 70, but the points used below, 30 and 100, each
    // lie in one of them alone.
    ShapedGraphic* overlapping = f.add(QRectF(60, 20, 50, 50));
    ShapedGraphic* plain = f.add(QRectF(220, 20, 50, 50));
    for (ShapedGraphic* g : {first, overlapping}) {
        g->setLink(Link::createWithURLString(QStringLiteral("https://example.org/")));
        g->setIsLocked(true);
    }
    // The cursor stack is shared by the whole process, so depths are compared with the one found
    // here and not with zero.
    const int depth = Cursor::stackDepth();
    // The canvas lists its front-most graphic first: the later one is on top where they overlap.
    f.view->mouseMoved(f.mouse(EventType::MouseMoved, QPointF(30, 45)));
    EXPECT_EQ(f.view->targetGraphic(), first);
    EXPECT_EQ(Cursor::stackDepth(), depth + 1);
    f.view->mouseMoved(f.mouse(EventType::MouseMoved, QPointF(100, 45)));
    EXPECT_EQ(f.view->targetGraphic(), overlapping);
    // Going from one link straight to the next must not push a second hand, or leaving the links
    // would pop only one of them.
    EXPECT_EQ(Cursor::stackDepth(), depth + 1);
    f.view->mouseMoved(f.mouse(EventType::MouseMoved, QPointF(245, 45)));
    EXPECT_EQ(f.view->targetGraphic(), nullptr);
    EXPECT_EQ(Cursor::stackDepth(), depth);
    Q_UNUSED(plain);
}

TEST(PaletteViewTest, TheContextMenuEditsCopiesOrMakesStencils)
{
    QTemporaryDir resources;
    // The resource path is global, so it is kept and restored at the end of the test.
    const QString savedResources = ResourceReference::applicationResourcePath();
    ResourceReference::setApplicationResources(resources.path(), QString());
    struct Case {
        const char* name;
        bool builtIn;
        QStringList titles;
    } const cases[] = {
        {"built in", true, {"Copy and Edit Stencil", "New Stencil"}},
        {"the user's", false, {"Edit Stencil", "New Stencil"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteWindow f;
        // The folder alone decides between the two menus: a file under the resource path counts as
        // built in, one in the general temporary folder does not.
        const QString folder = c.builtIn ? resources.path() : QDir::tempPath();
        f.document->setFileURL(QUrl::fromLocalFile(folder + QStringLiteral("/Shapes.gstencil")));
        QStringList calls;
        // The commands are shared by all palette views and capture the local list, so they are
        // cleared before the list goes out of scope.
        PaletteView::setStencilCommands({[&](const QUrl& url) { calls.append("copy " + url.fileName()); },
                                         [&](GraphDocument*) { calls.append("edit"); },
                                         [&] { calls.append("new"); }});
        const std::unique_ptr<QMenu> menu = f.view->makeContextMenu();
        QStringList titles;
        for (QAction* action : menu->actions()) {
            titles.append(action->text());
            // Each action is triggered, in menu order, which ties every title to the command it
            // runs.
            action->trigger();
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(calls, c.builtIn ? (QStringList{"copy Shapes.gstencil", "new"}) : (QStringList{"edit", "new"}));
        PaletteView::setStencilCommands({});
    }
    ResourceReference::setApplicationResources(savedResources, QString());
}

TEST(PaletteViewTest, WithTheBrushOrTheStampInHandAClickTakesAStencilGraphicsStyleOrACopy)
{
    // Both tools keep what they hold on shared pasteboards, so anything left there by an earlier
    // test would make them start loaded.
    KMStyleTool::brushPasteboard().declareTypes({});
    KMStampTool::draggingPasteboard().declareTypes({});
    ShellTestSupport::ShownDocument shown;
    KMModeController* modes = shown.controller->modeController();
    GraphicView* canvasView = shown.controller->graphicView();
    ASSERT_NE(canvasView, nullptr);
    KMModel* canvas = canvasView->graphModel();
    Ref<ShapedGraphic> own = Graphic::create<ShapedGraphic>();
    own->reallySetBounds(QRectF(40, 40, 60, 40));
    canvas->addGraphicToFirstVisibleUnlockedLayer(own);
    // The click goes to the tool directly, with the canvas view as its argument, so it does not
    // depend on how the view picks a tool.
    const auto clickCanvas = [&](KMTool* tool, QPointF at) {
        tool->mouseDown(Event::mouse(EventType::LeftMouseDown, canvasView->convertToWidget(at)), canvasView);
        QCoreApplication::processEvents();
    };

    PaletteWindow f;
    ShapedGraphic* red = f.add(QRectF(20, 20, 50, 50));
    red->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(0.9, 0.1, 0.1));
    // Counted before the clicks, to show later that taking a copy adds nothing to the stencil.
    const qsizetype stencilGraphics = f.canvas->allGraphics().size();

    // The brush, already loaded from the document, still picks up in the stencil.
    auto* brush = dynamic_cast<KMStyleTool*>(modes->toolWithLabel(QStringLiteral("Style Brush")));
    ASSERT_NE(brush, nullptr);
    modes->setCurrentToolDirectly(brush);
    // The point (70, 60) is the middle of the document's own shape, so this first click fills the
    // empty brush with that shape's style.
    clickCanvas(brush, QPointF(70, 60));
    ASSERT_TRUE(KMStyleTool::isLoaded());
    f.gesture(QPointF(45, 45), {});
    EXPECT_EQ(f.selected(), QList<Graphic*>{red});
    EXPECT_TRUE(f.events.drags().isEmpty());
    // The brush is loaded now, so the same click paints instead of picking up, and it paints the
    // style taken from the stencil.
    clickCanvas(brush, QPointF(70, 60));
    EXPECT_EQ(own->style()->fillStyle()->color().toQColor(), red->style()->fillStyle()->color().toQColor());

    // The stamp, full or not, takes a copy from the stencil; the document then gets the copy.
    auto* stamp = dynamic_cast<KMStampTool*>(modes->toolWithLabel(QStringLiteral("Rubber Stamp")));
    ASSERT_NE(stamp, nullptr);
    modes->setCurrentToolDirectly(stamp);
    // As with the brush, the stamp first takes the document's own shape, so the click in the
    // stencil has to replace what it holds.
    clickCanvas(stamp, QPointF(70, 60));
    ASSERT_TRUE(KMStampTool::isFull());
    f.gesture(QPointF(45, 45), {});
    EXPECT_EQ(f.canvas->allGraphics().size(), stencilGraphics);
    const qsizetype before = canvas->allGraphics().size();
    clickCanvas(stamp, QPointF(300, 200));
    ASSERT_EQ(canvas->allGraphics().size(), before + 1);
    // The front-most graphic is listed first, and the new copy lies in front.
    Graphic* copy = canvas->allGraphics().first().get();
    // The size tells the source: the stencil's shape is 50 by 50, the document's own 60 by 40. The
    // colour alone could not, since the brush has already given both the same fill.
    EXPECT_EQ(copy->bounds().size(), red->bounds().size());
    auto* copied = dynamic_cast<ShapedGraphic*>(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->style()->fillStyle()->color().toQColor(), red->style()->fillStyle()->color().toQColor());

    // Any other tool leaves the stencil view to its own clicks.
    modes->setCurrentToolDirectly(modes->toolWithLabel(QStringLiteral("Selection")));
    // The stamp is emptied first, so its staying empty proves that a click under the selection
    // tool does not fill it.
    KMStampTool::draggingPasteboard().declareTypes({});
    f.gesture(QPointF(45, 45), {});
    EXPECT_FALSE(KMStampTool::isFull());
    KMStyleTool::brushPasteboard().declareTypes({});
}
