// The canvas view's side of in-place text editing: which graphic is edited and by which editor,
// starting, moving between and ending the editing, and the canvas's own answers as a text client.
#include "canvas/GraphicView.h"

#include "canvas/GraphTextView.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelTexts.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "graphics/SolidGraphic.h"
#include "text/TextArea.h"

#include "AppKit/QtEventSource.h"
#include "AppKit/TextView.h"

#include <QApplication>
#include <QHideEvent>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// How far around an editor that goes away the canvas redraws (its border is erased).
constexpr qreal kEditorBorderOutset = 3; // points

bool layerTakesEdits(const Graphic* graphic)
{
    const KMLayer* layer = graphic->layer();
    return !layer || (layer->isVisible() && !layer->isLocked());
}
} // namespace

QWidget* GraphicView::editorView() const
{
    return m_editorView.data();
}

const TextArea* GraphicView::editingTextArea() const
{
    const auto* editor = dynamic_cast<const TextView*>(m_editorView.data());
    return editor ? dynamic_cast<const TextArea*>(editor->delegate()) : nullptr;
}

void GraphicView::setEditingGraphic(Graphic* graphic, QWidget* editor)
{
    if (!editor && m_editorView) {
        const auto* old = dynamic_cast<const TextView*>(m_editorView.data());
        const QRectF frame = old ? old->frame() : convertRectFromWidget(QRectF(m_editorView->geometry()));
        setNeedsDisplayInRect(frame.adjusted(-kEditorBorderOutset, -kEditorBorderOutset, kEditorBorderOutset, kEditorBorderOutset));
    }
    if (graphic) {
        if (KMSelection* sel = selection()) {
            sel->beginSelectionChange();
            sel->clearSelection();
            sel->selectGraphic(graphic->greatestAncestor());
            sel->endSelectionChange();
        }
    }
    m_editingGraphic = graphic;
    m_editorView = editor;
}

void GraphicView::startEditingTextArea(TextArea* text, const QPointF* click)
{
    // Views made before any editor was installed get one now.
    GraphTextView::registerClasses();
    if (text)
        text->startEditingWithEvent(click, this);
}

void GraphicView::editTextArea(TextArea* text)
{
    if (!text)
        return;
    text->startEditingWithEvent(nullptr, this);
    auto* editor = dynamic_cast<GraphTextView*>(m_editorView.data());
    if (!editor || editingTextArea() != text)
        return;
    // Measured once editing has begun: a new text's first editing empties its placeholder.
    editor->setSelectedRange({0, text->contents()->length()});
    const QPointer<GraphTextView> later(editor);
    QTimer::singleShot(0, editor, [later] {
        if (later)
            later->scrollSelectionToVisible();
    });
}

QList<TextArea*> GraphicView::selectedEditableGraphics() const
{
    QList<TextArea*> texts;
    for (Graphic* graphic : selectedGraphics())
        if (layerTakesEdits(graphic))
            graphic->addEditableText(texts);
    return texts;
}

void GraphicView::selectCurrentText()
{
    const QList<TextArea*> texts = selectedEditableGraphics();
    if (!texts.isEmpty())
        editTextArea(texts.first());
}

QList<TextArea*> GraphicView::allEditableTextInGraphics(const QList<Ref<Graphic>>& graphics)
{
    QList<TextArea*> texts;
    addTextInGraphics(graphics, texts, true);
    return texts;
}

void GraphicView::editTextAt(const QList<TextArea*>& texts, TextArea* current, int step)
{
    if (texts.isEmpty())
        return;
    const qsizetype count = texts.size();
    const qsizetype position = current ? texts.indexOf(current) : -1;
    qsizetype next;
    if (position < 0)
        next = step > 0 ? 0 : count - 1;
    else
        next = ((position + step) % count + count) % count;
    editTextArea(texts.at(next));
}

void GraphicView::selectNextText(TextArea* current)
{
    editTextAt(allEditableTextInGraphics(graphics()), current, 1);
}

void GraphicView::selectPreviousText(TextArea* current)
{
    editTextAt(allEditableTextInGraphics(graphics()), current, -1);
}

void GraphicView::insertNewline()
{
    for (Graphic* graphic : selectedGraphics())
        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic); solid && solid->textArea()) {
            editTextArea(solid->textArea());
            return;
        }
    QApplication::beep();
}

void GraphicView::endEditing()
{
    Graphic* graphic = m_editingGraphic.get();
    if (!graphic && !m_editorView)
        return;
    if (graphic) {
        // Held: ending may remove a graphic whose text was left empty.
        const Ref<Graphic> held(graphic);
        QList<TextArea*> texts;
        held->addText(texts);
        const TextArea* edited = editingTextArea();
        for (TextArea* text : texts)
            if (text == edited)
                text->endEditingInView(this);
    }
    if (m_editorView)
        m_editorView->hide(); // its text went with its graphic
    m_editingGraphic.reset();
    m_editorView.clear();
    updateRulers();
}

void GraphicView::hideEvent(QHideEvent* event)
{
    // A canvas the window stops showing keeps no editor open (a minimised window keeps it).
    if (!event->spontaneous())
        endEditing();
    MorvaneView::hideEvent(event);
}

void GraphicView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Every press is converted by an event source of its own, which cannot count clicks: Qt's
    // double-click event is the second click, the one that edits text.
    QtEventSource source(this);
    std::optional<Event> converted = source.eventFromQtEvent(this, event);
    if (!converted || converted->type != EventType::LeftMouseDown)
        return mousePressEvent(event);
    converted->clickCount = std::max(converted->clickCount, 2);
    EventSource* outer = std::exchange(m_eventSource, &source);
    mouseDown(*converted);
    m_eventSource = outer;
}

// ---- The canvas as a text client: it takes no typed text --------------------------------------

void GraphicView::insertText(const QString& text)
{
    Q_UNUSED(text);
    QApplication::beep();
}

qsizetype GraphicView::characterIndexForPoint(QPointF point) const
{
    Q_UNUSED(point);
    return 0;
}

QRectF GraphicView::firstRectForCharacterRange(NSRange range) const
{
    Q_UNUSED(range);
    return {};
}
