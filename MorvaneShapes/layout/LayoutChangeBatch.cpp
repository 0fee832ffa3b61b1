/*
 * Pairs calls made in the constructor with their opposites in the destructor. Bounds edits are
 * stopped before the collected changes are flushed, and undo registration comes back on last. With
 * a null canvas just the bounds edits take place.
 */
#include "layout/LayoutChangeBatch.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "Foundation/UndoManager.h"

#include <QDebug>

#include <exception>

LayoutChangeBatch::LayoutChangeBatch(KMModel* canvas, const QList<Graphic*>& graphics)
    : m_canvas(canvas), m_graphics(graphics)
{
    // When the canvas is already collecting, the flush is left to whoever started that.
    m_collecting = m_canvas && !m_canvas->isAccumlatingGraphicChanges();
    if (m_collecting) {
        m_canvas->accumulateGraphicChanges();
        m_canvas->graphicsWillChange(m_graphics);
    }
    m_undo = m_canvas ? m_canvas->undoManager() : nullptr;
    if (m_undo)
        m_undo->disableUndoRegistration();
    for (Graphic* graphic : m_graphics)
        graphic->startBoundsManipulation();
}

LayoutChangeBatch::~LayoutChangeBatch()
{
    // Announcing the batch reaches observers; whatever they throw, undo comes back on.
    try {
        for (Graphic* graphic : m_graphics)
            graphic->stopBoundsManipulation();
        if (m_collecting)
            m_canvas->flushGraphicChanges();
    } catch (const std::exception& e) {
        qWarning().noquote() << "Exception closing a layout's changes:" << e.what();
    }
    if (m_undo)
        m_undo->enableUndoRegistration();
}
