// Autosaving: the interval, the copies written off the main thread, and the copies an earlier run
// left, offered back at launch.
#include "shell/KMDocumentController.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KMAutosaveRecoveryPanel.h"
#include "shell/KMSupportFolders.h"
#include "shell/KytoMorvaneBundle.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTimer>

namespace KMDocumentControllerAutosaveDetail {

constexpr int kMillisecondsPerSecond = 1000;
// One turn of archiving for the autosave: short enough that typing and dragging never wait on it.
constexpr int kArchiveKeepingTurnMilliseconds = 4;
// How often the edited documents are looked over again for graphics changed since their walk.
constexpr int kArchiveKeepingLookMilliseconds = 1000;

// Whether the autosave writes a copy of the document.
bool isAutosaved(const KMAbstractDocument& document)
{
    return document.isDocumentEdited() && !document.readOnly() && GraphDocument::isNativeType(document.fileType());
}

} // namespace KMDocumentControllerAutosaveDetail

void KMDocumentController::setAutosavingDelay(double seconds)
{
    m_autosavingDelay = seconds > 0 ? seconds : 0;
    if (m_autosavingDelay == 0) {
        delete m_autosaveTimer;
        m_autosaveTimer = nullptr;
        delete m_archiveKeepingTimer;
        m_archiveKeepingTimer = nullptr;
        return;
    }
    if (!m_autosaveTimer) {
        m_autosaveTimer = new QTimer;
        QObject::connect(m_autosaveTimer, &QTimer::timeout, [this] { autosaveDocuments(); });
    }
    m_autosaveTimer->start(int(m_autosavingDelay * KMDocumentControllerAutosaveDetail::kMillisecondsPerSecond));
    if (!m_archiveKeepingTimer) {
        m_archiveKeepingTimer = new QTimer;
        m_archiveKeepingTimer->setSingleShot(true);
        QObject::connect(m_archiveKeepingTimer, &QTimer::timeout, [this] { keepGraphicArchivesForAutosave(); });
    }
    m_archiveKeepingTimer->start(0);
}

bool KMDocumentController::isKeepingGraphicArchives() const
{
    return m_archiveKeepingTimer && m_archiveKeepingTimer->isActive() && m_archiveKeepingTimer->interval() == 0;
}

void KMDocumentController::keepGraphicArchivesForAutosave()
{
    using namespace KMDocumentControllerAutosaveDetail;
    const QDeadlineTimer deadline(kArchiveKeepingTurnMilliseconds);
    bool unfinished = false;
    // A document closed meanwhile has left the list; its walk ends with it.
    for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(m_documents)) {
        if (!isAutosaved(*document))
            continue;
        if (deadline.hasExpired() || !document->keepGraphicArchives(deadline)) {
            unfinished = true;
            break;
        }
    }
    m_archiveKeepingTimer->start(unfinished ? 0 : kArchiveKeepingLookMilliseconds);
}

KMAutosaveStore& KMDocumentController::autosaveStore()
{
    if (!m_autosaveStore)
        m_autosaveStore = std::make_unique<KMAutosaveStore>(KMSupportFolders::supportFolder(QStringLiteral("Autosave")));
    return *m_autosaveStore;
}

int KMDocumentController::autosaveDocuments()
{
    int queued = 0;
    for (const Ref<KMAbstractDocument>& document : QList<Ref<KMAbstractDocument>>(m_documents)) {
        if (!KMDocumentControllerAutosaveDetail::isAutosaved(*document))
            continue;
        KMError error;
        if (autosaveStore().autosave(*document, &error))
            ++queued;
        else
            qWarning().noquote() << error.displayString();
    }
    return queued;
}

void KMDocumentController::removeAutosavedCopy(const KMAbstractDocument& document)
{
    if (m_autosaveStore)
        m_autosaveStore->removeCopy(document);
}

void KMDocumentController::offerAutosavedCopies()
{
    const QList<KMAutosaveStore::LeftCopy> copies = autosaveStore().leftCopies();
    if (copies.isEmpty())
        return;
    KMAutosaveRecoveryPanel panel(copies);
    panel.exec();
    if (panel.choice() == KMAutosaveRecoveryPanel::Later)
        return;
    for (const int index : panel.checkedCopies()) {
        const KMAutosaveStore::LeftCopy& copy = copies.at(index);
        if (panel.choice() == KMAutosaveRecoveryPanel::Discard) {
            autosaveStore().discard(copy);
            continue;
        }
        KMError error;
        if (!restoreAutosavedCopy(copy, &error))
            KMAbstractDocument::presentError(error);
    }
}

Ref<KMAbstractDocument> KMDocumentController::restoreAutosavedCopy(const KMAutosaveStore::LeftCopy& copy, KMError* error)
{
    const DocumentFactory factory = documentClassForType(copy.type);
    Ref<KMAbstractDocument> document = factory ? factory() : Ref<KMAbstractDocument>();
    if (!document) {
        setError(error, KMError(KMErrorDomain, 2, KMLocalizedString(QStringLiteral("No document of type %1 can be made.")).arg(copy.type)));
        return {};
    }
    // A copy whose file is gone, or open already (opened before the panel answered), comes back
    // untitled rather than as a second document of one file.
    const QUrl own = copy.originalURL.isLocalFile() && QFileInfo::exists(copy.originalURL.toLocalFile()) && !documentForURL(copy.originalURL)
                         ? copy.originalURL
                         : QUrl();
    document->setFileType(copy.type);
    document->setFileURL(own); // linked images are found beside the document's own file
    const QString type = copy.type;
    KMAbstractDocument* reading = document.get();
    if (!document->reopenFromAutosavedCopy(own, QUrl::fromLocalFile(copy.path),
                                           [reading, type](const QUrl& url, KMError* failure) { return reading->readFromURL(url, type, failure); },
                                           error))
        return {};
    if (copy.type == GraphDocument::StencilTypeName)
        document->setIsPalette(true);
    document->clearUndo();
    document->markChangedByReadingOtherContents(); // edited until saved
    addDocument(document);
    if (!document->isPalette() || document->shouldEditPalette()) {
        document->makeWindowControllers();
        document->showWindows();
    }
    autosaveStore().adopt(copy, *document);
    return document;
}
