// The script actions a document carries: found before a downloaded document opens, and removed
// when the user asks for them to be stripped.
#include "document/GraphDocument.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/UndoManager.h"

#include <algorithm>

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
    if (undo)
        undo->disableUndoRegistration();
    for (const QList<Ref<KMModel>>* list : {&m_masterModels, &m_models})
        for (const Ref<KMModel>& model : *list)
            for (const Ref<Graphic>& graphic : model->graphics())
                graphic->stripAppleScript();
    if (undo)
        undo->enableUndoRegistration();
}
