// Check Spelling over the texts of the whole document, from the text being edited (or the
// current canvas) on, once around: the first misspelled word is selected in the in-place editor,
// switching canvases when it lies on another. When there is none, or no dictionary to judge the
// words, the user is told so.
#include "window/MorvaneWindowController.h"

#include "canvas/GraphTextView.h"
#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/SpellChecker.h"
#include "AppKit/SpellingPanel.h"
#include "AppKit/Window.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include <QMessageBox>

#include <algorithm>

namespace MorvaneWindowControllerSpellingDetail {

// The first misspelled word of the text at or after start, not wrapping; none: NSNotFound.
NSRange firstMisspelling(TextArea* text, qsizetype start, qsizetype end = -1)
{
    KMTextStorage* storage = text ? text->contents() : nullptr;
    if (!storage)
        return {NSNotFound, 0};
    const QString string = storage->string();
    const qsizetype stop = end < 0 ? string.size() : std::min(end, string.size());
    if (start >= stop)
        return {NSNotFound, 0};
    const QList<NSRange> words =
        SpellChecker::sharedSpellChecker().misspelledWordRanges(string, NSMakeRange(start, stop - start));
    return words.isEmpty() ? NSRange{NSNotFound, 0} : words.first();
}

} // namespace MorvaneWindowControllerSpellingDetail

MorvaneWindowController::SpellingAlertPresenter& MorvaneWindowController::spellingAlertPresenter()
{
    static SpellingAlertPresenter presenter;
    return presenter;
}

void MorvaneWindowController::setSpellingAlertPresenter(SpellingAlertPresenter presenter)
{
    spellingAlertPresenter() = std::move(presenter);
}

bool MorvaneWindowController::checkSpelling()
{
    using namespace MorvaneWindowControllerSpellingDetail;
    if (!document() || isDocumentReadOnly() || !m_graphicView)
        return false;
    const auto tell = [this](const QString& text) {
        if (spellingAlertPresenter())
            spellingAlertPresenter()(text);
        else
            QMessageBox::information(window(), KMLocalizedString(QStringLiteral("Check Spelling")), text);
    };
    if (!SpellChecker::sharedSpellChecker().isAvailable()) {
        tell(KMLocalizedString(QStringLiteral("Spelling cannot be checked: no dictionary is installed.")));
        return false;
    }
    const QList<TextArea*> texts = allEditableText();
    auto* editor = dynamic_cast<GraphTextView*>(m_graphicView->editorView());
    TextArea* edited = editor ? editedText() : nullptr;
    const qsizetype first = texts.isEmpty() ? 0 : walkStart(texts, &edited);
    const qsizetype editedFrom = edited ? qsizetype(editor->selectedRange().end()) : 0;
    const auto showWord = [this](TextArea* text, NSRange word) {
        showTextRange(text, word, true);
        SpellingPanel::sharedSpellingPanel().updateSpellingPanelWithMisspelledWord(
            text->contents()->string().mid(word.location, word.length));
    };
    for (qsizetype step = 0; step < texts.size(); ++step) {
        TextArea* text = texts[(first + step) % texts.size()];
        const NSRange word = firstMisspelling(text, step == 0 && text == edited ? editedFrom : 0);
        if (word.location != NSNotFound) {
            showWord(text, word);
            return true;
        }
    }
    // Round once: the edited text's beginning, before where the check started.
    if (edited) {
        const NSRange word = firstMisspelling(edited, 0, editedFrom);
        if (word.location != NSNotFound) {
            showWord(edited, word);
            return true;
        }
    }
    // The panel says so when it shows; otherwise the user is told.
    const bool panelShown = SpellingPanel::exists() && SpellingPanel::sharedSpellingPanel().isVisible();
    SpellingPanel::sharedSpellingPanel().updateSpellingPanelWithMisspelledWord(QString());
    if (!panelShown)
        tell(KMLocalizedString(QStringLiteral("No misspelled words were found.")));
    return false;
}
