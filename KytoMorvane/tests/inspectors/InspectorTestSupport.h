#pragma once
// Panes and a window controller of the tests' own: a probe pane that counts its updates and takes
// a chosen class, a stylish probe of one element name, and a controller that hands the registry
// a chosen list of objects.
#include "ShellTestSupport.h"

#include "inspectors/InspectorManager.h"
#include "inspectors/InspectorPanel.h"
#include "inspectors/StylishInspectorPanel.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/ShapedGraphic.h"

#include "Foundation/UndoManager.h"

#include "AppKit/ScriptedEventSource.h"

#include "shell/KytoMorvaneBundle.h"

#include "KytoInspector/KIInspectableController.h"
#include "KytoInspector/KIInspectorGroup.h"
#include "KytoInspector/KIInspectorRegistry.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

namespace InspectorTestSupport {

class ProbePane : public InspectorPanel {
public:
    explicit ProbePane(KFPredicate accepts = KFPredicate::isKindOfClassPredicate<Graphic>()) : m_accepts(std::move(accepts)) {}
    QString nibName() const override { return QStringLiteral("Probe"); }
    bool loadNib(const QString&) override
    {
        setInspectionView(new QWidget);
        return true;
    }
    void update() override { ++updates; }
    QString label() const override { return QStringLiteral("Probe"); }
    KFPredicate inspectsClass() const override { return m_accepts; }
    int updates = 0;

private:
    KFPredicate m_accepts;
};

class StylishProbe : public StylishInspectorPanel {
public:
    explicit StylishProbe(QString elementName) : m_elementName(std::move(elementName)) {}
    QString nibName() const override { return QStringLiteral("StylishProbe"); }
    bool loadNib(const QString&) override
    {
        setInspectionView(new QWidget);
        return true;
    }
    void update() override { ++updates; }
    QString label() const override { return m_elementName; }
    QString styleElementName() const override { return m_elementName; }
    int updates = 0;

private:
    QString m_elementName;
};

class ListController : public KIInspectableController {
public:
    void addInspectedObjects(KIInspectedObjects& objects) override { objects.append(list); }
    KIInspectedObjects list;
};

inline KIInspectedObject inspected(KFObject* object)
{
    return KIInspectedObject{Ref<KFObject>(object), {}};
}

// A pane registered under identifier (the registration's only required entry).
template <typename Pane>
Ref<Pane> registered(Ref<Pane> pane, const QString& identifier)
{
    pane->initWithDictionary({{QStringLiteral("identifier"), identifier}}, QString());
    return pane;
}

// The pane of the application's inspector list under identifier, shown in its inspector window
// as the Window menu shows it; null when the list has no such pane or its window stays hidden.
template <typename Pane>
Pane* showPaneFromInspectorList(const QString& identifier)
{
    InspectorManager::loadInspectors();
    KIInspectorRegistry& registry = KIInspectorRegistry::sharedInspector();
    // Another test of this process may have emptied the registry the list was read into.
    if (!registry.inspectorWithIdentifier(identifier))
        registry.loadRegistrationsFromFile(InspectorManager::inspectorListPath(), KytoMorvaneBundleIdentifier);
    auto* pane = dynamic_cast<Pane*>(registry.inspectorWithIdentifier(identifier));
    if (!pane)
        return nullptr;
    registry.forceInspectorsVisible({identifier});
    KIInspectorWindow* window = registry.groupOfInspector(pane)->window();
    return window && window->isShown() ? pane : nullptr;
}

// The last action (its event ended now) is one undo step named undoKey: it comes off whole and
// goes back on, and nothing is left to undo after it for the next action's check.
inline void expectOneUndoStep(UndoManager* undo, const char* undoKey)
{
    QCoreApplication::processEvents();
    EXPECT_EQ(undo->undoActionName(), MorvaneUndoActionName(QString::fromUtf8(undoKey)));
    undo->undo();
    EXPECT_FALSE(undo->canUndo()) << undoKey << " is one step";
    undo->redo();
    QCoreApplication::processEvents();
    undo->removeAllActions();
}

// The user's click into a pane's window makes it the active window. The offscreen platform
// also leaves no window active once a menu closes, where a window system gives activation back
// to the menu's window: that too is done here.
inline void activate(QWidget* window)
{
    if (QApplication::activeWindow() == window)
        return;
    ShellTestSupport::activateWindow(window);
    // The application's activation, which the offscreen platform does not announce.
    InspectorManager::sharedInspectorManager().didBecomeActive();
    QCoreApplication::processEvents();
}

// Clicks into the field in its active window, replaces its text by typing and enters it with
// Return, as the user does.
inline void typeIntoField(QLineEdit* field, const QString& text)
{
    activate(field->window());
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// A drag on view's own tracking loop (trackMouse): pressed at start, moved to start plus each
// offset in turn, released at the last place.
template <typename View>
void dragFrom(View* view, QPointF start, std::initializer_list<QPointF> offsets)
{
    ScriptedEventSource source;
    QPointF last = start;
    for (QPointF offset : offsets) {
        last = start + offset;
        source.addEvent(Event::mouse(EventType::LeftMouseDragged, last));
    }
    source.addEvent(Event::mouse(EventType::LeftMouseUp, last));
    view->trackMouse(Event::mouse(EventType::LeftMouseDown, start), source);
}

// The shaped graphics of canvas, in its order.
inline QList<Graphic*> shapesOf(KMModel* canvas)
{
    QList<Graphic*> shapes;
    for (const Ref<Graphic>& graphic : canvas->graphics())
        if (dynamic_cast<ShapedGraphic*>(graphic.get()))
            shapes.append(graphic.get());
    return shapes;
}

// The shaped graphics of a document saved into folder under name and read back into reopened
// (which holds them); none when saving or reading fails.
inline QList<Graphic*> savedAndReopenedShapes(KMAbstractDocument* document, const QTemporaryDir& folder, const QString& name,
                                              Ref<GraphDocument>& reopened)
{
    const QUrl url = QUrl::fromLocalFile(folder.filePath(name));
    KMError error;
    reopened = makeRef<GraphDocument>();
    if (!document->saveToURL(url, GraphDocument::FormatTypeName, KMAbstractDocument::SaveAsOperation, &error)
        || !reopened->readFromURL(url, GraphDocument::FormatTypeName, &error))
        return {};
    return shapesOf(reopened->models().first().get());
}

} // namespace InspectorTestSupport
