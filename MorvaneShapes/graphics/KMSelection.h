#pragma once
// The selected graphics of one canvas, in the order they were selected. Changes nest
// (beginSelectionChange / endSelectionChange) and the outermost one is announced once:
// "KMGraphicSelectionWillChange" at its start; "KMGraphicSelectionDidChange", then the
// inspector framework's "KIInspectorSelectionDidChangeNotification", then the application's
// font panel update at its end. The selection does not keep its graphics alive: a graphic that
// is destroyed simply drops out of it.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoInspector/KIInspectableController.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Graphic;
class KMModel;

extern const QString KMGraphicSelectionWillChangeNotification; // "KMGraphicSelectionWillChange"
extern const QString KMGraphicSelectionDidChangeNotification;  // "KMGraphicSelectionDidChange"

class KMSelection : public KFObject {
public:
    KMSelection();
    ~KMSelection() override;

    void setGraphModel(KMModel* model);
    KMModel* graphModel() const;

    void postSelectionChange();
    void resetSelectionDepth() { m_massSelectionDepth = 0; }
    void beginSelectionChange();
    void endSelectionChange();
    bool doingSelectionChange() const { return m_massSelectionDepth > 0; }

    // In selection order.
    QList<Graphic*> selectedGraphics() const;
    // In the order of the canvas's graphics; graphics not in that list (group members) first.
    QList<Graphic*> orderedSelectedGraphics() const;
    bool graphicIsSelected(const Graphic* graphic) const;
    // Whether the graphic is the one selected graphic, answered without copying the selection
    // (views ask it for every graphic they redraw). A graphic gone since the last change still
    // counts until the selection is next read.
    bool isSoleSelectedGraphic(const Graphic* graphic) const
    {
        return m_selectedGraphics.size() == 1 && graphicIsSelected(graphic);
    }
    qsizetype count() const;
    // count() > 1, told from the first two members read: views ask it for every graphic a
    // change touches, and a count walks the whole selection.
    bool hasMultipleGraphics() const;
    // How many times the selection was read as a list (selectedGraphics or an ordered copy made
    // afresh): edits of many graphics read it a fixed number of times, never once per graphic.
    quint64 listReadCount() const { return m_listReads; }
    // How many times every member was visited, to count them, drop those gone or copy the
    // list: per event, a fixed number of times whatever the selection's size.
    quint64 walkCount() const { return m_walks; }

    void selectGraphics(const QList<Graphic*>& graphics);
    void selectGraphic(Graphic* graphic) { selectGraphics({graphic}); }
    void deselectGraphics(const QList<Graphic*>& graphics);
    void deselectGraphic(Graphic* graphic) { deselectGraphics({graphic}); }
    void clearSelection();
    void clearAndSelectGraphics(const QList<Graphic*>& graphics);
    void clearAndSelectGraphic(Graphic* graphic) { clearAndSelectGraphics({graphic}); }

    // The application's font panel follows the selection: installed by the application at
    // start-up, called with the selection in canvas order after every completed change.
    using FontManagerUpdate = std::function<void(const QList<Graphic*>&)>;
    static void setFontManagerUpdate(FontManagerUpdate update);

private:
    void purge() const; // drops graphics that no longer exist
    // Fills the ordered list by one walk of the canvas when that is cheaper than sorting; false
    // when it is not.
    bool orderSelectionByWalkingTheCanvas() const;

    mutable QList<KFWeakRef<Graphic>> m_selectedGraphics;
    // Membership by identity; an entry counts only while its weak reference still reads the
    // same object, so a new graphic at a dead one's address is never taken as selected.
    mutable QHash<const Graphic*, KFWeakRef<Graphic>> m_selectedGraphicsSet;
    mutable std::optional<QList<Graphic*>> m_orderedSelectedGraphics;
    quint32 m_massSelectionDepth = 0;
    mutable quint64 m_listReads = 0;
    mutable quint64 m_walks = 0;
    KFWeakRef<KMModel> m_graphModel;
};
