// A user's session with the Canvas Size, Grid, Document and Document Data panes, offscreen: the
// panes open from the inspector list as the Window menu opens them and inspect the document
// window's current canvas and document; the canvas is sized, its grid shown, a margin and the
// subject set through the panes' own controls; each was one undo step, and the document saved
// and opened again keeps them.
#include "InspectorTestSupport.h"
#include "ShellTestSupport.h"

#include "inspectors/CanvasSizeInspector.h"
#include "inspectors/DocumentInspector.h"
#include "inspectors/DocumentMetadataInspector.h"
#include "inspectors/GridInspector.h"
#include "inspectors/InspectorManager.h"
#include "shell/KytoMorvaneBundle.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/PrintInfo.h"
#include "Foundation/UndoManager.h"
#include "KytoInspector/KIInspectorGroup.h"
#include "KytoInspector/KIInspectorRegistry.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using InspectorTestSupport::activate;
using InspectorTestSupport::typeIntoField;

namespace {

// The shared registry knows each pane by its identifier. Session uses the same string twice, to
// fetch the pane object and to force its window open, so a wrong one shows up as a null pointer in
// Session.
const QString kCanvasSizePane = QStringLiteral("com.morvane.KytoMorvane.CanvasSizeInspector");
const QString kGridPane = QStringLiteral("com.morvane.KytoMorvane.GridInspector");
const QString kDocumentPane = QStringLiteral("com.morvane.KytoMorvane.DocumentInspector");
const QString kDocumentDataPane = QStringLiteral("com.morvane.KytoMorvane.DocumentMetadataInspector");


// Opens a document window and finds the four panes in the process-wide registry. The window is a
// member, so it is ready before the constructor body asks for the current canvas, and it is still
// there when the destructor body empties the registry. The pane pointers are plain borrowed ones
// and must not be used after that.
struct Session {
    Session()
    {
        InspectorManager::loadInspectors();
        // The list file is read only while the canvas size pane is still absent from the registry,
        // so registrations already present are not loaded a second time.
        if (!registry().inspectorWithIdentifier(kCanvasSizePane))
            registry().loadRegistrationsFromFile(InspectorManager::inspectorListPath(), KytoMorvaneBundleIdentifier);
        // A pane that is absent or of another class becomes null here instead of failing; the test
        // asserts all four before using them.
        canvasSize = dynamic_cast<CanvasSizeInspector*>(registry().inspectorWithIdentifier(kCanvasSizePane));
        grid = dynamic_cast<GridInspector*>(registry().inspectorWithIdentifier(kGridPane));
        properties = dynamic_cast<DocumentInspector*>(registry().inspectorWithIdentifier(kDocumentPane));
        data = dynamic_cast<DocumentMetadataInspector*>(registry().inspectorWithIdentifier(kDocumentDataPane));
        // One inch on the rulers stands for one inch on paper, so a typed "10 in" comes to 10 x 72
        // = 720 points.
        canvas()->displayScale()->setDisplay(1, KMScale::Inches, 1, KMScale::Inches);
        registry().forceInspectorsVisible({kCanvasSizePane, kGridPane, kDocumentPane, kDocumentDataPane});
        QCoreApplication::processEvents();
        // Pending events run first, so that the open undo group is closed before the history is
        // cleared. The test later undoes exactly its own steps and expects nothing beneath them.
        undo()->removeAllActions();
    }
    ~Session() { registry().removeAllInspectors(); }
    static KIInspectorRegistry& registry() { return KIInspectorRegistry::sharedInspector(); }
    UndoManager* undo() const { return shown.document->undoManager(); }
    KMModel* canvas() const { return shown.controller->currentModel(); }

    ShellTestSupport::ShownDocument shown;
    CanvasSizeInspector* canvasSize = nullptr;
    GridInspector* grid = nullptr;
    DocumentInspector* properties = nullptr;
    DocumentMetadataInspector* data = nullptr;
};

} // namespace

// Each action of the session adds its undo name to a list. After the values have been checked in
// the live document and in the reopened one, the list is walked backwards against the undo
// manager.
TEST(CanvasPanesUser, ACanvasIsSizedGivenAGridMarginsAndASubjectThatSurviveSavingAndUndoStepByStep)
{
    Session s;
    ASSERT_TRUE(s.canvasSize && s.grid && s.properties && s.data) << "the four panes are in the application's list";
    for (KIInspector* pane : {static_cast<KIInspector*>(s.canvasSize), static_cast<KIInspector*>(s.grid),
                              static_cast<KIInspector*>(s.properties), static_cast<KIInspector*>(s.data)}) {
        KIInspectorWindow* window = s.registry().groupOfInspector(pane)->window();
        ASSERT_TRUE(window && window->isShown()) << pane->identifier().toStdString();
    }
    // The test itself never hands the panes an object: they must have picked up the window's
    // current canvas and document on their own.
    ASSERT_EQ(s.canvasSize->selectedModels(), QList<KMModel*>{s.canvas()});
    ASSERT_EQ(s.properties->document(), s.shown.document.get());
    ASSERT_EQ(s.data->document(), s.shown.document.get());

    QStringList steps;
    // Runs the events that close the undo group, then checks that the newest action carries the
    // expected name. The name is kept for the walk back at the end.
    auto settled = [&](const char* undoKey) {
        QCoreApplication::processEvents();
        steps.append(MorvaneUndoActionName(QString::fromUtf8(undoKey)));
        EXPECT_EQ(s.undo()->undoActionName(), steps.last());
    };
    typeIntoField(s.canvasSize->widthField(), QStringLiteral("10 in"));
    settled("Resize Canvas");
    typeIntoField(s.canvasSize->heightField(), QStringLiteral("5 in"));
    settled("Resize Canvas");
    activate(s.grid->showsGridCheckbox()->window());
    // On the box itself, at the start of the row.
    QTest::mouseClick(s.grid->showsGridCheckbox(), Qt::LeftButton, {}, QPoint(8, s.grid->showsGridCheckbox()->height() / 2));
    settled("Show Grid Change");
    typeIntoField(s.grid->gridIntervalField(), QStringLiteral("4"));
    settled("Major Grid Spacing");
    typeIntoField(s.properties->marginField(DocumentInspector::Left), QStringLiteral("0.5 in"));
    settled("Margin Change");
    typeIntoField(s.data->subjectField(), QStringLiteral("Garden plan"));
    QCoreApplication::processEvents();
    // The name is taken from the undo manager as it stands, so the wording is not checked here,
    // only that the same name comes back when the steps are undone.
    steps.append(s.undo()->undoActionName());
    // An author added is named at once, through the refresh the new row brings.
    activate(s.data->addButton()->window());
    QTest::mouseClick(s.data->addButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    steps.append(s.undo()->undoActionName());
    // Adding the author must leave the keyboard focus in an editor for the new row; the name is
    // typed into whatever widget has the focus.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Ada"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // Adding the row and naming it are recorded as two entries, so the walk back needs two
    // separate undo steps for them.
    steps.append(s.undo()->undoActionName());
    EXPECT_EQ(s.shown.document->userData().value(DocumentMetadataInspector::AuthorsKey).toList(), QVariantList{QStringLiteral("Ada")});

    // At 72 points to the inch, 10 in by 5 in is 720 by 360.
    EXPECT_EQ(s.canvas()->canvasSize(), QSizeF(720, 360));
    EXPECT_TRUE(s.canvas()->gridInfo()->showsGrid());
    // The typed 4 divides an inch: 72 / 4 = 18 points. The reopened document is asked for the 4
    // itself.
    EXPECT_FLOAT_EQ(s.canvas()->gridInfo()->gridSpacing(), 18);
    EXPECT_FLOAT_EQ(s.shown.document->printInfo()->leftMargin(), 36);
    EXPECT_EQ(s.shown.document->userData().value(DocumentMetadataInspector::SubjectKey).toString(), QStringLiteral("Garden plan"));

    // Declared before the reopened document, so the folder is deleted only after that reference
    // has been released.
    QTemporaryDir folder;
    Ref<GraphDocument> reopened;
    InspectorTestSupport::savedAndReopenedShapes(s.shown.document.get(), folder, QStringLiteral("Sized.morvane"), reopened);
    ASSERT_TRUE(reopened && !reopened->models().isEmpty());
    KMModel* reread = reopened->models().first().get();
    EXPECT_EQ(reread->canvasSize(), QSizeF(720, 360));
    EXPECT_TRUE(reread->gridInfo()->showsGrid());
    EXPECT_EQ(reread->gridInfo()->majorGridSpacing(), 4);
    EXPECT_FLOAT_EQ(reopened->printInfo()->leftMargin(), 36);
    EXPECT_EQ(reopened->userData().value(DocumentMetadataInspector::SubjectKey).toString(), QStringLiteral("Garden plan"));
    EXPECT_EQ(reopened->userData().value(DocumentMetadataInspector::AuthorsKey).toList(), QVariantList{QStringLiteral("Ada")});

    // Eight names were recorded, newest last. Running out of steps early would mean that two
    // actions had merged into one; a step left over after the loop would mean that an action had
    // recorded more than one.
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        ASSERT_TRUE(s.undo()->canUndo());
        EXPECT_EQ(s.undo()->undoActionName(), steps[i]);
        s.undo()->undo();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(s.undo()->canUndo());
    EXPECT_FALSE(s.canvas()->gridInfo()->showsGrid());
    // The starting size was not noted, so this shows only that the typed size is gone.
    EXPECT_NE(s.canvas()->canvasSize(), QSizeF(720, 360));
}
