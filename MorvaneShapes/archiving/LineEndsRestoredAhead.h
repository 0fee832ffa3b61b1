#pragma once
// The ends of lines built ahead of a canvas's load, resolved and connected while the batches of
// graphics join (on whichever thread joins them), so that the load after the read has only the
// rest to restore.
//
// A target lists its incoming connections in the order the load adds them: its lines' order in
// the graphics list, head before tail. An end is connected as soon as its target has joined, the
// ends that waited for a batch before that batch's own lines; that keeps the order while every
// graphic joined adds no connection when restored but a line's two ends. From the first batch
// holding any other (a label, a group, a shape with connections of its own) on, nothing more is
// connected here and the load restores the rest as it would have.
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>

class Connection;
class Graphic;
class ImportContextBase;

class LineEndsRestoredAhead {
public:
    // Takes the graphics of the next batch, in order, once table holds every graphic joined so far
    // (this batch's too); registeredIDs are the IDs this batch's graphics registered.
    void join(const QList<Ref<Graphic>>& graphics, const QList<qint64>& registeredIDs, ImportContextBase& table);
    // Leaves the ends still waiting to the load and connects nothing more.
    void stop();

private:
    struct WaitingEnd {
        Connection* end;
        Graphic* line;  // held by the graphics joined
        qsizetype next; // the next end waiting for the same target, or -1
    };
    struct Chain {
        qsizetype first = -1;
        qsizetype last = -1;
    };

    static bool addsNoConnectionButLineEnds(const Graphic& graphic);
    void wait(qint64 id, Connection* end, Graphic* line);

    // In the order the load would restore them: an end's index orders it among the others.
    QList<WaitingEnd> m_ends;
    QHash<qint64, Chain> m_waiting; // the ends waiting for the target of each ID
    bool m_stopped = false;
};
