/*
 * Moves a ruler guide undoably: the old position goes to the canvas's undo manager, the new one is
 * stored, and only then is the canvas told, so that it finds the guide already moved.
 */
#include "guides/KMManualGuide.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"

#include "Foundation/UndoManager.h"

QColor KMManualGuide::manualGuideColor()
{
    return QColor::fromRgbF(1.0f, 0.42f, 1.0f);
}

KMModel* KMManualGuide::model() const
{
    return m_model.get();
}

void KMManualGuide::setModel(KMModel* model)
{
    m_model = model;
}

void KMManualGuide::setPosition(float position)
{
    const float old = this->position();
    KMModel* canvas = m_model.get();
    if (!canvas) {
        KMPositionGuide::setPosition(position);
        return;
    }
    if (GraphDocument* document = canvas->document())
        document->prepareUndoToDisplayTheActiveDocument();
    // Undoing runs this same method, which registers the opposite move and so gives redo; the
    // captured Ref keeps the guide alive as long as the action.
    if (UndoManager* undo = canvas->undoManager())
        undo->registerUndoWithTarget(canvas, [self = Ref<KMManualGuide>(this), old] { self->setPosition(old); });
    KMPositionGuide::setPosition(position);
    if (isVertical())
        canvas->verticalGuideChangedPosition(this, old);
    else
        canvas->horizontalGuideChangedPosition(this, old);
}
