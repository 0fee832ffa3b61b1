// The document window's status bar and feeds: the zoom control sets and shows the shown canvas's
// zoom, the layout indicator shows while a layout of the document runs, the inspectors get the
// document, canvas, view and selection, the mouse-moved notice, and a closing window ignores late
// notifications.
#include "CanvasViewTestSupport.h"
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/KMZoomControl.h"
#include "window/MorvaneWindowController.h"
#include "window/ZoomScrollView.h"

#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "layout/LMGraphviz.h"
#include "layout/LayoutManager.h"

#include "AppKit/Window.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct StatusWindowFixture {
    StatusWindowFixture()
    {
        document = makeRef<KMMorvaneDocument>();
        while (document->models().size() < 2)
            document->addModel();
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        document->addWindowController(std::move(made));
        controller->window()->resize(640, 480);
        controller->showWindow();
    }
    KMModel* canvas(int i) const { return document->models().at(i).get(); }
    ZoomScrollView* scroll() const { return dynamic_cast<ZoomScrollView*>(controller->graphicView()->enclosingScrollView()); }
    KMZoomControl* zoom() const { return controller->zoomControl(); }
    void type(const QString& text) const
    {
        zoom()->lineEdit()->setText(text);
        QTest::keyClick(zoom()->lineEdit(), Qt::Key_Return);
    }

    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr; // owned by the document
};

// A layout program that never answers, so a run stays under way until cancelled.
class SilentLayoutProgram {
public:
    SilentLayoutProgram()
    {
        QFile script(m_dir.filePath(QStringLiteral("dot")));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nexec sleep 60\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LMGraphviz::setProgramDirectory(m_dir.path());
    }
    ~SilentLayoutProgram() { LMGraphviz::setProgramDirectory(QString()); }

private:
    QTemporaryDir m_dir;
};

} // namespace

TEST(MorvaneWindowControllerStatusTest, TheZoomControlSetsAndShowsTheShownCanvasZoom)
{
    StatusWindowFixture f;
    ASSERT_NE(f.zoom(), nullptr);
    EXPECT_EQ(f.zoom()->currentText(), QStringLiteral("100%"));

    const int twice = f.zoom()->findData(2.0);
    ASSERT_GE(twice, 0);
    f.zoom()->activated(twice);
    EXPECT_DOUBLE_EQ(f.controller->graphicView()->zoomLevel(), 2.0);

    struct Typed {
        const char* text;
        double zoom;
        const char* shown;
    };
    for (const Typed t : {Typed{"150", 1.5, "150%"}, Typed{"37.5 %", 0.375, "37.5%"}, Typed{"2000%", 8.0, "800%"},
                          Typed{"none", 8.0, "800%"}, Typed{"-50", 8.0, "800%"}}) {
        SCOPED_TRACE(t.text);
        f.type(QString::fromLatin1(t.text));
        EXPECT_DOUBLE_EQ(f.controller->graphicView()->zoomLevel(), t.zoom);
        EXPECT_EQ(f.zoom()->currentText(), QString::fromLatin1(t.shown));
    }

    // Zoom changed elsewhere shows too; fit in window from the list, and another canvas brings
    // its own zoom to the control.
    f.scroll()->setZoom(0.5);
    EXPECT_EQ(f.zoom()->currentText(), QStringLiteral("50%"));
    f.zoom()->activated(f.zoom()->count() - 1);
    EXPECT_TRUE(f.scroll()->fitInWindow());
    EXPECT_EQ(f.zoom()->currentText(), KMZoomControl::stringForZoom(f.controller->graphicView()->zoomLevel()));
    f.controller->displayModel(f.canvas(1));
    EXPECT_EQ(f.zoom()->delegate(), f.scroll());
    EXPECT_EQ(f.zoom()->currentText(), QStringLiteral("100%"));
}

TEST(MorvaneWindowControllerStatusTest, TheLayoutIndicatorShowsWhileALayoutOfTheDocumentRuns)
{
    double clock = 100;
    LayoutManager::setClock([&clock] { return clock; });
    SilentLayoutProgram program;
    StatusWindowFixture f;
    StatusWindowFixture other;
    QProgressBar* indicator = f.controller->layoutProgressView();
    ASSERT_NE(indicator, nullptr);
    EXPECT_FALSE(indicator->isVisible());

    // A run on the canvas not shown, as a layout of the document.
    KMModel* laidOut = f.canvas(1);
    for (const QRectF& bounds : {QRectF(0, 0, 72, 36), QRectF(200, 200, 72, 36)})
        laidOut->addGraphicToFirstVisibleUnlockedLayer(CanvasViewTest::rectangle(bounds));
    const Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(laidOut);
    ASSERT_TRUE(engine->layout());
    clock += 2;
    LayoutManager::delayedQueueTest(engine.get());
    EXPECT_TRUE(indicator->isVisible());
    // Another document's window takes no notice.
    EXPECT_FALSE(other.controller->layoutProgressView()->isVisible());
    engine->cancelLayout();
    EXPECT_FALSE(indicator->isVisible());
    LayoutManager::setClock({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MorvaneWindowControllerStatusTest, TheInspectorsGetTheDocumentCanvasViewAndSelection)
{
    StatusWindowFixture f;
    KMModel* model = f.canvas(0);
    Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(QRectF(20, 20, 60, 40));
    model->addGraphicToFirstVisibleUnlockedLayer(shape);

    const auto inspected = [&f] {
        KIInspectedObjects objects;
        f.controller->addInspectedObjects(objects);
        return objects;
    };
    // Nothing selected: the canvas's background graphic stands in.
    KIInspectedObjects objects = inspected();
    ASSERT_EQ(objects.size(), 4);
    EXPECT_EQ(objects.at(0).as<GraphDocument>(), f.document.get());
    EXPECT_EQ(objects.at(1).as<KMModel>(), model);
    EXPECT_EQ(objects.at(2).as<GraphicView>(), f.controller->graphicView());
    EXPECT_EQ(objects.at(3).as<Graphic>(), model->backgroundGraphic());

    // A selection change reaches the registry, which asks the key window.
    QApplication::setActiveWindow(f.controller->window());
    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
    f.controller->graphicView()->selection()->selectGraphic(shape.get());
    const QList<Graphic*> graphics = registry.inspectedObjectsOfClass<Graphic>();
    ASSERT_EQ(graphics.size(), 1);
    EXPECT_EQ(graphics.first(), shape.get());
    EXPECT_EQ(registry.inspectedObjectsOfClass<KMModel>(), QList<KMModel*>{model});

    // No window active (the application behind another, a popup menu just gone): the document
    // window active last still answers, and the panes keep what it shows.
    Ref<ShapedGraphic> other = CanvasViewTest::rectangle(QRectF(120, 20, 60, 40));
    model->addGraphicToFirstVisibleUnlockedLayer(other);
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    f.controller->graphicView()->selection()->selectGraphic(other.get());
    EXPECT_EQ(registry.inspectedObjectsOfClass<Graphic>().size(), 2);
    EXPECT_EQ(registry.inspectedObjectsOfClass<KMModel>(), QList<KMModel*>{model});
    // Once that window is gone from the screen, nothing stands in.
    f.controller->window()->hide();
    registry.reload();
    EXPECT_TRUE(registry.inspectedObjects().isEmpty());
}

TEST(MorvaneWindowControllerStatusTest, PointerMovementIsAnnouncedAndAClosingWindowIgnoresLateNotices)
{
    StatusWindowFixture f;
    GraphicView* view = f.controller->graphicView();
    ASSERT_NE(view, nullptr);
    const void* announced = nullptr;
    NotificationCenter::defaultCenter().addObserver(&announced, KMMouseMovedNotfication, nullptr,
                                                    [&announced](const Notification& n) { announced = n.sender; });
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), view->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    EXPECT_NE(announced, nullptr);

    // Closing: the canvas list changes and the canvas's settings change, and the window shows
    // and loads nothing more.
    KMModel* shown = f.controller->currentModel();
    f.controller->close();
    EXPECT_TRUE(f.controller->isClosing());
    announced = nullptr;
    QApplication::sendEvent(view, &move);
    EXPECT_EQ(announced, nullptr);
    f.document->removeModel(shown);
    EXPECT_EQ(f.controller->currentModel(), shown);
    NotificationCenter::defaultCenter().removeObserver(&announced);
}

TEST(MorvaneWindowControllerStatusTest, AClosingWindowThatWasNeverLoadedLoadsNone)
{
    Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
    auto made = std::make_unique<MorvaneWindowController>();
    MorvaneWindowController* controller = made.get();
    document->addWindowController(std::move(made));
    controller->close();
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_FALSE(controller->isWindowLoaded());
}
