#pragma once
// A stencil offered by the stencil-sharing site: its download, thumbnail and notice addresses,
// title, description and dates; downloads itself on request into the user's downloads folder,
// marks what it wrote with its origin, unpacks archives on a worker thread into a folder of their
// own, tells the site once and announces the result. One object per download address.
#include "document/KMStencilReference.h"

#include "Foundation/KMError.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QUrl>

#include <memory>


class QObject;

class KMRemoteStencilReference : public KMStencilReference {
public:
    static const QString StencilHasDownloadedNotification;  // "StencilHasDownloaded"
    static const QString StencilPathHasChangedNotification; // "StencilPathHasChanged"
    // Posted (sender: the reference) on every change of fetchState.
    static const QString FetchStateDidChangeNotification;   // "fetchState"
    // The extended attribute the desktop reads a download's origin from.
    static const char* const OriginAttribute;                // "user.xdg.origin.url"
    static constexpr qint64 kMaxDownloadBytes = 256LL << 20; // bytes of one stencil download

    // Fetch states.
    static constexpr float NeverFetched = -1.0f;
    static constexpr float Downloaded = 2.0f;
    static constexpr float Failed = -2.0f;

    // The reference of the address, made and kept for the rest of the run on first request.
    static Ref<KMRemoteStencilReference> remoteStencilWithURL(const QUrl& downloadURL);
    explicit KMRemoteStencilReference(const QUrl& downloadURL);
    ~KMRemoteStencilReference() override;

    // The reference of a remote "stencil-ref" element of the stencil list (the cached one for its
    // "href", updated from the element); none without "href".
    static Ref<KMRemoteStencilReference> referenceWithXMLElement(const KFXMLElement& element);
    // The remote "stencil-ref" element of the stencil list.
    Ref<KFXMLElement> remoteXMLElement() const;

    // Starts the download unless one is running.
    void fetch();
    // Posts "StencilHasDownloaded" for a stencil file, else reveals the result; then
    // "StencilPathHasChanged".
    void showDownloadedStencil();
    // Marks file with the download's origin; a failure is logged and nothing else.
    void setQuarantineOnFile(const QString& path) const;

    const QUrl& downloadURL() const { return m_downloadURL; }
    QUrl thumbnailURL() const { return m_thumbnailURL; }
    void setThumbnailURL(const QUrl& url) { m_thumbnailURL = url; }
    // The description as styled text, made from the site's HTML on first use (a search answer
    // holds many entries whose descriptions are never shown); no resource it names is loaded.
    QTextDocumentFragment description() const;
    void setDescription(const QTextDocumentFragment& description);
    // The site's HTML text of the description (empty clears it).
    void setDescriptionHTML(const QString& html);
    // Styled text of HTML that loads nothing: no images, style sheets or other files it names.
    static QTextDocumentFragment styledTextFromHTML(const QString& html);
    QDateTime creationDate() const { return m_creationDate.value(); }
    void setCreationDate(const QDateTime& date) { m_creationDate.set(date); }
    QDateTime updateDate() const { return m_updateDate.value(); }
    void setUpdateDate(const QDateTime& date) { m_updateDate.set(date); }
    // A site's date in local time, made a date-time on first use: placing a local time asks
    // the system's time zone each time, and an answer has thousands of dates never shown.
    void setCreationDate(QDate date, QTime time) { m_creationDate.set(date, time); }
    void setUpdateDate(QDate date, QTime time) { m_updateDate.set(date, time); }
    float fetchState() const { return m_fetchState; }
    void setFetchState(float state);
    const KMError& fetchError() const { return m_fetchError; }
    const QUrl& downloadedLocation() const { return m_downloadedLocation; }
    void setDownloadedLocation(const QUrl& location) { m_downloadedLocation = location; }
    // The download notice: a POST of the notice address with the site's settings and user agent,
    // made when sent (an answer names thousands of stencils, few are downloaded).
    QNetworkRequest trackbackRequest() const;
    void setTrackbackRequest(const QNetworkRequest& request) { m_trackbackURL = request.url(); }
    void setTrackbackURL(const QUrl& url) { m_trackbackURL = url; }
    qint64 expectedLength() const { return m_expectedLength; }
    bool isDownloading() const { return m_downloader != nullptr || m_unpacking; }

    QUrl localLocation() const override { return m_downloadedLocation; }
    void setLocalLocation(const QUrl& location) override { m_downloadedLocation = location; }
    GraphDocument* document() override { return nullptr; }
    // "RemotePalette".
    static QString toolbarImageName() { return QStringLiteral("RemotePalette"); }

private:
    void downloadDidReceiveResponse();
    void downloadDidReceiveData();
    void downloadDidFinish();
    void downloadDidFail(const KMError& error);
    bool createDestination();
    void finishWithFile(const QString& path);
    void unpackDidFinish(const QString& archivePath, const QString& folder, const QString& error);
    void sendNotice();

    QUrl m_downloadURL;
    QUrl m_thumbnailURL;
    mutable QTextDocumentFragment m_description;
    mutable QString m_descriptionHTML; // not converted yet while not empty
    class LocalDate {
    public:
        void set(const QDateTime& value)
        {
            m_value = value;
            m_pending = false;
        }
        void set(QDate date, QTime time)
        {
            m_date = date;
            m_time = time;
            m_pending = date.isValid();
            m_value = QDateTime();
        }
        QDateTime value() const
        {
            if (m_pending) {
                m_value = QDateTime(m_date, m_time, Qt::LocalTime);
                m_pending = false;
            }
            return m_value;
        }

    private:
        QDate m_date;
        QTime m_time;
        mutable QDateTime m_value;
        mutable bool m_pending = false;
    };
    LocalDate m_creationDate;
    LocalDate m_updateDate;
    QPointer<QNetworkReply> m_downloader;
    std::unique_ptr<QFile> m_file;
    float m_fetchState = NeverFetched;
    qint64 m_expectedLength = -1;
    qint64 m_dataSoFar = 0;
    KMError m_fetchError;
    QUrl m_downloadedLocation;
    QUrl m_trackbackURL;
    QPointer<QNetworkReply> m_trackbackInProgress;
    bool m_unpacking = false;
    // Owns the connections of the running download and unpack; gone with the reference.
    std::unique_ptr<QObject> m_context;
};
