#pragma once
// A document of shapes inspected by one shown pane, for the tests of the geometry, text position
// and shadow panes: the canvas's archive to compare before and after undo, one-step undo checks,
// and typing into a field as the user does.
#include "InspectorTestSupport.h"

#include "MorvaneShapes.h"
#include "archiving/PropertyListExportContext.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

template <typename Pane>
struct PaneFixture {
    explicit PaneFixture(int shapeCount, const QString& identifier)
    {
        document = makeRef<GraphDocument>();
        if (document->models().isEmpty())
            document->addModel();
        for (int i = 0; i < shapeCount; ++i) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->setBounds(QRectF(10 + 60 * i, 10, 40, 30));
            canvas()->insertGraphic(shape, 0, nullptr);
            shapes.append(shape);
        }
        pane = InspectorTestSupport::registered(makeRef<Pane>(), identifier);
        pane->inspectionView()->setParent(&host);
        host.resize(360, 640);
        host.show();
        inspectShapes();
    }
    ~PaneFixture() { pane->inspectionView()->setParent(nullptr); }
    void inspect(const QList<Graphic*>& graphics)
    {
        KIInspectedObjects objects;
        for (Graphic* graphic : graphics)
            objects.append(InspectorTestSupport::inspected(graphic));
        pane->inspectObjects(objects);
        settle();
        undo()->removeAllActions();
    }
    void inspectShapes()
    {
        QList<Graphic*> graphics;
        for (const Ref<ShapedGraphic>& shape : shapes)
            graphics.append(shape.get());
        inspect(graphics);
    }
    KMModel* canvas() const { return document->models().first().get(); }
    UndoManager* undo() const { return document->undoManager(); }
    // The event ends: its undo group closes and the pane's refresh runs.
    static void settle() { QCoreApplication::processEvents(); }
    QByteArray archive() const
    {
        const Ref<PropertyListExportContext> context = makeRef<PropertyListExportContext>(document.get());
        return PropertyList::writeXML(canvas()->propertyListRepresentation(context.get()));
    }
    // The last action was one undo step of the given name, and undoing it restores before.
    void expectOneStep(const char* undoKey, const QByteArray& before)
    {
        settle();
        EXPECT_EQ(undo()->undoActionName(), MorvaneUndoActionName(QString::fromUtf8(undoKey)));
        const QByteArray after = archive();
        undo()->undo();
        settle();
        EXPECT_FALSE(undo()->canUndo()) << undoKey << " is one step";
        EXPECT_EQ(QString::fromUtf8(archive()), QString::fromUtf8(before)) << undoKey << ": undo restores the archive";
        undo()->redo();
        settle();
        EXPECT_EQ(QString::fromUtf8(archive()), QString::fromUtf8(after)) << undoKey << ": redo";
        undo()->removeAllActions();
    }
    // Replaces the field's text by typing, and enters it with Return.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }

    Ref<GraphDocument> document;
    QList<Ref<ShapedGraphic>> shapes;
    QWidget host;
    Ref<Pane> pane;
};
