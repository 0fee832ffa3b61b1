#pragma once
// Small helpers the canvas view's clipboard and drop code share: the graphics of a list of
// references, and naming the undo step of an edit on a canvas.
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "MorvaneShapes.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/RefList.h"

#include <QList>

namespace GraphicViewEditSupport {

inline QList<Graphic*> rawGraphics(const QList<Ref<Graphic>>& graphics)
{
    return rawPointers(graphics);
}

// Names the canvas's current undo step from the document model's "UndoStrings" table.
inline void nameUndoAction(KMModel* model, const char* name)
{
    if (UndoManager* undo = model ? model->undoManager() : nullptr)
        undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(name)));
}

} // namespace GraphicViewEditSupport
