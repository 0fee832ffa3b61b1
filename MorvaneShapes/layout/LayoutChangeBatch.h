#pragma once
// The change batch a layout run applies its results in: the canvas collects the run's changes
// (unless it already does), undo registration is off (the run's undo was registered before it
// started) and every graphic of the run has a bounds edit open. Leaving the scope closes all
// three, also when applying the results throws, so undo is never left disabled.
#include <QList>

class Graphic;
class KMModel;
class UndoManager;

class LayoutChangeBatch {
public:
    LayoutChangeBatch(KMModel* canvas, const QList<Graphic*>& graphics);
    ~LayoutChangeBatch();
    LayoutChangeBatch(const LayoutChangeBatch&) = delete;
    LayoutChangeBatch& operator=(const LayoutChangeBatch&) = delete;

private:
    KMModel* m_canvas;
    QList<Graphic*> m_graphics;
    UndoManager* m_undo = nullptr;
    bool m_collecting = false;
};
