/*
 * Flattens the graphics, their layers, attachments and group members, and the canvas's rank
 * groups, into one sequence of numbers and pointers. The canvas comes first, then the graphics in
 * the given order with group members nested, then the rank groups. End marks close the lists of
 * varying length. Objects go in by address, so the sequence reflects which objects are involved,
 * and a changed order changes it too.
 */
#include "layout/OutlineInputs.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "layout/LayoutInfo.h"
#include "lines/LineGraphic.h"

namespace {

// Marks the end of a list, so that two lists of different lengths never read alike.
constexpr quintptr kEndOfList = ~quintptr(0);

} // namespace

OutlineInputs OutlineInputs::of(const QList<Graphic*>& graphics, const KMModel* canvas)
{
    OutlineInputs inputs;
    inputs.add(canvas);
    for (const Graphic* graphic : graphics)
        inputs.addGraphic(graphic);
    inputs.add(kEndOfList);
    // Without a canvas or its layout info the sequence ends after the graphics' end mark.
    if (const LayoutInfo* info = canvas ? canvas->layoutInfo() : nullptr) {
        const auto addGroup = [&inputs](const QList<Ref<Graphic>>& group) {
            for (const Ref<Graphic>& member : group)
                inputs.add(member.get());
            inputs.add(kEndOfList);
        };
        addGroup(info->minRankGroup());
        addGroup(info->maxRankGroup());
        for (const QList<Ref<Graphic>>& group : info->rankGroups())
            addGroup(group);
    }
    return inputs;
}

void OutlineInputs::addGraphic(const Graphic* graphic)
{
    add(graphic);
    // Going through quint32 stops a negative id from being sign-extended: with 64-bit pointers, -1
    // becomes 0xFFFFFFFF and stays distinct from kEndOfList.
    add(quintptr(quint32(graphic->uniqueID())));
    const KMLayer* layer = graphic->layer();
    add(layer);
    const bool line = graphic->isConsideredALine();
    // Packs five yes-or-no facts into bits 0 to 4. A locked line on a visible, unlocked layer
    // gives 1 + 4 + 8 = 13; without a layer the top two bits are 0.
    add(quintptr(line) | quintptr(graphic->isLineLabel()) << 1 | quintptr(graphic->isLocked()) << 2
        | quintptr(layer && layer->isVisible()) << 3 | quintptr(layer && layer->isLocked()) << 4);
    add(graphic->subgraphBackground());
    add(graphic->collapsedBackground());
    // Lines attached to this one's points.
    for (const Ref<Connection>& attached : graphic->connections())
        add(quintptr(quint32(attached->targetInfo())));
    add(kEndOfList);
    if (line) {
        if (const auto* ends = dynamic_cast<const LinelikeConnectingGraphic*>(graphic)) {
            // A missing end still adds two entries, null and 0, so the count is fixed and no end
            // mark is needed.
            for (const Connection* end : {ends->tail(), ends->head()}) {
                add(end ? end->target() : nullptr);
                add(quintptr(quint32(end ? end->targetInfo() : 0)));
            }
        }
        // Only whether there are two points or more is kept, so going from 2 to 3 changes nothing
        // here.
        if (const auto* polyline = dynamic_cast<const LineGraphic*>(graphic))
            add(quintptr(polyline->pointCount() >= 2));
    }
    // Members are added in full by recursion, and the end mark separates the last member from the
    // graphic after the group.
    if (const Group* group = graphic->asGroup()) {
        for (const Ref<Graphic>& member : group->graphics())
            addGraphic(member.get());
        add(kEndOfList);
    }
}
