/*
 * Edits the text of an outline row in place, through a temporary text view laid over the row. The
 * editor's layout manager is attached to the row's own storage, so typing changes that storage
 * directly and nothing is copied back at the end. m_personalEditor holds the current editor from
 * startEditingWithEvent until endEditing, which detaches it and then tells the cell. The storage
 * can also be synchronized with another one, a link that must be undone before the storage is
 * replaced.
 */
#include "window/KMOutlineTextArea.h"

#include "window/KMOutlineCell.h"
#include "window/KMOutlineTextView.h"
#include "window/KMOutlineView.h"

#include "canvas/KMLayoutManager.h"
#include "shell/KMPreferences.h"

#include "AppKit/TextContainer.h"
#include "AppKit/TextLayoutManager.h"

KMOutlineTextArea::KMOutlineTextArea(KMOutlineCell* cell) : TextArea(nullptr), m_cell(cell) {}

KMOutlineTextArea::~KMOutlineTextArea()
{
    // The storage may outlive this object, so its link is broken here. An editor still open loses
    // its delegate too, since that delegate is this object.
    linkToStorage(nullptr);
    if (TextView* editor = m_personalEditor) {
        editor->setDelegate(nullptr);
        editor->hide();
        editor->deleteLater();
    }
}

void KMOutlineTextArea::setContents(KMTextStorage* storage)
{
    if (storage == m_contents.get())
        return;
    // Unlinking acts on m_contents, so it has to come before the assignment, or the old storage
    // would stay synchronized. The new storage starts unlinked.
    linkToStorage(nullptr);
    m_contents = storage;
}

void KMOutlineTextArea::linkToStorage(KMTextStorage* target)
{
    if (m_contents)
        m_contents->setSynchronizedStorage(target);
    m_linkedStorage = target;
}

// The editor is returned hidden and without a parent; the caller must place it in a view and
// attach its layout manager to a storage.
KMOutlineTextView* KMOutlineTextArea::newEditor()
{
    const Ref<TextLayoutManager> manager = KMLayoutManager::create();
    manager->setBackgroundLayoutEnabled(false);
    const Ref<TextContainer> container = makeRef<TextContainer>(QSizeF(kEditorContainerSide, kEditorContainerSide));
    container->setLineFragmentPadding(kEditorLinePadding);
    manager->addTextContainer(container);
    auto* editor = new KMOutlineTextView(container.get());
    editor->hide();
    editor->setFrame(kEditorInitialFrame);
    editor->setTextContainerInset(QPointF(0, 0));
    editor->setAllowsUndo(true);
    editor->setImportsGraphics(false);
    return editor;
}

void KMOutlineTextArea::startEditingWithEvent(const QPointF* click, KMAbstractDrawingView* view)
{
    auto* outline = dynamic_cast<KMOutlineView*>(view);
    if (!outline || isEditing() || !m_contents)
        return;
    KMOutlineTextView* editor = newEditor();
    m_personalEditor = editor;
    TextContainer* container = editor->textContainer();
    // The row's text wraps at the editor's width, as its height is measured.
    container->setWidthTracksTextView(true);
    container->setHeightTracksTextView(false);
    editor->setFieldEditor(true);
    // The row's ring shows round the text; the row draws no text of its own while edited.
    editor->setDrawsBackground(false);
    editor->setContinuousSpellCheckingEnabled(KMPreferences::continuallyCheckSpelling());
    m_contents->addLayoutManager(editor->layoutManager());
    if (m_contents->length() == 0)
        editor->setFont(outline->defaultTextFont()); // what is typed into an empty topic
    editor->setDelegate(this);
    editor->setParent(outline);
    editor->setFrame(bounds());
    editor->setSelectedRange({0, 0});
    // Undo starts from here, so it can't step back into the setting up of the editor.
    editor->clearUndoStack();
    outline->setEditingGraphic(nullptr, editor);
    editor->updateWidgetGeometry();
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);
    // The point is in the outline's coordinates, so it can be matched to a character only once the
    // editor has its parent, frame and text. Without a click the caret stays at the start.
    if (click)
        editor->setSelectedRange({editor->characterIndexForSuperviewPoint(*click), 0});
}

void KMOutlineTextArea::storeSpellingPreferences(TextView* editor)
{
    if (KMPreferences::continuallyCheckSpelling() != editor->isContinuousSpellCheckingEnabled())
        KMPreferences::setContinuallyCheckSpelling(editor->isContinuousSpellCheckingEnabled());
    if (KMPreferences::checkGrammarWithSpelling() != editor->isGrammarCheckingEnabled())
        KMPreferences::setCheckGrammarWithSpelling(editor->isGrammarCheckingEnabled());
}

void KMOutlineTextArea::endEditing()
{
    TextView* editor = m_personalEditor;
    if (!editor)
        return;
    // Telling the cell may release the last outside reference to this object; this one keeps it
    // alive until the method returns.
    const Ref<KMOutlineTextArea> self(this);
    // Cleared before the focus moves, because losing focus can report the end of editing again; a
    // nested call then finds no editor and returns.
    m_personalEditor.clear();
    storeSpellingPreferences(editor);
    editor->setDelegate(nullptr);
    if (m_contents)
        m_contents->removeLayoutManager(editor->layoutManager());
    // Focus goes to the outline before the editor is hidden, as Qt would otherwise pass it to some
    // other widget.
    if (QWidget* host = editor->parentWidget(); host && editor->hasFocus())
        host->setFocus(Qt::OtherFocusReason);
    editor->hide();
    editor->setParent(nullptr);
    // Deletion is deferred because this can run inside a callback from the editor itself.
    editor->deleteLater();
    if (m_cell)
        m_cell->textDidEndEditing();
}

void KMOutlineTextArea::textDidChange(TextView* editor)
{
    Q_UNUSED(editor);
    if (m_cell)
        m_cell->textDidChange();
}

void KMOutlineTextArea::textDidEndEditing(TextView* editor, int movement)
{
    storeSpellingPreferences(editor);
    // A movement of 0 saves the spelling choices but leaves the editor open; any other value
    // closes it.
    if (movement != 0)
        endEditing();
}
