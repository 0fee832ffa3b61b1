/*
 * Applies text alignment and placement to a selection of graphics and tells whether either would
 * find a target. Alignment works on the text areas each graphic contributes, while placement goes
 * to solid graphics directly and descends into groups. Both changes name the undo step when given
 * an undo manager.
 */
#include "tools/TextAlignHelper.h"

#include "graphics/Group.h"
#include "graphics/SolidGraphic.h"
#include "text/TextArea.h"

#include "MorvaneShapes.h"
#include "Foundation/UndoManager.h"

namespace TextAlignHelperDetail {

void nameAlignment(UndoManager* undo)
{
    if (undo)
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Alignment")));
}

QList<TextArea*> editableTexts(const QList<Graphic*>& graphics)
{
    QList<TextArea*> texts;
    // Each graphic appends its own texts to the shared list, so the order follows the selection.
    for (Graphic* graphic : graphics)
        graphic->addEditableText(texts);
    return texts;
}

QList<Graphic*> members(Group* group)
{
    QList<Graphic*> list;
    for (const Ref<Graphic>& member : group->graphics())
        list.append(member.get());
    return list;
}

} // namespace TextAlignHelperDetail

void TextAlignHelper::align(int alignment, const QList<Graphic*>& graphics, UndoManager* undo) const
{
    for (TextArea* text : TextAlignHelperDetail::editableTexts(graphics))
        text->setHorizontalAlignment(alignment);
    TextAlignHelperDetail::nameAlignment(undo);
}

void TextAlignHelper::place(int placement, const QList<Graphic*>& graphics, UndoManager* undo) const
{
    for (Graphic* graphic : graphics) {
        // Skipping a locked group leaves out its members as well, since they are reached only
        // through it.
        if (graphic->isLocked())
            continue;
        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic))
            solid->setTextPlacement(placement);
        else if (auto* group = graphic->asGroup())
            place(placement, TextAlignHelperDetail::members(group), nullptr);
    }
    TextAlignHelperDetail::nameAlignment(undo);
}

bool TextAlignHelper::canAlignGraphics(const QList<Graphic*>& graphics)
{
    return !TextAlignHelperDetail::editableTexts(graphics).isEmpty();
}

bool TextAlignHelper::canPlaceGraphics(const QList<Graphic*>& graphics)
{
    // Follows the same rules as place() and has to stay in step with it: a selection of one locked
    // solid graphic gives false, an unlocked group holding an unlocked one gives true.
    for (Graphic* graphic : graphics) {
        if (graphic->isLocked())
            continue;
        if (dynamic_cast<SolidGraphic*>(graphic))
            return true;
        if (auto* group = graphic->asGroup(); group && canPlaceGraphics(TextAlignHelperDetail::members(group)))
            return true;
    }
    return false;
}
