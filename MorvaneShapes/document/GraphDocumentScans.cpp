// Scans over a document's graphics: the script actions it carries (found before a downloaded
// document opens, removed when the user asks for them to be stripped) and the file references
// it holds.
#include "document/GraphDocument.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Link.h"
#include "graphics/SolidGraphic.h"
#include "images/ImageReference.h"
#include "images/ImageFill.h"

#include "Foundation/UndoManager.h"

#include <algorithm>

// Walks the graphics of the canvases and master canvases to find script actions, strip them, or
// look for a file reference. The searches stop at the first match, while stripping visits each
// graphic and is kept out of the undo history.
bool GraphDocument::containsAppleScript() const
{
    for (const QList<Ref<KMModel>>* list : {&m_masterModels, &m_models})
        for (const Ref<KMModel>& model : *list) {
            const QList<Ref<Graphic>> graphics = model->graphics();
            if (std::any_of(graphics.cbegin(), graphics.cend(),
                            [](const Ref<Graphic>& graphic) { return graphic->containsAppleScript(); }))
                return true;
        }
    return false;
}

void GraphDocument::stripAppleScript()
{
    UndoManager* undo = undoManager();
    // Without this, undo could bring the stripped scripts back. The call must be paired with the
    // enabling one below, so add no early return between them.
    if (undo)
        undo->disableUndoRegistration();
    for (const QList<Ref<KMModel>>* list : {&m_masterModels, &m_models})
        for (const Ref<KMModel>& model : *list)
            for (const Ref<Graphic>& graphic : model->graphics())
                graphic->stripAppleScript();
    if (undo)
        undo->enableUndoRegistration();
}

// Empty for an untitled document and for a location that is not a local file.
QString GraphDocument::fileName() const
{
    return m_fileURL.isLocalFile() ? m_fileURL.toLocalFile() : QString();
}

bool GraphDocument::containsFileReference(const FileReference* reference) const
{
    // A link or image without a file reference yields null, which would compare equal to a null
    // argument and count as a match.
    if (!reference)
        return false;
    const auto holds = [reference](const Ref<Graphic>& graphic) {
        // References are compared by address, so an equal reference held in another object does
        // not match.
        if (const Link* action = graphic->link(); action && action->fileReference() == reference)
            return true;
        // Other kinds of graphic give null here, and the chain below then ends in false.
        const auto* solid = dynamic_cast<const SolidGraphic*>(graphic.get());
        const ImageFill* fill = solid ? solid->imageFill() : nullptr;
        const ImageReference* image = fill ? fill->imageReference() : nullptr;
        return image && image->fileReference() == reference;
    };
    for (const QList<Ref<KMModel>>* list : {&m_models, &m_masterModels})
        for (const Ref<KMModel>& model : *list) {
            const QList<Ref<Graphic>> graphics = model->graphics();
            if (std::any_of(graphics.cbegin(), graphics.cend(), holds))
                return true;
        }
    return false;
}
