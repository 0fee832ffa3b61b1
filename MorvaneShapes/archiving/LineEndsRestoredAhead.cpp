#include "archiving/LineEndsRestoredAhead.h"

#include "archiving/ContextIdentifiers.h"
#include "archiving/ImportContextBase.h"
#include "graphics/CommonGraphicClass.h"
#include "graphics/Connection.h"
#include "graphics/SolidGraphic.h"
#include "lines/LineGraphic.h"

#include <algorithm>

bool LineEndsRestoredAhead::addsNoConnectionButLineEnds(const Graphic& graphic)
{
    // Exact classes: a subclass may connect more when restored.
    switch (commonGraphicClass(graphic)) {
    case CommonGraphicClass::Line:
        return true;
    case CommonGraphicClass::Solid:
        return !static_cast<const SolidGraphic&>(graphic).labelConnection();
    case CommonGraphicClass::Other:
        break;
    }
    return false;
}

void LineEndsRestoredAhead::wait(qint64 id, Connection* end, Graphic* line)
{
    const qsizetype index = m_ends.size();
    m_ends.append({end, line, -1});
    Chain& chain = m_waiting[id];
    if (chain.last >= 0)
        m_ends[chain.last].next = index;
    else
        chain.first = index;
    chain.last = index;
}

void LineEndsRestoredAhead::join(const QList<Ref<Graphic>>& graphics, const QList<qint64>& registeredIDs,
                                 ImportContextBase& table)
{
    if (m_stopped)
        return;
    for (const Ref<Graphic>& graphic : graphics) {
        if (graphic && !addsNoConnectionButLineEnds(*graphic)) {
            stop();
            return;
        }
    }
    // The ends that waited for a graphic of this batch come before the batch's own lines.
    QList<qsizetype> due;
    for (const qint64 id : registeredIDs) {
        const auto found = m_waiting.constFind(id);
        if (found == m_waiting.cend())
            continue;
        for (qsizetype i = found->first; i >= 0; i = m_ends[i].next)
            due.append(i);
        m_waiting.erase(found);
    }
    std::sort(due.begin(), due.end());
    for (const qsizetype i : std::as_const(due)) {
        const WaitingEnd& waiting = m_ends[i];
        if (Graphic* target = table.graphicFromIDIdentifier(waiting.end->archivedTargetID()))
            waiting.end->restoreAhead(target, waiting.line);
    }
    for (const Ref<Graphic>& graphic : graphics) {
        // Every graphic here is of one of the exact classes above: its type tells a line without
        // a search of the class tree.
        if (!graphic || commonGraphicClass(*graphic) != CommonGraphicClass::Line)
            continue;
        auto* line = static_cast<LineGraphic*>(graphic.get());
        for (Connection* end : {line->head(), line->tail()}) {
            if (!end)
                continue;
            const QVariant identifier = end->archivedTargetID();
            // An identifier that is no number names no graphic: the load resets the end.
            const std::optional<qint64> id = ContextIdentifiers::integerValue(identifier);
            if (!id)
                continue;
            if (Graphic* target = table.graphicFromIDIdentifier(identifier))
                end->restoreAhead(target, line);
            else
                wait(*id, end, line);
        }
    }
}

void LineEndsRestoredAhead::stop()
{
    m_stopped = true;
    m_ends.clear();
    m_waiting.clear();
}
