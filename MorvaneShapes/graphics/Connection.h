#pragma once
// One end of a dependent graphic (a line's tail or head, a connected shape's end, a label)
// attached to a target graphic: which graphic the end hangs on and where on it (targetInfo and
// position), the relay of the target's moves and deletion to the dependent, the crossing queries
// that place the end, and the archive that names the target by identifier, resolved in a second
// loading pass.
//
// Target information: 0 is the target's whole outline; n >= 1 is magnet n of a magnetic target
// (a number above its magnet count counts as the whole outline); for a target line, the index of
// one of its points, or 0 together with a non-zero position along its path.
//
// Neither the dependent nor the target is retained (both are weak); the dependent retains the
// connection and the target lists it among its incoming connections while it is connected.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QPointF>
#include <QVariant>
#include <QVariantMap>

#include <utility>

class Graphic;
class KMExportContext;
class KMImportContext;

class Connection : public KFObject {
public:
    Connection() = default;
    // A connection to target at targetInfo, not yet connected (what newConnectionAtPoint makes).
    Connection(Graphic* target, qint32 targetInfo);

    // Plain accessors: no undo, no notification.
    Graphic* target() const;
    void setTarget(Graphic* target);
    qint32 targetInfo() const { return m_targetInfo; }
    void setTargetInfo(qint32 targetInfo) { m_targetInfo = targetInfo; }
    float position() const { return m_position; }
    // Label connections make it undoable and place their label again.
    virtual void setPosition(float position) { m_position = position; }
    // The graphic that owns this end; null while disconnected.
    Graphic* dependent() const;
    // dependent() == graphic, for a live graphic.
    bool hasDependent(const Graphic* graphic) const;
    // Whether the target lists this connection among its incoming connections.
    bool isConnected() const { return m_connected; }
    // Label connections keep their numbers when the target's magnets are renumbered.
    virtual bool isLabelConnection() const { return false; }

    // Takes dependent as the owner and has the target list the connection (once).
    void connect(Graphic* dependent);
    // Takes the connection off the target's list (when it was listed) and forgets the dependent;
    // the target stays.
    void disconnect();
    // Puts connection at a line's end for dependent: the one there before lets go of its target
    // and the new one, when there is one, takes hold. True when there is a new one.
    static bool replaceEnd(Ref<Connection>& end, const Ref<Connection>& connection, Graphic* dependent);

    // Relays from the target to the dependent.
    virtual void targetMoved();
    virtual void targetDeleted();

    // The innermost collapsed subgraph enclosing graphic (the graphic itself not tested), or null.
    static Graphic* collapsedAncestor(const Graphic* graphic);
    // The graphic that answers the crossing queries: the background of the collapsed subgraph
    // that hides the target from a dependent outside it, else the target itself.
    Graphic* effectiveTarget() const;

    // Where the end meets the target, seen from point: false (crossing unchanged) with no target.
    bool findCrossingFromPoint(QPointF* crossing, QPointF point, bool orthogonally, qreal* score);
    bool findCrossing(QPointF* crossing);
    // The orthogonal-routing side code (0 none, 1 -y, 2 +y, 3 +x, 4 -x) of the target itself.
    int orthogonalBias(QPointF crossing, QPointF outsidePoint);

    // Archive: "ID" always, "Info" and "Position" only when not 0. Loading keeps the identifier;
    // restoreFromArchiveWithContext resolves it once every graphic of the canvas exists.
    QVariant archivedTargetID() const { return m_archivedTargetID; }
    void setArchivedTargetID(const QVariant& identifier) { m_archivedTargetID = identifier; }
    // Virtual so that a label connection held as a Connection writes and reads its own keys too.
    virtual QVariantMap propertyListRepresentation(KMExportContext* context) const;
    virtual void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context);
    void restoreFromArchiveWithContext(KMImportContext* context);
    // The end resolved to target and connected to dependent before the canvas's load restores its
    // graphic, as that restoring would have: the first takeRestoredAhead() after it answers true,
    // and the restoring then leaves the end as it is.
    void restoreAhead(Graphic* target, Graphic* dependent);
    bool takeRestoredAhead() { return std::exchange(m_restoredAhead, false); }
    // An end as an archive holds it: a dictionary, or (older files) the target's identifier alone.
    static Ref<Connection> endFromArchive(const QVariant& value, KMImportContext* context);

private:
    KFWeakRef<Graphic> m_dependent;
    KFWeakRef<Graphic> m_target;
    qint32 m_targetInfo = 0;
    float m_position = 0;
    QVariant m_archivedTargetID;
    bool m_connected = false;
    bool m_restoredAhead = false;
};
