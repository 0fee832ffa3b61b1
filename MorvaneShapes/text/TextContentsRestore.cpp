/*
 * Turns a change to many texts into one undo step. keep() collects each text with its contents
 * beforehand, and the first text kept registers the step. The object and the step share one list,
 * so texts kept later join the step already registered. On undo, restore() first registers the
 * contents it is about to replace, then sets the kept ones back while the canvases batch their
 * change notices.
 */
#include "text/TextContentsRestore.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/TrackingLoop.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "Foundation/UndoManager.h"

void TextContentsRestore::keep(TextArea* text)
{
    Graphic* graphic = text ? text->solidGraphic() : nullptr;
    if (!graphic || !graphic->model())
        return;
    if (!m_kept) {
        UndoManager* undo = graphic->undoManager();
        if (!undo || !undo->isUndoRegistrationEnabled())
            return;
        if (GraphDocument* document = graphic->graphDocument())
            document->prepareUndoToDisplayTheActiveDocument();
        // The step takes the same list, so the texts pushed after registration still reach it.
        m_kept = std::make_shared<KeptList>();
        registerRestore(undo, m_kept);
    }
    m_kept->push_back({Ref<TextArea>(text), text->contents()->realTextStorage()});
}

void TextContentsRestore::registerRestore(UndoManager* undo, std::shared_ptr<KeptList> kept)
{
    // The undo manager is the document's and outlives its steps; the step holds its texts.
    undo->registerUndoWithTarget(undo, [undo, kept = std::move(kept)] { restore(undo, *kept); });
}

void TextContentsRestore::restore(UndoManager* undo, const KeptList& kept)
{
    // Read before any text is set back, since redo needs these contents.
    auto current = std::make_shared<KeptList>();
    current->reserve(kept.size());
    for (const Kept& entry : kept)
        current->push_back({entry.text, entry.text->contents()->realTextStorage()});
    registerRestore(undo, std::move(current));

    // Thousands of texts are announced once per canvas, not once each.
    QList<KMModel*> batches;
    for (const Kept& entry : kept) {
        Graphic* graphic = entry.text->solidGraphic();
        KMModel* canvas = graphic ? graphic->model() : nullptr;
        // A canvas that is already accumulating is left to whoever started it, and so is not
        // flushed below.
        if (canvas && !canvas->isAccumlatingGraphicChanges() && !batches.contains(canvas)) {
            canvas->accumulateGraphicChanges();
            batches.append(canvas);
        }
    }
    {
        // The inverse is registered above. The block ends the switch-off before the canvases are
        // flushed.
        const TrackingLoop::UndoRegistrationOff off(undo);
        // Last kept first, as separate steps would have run.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            it->text->setContents(it->contents);
    }
    for (KMModel* canvas : batches)
        canvas->flushGraphicChanges();
}
