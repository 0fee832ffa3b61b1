// Find and replace over the texts of the whole document: one ordered list of texts, walked once
// round from the text being edited (or the current canvas); a match is selected in the in-place
// editor, on its own canvas.
#include "window/MorvaneWindowController.h"

#include "canvas/GraphTextView.h"
#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"

#include "MorvaneShapes.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "document/KMModelTexts.h"
#include "graphics/Graphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"
#include "text/TextContentsRestore.h"

#include "AppKit/ActionTable.h"
#include "AppKit/MenuItem.h"
#include "AppKit/SpellingPanel.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAFindPanel.h"

namespace MorvaneWindowControllerFindDetail {

GraphTextView* editorOf(GraphicView* view)
{
    return view ? dynamic_cast<GraphTextView*>(view->editorView()) : nullptr;
}

const ActionTable<MorvaneWindowController>& commandTable()
{
    using C = MorvaneWindowController;
    static const ActionTable<C> commands{
        {"performFindPanelAction:", [](C& c, QObject* s) { c.performFindPanelAction(MenuItem::fromSender(s).tag()); }},
        {"showGuessPanel:", [](C& c, QObject*) { c.showGuessPanel(); }},
    };
    return commands;
}

// One Replace All: the texts are handed to it one by one, then it is finished.
class ReplaceAll {
public:
    explicit ReplaceAll(const KAFindPattern& given) : m_pattern(given) { m_pattern.setBackwards(false); }

    // Replaces every match in the text; a match of no characters is none.
    void in(TextArea* text)
    {
        KMTextStorage* storage = text->contents();
        NSRange range{0, storage->length()};
        NSRange found{NSNotFound, 0};
        bool editing = false;
        while (m_pattern.findInRange(range, storage->string(), &found) && found.length > 0) {
            if (!editing) {
                // One change announcement per canvas for the whole command, not one per text:
                // a canvas's batch opens before the first of its texts changes.
                if (Graphic* owner = text->solidGraphic(); owner && owner->model() && !m_canvases.contains(owner->model())) {
                    owner->model()->accumulateGraphicChanges();
                    m_canvases.append(owner->model());
                }
                m_before.keep(text);
                storage->beginEditing();
                editing = true;
            }
            const QString replacement = m_pattern.replacementStringForLastFind();
            storage->replaceCharactersInRange(found, replacement);
            // On from the end of the replacement: a replacement holding the word is not searched again.
            const qsizetype from = found.location + replacement.size();
            if (from >= storage->length())
                break;
            range = NSMakeRange(from, storage->length() - from);
        }
        if (editing)
            storage->endEditing();
    }

    void finish(UndoManager* undo)
    {
        for (KMModel* canvas : std::as_const(m_canvases))
            canvas->flushGraphicChanges();
        if (undo)
            undo->setActionName(MorvaneUndoActionName(QStringLiteral("Replace All")));
    }

private:
    KAFindPattern m_pattern;
    QList<KMModel*> m_canvases;
    // One undo step puts every changed text back, not one step per text.
    TextContentsRestore m_before;
};

} // namespace MorvaneWindowControllerFindDetail


const ActionTable<MorvaneWindowController>& MorvaneWindowController::findCommands() { return MorvaneWindowControllerFindDetail::commandTable(); }

QList<TextArea*> MorvaneWindowController::documentTexts(bool onlyEditable, TextOrder order) const
{
    QList<TextArea*> texts;
    // Master canvases are not searched: their texts show on the canvases through shared layers.
    if (KMAbstractDocument* shown = document())
        for (const Ref<KMModel>& canvas : shown->models())
            addTextInGraphics(canvas->graphics(), texts, onlyEditable, order);
    return texts;
}

QList<TextArea*> MorvaneWindowController::allText() const { return documentTexts(false, TextOrder::Reading); }

QList<TextArea*> MorvaneWindowController::allEditableText() const { return documentTexts(true, TextOrder::Reading); }

TextArea* MorvaneWindowController::editedText() const
{
    return m_graphicView ? const_cast<TextArea*>(m_graphicView->editingTextArea()) : nullptr;
}

qsizetype MorvaneWindowController::walkStart(const QList<TextArea*>& texts, TextArea** edited) const
{
    // A text edited outside the list (on a master canvas) starts the walk as if none were.
    if (*edited) {
        const qsizetype at = texts.indexOf(*edited);
        if (at >= 0)
            return at;
        *edited = nullptr;
    }
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (Graphic* owner = texts.at(i)->solidGraphic(); owner && owner->model() == m_currentModel.get())
            return i;
    return 0;
}

void MorvaneWindowController::showTextRange(TextArea* text, NSRange range, bool scroll)
{
    using namespace MorvaneWindowControllerFindDetail;
    if (!m_graphicView)
        return;
    if (text != editedText()) {
        if (Graphic* owner = text->solidGraphic(); owner && owner->model() && owner->model() != m_currentModel.get())
            displayModel(owner->model());
        m_graphicView->endEditing();
        text->startEditingWithEvent(nullptr, m_graphicView);
    }
    GraphTextView* editor = editorOf(m_graphicView);
    if (!editor)
        return;
    editor->setSelectedRange(range);
    if (scroll) {
        editor->scrollRangeToVisible(range);
        editor->showFindIndicatorForRange(range);
    }
}

bool MorvaneWindowController::findPattern(const KAFindPattern& given, bool backwards, bool wrap)
{
    using namespace MorvaneWindowControllerFindDetail;
    Q_UNUSED(wrap); // every text is visited once whatever it says
    KAFindPattern pattern = given;
    pattern.setBackwards(backwards);
    const QList<TextArea*> texts = allText();
    if (texts.isEmpty())
        return false;
    TextArea* edited = editedText();
    const qsizetype first = walkStart(texts, &edited);
    GraphTextView* editor = editorOf(m_graphicView);
    if (!editor)
        edited = nullptr;
    const NSRange selection = edited ? editor->selectedRange() : NSRange{};
    const qsizetype count = texts.size();
    for (qsizetype step = 0; step < count; ++step) {
        const qsizetype index = backwards ? ((first - step) % count + count) % count : (first + step) % count;
        TextArea* text = texts.at(index);
        const QString& string = text->contents()->string();
        NSRange found{NSNotFound, 0};
        bool hit;
        if (step == 0 && text == edited) {
            const NSRange part = backwards ? NSMakeRange(0, selection.location)
                                           : NSMakeRange(selection.end(), string.size() - selection.end());
            hit = pattern.findInRange(part, string, &found);
        } else {
            hit = pattern.findInString(string, &found);
        }
        if (hit) {
            showTextRange(text, found, true);
            return true;
        }
    }
    if (!edited)
        return false;
    // Last, the rest of the edited text, the selection included: a lone match is found again.
    const QString& string = edited->contents()->string();
    const NSRange rest = backwards ? NSMakeRange(selection.location, string.size() - selection.location)
                                   : NSMakeRange(0, selection.end());
    NSRange found{NSNotFound, 0};
    if (!pattern.findInRange(rest, string, &found))
        return false;
    if (GraphTextView* shown = editorOf(m_graphicView))
        shown->setSelectedRange(found);
    return true;
}

QString MorvaneWindowController::selectedString() const
{
    using namespace MorvaneWindowControllerFindDetail;
    GraphTextView* editor = editorOf(m_graphicView);
    if (isDocumentReadOnly() || !editor)
        return QString();
    const NSRange range = editor->selectedRange();
    const QString& string = editor->textStorage() ? editor->textStorage()->string() : QString();
    return string.mid(range.location, range.length);
}

void MorvaneWindowController::replaceSelectionWithString(const QString& string)
{
    using namespace MorvaneWindowControllerFindDetail;
    GraphTextView* editor = editorOf(m_graphicView);
    if (isDocumentReadOnly() || !editor)
        return;
    editor->breakUndoCoalescing();
    editor->insertText(string);
    if (UndoManager* undo = undoManager())
        undo->setActionName(MorvaneUndoActionName(QStringLiteral("Replace")));
}

void MorvaneWindowController::replaceAllOfPattern(const KAFindPattern& pattern)
{
    using namespace MorvaneWindowControllerFindDetail;
    KMAbstractDocument* shown = document();
    if (isDocumentReadOnly() || !shown)
        return;
    // The text being edited is changed in its storage, not under its editor.
    if (TextArea* edited = editedText(); edited && documentTexts(true, TextOrder::Canvas).contains(edited))
        m_graphicView->endEditing();
    // Every editable text is changed alike, so none need be put in reading order, nor gathered
    // first: each graphic's texts are changed as the canvases are walked, and ten thousand
    // graphics are each read once rather than once to be listed and again to be changed.
    ReplaceAll replace(pattern);
    QList<TextArea*> texts;
    for (const Ref<KMModel>& canvas : shown->models())
        for (const Ref<Graphic>& graphic : canvas->graphics()) {
            if (!isSearchedForText(graphic.get(), true))
                continue;
            texts.clear();
            graphic->addEditableText(texts);
            for (TextArea* text : std::as_const(texts))
                replace.in(text);
        }
    replace.finish(undoManager());
}

void MorvaneWindowController::replaceAllOfPatternInCurrentSelection(const KAFindPattern& pattern)
{
    if (!isDocumentReadOnly() && m_graphicView)
        replaceAllOfPattern(pattern, m_graphicView->selectedEditableGraphics());
}

void MorvaneWindowController::replaceAllOfPattern(const KAFindPattern& pattern, const QList<TextArea*>& texts)
{
    using namespace MorvaneWindowControllerFindDetail;
    if (isDocumentReadOnly())
        return;
    // The text being edited is changed in its storage, not under its editor.
    if (TextArea* edited = editedText(); edited && texts.contains(edited))
        m_graphicView->endEditing();
    ReplaceAll replace(pattern);
    for (TextArea* text : texts)
        replace.in(text);
    replace.finish(undoManager());
}

bool MorvaneWindowController::isSelectedTextEditable() const
{
    if (isDocumentReadOnly())
        return false;
    Graphic* graphic = m_graphicView ? m_graphicView->editingGraphic() : nullptr;
    return !graphic || (!graphic->isLocked() && !(graphic->layer() && graphic->layer()->isLocked()));
}

bool MorvaneWindowController::performFindPanelAction(int tag)
{
    KAFindPanel& panel = KAFindPanel::sharedFindPanel();
    panel.setTarget(this);
    return panel.performFindPanelAction(tag == 0 ? int(KAFindPanelActionShowFindPanel) : tag, this);
}

void MorvaneWindowController::showGuessPanel()
{
    SpellingPanel& panel = SpellingPanel::sharedSpellingPanel();
    QPointer<MorvaneWindowController> self(this);
    panel.setFindNext([self] {
        if (self)
            self->checkSpelling();
    });
    panel.orderFront();
}
