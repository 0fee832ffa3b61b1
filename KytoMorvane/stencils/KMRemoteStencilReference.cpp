/*
 * Downloads a shared stencil and follows it from the request to a usable file or folder. fetch()
 * starts the request, the reply's signals write the data to a new file, and downloadDidFinish()
 * either fails or passes the file to finishWithFile(), which unpacks it on a worker thread if it
 * is not a stencil itself. Progress and outcome go through setFetchState(), whose notification
 * views listen to, so the error and location must be in place before the state changes. References
 * are shared per address through a cache, and they can be written to and restored from the XML
 * stencil list.
 */
#include "stencils/KMRemoteStencilReference.h"

#include "stencils/MorvanetopiaQuery.h"
#include "stencils/MorvanetopiaSite.h"
#include "stencils/RemoteStencilArchive.h"

#include "document/KMStencilPathTransformer.h"
#include "stencils/KMResourceItem.h"

#include "AppKit/Workspace.h"
#include "KytoFoundation/KFXMLElement.h"
#include "Foundation/NotificationCenter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

const QString KMRemoteStencilReference::StencilHasDownloadedNotification = QStringLiteral("StencilHasDownloaded");
const QString KMRemoteStencilReference::StencilPathHasChangedNotification = QStringLiteral("StencilPathHasChanged");
const QString KMRemoteStencilReference::FetchStateDidChangeNotification = QStringLiteral("fetchState");
const char* const KMRemoteStencilReference::OriginAttribute = "user.xdg.origin.url";

namespace {

constexpr int kMaxNameAttempts = 1000; // free names tried beside an existing download

// Holds a strong reference to each entry and drops none, so a pointer captured by a download or
// unpack of a cached reference stays valid.
QHash<QUrl, Ref<KMRemoteStencilReference>>& referenceCache()
{
    static QHash<QUrl, Ref<KMRemoteStencilReference>> cache;
    return cache;
}

// The first downloads folder that exists and is writable, else the scratch folder.
QString downloadsFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QFileInfo info(downloads);
    if (!downloads.isEmpty() && info.isDir() && info.isWritable())
        return info.canonicalFilePath();
    return QDir::tempPath();
}

// The file name the server suggests: Content-Disposition's filename, else the address's last
// component; made one safe component either way.
QString suggestedFileName(const QNetworkReply* reply, const QUrl& url)
{
    const QString disposition = QString::fromLatin1(reply->rawHeader("Content-Disposition"));
    static const QRegularExpression filename(QStringLiteral("filename\\s*=\\s*\"?([^\";]*)\"?"),
                                             QRegularExpression::CaseInsensitiveOption);
    // A header such as attachment; filename="Icons.zip" yields Icons.zip. The name is chosen by
    // the server, so both sources go through safeFileName() before they reach a path.
    const QRegularExpressionMatch match = filename.match(disposition);
    const QString name = match.hasMatch() ? match.captured(1) : url.fileName(QUrl::FullyDecoded);
    return RemoteStencilArchive::safeFileName(name);
}

// Opens a new file in folder under name, or under "name-2.ext" and on; never an existing one.
std::unique_ptr<QFile> createFreeFile(const QString& folder, const QString& name)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    // The number goes before the last suffix only: for "icons.tar.gz" the second try is
    // "icons.tar-2.gz", and for "icons" it is "icons-2".
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        QString candidate = name;
        if (attempt > 1)
            candidate = suffix.isEmpty() ? QStringLiteral("%1-%2").arg(name).arg(attempt)
                                         : QStringLiteral("%1-%2.%3").arg(base).arg(attempt).arg(suffix);
        auto file = std::make_unique<QFile>(QDir(folder).filePath(candidate));
        // NewOnly makes the existence test and the creation one step, so a file that appears in
        // between is not overwritten.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file;
        // exists() follows links and is false for a dangling one, so the link test is needed to
        // count that name as taken and go on to the next number.
        if (!QFileInfo::exists(file->fileName()) && !QFileInfo(file->fileName()).isSymLink())
            return nullptr; // not a name clash: the folder refuses the file
    }
    return nullptr;
}

KMError downloadError(const QString& description)
{
    return KMError(NSURLErrorDomain, NSURLErrorResourceUnavailable, description);
}

} // namespace

// Callers with the same address share one object, so a title, state or location set through one of
// them is seen by the others.
Ref<KMRemoteStencilReference> KMRemoteStencilReference::remoteStencilWithURL(const QUrl& downloadURL)
{
    Ref<KMRemoteStencilReference>& cached = referenceCache()[downloadURL];
    if (!cached)
        cached = makeRef<KMRemoteStencilReference>(downloadURL);
    return cached;
}

KMRemoteStencilReference::KMRemoteStencilReference(const QUrl& downloadURL)
    : KMStencilReference(nullptr), m_downloadURL(downloadURL), m_context(std::make_unique<QObject>())
{
    setLocation(downloadURL);
    // The provisional title is the decoded file name without its last suffix:
    // ".../Net%20Icons.zip" gives "Net Icons". remoteXMLElement() compares against the same
    // expression, so change both together.
    m_title = QFileInfo(downloadURL.path(QUrl::FullyDecoded)).completeBaseName();
    setIsFileMissing(false);
}

KMRemoteStencilReference::~KMRemoteStencilReference()
{
    // Both pointers are QPointers and turn null once their reply is deleted, so a notice that has
    // already ended is not touched here.
    if (m_trackbackInProgress)
        m_trackbackInProgress->abort();
    if (m_downloader)
        m_downloader->abort();
}

namespace {

// A document that never fetches what its HTML names: the site's text may point at local files.
class ResourcelessDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

QTextDocumentFragment KMRemoteStencilReference::styledTextFromHTML(const QString& html)
{
    ResourcelessDocument provider;
    return QTextDocumentFragment::fromHtml(html, &provider);
}

QTextDocumentFragment KMRemoteStencilReference::description() const
{
    // exchange() empties the pending HTML while it is converted, so the conversion runs once and
    // later calls return the stored fragment.
    if (!m_descriptionHTML.isEmpty())
        m_description = styledTextFromHTML(std::exchange(m_descriptionHTML, QString()));
    return m_description;
}

void KMRemoteStencilReference::setDescription(const QTextDocumentFragment& description)
{
    // Pending HTML has to go, or the next description() would convert it and replace the text set
    // here.
    m_descriptionHTML.clear();
    m_description = description;
}

void KMRemoteStencilReference::setDescriptionHTML(const QString& html)
{
    m_description = QTextDocumentFragment();
    m_descriptionHTML = html;
}

// Setting the current state again posts nothing. The 0 set by fetch() and repeated when the
// response headers arrive is therefore announced once.
void KMRemoteStencilReference::setFetchState(float state)
{
    if (state == m_fetchState)
        return;
    m_fetchState = state;
    NotificationCenter::defaultCenter().post(FetchStateDidChangeNotification, this);
}

void KMRemoteStencilReference::fetch()
{
    // Covers unpacking as well as the transfer, so a second request cannot disturb the file or
    // location of the first.
    if (isDownloading())
        return;
    m_fetchError = KMError();
    m_expectedLength = -1;
    m_dataSoFar = 0;
    // An answer of the site names this address; only the site itself, over TLS, is asked.
    if (!MorvanetopiaSite::isOnSite(m_downloadURL)) {
        downloadDidFail(downloadError(QStringLiteral("The address is not a secure one of the stencil site.")));
        return;
    }
    setFetchState(0.0f);
    // The reply's signals are delivered from the event loop, so connecting after get() misses
    // none. m_context is the receiver, which drops the connections when the reference is
    // destroyed.
    QNetworkReply* reply = MorvanetopiaSite::network().get(MorvanetopiaSite::request(m_downloadURL));
    m_downloader = reply;
    MorvanetopiaSite::guardRedirects(reply);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, m_context.get(), [this] { downloadDidReceiveResponse(); });
    QObject::connect(reply, &QNetworkReply::readyRead, m_context.get(), [this] { downloadDidReceiveData(); });
    QObject::connect(reply, &QNetworkReply::finished, m_context.get(), [this] { downloadDidFinish(); });
}

void KMRemoteStencilReference::downloadDidReceiveResponse()
{
    const int status = m_downloader->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return; // a redirect: the guard decides, the next answer counts
    const QVariant length = m_downloader->header(QNetworkRequest::ContentLengthHeader);
    // A length of -1 stands for unknown, and the state then stays at 0 for the whole transfer.
    m_expectedLength = length.isValid() ? length.toLongLong() : -1;
    m_dataSoFar = 0;
    setFetchState(0.0f);
}

// Runs on the first data and again at the end, so an empty answer still produces a file. The
// origin mark is set as soon as the file exists, so even a partial file carries it. The location
// recorded here is provisional: downloadDidFail() clears it.
bool KMRemoteStencilReference::createDestination()
{
    if (m_file)
        return true;
    m_file = createFreeFile(downloadsFolder(), suggestedFileName(m_downloader, m_downloadURL));
    if (!m_file)
        return false;
    m_downloadedLocation = QUrl::fromLocalFile(m_file->fileName());
    setQuarantineOnFile(m_file->fileName());
    return true;
}

void KMRemoteStencilReference::downloadDidReceiveData()
{
    const int status = m_downloader->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means none was reported. Such data is accepted here, but downloadDidFinish()
    // requires a status from 200 to 299.
    if (status != 0 && (status < 200 || status > 299))
        return; // an error page is not the stencil; finished reports the failure
    const QByteArray data = m_downloader->readAll();
    if (data.isEmpty())
        return;
    if (!createDestination()) {
        // Aborting leads to downloadDidFinish() with OperationCanceledError. m_file being null
        // there is what selects the "could not be written" text. abort() may emit finished before
        // it returns, when m_downloader is already null, so nothing after it may use the pointer.
        m_downloader->abort();
        return;
    }
    m_dataSoFar += data.size();
    if (m_dataSoFar > kMaxDownloadBytes || m_file->write(data) != data.size()) {
        m_downloader->abort();
        return;
    }
    // With 1,000,000 of 4,000,000 bytes the state is 0.25. An unknown length of -1 or a length
    // already exceeded fails the comparison and gives 0, which the view shows as busy. The
    // division cannot be by zero, because m_dataSoFar is above 0 here.
    setFetchState(m_dataSoFar <= m_expectedLength ? float(m_dataSoFar) / float(m_expectedLength) : 0.0f);
}

void KMRemoteStencilReference::downloadDidFinish()
{
    // Takes what is still buffered in the reply before m_downloader is cleared, since
    // downloadDidReceiveData() reads through that pointer.
    if (m_downloader->error() == QNetworkReply::NoError && m_downloader->bytesAvailable() > 0)
        downloadDidReceiveData();
    QNetworkReply* reply = m_downloader;
    // Cleared before any outcome is announced, so an observer of a failure finds isDownloading()
    // false and can call fetch() again. deleteLater() keeps the reply usable for the rest of this
    // method.
    m_downloader = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        QString text = reply->errorString();
        // The order matters: a refused redirect and an exceeded limit both have a cause more
        // useful than the reply's own text, so they are tested first. A cancellation without a
        // file points to createDestination(). The limit prints as 256, since 256 << 20 bytes are
        // shifted back by 20.
        if (MorvanetopiaSite::wasRedirectRefused(reply))
            text = QStringLiteral("The stencil site redirected the download to another address.");
        else if (m_dataSoFar > kMaxDownloadBytes)
            text = QStringLiteral("The stencil is larger than %1 MB.").arg(kMaxDownloadBytes >> 20);
        else if (!m_file && reply->error() == QNetworkReply::OperationCanceledError)
            text = QStringLiteral("The downloaded stencil could not be written to %1.").arg(downloadsFolder());
        downloadDidFail(downloadError(text));
        return;
    }
    if (!createDestination()) { // an empty file
        downloadDidFail(downloadError(QStringLiteral("The downloaded stencil could not be written to %1.").arg(downloadsFolder())));
        return;
    }
    // The path is copied because reset() closes and frees the file object. After that
    // downloadDidFail() no longer knows the file, so a failed flush has to remove it here.
    const QString path = m_file->fileName();
    const bool flushed = m_file->flush();
    m_file.reset();
    if (!flushed) {
        QFile::remove(path);
        downloadDidFail(downloadError(QStringLiteral("The downloaded stencil could not be written to %1.").arg(path)));
        return;
    }
    setQuarantineOnFile(path);
    // Sent once the file is complete and before unpacking, so the site is told even if the archive
    // later turns out to be unusable.
    sendNotice();
    finishWithFile(path);
}

// Sets the error and clears the location before the state, because observers read both when the
// Failed notification arrives.
void KMRemoteStencilReference::downloadDidFail(const KMError& error)
{
    if (m_file) {
        // The partial file is the platform's to delete: nothing half-written stays behind.
        const QString partial = m_file->fileName();
        m_file.reset();
        QFile::remove(partial);
    }
    m_fetchError = error;
    m_downloadedLocation = QUrl();
    setFetchState(Failed);
}

void KMRemoteStencilReference::finishWithFile(const QString& path)
{
    if (KMStencilReference::isStencil(path)) {
        setFetchState(Downloaded);
        showDownloadedStencil();
        return;
    }
    // An archive: unpacked off the main thread, so the window keeps drawing and timers keep
    // firing however large it is; the reference stays (the cache holds it for the whole run).
    m_unpacking = true;
    auto* watcher = new QFutureWatcher<RemoteStencilArchive::Result>(m_context.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, m_context.get(), [this, watcher, path] {
        // Runs on the thread of m_context, so members may be used here. The worker itself captures
        // just a copy of the path and does not touch the reference.
        const RemoteStencilArchive::Result result = watcher->result();
        watcher->deleteLater();
        unpackDidFinish(path, result.folder, result.error);
    });
    // The future is set after connecting, so that finished cannot be missed when the job ends
    // quickly.
    watcher->setFuture(QtConcurrent::run([path] { return RemoteStencilArchive::unpack(path); }));
}

void KMRemoteStencilReference::unpackDidFinish(const QString& archivePath, const QString& folder, const QString& error)
{
    m_unpacking = false;
    if (!error.isEmpty()) {
        // The archive stays in the downloads folder for the user to look at; nothing of it was kept.
        m_fetchError = KMError(NSURLErrorDomain, NSURLErrorResourceUnavailable,
                               QStringLiteral("The stencil archive could not be unpacked: %1.").arg(error));
        m_downloadedLocation = QUrl();
        setFetchState(Failed);
        return;
    }
    setQuarantineOnFile(folder);
    // Marks what came out of the archive with the archive's origin. getxattr() with a size of 0
    // only asks for the length, and a negative result, whether the mark is absent or unreadable,
    // leads to setting it. Existing marks are kept.
    const RemoteStencilArchive::Contents contents = RemoteStencilArchive::walk(folder, [this](const QString& path) {
        if (::getxattr(QFile::encodeName(path).constData(), OriginAttribute, nullptr, 0) < 0)
            setQuarantineOnFile(path);
    });
    // The archive goes to the trash only when something useful came out of it. One item that is
    // one stencil makes the location that stencil; three items with two stencils make it the
    // folder. With no stencil the location remains the archive, which showDownloadedStencil() then
    // reveals.
    if (contents.items > 0 && contents.stencils > 0) {
        QFile::moveToTrash(archivePath);
        m_downloadedLocation = QUrl::fromLocalFile(contents.items == 1 && contents.stencils == 1 ? contents.lastStencil : folder);
    }
    setFetchState(Downloaded);
    showDownloadedStencil();
}

void KMRemoteStencilReference::sendNotice()
{
    // An absent or off-site address means no notice, and a notice still under way is not doubled.
    // Its outcome is not examined, so it has no effect on the download.
    if (m_trackbackInProgress || m_trackbackURL.isEmpty() || !MorvanetopiaSite::isOnSite(m_trackbackURL))
        return;
    QNetworkRequest request = trackbackRequest();
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = MorvanetopiaSite::network().post(request, QByteArray());
    m_trackbackInProgress = reply;
    // The notice is told once, to the site itself: a redirect of it goes nowhere.
    MorvanetopiaSite::guardRedirects(reply, false);
    // The reply deletes itself when done, which also resets the QPointer and lets a later download
    // send its own notice.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

QNetworkRequest KMRemoteStencilReference::trackbackRequest() const
{
    if (m_trackbackURL.isEmpty())
        return QNetworkRequest();
    QNetworkRequest request = MorvanetopiaSite::request(m_trackbackURL);
    MorvanetopiaQuery::setUserAgent(request);
    return request;
}

// The path notification follows in every case, even with no local location. It comes last, so
// observers of the download notification have already run.
void KMRemoteStencilReference::showDownloadedStencil()
{
    const QString path = m_downloadedLocation.toLocalFile();
    if (!path.isEmpty() && KMStencilReference::isStencil(path))
        NotificationCenter::defaultCenter().post(StencilHasDownloadedNotification, this);
    else if (!path.isEmpty())
        Workspace::sharedWorkspace().selectFile(path);
    NotificationCenter::defaultCenter().post(StencilPathHasChangedNotification, this);
}

void KMRemoteStencilReference::setQuarantineOnFile(const QString& path) const
{
    const QByteArray origin = m_downloadURL.toEncoded();
    // Flags of 0 create the attribute or replace it, so marking the same file twice, as a download
    // does, is harmless.
    if (::setxattr(QFile::encodeName(path).constData(), OriginAttribute, origin.constData(), size_t(origin.size()), 0) != 0)
        qWarning().noquote() << QStringLiteral("Failed to set quarantine on downloaded stencil %1: %2")
                                    .arg(QUrl::fromLocalFile(path).toString(), QString::fromLocal8Bit(std::strerror(errno)));
}

Ref<KMRemoteStencilReference> KMRemoteStencilReference::referenceWithXMLElement(const KFXMLElement& element)
{
    const QString href = element.attributeNamed(QStringLiteral("href"));
    if (href.isEmpty())
        return {};
    // This may be an object already in use: the attributes below overwrite its values, and those
    // that are missing leave them alone.
    Ref<KMRemoteStencilReference> reference = remoteStencilWithURL(QUrl(href));
    const QString stored = element.attributeNamed(QStringLiteral("downloaded-location"));
    if (!stored.isEmpty()) {
        const QString real = KMStencilPathTransformer::reverseTransformPath(stored);
        // A stored file that has since vanished is ignored. A new reference then stays at
        // NeverFetched and is offered for download again.
        if (QFileInfo::exists(real)) {
            reference->m_downloadedLocation = QUrl::fromLocalFile(real);
            reference->setFetchState(Downloaded);
        }
    }
    const QString name = element.attributeNamed(QStringLiteral("name"));
    // Tests for null and not for empty, so an attribute that is present but empty still replaces
    // the title. The attributes below follow the same rule.
    if (!name.isNull())
        reference->setTitle(name);
    const QString thumbnail = element.attributeNamed(QStringLiteral("thumbnail"));
    if (!thumbnail.isNull())
        reference->setThumbnailURL(QUrl(thumbnail));
    const QString created = element.attributeNamed(QStringLiteral("creation-date"));
    if (!created.isNull())
        reference->setCreationDate(QDateTime::fromString(created, Qt::ISODate));
    const QString updated = element.attributeNamed(QStringLiteral("update-date"));
    if (!updated.isNull())
        reference->setUpdateDate(QDateTime::fromString(updated, Qt::ISODate));
    QString text;
    // Only text directly inside the element counts; the text of nested elements is not gathered.
    for (const KFXMLNode& child : element.children())
        if (!child.isElement())
            text += child.text;
    if (!text.isEmpty())
        reference->setDescription(QTextDocumentFragment::fromPlainText(text));
    return reference;
}

// The counterpart of referenceWithXMLElement(): attribute names and formats must match on both
// sides. The description is saved as plain text, so its styling does not survive a save and
// reload, and asking for it converts any pending HTML.
Ref<KFXMLElement> KMRemoteStencilReference::remoteXMLElement() const
{
    Ref<KFXMLElement> element = KMStencilReference::xmlElement();
    // The name is left out while it equals the one the constructor derives from the address, since
    // reading the element back derives it again.
    if (title() != QFileInfo(m_downloadURL.path(QUrl::FullyDecoded)).completeBaseName())
        element->setAttribute(QStringLiteral("name"), title());
    if (m_downloadedLocation.isLocalFile())
        element->setAttribute(QStringLiteral("downloaded-location"), KMStencilPathTransformer::transformPath(m_downloadedLocation.toLocalFile()));
    element->setAttribute(QStringLiteral("thumbnail"), m_thumbnailURL.toString(QUrl::FullyEncoded));
    // An invalid date is written as an empty string, which parses back to an invalid date.
    element->setAttribute(QStringLiteral("creation-date"), creationDate().isValid() ? creationDate().toString(Qt::ISODate) : QString());
    element->setAttribute(QStringLiteral("update-date"), updateDate().isValid() ? updateDate().toString(Qt::ISODate) : QString());
    element->setAttribute(QStringLiteral("remote"), QStringLiteral("YES"));
    const QString text = description().toPlainText();
    if (!text.isEmpty())
        element->appendString(text);
    return element;
}
