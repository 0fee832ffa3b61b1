// A user's session with the fill pane, offscreen: the pane opens from the inspector list as the
// Window menu opens it, two shapes are selected on the canvas, their kind and colours are changed
// with the pane's own controls, the document is saved and opened again with the same fills, and
// every action was one undo step.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"

#include "inspectors/FillInspector.h"
#include "inspectors/InspectorManager.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/ColorPanel.h"
#include "AppKit/ColorWell.h"
#include "Foundation/UndoManager.h"
#include "KytoInspector/KIInspectorGroup.h"
#include "KytoInspector/KIInspectorRegistry.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using InspectorTestSupport::activate;

namespace {

const QString kFillPane = QStringLiteral("com.morvane.KytoMorvane.FillInspector");

FillStyleElement* fillOf(Graphic* graphic) { return graphic->style()->fillStyle(); }

// Picks the item titled title from the menu the button opens, with the keyboard.
void chooseFromMenu(QWidget* button, const QString& title)
{
    // The button's window is made active first, so the popup and the key press work as they would
    // for a user.
    activate(button->window());
    bool chosen = false;
    // Queued before the click, so the event loop runs it once the menu is up. Code placed after
    // the click would come too late if the click does not return until the menu closes.
    QTimer::singleShot(0, [&chosen, title] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed assertion leaves only this lambda; chosen then stays false and the check after
        // the click fails too.
        ASSERT_NE(menu, nullptr);
        for (QAction* item : menu->actions())
            if (item->text() == title) {
                menu->setActiveAction(item);
                QTest::keyClick(menu, Qt::Key_Return);
                chosen = true;
                return;
            }
        // Without a matching title the menu is closed, so an open popup does not hold up the rest
        // of the test.
        menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(chosen) << title.toStdString();
    activate(button->window());
}

// Clicks the well, then picks the colour in the shared colour panel's chooser.
void chooseColour(ColorWell* well, const QColor& colour)
{
    activate(well->window());
    QTest::mouseClick(well, Qt::LeftButton, {}, well->rect().center());
    // The panel's colour is meant for the active well, so choosing one makes sense only after the
    // click has activated it.
    ASSERT_TRUE(well->isActive());
    auto* chooser = ColorPanel::sharedColorPanel().findChild<QColorDialog*>();
    ASSERT_NE(chooser, nullptr);
    // Setting the chooser's colour takes the panel's own path to the well, where the other fill
    // tests hand the colour over directly.
    chooser->setCurrentColor(colour);
}

} // namespace

TEST(FillInspectorUser, TwoShapesGetTheirKindAndColoursFromThePaneKeepThemThroughSavingAndUndoInOneStepPerAction)
{
    ShellTestSupport::ShownDocument shown;
    auto* pane = InspectorTestSupport::showPaneFromInspectorList<FillInspector>(kFillPane);
    ASSERT_NE(pane, nullptr) << "the Fill pane is in the application's list and shows";
    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
    ASSERT_TRUE(pane->fillTypePopUp()->isVisible());

    KMModel* canvas = shown.controller->currentModel();
    QList<Graphic*> shapes;
    // Only shaped graphics are collected from the canvas; the check below pins their number to two
    // before they are selected.
    for (const Ref<Graphic>& graphic : canvas->graphics())
        if (dynamic_cast<ShapedGraphic*>(graphic.get()))
            shapes.append(graphic.get());
    ASSERT_EQ(shapes.size(), 2);
    shown.controller->selection()->clearAndSelectGraphics(shapes);
    // The selection reaches the pane through the event loop, so the events must run before the
    // pane is asked what it inspects.
    QCoreApplication::processEvents();
    ASSERT_EQ(pane->selectedGraphics().size(), 2);
    UndoManager* undo = shown.document->undoManager();
    // An empty stack here lets the undo loop at the end match the recorded steps one for one.
    undo->removeAllActions();

    const QColor startColour(200, 30, 30);
    const QColor endColour(20, 40, 220);
    QStringList steps;
    // Runs the events so the action's undo group closes, then records the expected name. It must
    // follow each action, or two actions could share a group and the list would no longer match
    // the stack.
    auto settled = [&](const char* undoKey) {
        QCoreApplication::processEvents();
        steps.append(MorvaneUndoActionName(QString::fromUtf8(undoKey)));
        EXPECT_EQ(undo->undoActionName(), steps.last());
    };
    chooseFromMenu(pane->fillTypePopUp(), QStringLiteral("Radial Blend"));
    settled("Set Fill Type");
    EXPECT_TRUE(pane->centerPointView()->isVisible()) << "a radial blend shows the centre picker";
    chooseColour(pane->fillColorWell(), startColour);
    settled("Set Fill Color");
    chooseColour(pane->gradientColorWell(), endColour);
    settled("Set Blend Color");
    // Moving from a radial to a double linear blend must keep both end colours, which the loop
    // below checks on each shape.
    chooseFromMenu(pane->fillTypePopUp(), QStringLiteral("Double Linear Blend"));
    settled("Set Fill Type");
    EXPECT_TRUE(pane->middleColorWell()->isVisible());
    EXPECT_FALSE(pane->swapColorsButton()->isVisible());

    for (Graphic* shape : shapes) {
        EXPECT_EQ(FillInspector::fillTypeForStyle(fillOf(shape)), FillInspector::DoubleLinearBlend);
        // rgb() compares 8 bits per channel, so tiny differences from the conversion between
        // colour types do not matter.
        EXPECT_EQ(fillOf(shape)->color().toQColor().rgb(), startColour.rgb());
        EXPECT_EQ(fillOf(shape)->gradientColor().toQColor().rgb(), endColour.rgb());
    }

    QTemporaryDir folder;
    // The list below holds plain pointers, so the reopened document is kept in this scope for as
    // long as they are read.
    Ref<GraphDocument> reopened;
    const QList<Graphic*> reread = InspectorTestSupport::savedAndReopenedShapes(shown.document.get(), folder, QStringLiteral("Fills.morvane"), reopened);
    ASSERT_EQ(reread.size(), 2);
    for (Graphic* shape : reread) {
        const FillStyleElement* fill = fillOf(shape);
        EXPECT_EQ(FillInspector::fillTypeForStyle(fill), FillInspector::DoubleLinearBlend);
        EXPECT_EQ(fill->color().toQColor().rgb(), startColour.rgb());
        EXPECT_EQ(fill->gradientColor().toQColor().rgb(), endColour.rgb());
    }

    // Each action comes off in one step, newest first.
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        ASSERT_TRUE(undo->canUndo());
        // The steps come back as fill type, blend colour, fill colour and fill type again; each
        // name is read before its undo removes it.
        EXPECT_EQ(undo->undoActionName(), steps[i]);
        undo->undo();
        QCoreApplication::processEvents();
    }
    // Nothing may remain after the four undos, so no action left a hidden extra step.
    EXPECT_FALSE(undo->canUndo());
    // The first shape is solid again, the kind it had before the first menu choice.
    EXPECT_EQ(FillInspector::fillTypeForStyle(fillOf(shapes.first())), FillInspector::Solid);
    // The registry is shared by the whole process, so its inspectors are removed to keep them from
    // reaching a later test.
    registry.removeAllInspectors();
}
