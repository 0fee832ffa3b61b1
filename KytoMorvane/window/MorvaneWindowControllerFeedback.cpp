// The document window's commands outside the canvas: the selection bracket around an undo,
// whether closing the window closes the document, the progress of a layout in the status bar,
// and the feedback sheet with the mailing of a copy of the document.
#include "window/MorvaneWindowController.h"

#include "window/KMCanvasController.h"
#include "window/KMListController.h"
#include "window/KMPresentationController.h"
#include "window/RulerAccessoryView.h"

#include "canvas/GraphicView.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMMorvaneDocument.h"
#include "shell/KMObscureText.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/KMSelection.h"
#include "layout/LayoutManager.h"

#include "AppKit/ActionTable.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"
#include "KytoAppKit/KAInternetConfig.h"
#include "KytoFoundation/KFScratchFile.h"

#include <QCheckBox>
#include <algorithm>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace MorvaneWindowControllerFeedbackDetail {

// The progress bar shows only for a layout that runs this long and is not nearly done.
constexpr qint64 kProgressDelay = 250;       // milliseconds after the start
constexpr float kProgressShowBelow = 0.25f;  // fraction done

// Built once, on the first call, and shared by all document windows: the lambdas capture nothing
// and are handed the controller they act on. None of these commands looks at its sender, so they
// behave alike from a menu or a button of the sheet.
const ActionTable<MorvaneWindowController>& commandTable()
{
    using C = MorvaneWindowController;
    static const ActionTable<C> commands{
        {"cancelModalLayout:", [](C& c, QObject*) { c.cancelModalLayout(); }},
        {"sendFeedback:", [](C& c, QObject*) { c.sendFeedback(); }},
        {"cancelFeedback:", [](C& c, QObject*) { c.cancelFeedback(); }},
        {"emailFeedback:", [](C& c, QObject*) { c.emailFeedback(); }},
        {"emailDocument:", [](C& c, QObject*) { c.emailDocument(); }},
    };
    return commands;
}

} // namespace MorvaneWindowControllerFeedbackDetail


const ActionTable<MorvaneWindowController>& MorvaneWindowController::feedbackCommands() { return MorvaneWindowControllerFeedbackDetail::commandTable(); }

// ---- Undo and closing -----------------------------------------------------------------------

void MorvaneWindowController::beginUndo()
{
    // Opens the bracket that endUndo closes. The selection is looked up afresh in both calls, and
    // either one does nothing when there is none.
    if (KMSelection* sel = selection())
        sel->beginSelectionChange();
}

void MorvaneWindowController::endUndo()
{
    if (KMSelection* sel = selection())
        sel->endSelectionChange();
}

// More than a question: on the way to its answer it cancels a running layout and may remove the
// presentation's controller, so call it only when this window is really going. True means that no
// other document window holds the document; without a document the answer is false.
bool MorvaneWindowController::shouldCloseDocument()
{
    KMAbstractDocument* doc = document();
    if (!doc)
        return false;
    // The layout stops even when the document stays open in another window. With the start time
    // gone, a late updateModalLayout finds nothing to measure from and cannot bring up the
    // progress bar.
    if (m_layoutManager) {
        m_layoutManager->cancelLayout();
        m_layoutManager = {};
        m_layoutStartTime.reset();
    }
    KMPresentationController* presentation = nullptr;
    // Another document window ends the walk at once, with the presentation untouched. That is why
    // the presentation is only remembered here and removed after the loop: such a window may still
    // come up later in the walk.
    for (auto it = doc->windowControllers().crbegin(); it != doc->windowControllers().crend(); ++it) {
        if (*it != this && qobject_cast<MorvaneWindowController*>(*it))
            return false;
        if (auto* found = qobject_cast<KMPresentationController*>(*it))
            presentation = found;
    }
    // A presentation ends with the last document window: left behind it would keep the
    // document open with no window to edit or save it in.
    if (presentation)
        doc->removeWindowController(presentation);
    return true;
}

// The helper controllers are invalidated first, whatever becomes of the document. After that the
// window either leaves the document alone or goes on to the base class.
void MorvaneWindowController::windowWillClose()
{
    m_isClosing = true;
    // The style bar must not read this controller while it goes.
    if (m_rulerAccessoryView)
        m_rulerAccessoryView->invalidate();
    if (m_canvasController)
        m_canvasController->invalidate();
    if (m_listController)
        m_listController->invalidate();
    KMAbstractDocument* doc = document();
    // With another document window left, only this controller is taken off the document and the
    // base class is not called. A window without a document skips the question and goes straight
    // to the base class.
    if (doc && !shouldCloseDocument()) {
        doc->removeWindowController(this);
        return;
    }
    KMAbstractWindowController::windowWillClose();
}

// ---- Layout progress ------------------------------------------------------------------------

MorvaneWindowController::Clock& MorvaneWindowController::clock()
{
    // One clock for all windows, empty until setClock fills it.
    static Clock source;
    return source;
}

// Handing in an empty Clock brings back the system time, since nowInMilliseconds tests it on each
// call.
void MorvaneWindowController::setClock(Clock source) { clock() = std::move(source); }

qint64 MorvaneWindowController::nowInMilliseconds()
{
    return clock() ? clock()() : QDateTime::currentMSecsSinceEpoch();
}

// One layout at a time: while one is held, a second is refused with false and the first keeps its
// start time. The Ref is kept until endModalLayout or shouldCloseDocument drops it.
bool MorvaneWindowController::beginModalLayout(LayoutManager* layout)
{
    if (m_layoutManager)
        return false;
    m_layoutManager = Ref<LayoutManager>(layout);
    m_layoutStartTime = nowInMilliseconds();
    // Posted after the manager is stored, so an observer that asks already finds the layout
    // running.
    if (isWindowLoaded())
        NotificationCenter::defaultCenter().post(ModelDidChangeNotification, m_currentModel.get());
    return true;
}

void MorvaneWindowController::updateModalLayout(float fraction)
{
    using namespace MorvaneWindowControllerFeedbackDetail;
    if (!m_layoutSheetVisible) {
        // The delay must be exceeded: with a start at 1000, a report at 1250 is not late and one
        // at 1251 is. Without a start time nothing is late.
        const bool late = m_layoutStartTime && nowInMilliseconds() - *m_layoutStartTime > kProgressDelay;
        // Tested only until the bar is up. A late layout at 0.10 gets the bar, one already at 0.30
        // does not; the negated comparison turns away a NaN as well.
        if (!late || !(fraction < kProgressShowBelow) || !isWindowLoaded())
            return;
        QProgressBar* indicator = layoutProgressView();
        if (!indicator)
            return;
        m_layoutSheetVisible = true;
        // The bar rests in the busy range 0 to 0, so it needs a real range before a value means
        // anything.
        indicator->setRange(0, kProgressSteps);
        indicator->show();
    }
    // QProgressBar ignores a value outside its range, so the fraction is clamped first: 1.2 shows
    // a full bar instead of leaving the last value standing.
    if (m_layoutProgressView)
        m_layoutProgressView->setValue(int(std::clamp(fraction, 0.0f, 1.0f) * kProgressSteps));
}

// The counterpart of beginModalLayout. The start time and the manager are cleared before the
// notification goes out, so observers find no layout running and a new one can begin.
void MorvaneWindowController::endModalLayout()
{
    m_layoutStartTime.reset();
    m_layoutManager = {};
    if (m_layoutSheetVisible && m_layoutProgressView) {
        m_layoutProgressView->setValue(m_layoutProgressView->maximum());
        m_layoutProgressView->hide();
        // Back to a busy bar for the layouts that report no fraction.
        m_layoutProgressView->setRange(0, 0);
    }
    m_layoutSheetVisible = false;
    if (isWindowLoaded())
        NotificationCenter::defaultCenter().post(ModelDidChangeNotification, m_currentModel.get());
}

// Only asks the layout to stop. The manager stays held, and a new layout stays refused, until
// endModalLayout is called.
void MorvaneWindowController::cancelModalLayout()
{
    if (m_layoutManager)
        m_layoutManager->stopLayout();
}

// ---- Feedback -------------------------------------------------------------------------------

void MorvaneWindowController::sendFeedback()
{
    // One sheet at a time, and it needs a loaded window as its parent.
    if (m_feedbackSheet || !isWindowLoaded())
        return;
    // A copy of the document can go only with a composer that takes attached files: with
    // another, the mail goes without the question.
    if (!KAInternetConfig::mailHelperTakesAttachments(KAInternetConfig::helperApplicationForScheme(QStringLiteral("mailto")))) {
        KAInternetConfig::sendFeedbackEmailWithBody(QString());
        return;
    }
    auto* sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("FeedbackSheet"));
    sheet->setWindowTitle(KMLocalizedString(QStringLiteral("Send Feedback")));
    sheet->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself on closing and takes the check box, its child, with it.
    // closeFeedbackSheet therefore clears both pointers.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(KMLocalizedString(QStringLiteral(
                                "Send a mail to the developers, or a copy of this document with it to show what you see.")),
                            sheet);
    text->setWordWrap(true);
    m_feedbackScrambleButton = new QCheckBox(KMLocalizedString(QStringLiteral("Scramble the text of the copy")), sheet);
    m_feedbackScrambleButton->setObjectName(QStringLiteral("ScrambleCheckBox"));
    auto* buttons = new QHBoxLayout;
    // Buttons line up in the order of the calls, and the stretch added after Cancel pushes the two
    // sending buttons to the right.
    const auto addButton = [this, sheet, buttons](const char* title, const char* name, void (MorvaneWindowController::*command)()) {
        auto* button = new QPushButton(KMLocalizedString(QString::fromLatin1(title)), sheet);
        button->setObjectName(QString::fromLatin1(name));
        // Without this a focused button in a dialog would take over the Return key; so it stays
        // with Send Document, the one explicit default.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, command);
        buttons->addWidget(button);
        return button;
    };
    addButton("Cancel", "CancelFeedbackButton", &MorvaneWindowController::cancelFeedback);
    buttons->addStretch();
    addButton("Send Mail", "EmailFeedbackButton", &MorvaneWindowController::emailFeedback);
    addButton("Send Document", "EmailDocumentButton", &MorvaneWindowController::emailDocument)->setDefault(true);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(text);
    layout->addWidget(m_feedbackScrambleButton);
    layout->addLayout(buttons);
    m_feedbackSheet = sheet;
    // Returns at once; the rest happens in the commands connected to the buttons.
    sheet->open();
}

// Can be called with no sheet open. Whatever is needed from the sheet's controls must be read
// before this call.
void MorvaneWindowController::closeFeedbackSheet()
{
    if (m_feedbackSheet)
        m_feedbackSheet->close();
    m_feedbackSheet = nullptr;
    m_feedbackScrambleButton = nullptr;
}

void MorvaneWindowController::cancelFeedback() { closeFeedbackSheet(); }

void MorvaneWindowController::emailFeedback()
{
    closeFeedbackSheet();
    KAInternetConfig::sendFeedbackEmailWithBody(QString());
}

// Returns the path on success, or an empty string with the reason in *error, which must not be
// null. For a scrambled copy the file is written, read into a second document, obscured there and
// written again over itself.
QString MorvaneWindowController::writeFeedbackCopy(const QString& path, bool scramble, KMError* error)
{
    auto* doc = dynamic_cast<KMMorvaneDocument*>(document());
    if (!doc) {
        *error = KMError(QStringLiteral("KMDocumentErrorDomain"), 1, KMLocalizedString(QStringLiteral("There is no document to send.")));
        return {};
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // The open document is only read: it is written as a copy (Save To keeps its file, type and
    // changes), and the copy, not the document, is scrambled.
    const bool quickLook = KMPreferences::exportMorvaneQuickLook();
    // The preference is not this document's own, so it is switched off just for the write and
    // restored before the result is looked at, which covers a failed write too.
    KMPreferences::setExportMorvaneQuickLook(false);
    const bool written = doc->writeToURL(url, GraphDocument::FormatTypeName, KMAbstractDocument::SaveToOperation, doc->fileURL(), error);
    KMPreferences::setExportMorvaneQuickLook(quickLook);
    if (!written)
        return {};
    if (!scramble)
        return path;
    Ref<KMMorvaneDocument> copy = makeRef<KMMorvaneDocument>();
    // From here on a failure returns an empty path although the plain copy is already on disk, so
    // emailDocument does not attach text that was meant to be scrambled.
    if (!copy->readFromURL(url, GraphDocument::FormatTypeName, error))
        return {};
    obscureText(*copy);
    // The preference is back at its former value by now, so the copy itself is told to leave these
    // files out.
    copy->setSaveQuickLookFiles(false);
    if (!copy->writeToURL(url, GraphDocument::FormatTypeName, KMAbstractDocument::SaveToOperation, url, error))
        return {};
    return path;
}

void MorvaneWindowController::emailDocument()
{
    // Read before the sheet closes: afterwards the pointer is null and the choice would be lost as
    // unchecked.
    const bool scramble = m_feedbackScrambleButton && m_feedbackScrambleButton->isChecked();
    closeFeedbackSheet();
    const QString name = QStringLiteral("Feedback%1.morvane").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd HHmmss")));
    KMError error;
    const QString path = scratchFilenameNamed(name, &error);
    // With no place to write the copy, the error is shown and no mail is opened.
    if (path.isEmpty()) {
        KMAbstractDocument::presentError(error);
        return;
    }
    const QString written = writeFeedbackCopy(path, scramble, &error);
    // A failed copy does not stop the mail: it opens with the reason in its body and nothing
    // attached.
    const QString body = written.isEmpty()
        ? KMLocalizedString(QStringLiteral("Unable to attach a copy of the document: %1\n")).arg(error.localizedDescription())
        : QString();
    KAInternetConfig::launchMailTo({KAInternetConfig::feedbackAddress()}, {}, {}, KAInternetConfig::feedbackSubject(), body,
                                   written.isEmpty() ? QStringList() : QStringList{written});
}

QDialog* MorvaneWindowController::feedbackSheet() const { return m_feedbackSheet; }
