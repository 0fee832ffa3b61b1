// The document window: one canvas view, selection and zoom per canvas, the neighbour shown when
// the current canvas goes, the zoom of a rectangle jump, and a second window on one document.
#include "CanvasViewTestSupport.h"
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"
#include "window/ZoomScrollView.h"

#include "TestSupport.h"

#include "document/KMModel.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/Window.h"
#include "Foundation/KMError.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

// A document window of the document, owned by it.
MorvaneWindowController* newWindow(KMMorvaneDocument* document)
{
    auto made = std::make_unique<MorvaneWindowController>();
    // The plain pointer is taken before the move, since `made` is empty afterwards. It stays
    // usable only as long as the document keeps the controller.
    MorvaneWindowController* controller = made.get();
    document->addWindowController(std::move(made));
    return controller;
}

// Resolves a file name against the test data directory and returns it as a local file URL, the
// form that reading and reverting take.
QUrl testDocumentURL(const char* name)
{
    return QUrl::fromLocalFile(TestSupport::dataPath(MORVANE_TEST_DATA, name));
}

// A document read from a file of the test data; null (with a failure) when it cannot be read.
Ref<KMMorvaneDocument> readTestDocument(const char* name)
{
    Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
    KMError error;
    // ADD_FAILURE records the failure without ending the test, so a caller must assert on the
    // returned document before using it.
    if (!document->readFromURL(testDocumentURL(name), GraphDocument::FormatTypeName, &error)) {
        ADD_FAILURE() << name << ": " << error.displayString().toStdString();
        return {};
    }
    return document;
}

// A shown 640 by 480 window on a document with at least three canvases, so tests may use canvas(0)
// to canvas(2). Three gives a first, a middle and a last canvas, which the neighbour and window
// state tests rely on.
struct WindowFixture {
    WindowFixture()
    {
        document = makeRef<KMMorvaneDocument>();
        // Tops up whatever canvases a new document already has, and does so before the window is
        // made, so the window starts with the full list.
        while (document->models().size() < 3)
            document->addModel();
        controller = newWindow(document.get());
        controller->window()->resize(640, 480);
        controller->showWindow();
    }
    KMModel* canvas(int i) const { return document->models().at(i).get(); }
    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr; // owned by the document
};

} // namespace

// Gives canvas a a selection, a zoom of 2 and a running text edit, leaves it for b, then returns.
// The view, zoom and selection must be the same as before, while the text edit must have ended on
// leaving.
TEST(MorvaneWindowControllerTest, ComingBackToACanvasRestoresItsViewZoomAndSelection)
{
    WindowFixture f;
    KMModel* a = f.canvas(0);
    KMModel* b = f.canvas(1);
    ASSERT_EQ(f.controller->currentModel(), a);
    Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(QRectF(20, 20, 60, 40));
    a->addGraphicToFirstVisibleUnlockedLayer(shape);
    GraphicView* viewOfA = f.controller->graphicView();
    ASSERT_NE(viewOfA, nullptr);
    viewOfA->selection()->selectGraphic(shape.get());
    dynamic_cast<ZoomScrollView*>(viewOfA->enclosingScrollView())->setZoom(2.0);
    // Editing has to be under way here, or the later check that leaving the canvas ends it would
    // pass without proving anything.
    viewOfA->editTextArea(shape->textArea());
    ASSERT_EQ(viewOfA->editingGraphic(), shape.get());

    f.controller->displayModel(b);
    EXPECT_EQ(viewOfA->editingGraphic(), nullptr); // leaving a canvas ends its editing
    EXPECT_EQ(f.controller->currentModel(), b);
    EXPECT_NE(f.controller->graphicView(), viewOfA);
    // Canvas b has not been shown before, so it starts at 1.0 and does not take over the 2.0 set
    // on a.
    EXPECT_DOUBLE_EQ(f.controller->graphicView()->zoomLevel(), 1.0);

    // Fetched while b is on screen, so a canvas's selection can be reached without showing it.
    // Further down it is compared with the selection of a's own view to show that both are one
    // object.
    KMSelection* selectionOfA = f.controller->selectionForModel(a);
    // Shows the given canvas and returns how many selection change notifications a's selection
    // posted meanwhile.
    const auto postsShowing = [&](KMModel* canvas) {
        return CanvasViewTest::countPosts(KMGraphicSelectionDidChangeNotification, selectionOfA,
                                          [&] { f.controller->displayModel(canvas); });
    };
    EXPECT_EQ(postsShowing(a), 1);
    EXPECT_EQ(postsShowing(a), 0); // showing the canvas shown already changes nothing
    EXPECT_EQ(f.controller->graphicView(), viewOfA);
    EXPECT_DOUBLE_EQ(viewOfA->zoomLevel(), 2.0);
    EXPECT_TRUE(viewOfA->selection()->graphicIsSelected(shape.get()));
    EXPECT_EQ(selectionOfA, viewOfA->selection());
    // Two of the three canvases have been shown by now, and the third has no entry.
    EXPECT_EQ(f.controller->editedWorksheets().size(), 2);
    f.controller->displayModel(nullptr); // changes nothing
    EXPECT_EQ(f.controller->currentModel(), a);
}

// The earlier neighbour wins over the later one. With b gone from {a, b, c}, both a and c remain
// and a is expected; with a gone nothing lies before it, so b is. If the nearest earlier canvas
// went too, the search goes further back: from c past b to a.
TEST(MorvaneWindowControllerTest, NearestRemainingNeighbourTable)
{
    WindowFixture f;
    KMModel* a = f.canvas(0);
    KMModel* b = f.canvas(1);
    KMModel* c = f.canvas(2);
    using List = QList<KMModel*>;
    const struct {
        const char* what;
        KMModel* object;
        List current;
        // An absent previous list differs from an empty one: without it there is no old position
        // to search from, and the expected answer is null.
        std::optional<List> previous;
        KMModel* expected;
    } cases[] = {
        {"still there", b, {a, b, c}, List{a, b, c}, b},
        {"no previous list", b, {a, c}, std::nullopt, nullptr},
        {"earlier neighbour", b, {a, c}, List{a, b, c}, a},
        {"first one goes: the later neighbour", a, {b, c}, List{a, b, c}, b},
        {"only one left", c, {a}, List{a, b, c}, a},
        {"not in the previous list", c, {a, b}, List{a, b}, nullptr},
    };
    for (const auto& t : cases)
        EXPECT_EQ(MorvaneWindowController::nearestRemainingNeighbour(t.object, t.current, t.previous), t.expected) << t.what;
}

TEST(MorvaneWindowControllerTest, DeletingTheShownCanvasShowsItsNeighbour)
{
    WindowFixture f;
    KMModel* a = f.canvas(0);
    KMModel* b = f.canvas(1);
    // The middle canvas is shown so that it has a neighbour on both sides when it goes; the
    // earlier one must be picked.
    f.controller->displayModel(b);
    f.document->deleteModel(b);
    EXPECT_EQ(f.controller->currentModel(), a);
}

// The expected zoom is the smaller of the two side ratios, so the whole rectangle fits. For 100 by
// 300 in 800 by 600 the ratios are 800 / 100 = 8 and 600 / 300 = 2, giving 2.
TEST(MorvaneWindowControllerTest, RectangleJumpZoomFillsTheTighterSide)
{
    const struct {
        QRectF rect;
        QSizeF visible;
        double zoom;
    } cases[] = {
        {QRectF(0, 0, 200, 100), QSizeF(400, 400), 2.0}, // wide: W / w
        {QRectF(0, 0, 100, 200), QSizeF(400, 400), 2.0}, // tall: H / h
        {QRectF(0, 0, 400, 100), QSizeF(800, 600), 2.0},
        {QRectF(0, 0, 100, 300), QSizeF(800, 600), 2.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(MorvaneWindowController::zoomToShowRect(c.rect, c.visible), c.zoom);
}

// A second window on the same document keeps the document's undo history.
TEST(MorvaneWindowControllerTest, SecondWindowKeepsTheUndoHistory)
{
    WindowFixture f;
    UndoManager* undo = f.document->undoManager();
    int undone = 0;
    // The explicit group is closed before canUndo() is asked, so a complete undo step exists
    // before the second window is made.
    undo->beginUndoGrouping();
    undo->registerUndoWithTarget(&undone, [&] { ++undone; });
    undo->endUndoGrouping();
    ASSERT_TRUE(undo->canUndo());
    MorvaneWindowController* second = newWindow(f.document.get());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(undo->canUndo());
    undo->undo();
    // The counter shows that the step registered earlier is the one that ran, and that it ran
    // once; canUndo() alone could not tell it from another step.
    EXPECT_EQ(undone, 1);
}

TEST(MorvaneWindowControllerTest, EscapeClosesToTheOutermostGroupOrClearsTheSelection)
{
    WindowFixture f;
    GraphicView* view = f.controller->graphicView();
    ASSERT_NE(view, nullptr);
    Ref<ShapedGraphic> one = CanvasViewTest::rectangle(QRectF(20, 20, 60, 40));
    Ref<ShapedGraphic> two = CanvasViewTest::rectangle(QRectF(120, 20, 60, 40));
    f.canvas(0)->addGraphicToFirstVisibleUnlockedLayer(one);
    f.canvas(0)->addGraphicToFirstVisibleUnlockedLayer(two);
    const Ref<Group> group = Group::groupGraphics({one.get(), two.get()});
    view->selection()->selectGraphic(one.get());
    // Selecting a shape inside a group opens that group, which is the state the first Escape has
    // to close.
    ASSERT_EQ(view->innermostOpenGroup(), group.get());
    // sendEvent delivers the key press before it returns, so the selection can be checked straight
    // after each call.
    const auto pressEscape = [view] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
        QApplication::sendEvent(view, &press);
    };
    pressEscape();
    EXPECT_EQ(view->selection()->selectedGraphics(), (QList<Graphic*>{group.get()}));
    pressEscape();
    EXPECT_TRUE(view->selection()->selectedGraphics().isEmpty());
}

// The window opens a document from a file and its canvas view draws it.
TEST(MorvaneWindowControllerTest, WindowShowsADocumentOpenedFromAFile)
{
    Ref<KMMorvaneDocument> document = readTestDocument("window-sample.morvane");
    ASSERT_TRUE(document);
    // Pins the content of the sample file, so a wrong read fails here and not later as a picture
    // mismatch.
    ASSERT_EQ(document->models().first()->graphicCount(), 3);
    auto* controller = newWindow(document.get());
    Window* window = controller->window();
    window->resize(640, 480);
    controller->showWindow();
    const QImage picture = window->grab().toImage();
    EXPECT_TRUE(TestSupport::matchesReferenceImage(picture, TestSupport::dataPath(MORVANE_TEST_DATA, "window-sample.png"),
                                                   0.03));
    // The shapes are on screen: the canvas view's part of the picture is not all paper.
    GraphicView* view = controller->graphicView();
    ASSERT_NE(view, nullptr);
    // The rectangle is in canvas coordinates and must be converted, because grab() takes widget
    // coordinates.
    const QImage canvas = view->grab(view->convertRectToWidget(QRectF(50, 50, 360, 180)).toAlignedRect()).toImage();
    // Counts pixels with a grey value below 128; each comparison adds 0 or 1.
    int dark = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            dark += qGray(canvas.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);
    // A version warning appears only once events are processed, so without this call the next
    // check would pass even if one were due.
    QApplication::processEvents();
    EXPECT_EQ(window->findChild<QMessageBox*>(), nullptr); // a current document gets no warning
}

// The window's frame, the zoom of each canvas and the current canvas go into the document's
// "WindowInfo" and come back in a window made from it.
TEST(MorvaneWindowControllerTest, WindowStateRoundTripsThroughTheDocument)
{
    WindowFixture f;
    KMModel* a = f.canvas(0);
    KMModel* c = f.canvas(2);
    const QRect frame(40, 50, 600, 420);
    f.controller->window()->setGeometry(frame);
    const auto zoomShown = [](MorvaneWindowController* controller, double zoom) {
        dynamic_cast<ZoomScrollView*>(controller->graphicView()->enclosingScrollView())->setZoom(zoom);
    };
    // Canvas a is current here and gets 0.5; c gets 2.0 after the switch. Different values show
    // that zoom is stored per canvas.
    zoomShown(f.controller, 0.5);
    f.controller->displayModel(c);
    zoomShown(f.controller, 2.0);

    QVariantMap info = f.document->dictionaryForDocument().value(QStringLiteral("WindowInfo")).toMap();
    EXPECT_EQ(info.value(QStringLiteral("CurrentSheet")).toLongLong(), 2);
    // The info must be set before the next window is made, since that window takes its state from
    // it.
    f.document->setWindowInfo(info);
    MorvaneWindowController* again = newWindow(f.document.get());
    again->showWindow();
    EXPECT_EQ(again->currentModel(), c);
    EXPECT_DOUBLE_EQ(again->graphicView()->zoomLevel(), 2.0);
    // Canvas a has not been shown in the new window, so its stored zoom is asked for by canvas and
    // not read from a view.
    EXPECT_DOUBLE_EQ(again->zoomForModel(a), 0.5);
    EXPECT_EQ(again->window()->geometry(), frame);

    // A frame whose corner is on no screen keeps only its size; a sheet index past the end is
    // the last canvas.
    info.insert(QStringLiteral("Frame"), QStringLiteral("{{5000, 5000}, {500, 400}}"));
    // With three canvases the valid indexes are 0 to 2, so 99 must end at 2, which is c.
    info.insert(QStringLiteral("CurrentSheet"), qint64(99));
    info.remove(QStringLiteral("ZoomValues"));
    f.document->setWindowInfo(info);
    MorvaneWindowController* offScreen = newWindow(f.document.get());
    offScreen->showWindow();
    EXPECT_EQ(offScreen->window()->size(), QSize(500, 400));
    // Where the window lands depends on the screen, so the test asks only that the stored x was
    // not used.
    EXPECT_LT(offScreen->window()->geometry().x(), 5000);
    EXPECT_EQ(offScreen->currentModel(), c);
}

TEST(MorvaneWindowControllerTest, ADocumentFromANewerVersionWarnsOnceItsWindowIsUp)
{
    Ref<KMMorvaneDocument> document = readTestDocument("newer-version.morvane");
    ASSERT_TRUE(document);
    // Makes sure the sample file really counts as newer; otherwise a missing warning would say
    // nothing about the window.
    ASSERT_TRUE(document->loadWasFromNewerVersion());
    MorvaneWindowController* controller = newWindow(document.get());
    controller->showWindow();
    EXPECT_EQ(controller->window()->findChild<QMessageBox*>(), nullptr); // not before the window is up
    // Runs the pending events, after which the warning must exist as a child of the window.
    QApplication::processEvents();
    auto* sheet = controller->window()->findChild<QMessageBox*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->text(), QStringLiteral("Document from Newer KytoMorvane"));
    EXPECT_TRUE(sheet->informativeText().startsWith(QStringLiteral("This document was created with a newer version")));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_NE(controller->currentModel(), nullptr); // the document shows all the same
    sheet->close();
}

// Reading the file again replaces every canvas: the window drops its views and shows the new one.
TEST(MorvaneWindowControllerTest, RevertingShowsTheCanvasOfTheDocumentReadAgain)
{
    Ref<KMMorvaneDocument> document = readTestDocument("window-sample.morvane");
    ASSERT_TRUE(document);
    MorvaneWindowController* controller = newWindow(document.get());
    controller->showWindow();
    // Holding a reference keeps the old canvas alive through the revert. Were it freed, the new
    // canvas could get the same address and the pointer comparison below would mean nothing.
    const Ref<KMModel> before(controller->currentModel());
    KMError error;
    ASSERT_TRUE(document->revertToContentsOfURL(testDocumentURL("window-sample.morvane"), GraphDocument::FormatTypeName, &error));
    KMModel* now = document->models().first().get();
    ASSERT_NE(now, before.get());
    EXPECT_EQ(controller->currentModel(), now);
    ASSERT_NE(controller->graphicView(), nullptr);
    EXPECT_EQ(controller->graphicView()->graphModel(), now);
    // One canvas was shown before the revert and one after it, so a count of 1 means the old
    // canvas's entry is gone.
    EXPECT_EQ(controller->editedWorksheets().size(), 1);
}
