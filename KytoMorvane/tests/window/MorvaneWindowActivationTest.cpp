// A click that brings an inactive document window forward only activates it: the canvas under
// it is left alone; once the window is active, clicks act.
#include "CanvasViewTestSupport.h"
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/KMSelection.h"

#include "AppKit/Window.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

MorvaneWindowController* openWindow(KMMorvaneDocument* document)
{
    auto made = std::make_unique<MorvaneWindowController>();
    MorvaneWindowController* controller = made.get();
    document->addWindowController(std::move(made));
    controller->window()->resize(640, 480);
    controller->showWindow();
    return controller;
}

void activate(MorvaneWindowController* controller)
{
    QApplication::setActiveWindow(controller->window());
    QApplication::processEvents();
}

} // namespace

TEST(MorvaneWindowActivationTest, TheClickThatActivatesAWindowDoesNotActOnItsCanvas)
{
    Ref<KMMorvaneDocument> document = makeRef<KMMorvaneDocument>();
    MorvaneWindowController* first = openWindow(document.get());
    MorvaneWindowController* second = openWindow(document.get());
    Ref<ShapedGraphic> shape = CanvasViewTest::rectangle(QRectF(40, 40, 120, 80));
    first->currentModel()->addGraphicToFirstVisibleUnlockedLayer(shape);
    GraphicView* view = first->graphicView();
    ASSERT_NE(view, nullptr);
    const QPoint onShape = view->convertToWidget(QPointF(100, 80)).toPoint();

    struct Case {
        const char* name;
        bool firstActive;
        bool selects;
    };
    for (const Case c : {Case{"activating click", false, false}, Case{"click in the active window", true, true}}) {
        SCOPED_TRACE(c.name);
        view->selection()->clearSelection();
        activate(c.firstActive ? first : second);
        ASSERT_EQ(view->isActiveWindow(), c.firstActive);
        // The release waits in the queue, where the tool's tracking of the press finds it.
        const QPointF global = view->mapToGlobal(QPointF(onShape));
        QCoreApplication::postEvent(view, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(onShape), global,
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(onShape), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QApplication::processEvents();
        EXPECT_EQ(view->selection()->graphicIsSelected(shape.get()), c.selects);
        // The click brought the window forward either way.
        EXPECT_TRUE(view->isActiveWindow());
    }
}
