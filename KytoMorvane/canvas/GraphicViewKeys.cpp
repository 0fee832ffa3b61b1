// The keys the canvas view handles once the window's mode controller has declined them (tool
// digits and hot keys go there first), pointer movement handed to the current tool, and the
// Delete key's command.
#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "tools/KMModeController.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"
#include "AppKit/QtEventSource.h"
#include "Foundation/UndoManager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {
// Deleting more graphics than this announces the change once, as one batch.
constexpr qsizetype kMostDeletionsAnnouncedSingly = 2;
} // namespace

void GraphicView::keyDown(const Event& event)
{
    KMModeController* modes = modeController();
    if (modes && modes->handleKeyDown(event))
        return;
    switch (event.firstCharacter()) {
    case EventKeys::Escape:
        if (KMSelection* sel = selection()) {
            if (Group* open = m_innermostOpenGroup.get())
                sel->clearAndSelectGraphic(open->greatestAncestor());
            else
                sel->clearSelection();
        }
        break;
    case EventKeys::Return:
    case EventKeys::Enter:
        if (!editingGraphic())
            selectCurrentText();
        break;
    case EventKeys::Tab:
        selectNextText(nullptr);
        break;
    case EventKeys::BackTab:
        selectPreviousText(nullptr);
        break;
    case EventKeys::Delete:
    case EventKeys::ForwardDelete:
        deleteSelection();
        break;
    case EventKeys::LeftArrow:
    case EventKeys::RightArrow:
    case EventKeys::UpArrow:
    case EventKeys::DownArrow:
        nudgeForKey(event);
        break;
    case EventKeys::PageDown:
    case EventKeys::PageUp:
        if (QScrollArea* scroll = enclosingScrollView()) {
            QScrollBar* bar = scroll->verticalScrollBar();
            const int page = bar->pageStep();
            bar->setValue(bar->value() + (event.firstCharacter() == EventKeys::PageDown ? page : -page));
        }
        break;
    default:
        break;
    }
    // Repeats that piled up while a slow move was drawn are dropped once the key is released.
    if (event.isARepeat && m_eventSource)
        if (const std::optional<Event> up = m_eventSource->nextEventMatchingMask(EventMasks::KeyUp, EventSource::distantPast, false))
            m_eventSource->discardEventsMatchingMask(EventMasks::KeyDown, *up);
}

void GraphicView::nudgeForKey(const Event& event)
{
    // Shift or Option asks for the other step: a device pixel with grid snapping, else a grid step.
    const bool alternate = event.has(ModifierFlag::Shift) || event.has(ModifierFlag::Option);
    m_nudgeKeyIsRepeat = event.isARepeat;
    switch (event.firstCharacter()) {
    case EventKeys::LeftArrow:
        alternate ? moveBackwardAndModifySelection() : moveLeft();
        break;
    case EventKeys::RightArrow:
        alternate ? moveForwardAndModifySelection() : moveRight();
        break;
    case EventKeys::UpArrow:
        alternate ? moveUpAndModifySelection() : moveUp();
        break;
    default:
        alternate ? moveDownAndModifySelection() : moveDown();
        break;
    }
    m_nudgeKeyIsRepeat = false;
}

void GraphicView::keyPressEvent(QKeyEvent* event)
{
    deliverKeyEvent(event);
}

bool GraphicView::focusNextPrevChild(bool next)
{
    Q_UNUSED(next);
    return false;
}

void GraphicView::keyReleaseEvent(QKeyEvent* event)
{
    // A held key's repeats come as releases and presses; the event source drops the releases, so
    // that a tool chosen by holding its hot key stays until the key really comes up.
    deliverKeyEvent(event);
}

void GraphicView::deliverKeyEvent(QKeyEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> converted = source.eventFromQtEvent(this, event);
    if (!converted)
        return;
    if (converted->type == EventType::FlagsChanged)
        flagsChanged(*converted);
    else if (converted->type == EventType::KeyDown)
        keyDown(*converted);
    else if (converted->type == EventType::KeyUp)
        keyUp(*converted);
}

void GraphicView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        return MorvaneView::mouseMoveEvent(event);
    QtEventSource source(this);
    const std::optional<Event> converted = source.eventFromQtEvent(this, event);
    if (!converted || converted->type != EventType::MouseMoved)
        return;
    if (KMModeController* modes = modeController())
        modes->mouseMoved(*converted, this);
    if (m_controller)
        m_controller->mouseMoved(*converted);
}

// ---- Delete ---------------------------------------------------------------------------------

void GraphicView::deleteSelection()
{
    KMModel* model = graphModel();
    KMSelection* sel = selection();
    GraphDocument* document = model ? model->document() : nullptr;
    if (!sel || !document || document->readOnly())
        return;
    UndoManager* undo = model->undoManager();
    const QList<Graphic*> selected = sel->selectedGraphics();
    if (selected.size() == 1 && !m_selectedKnobs.isEmpty()) {
        Graphic* graphic = selected.first();
        auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
        auto* line = dynamic_cast<LineGraphic*>(graphic);
        if (shaped || line) {
            const QList<int> knobs = m_selectedKnobs;
            for (auto it = knobs.crbegin(); it != knobs.crend(); ++it) {
                if (shaped)
                    shaped->deleteKnob(*it);
                else
                    line->deleteKnob(*it);
            }
            clearKnobSelection();
            if (undo)
                undo->setActionName(MorvaneUndoActionName(QStringLiteral("Delete Point")));
            return;
        }
    }
    const QList<Graphic*> doomed = filterLockedGraphics(selected);
    if (doomed.isEmpty())
        return;
    // The deleted graphics stay alive in the undo history; they leave the selection here.
    const QList<Ref<Graphic>> keep(doomed.begin(), doomed.end());
    sel->beginSelectionChange();
    const bool batch = doomed.size() > kMostDeletionsAnnouncedSingly && !model->isAccumlatingGraphicChanges();
    if (batch)
        model->accumulateGraphicChanges();
    for (Graphic* graphic : doomed)
        graphic->deleteGraphic();
    if (batch)
        model->flushGraphicChanges();
    sel->deselectGraphics(doomed);
    sel->endSelectionChange();
    if (undo)
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Delete")));
}
