#pragma once
// A canvas's table of graphic identifiers (KMModel::getUniqueIDForGraphic) for the graphics built
// ahead of a load, filled in their order as the batches join (on whichever thread joins them), so
// that the canvas takes the table whole and placing each graphic registers nothing on the opening
// thread.
//
// Placing graphics one by one gives each its own identifier where that is nonzero and free, and
// a new one otherwise: the table stands for that only while every graphic keeps its own, each
// nonzero and unique, and while none places other graphics beside itself (a group its members).
// From the first graphic that breaks this on, it holds nothing and the canvas registers each.
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>

#include <limits>
#include <optional>

class Graphic;

class GraphicIDsRegisteredAhead {
public:
    using Table = QHash<qint32, KFWeakRef<Graphic>>;
    struct Registered {
        Table table;
        qint32 highest = std::numeric_limits<qint32>::min();
    };

    // Takes the graphics of the next batch, in order (null where an entry gave none).
    void join(const QList<Ref<Graphic>>& graphics);
    // Holds nothing more.
    void stop();
    // What the graphics joined registered; none after stop() or the first take.
    std::optional<Registered> take();

private:
    static bool placesOnlyItself(const Graphic& graphic);

    Registered m_registered;
    bool m_stopped = false;
};
