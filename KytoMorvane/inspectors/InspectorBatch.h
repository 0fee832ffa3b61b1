#pragma once
// The panes' write-back: a change to many graphics made inside one change batch on each of their
// canvases, so that each canvas announces it once, and named as one undo step on each canvas's
// undo manager.
#include "KytoInspector/KIInspector.h"

#include <QList>
#include <QString>

#include <functional>

class Graphic;
class KMModel;

// Runs change between accumulateGraphicChanges and flushGraphicChanges of every canvas (null
// canvases and repeats are skipped); when change answers true, every canvas's undo manager gets
// the undo name of undoKey (looked up in the model library's "UndoStrings"). Answers change's
// answer.
bool changeInBatch(const QList<KMModel*>& models, const QString& undoKey, const std::function<bool()>& change);

// The canvases of the graphics, each once, in the order met (graphics on none are skipped).
QList<KMModel*> canvasesOfGraphics(const QList<Graphic*>& graphics);

// Whether graphic is its canvas's background graphic, which no geometry or style pane inspects.
bool isCanvasBackgroundGraphic(const Graphic* graphic);
// The objects without any canvas's background graphic: the registry hands every graphic to a
// pane that takes graphics, and such a pane then leaves the background out itself.
KIInspectedObjects withoutCanvasBackgroundGraphics(const KIInspectedObjects& objects);

// A control's action that runs only while the pane is not refreshing its controls: their setters
// send the same signals a user's change does.
template <typename Action>
auto unlessUpdating(const bool& updating, Action action)
{
    return [&updating, action] {
        if (!updating)
            action();
    };
}
