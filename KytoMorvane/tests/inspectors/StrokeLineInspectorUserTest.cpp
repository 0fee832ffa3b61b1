// A user's session with the stroke pane, offscreen: the pane opens from the inspector list as the
// Window menu opens it, the template's two shapes are selected on the canvas, their width is
// typed, a dash chosen from the pop-up and a new outline picked from the shape palette with the
// mouse and the keyboard (through the program's own event collection); the document is saved and
// opened again with the same strokes and shapes, and each action was one undo step.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"

#include "inspectors/InspectorManager.h"
#include "inspectors/KMShapeMatrix.h"
#include "inspectors/KMShapeWindowButton.h"
#include "inspectors/StrokeLineInspector.h"
#include "inspectors/UnitTextField.h"
#include "shell/KytoMorvaneBundle.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "window/MorvaneWindowController.h"

#include "Foundation/UndoManager.h"
#include "KytoInspector/KIInspectorGroup.h"
#include "KytoInspector/KIInspectorRegistry.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kStrokePane = QStringLiteral("com.morvane.KytoMorvane.StrokeLineInspector");
const QString kChosen = QStringLiteral("Diamond");

StrokeStyleElement* strokeOf(Graphic* graphic) { return graphic->style()->strokeStyle(); }

using InspectorTestSupport::shapesOf;

} // namespace

TEST(StrokeLineInspectorUser, TwoShapesGetAWidthADashAndAnOutlineFromThePaneAndKeepThemThroughSaving)
{
    ShellTestSupport::ShownDocument shown;
    auto* pane = InspectorTestSupport::showPaneFromInspectorList<StrokeLineInspector>(kStrokePane);
    ASSERT_NE(pane, nullptr) << "the Stroke pane is in the application's list and shows";
    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
    KIInspectorWindow* window = registry.groupOfInspector(pane)->window();
    ASSERT_TRUE(pane->lineWidthTextField()->isVisible());

    KMModel* canvas = shown.controller->currentModel();
    const QList<Graphic*> shapes = shapesOf(canvas);
    ASSERT_EQ(shapes.size(), 2);
    shown.controller->selection()->clearAndSelectGraphics(shapes);
    QCoreApplication::processEvents();
    ASSERT_EQ(pane->selectedGraphics().size(), 2);
    EXPECT_EQ(pane->selectedTab(), StrokeLineInspector::ShapeTab);
    UndoManager* undo = shown.document->undoManager();
    undo->removeAllActions();
    QStringList steps;
    auto settled = [&](const char* undoKey) {
        QCoreApplication::processEvents();
        steps.append(MorvaneUndoActionName(QString::fromUtf8(undoKey)));
        EXPECT_EQ(undo->undoActionName(), steps.last());
    };

    ShellTestSupport::activateWindow(window);
    UnitTextField* width = pane->lineWidthTextField();
    QTest::mouseClick(width, Qt::LeftButton, {}, width->rect().center());
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("4"));
    QTest::keyClick(width, Qt::Key_Return);
    settled("Set Line Width");

    QComboBox* dashes = pane->linePatternPopUpButton();
    dashes->showPopup();
    dashes->view()->setCurrentIndex(dashes->model()->index(5, 0));
    QTest::keyClick(dashes->view(), Qt::Key_Return);
    settled("Set Line Dash Pattern");

    // A click on the button opens the palette; the pointer goes over the diamond's cell and
    // Return takes it. The press runs the palette's own loop: what follows is sent from it.
    KMShapeWindowButton* button = pane->shapeButton();
    KMShapeMatrix* palette = pane->shapeMatrix();
    const int chosen = Shape::indexForShapeName(kChosen);
    QStringList before;
    for (Graphic* shape : shapes)
        before.append(static_cast<ShapedGraphic*>(shape)->shape()->shapeName());
    ASSERT_FALSE(before.contains(kChosen));
    ASSERT_GE(chosen, 0);
    const QPoint overChosen = palette->cellFrameAtRow(chosen / 7, chosen % 7).center();
    bool paletteWasOpen = false;
    QTimer::singleShot(0, button, [&] {
        QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
        QTimer::singleShot(0, palette, [&] {
            paletteWasOpen = button->popupPanel() && button->popupPanel()->isVisible();
            QTest::mouseMove(palette, overChosen);
            QTimer::singleShot(0, palette, [&] { QTest::keyClick(palette, Qt::Key_Return); });
        });
    });
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    settled("Set Shape");
    EXPECT_TRUE(paletteWasOpen);
    EXPECT_FALSE(button->popupPanel()->isVisible());

    for (Graphic* shape : shapes) {
        EXPECT_EQ(strokeOf(shape)->lineWidth(), 4);
        EXPECT_EQ(strokeOf(shape)->linePattern(), 5);
        EXPECT_EQ(static_cast<ShapedGraphic*>(shape)->shape()->shapeName(), kChosen);
    }

    QTemporaryDir folder;
    Ref<GraphDocument> reopened;
    const QList<Graphic*> reread =
        InspectorTestSupport::savedAndReopenedShapes(shown.document.get(), folder, QStringLiteral("Strokes.morvane"), reopened);
    ASSERT_EQ(reread.size(), 2);
    for (Graphic* shape : reread) {
        EXPECT_EQ(strokeOf(shape)->lineWidth(), 4);
        EXPECT_EQ(strokeOf(shape)->linePattern(), 5);
        EXPECT_EQ(static_cast<ShapedGraphic*>(shape)->shape()->shapeName(), kChosen);
    }

    // Each action comes off in one step, newest first.
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        ASSERT_TRUE(undo->canUndo());
        EXPECT_EQ(undo->undoActionName(), steps[i]);
        undo->undo();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(undo->canUndo());
    for (qsizetype i = 0; i < shapes.size(); ++i)
        EXPECT_EQ(static_cast<ShapedGraphic*>(shapes[i])->shape()->shapeName(), before[i]);
    registry.removeAllInspectors();
}
