#pragma once
// Fixtures shared by the canvas tests: a document whose undo groups are opened by the test, a
// notification recorder, a graphic that paints its bounds, and a minimal group.
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"
#include "graphics/KMAbstractDrawingView.h"
#include "guides/KMManualGuide.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/Ref.h"
#include "KytoFoundation/RefList.h"

#include <QPainter>
#include <QStringList>

#include <vector>

namespace CanvasTest {

// A document that counts refused edits. Its undo manager groups by event as in the program;
// with no event loop running, what is registered outside an UndoStep forms one group that the
// next undo closes.
class TestDocument : public GraphDocument {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// One undo step for the scope.
class UndoStep {
public:
    explicit UndoStep(GraphDocument* document) : m_undo(document->undoManager()) { m_undo->beginUndoGrouping(); }
    ~UndoStep() { m_undo->endUndoGrouping(); }
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;

private:
    UndoManager* m_undo;
};

// Records every notification posted on the default centre while it lives (optionally only
// those with the given names).
class NotificationRecorder {
public:
    explicit NotificationRecorder(QStringList names = {}) : m_names(std::move(names))
    {
        NotificationCenter::defaultCenter().addObserver(this, QString(), nullptr, [this](const Notification& n) {
            if (m_names.isEmpty() || m_names.contains(n.name))
                posted.push_back(n);
        });
    }
    ~NotificationRecorder() { NotificationCenter::defaultCenter().removeObserver(this); }
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    QStringList names() const
    {
        QStringList list;
        for (const Notification& n : posted)
            list.append(n.name);
        return list;
    }
    int count(const QString& name, const void* sender = nullptr) const
    {
        int c = 0;
        for (const Notification& n : posted)
            c += n.name == name && (!sender || n.sender == sender);
        return c;
    }
    void clear() { posted.clear(); }

    std::vector<Notification> posted;

private:
    QStringList m_names;
};

// Paints its bounds in its colour; records the order it was drawn in.
class BoxGraphic : public Graphic {
public:
    explicit BoxGraphic(QString label = {}, QColor color = Qt::black) : label(std::move(label)), color(color) {}
    void drawInView(KMAbstractDrawingView* view) override
    {
        if (QPainter* painter = view->painter())
            painter->fillRect(bounds(), color);
    }
    QString label;
    QColor color;
};

inline Ref<BoxGraphic> box(const QString& label = {}, const QRectF& bounds = QRectF(0, 0, 10, 10))
{
    Ref<BoxGraphic> g = Graphic::create<BoxGraphic>(label);
    g->reallySetBounds(bounds);
    return g;
}

// The least group: owns its members, is their group, hears their changes.
class TestGroup : public Graphic {
public:
    void setMembers(const QList<Ref<Graphic>>& members)
    {
        m_members = members;
        for (const Ref<Graphic>& m : m_members)
            m->setGroupPointer(this);
    }
    QList<Graphic*> memberGraphics() const override
    {
        return rawPointers(m_members);
    }
    void setLayer(KMLayer* layer) override
    {
        Graphic::setLayer(layer);
        for (const Ref<Graphic>& m : m_members)
            m->setLayer(layer);
    }
    void didChange(qint32 bits) override
    {
        heard.append(bits);
        Graphic::didChange(bits);
    }
    QList<qint32> heard;

private:
    QList<Ref<Graphic>> m_members;
};

inline QStringList labels(const QList<Ref<Graphic>>& graphics)
{
    QStringList list;
    for (const Ref<Graphic>& g : graphics) {
        auto* b = dynamic_cast<BoxGraphic*>(g.get());
        list.append(b ? b->label : QStringLiteral("?"));
    }
    return list;
}

// The positions of ruler guides, in list order.
inline QList<float> rulerGuidePositions(const QList<Ref<KMManualGuide>>& guides)
{
    QList<float> positions;
    for (const Ref<KMManualGuide>& guide : guides)
        positions.append(guide->position());
    return positions;
}

// How many graphics each of the canvas's own layers holds, from the top.
inline QList<qsizetype> layerGraphicCounts(const KMModel& canvas)
{
    QList<qsizetype> list;
    for (const Ref<KMLayer>& layer : canvas.layers())
        list.append(layer->graphicCount());
    return list;
}

// The canvases' titles, in list order.
inline QStringList titles(const QList<Ref<KMModel>>& models)
{
    QStringList list;
    for (const Ref<KMModel>& m : models)
        list.append(m->sheetTitle());
    return list;
}

// A document with one canvas (the one every new document has).
struct CanvasFixture {
    CanvasFixture()
    {
        document = makeRef<TestDocument>();
        canvas = document->models().first();
    }
    UndoManager* undo() const { return document->undoManager(); }
    Ref<TestDocument> document;
    Ref<KMModel> canvas;
};

// A master canvas shown on the fixture's canvas and on a second canvas of its document.
struct SharedMaster {
    explicit SharedMaster(CanvasFixture& f)
        : master(f.document->addMasterModel()), other(f.document->addModel()),
          onCanvas(f.canvas->addMasterModel(master.get())), onOther(other->addMasterModel(master.get()))
    {
    }
    Ref<KMModel> master;
    Ref<KMModel> other;
    KMLayerClone* onCanvas; // the master's layer as each canvas shows it
    KMLayerClone* onOther;
};

// A least group of one member, put on the fixture's canvas.
inline Ref<TestGroup> groupOnCanvas(CanvasFixture& f, const Ref<Graphic>& member)
{
    Ref<TestGroup> group = Graphic::create<TestGroup>();
    group->setMembers({member});
    f.canvas->insertGraphic(group, 0, nullptr);
    return group;
}

} // namespace CanvasTest
