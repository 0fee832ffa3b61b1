#pragma once
// A document of a few canvases inspected by one shown canvas or document pane: typing into its
// fields as the user does, one-step undo checks, and counting the beeps of refused entries.
#include "InspectorTestSupport.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"

#include "AppKit/Workspace.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

template <typename Pane>
struct CanvasPaneFixture {
    explicit CanvasPaneFixture(int canvasCount, const QString& identifier)
    {
        document = makeRef<GraphDocument>();
        while (document->models().size() < canvasCount)
            document->addModel();
        pane = InspectorTestSupport::registered(makeRef<Pane>(), identifier);
        pane->inspectionView()->setParent(&host);
        host.resize(360, 640);
        host.show();
        Workspace::sharedWorkspace().setBeepHandler([this] { ++beeps; });
        inspectCanvases();
    }
    ~CanvasPaneFixture()
    {
        Workspace::sharedWorkspace().setBeepHandler({});
        pane->inspectionView()->setParent(nullptr);
    }
    KMModel* canvas(int i = 0) const { return document->models().at(i).get(); }
    UndoManager* undo() const { return document->undoManager(); }
    void inspect(const QList<KFObject*>& objects)
    {
        KIInspectedObjects inspected;
        for (KFObject* object : objects)
            inspected.append(InspectorTestSupport::inspected(object));
        pane->inspectObjects(inspected);
        settleSetUp();
    }
    void inspectCanvases()
    {
        QList<KFObject*> canvases;
        for (const Ref<KMModel>& model : document->models())
            canvases.append(model.get());
        inspect(canvases);
    }
    // The event ends: its undo group closes and the pane's refresh runs.
    static void settle() { QCoreApplication::processEvents(); }
    // Changes made by the test itself, not the user: the history starts after them.
    void settleSetUp()
    {
        settle();
        if (undo()) // a read-only document records nothing
            undo()->removeAllActions();
    }
    // The last action was one undo step of the given name; undone and redone, it stays done.
    void expectOneStep(const char* undoKey)
    {
        settle();
        EXPECT_EQ(undo()->undoActionName(), MorvaneUndoActionName(QString::fromUtf8(undoKey)));
        undo()->undo();
        settle();
        EXPECT_FALSE(undo()->canUndo()) << undoKey << " is one step";
        undo()->redo();
        settle();
        undo()->removeAllActions();
    }
    // Replaces the field's text by typing, and enters it with Return.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }

    Ref<GraphDocument> document;
    QWidget host;
    Ref<Pane> pane;
    int beeps = 0;
};
