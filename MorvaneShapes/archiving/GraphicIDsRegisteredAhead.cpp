#include "archiving/GraphicIDsRegisteredAhead.h"

#include "graphics/CommonGraphicClass.h"
#include "graphics/Graphic.h"

#include <algorithm>
#include <utility>

bool GraphicIDsRegisteredAhead::placesOnlyItself(const Graphic& graphic)
{
    // Exact classes: a subclass may place more when put on a canvas.
    return commonGraphicClass(graphic) != CommonGraphicClass::Other;
}

void GraphicIDsRegisteredAhead::join(const QList<Ref<Graphic>>& graphics)
{
    if (m_stopped)
        return;
    for (const Ref<Graphic>& graphic : graphics) {
        if (!graphic)
            continue;
        const qint32 id = graphic->uniqueID();
        if (id == 0 || !placesOnlyItself(*graphic)) {
            stop();
            return;
        }
        // One search: an identifier met before leaves the size as it was (and the table is let go).
        const qsizetype before = m_registered.table.size();
        m_registered.table.emplace(id, graphic.get());
        if (m_registered.table.size() == before) {
            stop();
            return;
        }
        m_registered.highest = std::max(m_registered.highest, id);
    }
}

void GraphicIDsRegisteredAhead::stop()
{
    m_stopped = true;
    m_registered = {};
}

std::optional<GraphicIDsRegisteredAhead::Registered> GraphicIDsRegisteredAhead::take()
{
    if (m_stopped)
        return std::nullopt;
    m_stopped = true;
    return std::exchange(m_registered, {});
}
