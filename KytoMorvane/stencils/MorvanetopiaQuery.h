#pragma once
// One search of the stencil-sharing site: one HTTPS request for the typed text, its XML answer
// read as it arrives (items appear before the answer is complete), each "stencil" entry turned
// into the remote stencil reference of its download address. Observers hear "MorvanetopiaQuery
// Did Update", always queued, and read the items, the error and whether the request still runs.
#include "stencils/KMRemoteStencilReference.h"

#include "Foundation/KMError.h"
#include "KytoFoundation/KFObject.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>


class QNetworkRequest;
class QObject;
struct _xmlNode;
struct _xmlParserCtxt;

class MorvanetopiaQuery : public KFObject {
public:
    static const QString DidUpdateNotification; // "MorvanetopiaQuery Did Update"
    // The most of one answer that is read: a search answer is a list of short entries.
    static constexpr qint64 kMaxAnswerBytes = 64LL << 20;

    explicit MorvanetopiaQuery(const QString& queryString);
    ~MorvanetopiaQuery() override;

    // Sends the request; false (and nothing sent) when the site's root is unset or not HTTPS.
    bool startQuery();
    void stopQuery();
    const QList<Ref<KMRemoteStencilReference>>& responseItems() const { return m_responseItems; }
    const KMError& queryError() const { return m_queryError; }
    bool isActive() const { return m_queryInProgress != nullptr; }
    const QString& queryString() const { return m_queryString; }

    // "name/version" of the application, before any value the request had.
    static void setUserAgent(QNetworkRequest& request);
    // The site's addresses below its root; empty when no site is set.
    static QUrl searchBase();
    static QUrl imageBase();
    static QUrl noticeBase();
    // The search address of a text: the text percent-encoded as one path segment, then ".xml".
    static QUrl searchURL(const QString& text);

    // The answer's parser, also fed directly (benchmarks feed recorded chunks).
    void createParser();
    void destroyParser();
    // Feeds a chunk (final: the answer has ended) and reads the entries that are complete.
    void progressiveLoad(const QByteArray& chunk, bool final);

private:
    void didReceiveResponse(QNetworkReply* reply);
    void didReceiveData(QNetworkReply* reply);
    void didFinish(QNetworkReply* reply);
    void noteError(const KMError& error);
    void done();
    void cancelRequest();
    Ref<KMRemoteStencilReference> parseStencilFromNode(_xmlNode* node) const;
    void notify(bool asSoonAsPossible);
    _xmlNode* stencilsElement() const;

    QString m_queryString;
    QPointer<QNetworkReply> m_queryInProgress;
    _xmlParserCtxt* m_responseParser = nullptr;
    quint32 m_itemsParsed = 0;
    qint64 m_bytesFed = 0;
    bool m_refused = false; // the answer declared a document type: it is not read further
    // The site's addresses as they stood when the answer began.
    QUrl m_siteRoot;
    QUrl m_searchBase;
    QUrl m_imageBase;
    QUrl m_noticeBase;
    QList<Ref<KMRemoteStencilReference>> m_responseItems;
    KMError m_queryError;
    std::unique_ptr<QObject> m_context;
};
