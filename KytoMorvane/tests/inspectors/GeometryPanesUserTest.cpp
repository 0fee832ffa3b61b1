// A user's session with the Geometry, Text Position and Shadow panes, offscreen: the panes open
// from the inspector list as the Window menu opens them, the canvas's two shapes are selected and
// changed through the panes' own controls, the document is saved and opened again with the
// changes, and each action was one undo step. While a shape's text is edited in place, the text
// settings reach only that text.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"

#include "inspectors/InspectorManager.h"
#include "inspectors/KMShadowVectorView.h"
#include "inspectors/KMTagMatrix.h"
#include "inspectors/PositionInspector.h"
#include "inspectors/ShadowInspector.h"
#include "inspectors/TextPositionInspector.h"
#include "inspectors/UnitTextField.h"
#include "shell/KytoMorvaneBundle.h"

#include "canvas/GraphTextView.h"
#include "canvas/GraphicView.h"
#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "text/TextArea.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"
#include "KytoInspector/KIInspectorGroup.h"
#include "KytoInspector/KIInspectorRegistry.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using InspectorTestSupport::activate;
using InspectorTestSupport::typeIntoField;

namespace {

// Session looks the panes up in the registry by these identifiers, so they must be the ones in the
// inspector list.
const QString kPositionPane = QStringLiteral("com.morvane.KytoMorvane.PositionInspector");
const QString kTextPositionPane = QStringLiteral("com.morvane.KytoMorvane.TextPositionInspector");
const QString kShadowPane = QStringLiteral("com.morvane.KytoMorvane.ShadowInspector");

// The cast gives null if the style holds no shadow element under that name. The tests use the
// result directly, so a graphic passed in must have one.
ShadowStyleElement* shadowOf(Graphic* graphic)
{
    return dynamic_cast<ShadowStyleElement*>(graphic->style()->styleNamed(ShadowElementName));
}


// The document window is a member, so it exists before the constructor's body runs. The body then
// loads the panes, shows them, selects the shapes and clears the undo history, in that order.
struct Session {
    Session()
    {
        InspectorManager::loadInspectors();
        // An earlier session of this process took the panes away again.
        if (!registry().inspectorWithIdentifier(kPositionPane))
            registry().loadRegistrationsFromFile(InspectorManager::inspectorListPath(), KytoMorvaneBundleIdentifier);
        // A pane that is missing from the list, or is of another class, leaves its pointer null;
        // the first test asserts on that before it uses them.
        position = dynamic_cast<PositionInspector*>(registry().inspectorWithIdentifier(kPositionPane));
        text = dynamic_cast<TextPositionInspector*>(registry().inspectorWithIdentifier(kTextPositionPane));
        shadow = dynamic_cast<ShadowInspector*>(registry().inspectorWithIdentifier(kShadowPane));
        registry().forceInspectorsVisible({kPositionPane, kTextPositionPane, kShadowPane});
        // Only shaped graphics are kept. The pointers own nothing and stay good as long as the
        // model keeps its graphics.
        for (const Ref<Graphic>& graphic : shown.controller->currentModel()->graphics())
            if (dynamic_cast<ShapedGraphic*>(graphic.get()))
                shapes.append(static_cast<ShapedGraphic*>(graphic.get()));
        QList<Graphic*> selected(shapes.begin(), shapes.end());
        shown.controller->selection()->clearAndSelectGraphics(selected);
        // Pending work is done before the history is emptied, so a step it might record is dropped
        // too and each test starts counting from nothing.
        QCoreApplication::processEvents();
        shown.document->undoManager()->removeAllActions();
    }
    // The registry is shared by the whole process. This body runs before the members are
    // destroyed, so the panes are removed while the document they inspected still exists.
    ~Session() { registry().removeAllInspectors(); }
    static KIInspectorRegistry& registry() { return KIInspectorRegistry::sharedInspector(); }
    UndoManager* undo() const { return shown.document->undoManager(); }

    ShellTestSupport::ShownDocument shown;
    PositionInspector* position = nullptr;
    TextPositionInspector* text = nullptr;
    ShadowInspector* shadow = nullptr;
    QList<ShapedGraphic*> shapes;
};

} // namespace

TEST(GeometryPanesUser, TwoShapesArePlacedTurnedGivenTextPlacesAndShadowsThatSurviveSavingAndUndoStepByStep)
{
    Session s;
    ASSERT_TRUE(s.position && s.text && s.shadow) << "the three panes are in the application's list";
    // The casts give the braced list one element type, which the loop needs.
    for (KIInspector* pane : {static_cast<KIInspector*>(s.position), static_cast<KIInspector*>(s.text), static_cast<KIInspector*>(s.shadow)}) {
        KIInspectorWindow* window = s.registry().groupOfInspector(pane)->window();
        ASSERT_TRUE(window && window->isShown());
    }
    ASSERT_EQ(s.shapes.size(), 2);
    ASSERT_EQ(s.position->selectedGraphics().size(), 2);
    ASSERT_TRUE(s.position->xTextField()->isVisible());

    // The shapes start without shadows, the checkbox turns them on.
    s.undo()->disableUndoRegistration();
    // Registration is off during this change, so it is no undo step, and undoing everything at the
    // end comes back to shapes without shadows.
    for (ShapedGraphic* shape : s.shapes)
        shadowOf(shape)->setDraws(false);
    s.undo()->enableUndoRegistration();
    QCoreApplication::processEvents();

    QStringList steps;
    // Runs pending events, then expects the newest undo name to be the translated key. The name is
    // also kept in steps, which the undo loop later walks backwards.
    auto settled = [&](const char* undoKey) {
        QCoreApplication::processEvents();
        steps.append(MorvaneUndoActionName(QString::fromUtf8(undoKey)));
        EXPECT_EQ(s.undo()->undoActionName(), steps.last());
    };
    typeIntoField(s.position->yTextField(), QStringLiteral("144"));
    settled("Set Bounds");
    // The typed -90 is stored as 270, the same turn counted from 0 upwards, and that is the value
    // the check expects.
    typeIntoField(s.position->rotationTextField(), QStringLiteral("-90"));
    settled("Rotation");
    // The panes' controls are in windows of their own, so the one holding the matrix is made
    // active before it is clicked.
    activate(s.text->textPlacementMatrix()->window());
    QTest::mouseClick(s.text->textPlacementMatrix(), Qt::LeftButton, {},
                      s.text->textPlacementMatrix()->cellFrameWithTag(TextPositionInspector::Bottom).center());
    settled("Set Text Placement");
    activate(s.shadow->fuzzyShadow()->window());
    // Turning the shadow on is named after its colour in the undo menu, hence the key on the next
    // line.
    QTest::mouseClick(s.shadow->shadowCheckbox(), Qt::LeftButton);
    settled("Set Shadow Color");
    typeIntoField(s.shadow->shadowVectorView()->xField(), QStringLiteral("6"));
    settled("Shadow Vector");

    // Used for the live shapes and again for the reopened ones. A failed ASSERT returns from the
    // lambda only, so the test itself goes on after it.
    auto check = [](const QList<Graphic*>& graphics) {
        for (Graphic* shape : graphics) {
            auto* solid = dynamic_cast<SolidGraphic*>(shape);
            ASSERT_NE(solid, nullptr);
            EXPECT_EQ(shape->bounds().y(), 144);
            EXPECT_EQ(shape->rotation(), 270);
            EXPECT_EQ(solid->textPlacement(), TextPositionInspector::Bottom);
            EXPECT_TRUE(shadowOf(shape)->draws());
            EXPECT_EQ(shadowOf(shape)->shadowVector().x(), 6);
        }
    };
    check(QList<Graphic*>(s.shapes.begin(), s.shapes.end()));

    // The folder is deleted with this object, so it has to outlive the saving and reopening.
    // Likewise reopened holds the document whose graphics the pointers in reread refer to.
    QTemporaryDir folder;
    Ref<GraphDocument> reopened;
    const QList<Graphic*> reread = InspectorTestSupport::savedAndReopenedShapes(s.shown.document.get(), folder, QStringLiteral("Placed.morvane"), reopened);
    ASSERT_EQ(reread.size(), 2);
    check(reread);

    // Five actions were recorded, so five undos, newest first, must empty the history. An action
    // that had made two steps would break the order of names or leave canUndo true at the end.
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        ASSERT_TRUE(s.undo()->canUndo());
        EXPECT_EQ(s.undo()->undoActionName(), steps[i]);
        s.undo()->undo();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(s.undo()->canUndo());
    EXPECT_FALSE(shadowOf(s.shapes.first())->draws());
    EXPECT_EQ(s.shapes.first()->rotation(), 0);
}

TEST(GeometryPanesUser, WhileAShapesTextIsEditedInPlaceTheTextSettingsReachOnlyThatText)
{
    Session s;
    ASSERT_EQ(s.shapes.size(), 2);
    for (ShapedGraphic* shape : s.shapes)
        shape->textArea()->setContents(QStringLiteral("Words"));
    // Giving the shapes their text is set-up; without this it could be taken for a step of the
    // test.
    s.undo()->removeAllActions();
    GraphicView* view = s.shown.controller->graphicView();
    activate(s.shown.window);
    // Session has selected both shapes, so a pane that went by the selection alone would change
    // the two of them.
    view->startEditingTextArea(s.shapes.first()->textArea(), nullptr);
    QCoreApplication::processEvents();
    // What follows depends on the editor being the focus widget of the document window, even while
    // the typing goes into the pane's own window.
    ASSERT_NE(dynamic_cast<GraphTextView*>(s.shown.window->focusWidget()), nullptr) << "the editor has the document window's focus";

    typeIntoField(s.text->horizontalPaddingTextField(), QStringLiteral("17"));
    EXPECT_EQ(s.shapes[0]->textArea()->paddingAroundTextInPixels(), 17u);
    // This can tell the shapes apart only as long as 17 is not the padding a new shape starts
    // with.
    EXPECT_NE(s.shapes[1]->textArea()->paddingAroundTextInPixels(), 17u) << "the other text is not being edited";
    EXPECT_EQ(s.undo()->undoActionName(), MorvaneUndoActionName(QStringLiteral("Set Side Padding")));
}
