/*
 * Sends one search request and turns its XML answer into stencil references while the bytes
 * arrive. startQuery() opens the reply, whose signals lead through didReceiveResponse() and
 * didReceiveData() to didFinish(); the data is fed to progressiveLoad(), which takes finished
 * entries out of the parser's tree. m_queryInProgress marks the current reply: the handlers
 * compare theirs with it, and done() clears it, frees the parser and queues a notice. The
 * collected items outlive the parser and stay until another one is created.
 */
#include "stencils/MorvanetopiaQuery.h"

#include "stencils/MorvanetopiaSite.h"

#include "MorvaneShapes.h"

#include "Foundation/NotificationQueue.h"
#include "Foundation/XMLReaderLibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

const QString MorvanetopiaQuery::DidUpdateNotification = QStringLiteral("MorvanetopiaQuery Did Update");

namespace {

// The answer's vocabulary needs no document type; one is refused before it can declare entities
// (expansion bombs) or name outside files.
void refuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    // The context is the parser itself, because createParser() passes no user data of its own and
    // libxml2 then hands its handlers the parser context.
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (const XMLReaderFunctions* f = xmlReaderFunctions())
        f->stopParser(parser);
}

xmlParserInputPtr resolveNoEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Collects text in document order through nested elements, so "A<b>B</b>C" gives "ABC". Comments
// and other node types add nothing.
void appendText(const xmlNode* node, QByteArray& text)
{
    for (const xmlNode* child = node->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text.append(reinterpret_cast<const char*>(child->content));
        else if (child->type == XML_ELEMENT_NODE)
            appendText(child, text);
    }
}

bool hasTypeAttribute(const xmlNode* node, const char* type)
{
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (std::strcmp(reinterpret_cast<const char*>(attribute->name), "type") != 0)
            continue;
        // An attribute's value may be spread over several child nodes, so the pieces are joined
        // before the whole value is compared.
        QByteArray value;
        for (const xmlNode* child = attribute->children; child; child = child->next)
            if (child->content)
                value.append(reinterpret_cast<const char*>(child->content));
        return value == type;
    }
    return false;
}

// The text of the first child element named name (and carrying type="type" when asked); a null
// string when there is none.
QString getField(const xmlNode* element, const char* name, const char* type = nullptr)
{
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (!named(child, name) || (type && !hasTypeAttribute(child, type)))
            continue;
        QByteArray text;
        appendText(child, text);
        // An element that is present but has no text gives an empty string that is not null.
        // parseStencilFromNode() relies on this to tell an empty field from a missing one.
        return text.isNull() ? QString(QLatin1String("")) : QString::fromUtf8(text);
    }
    return {};
}

// Looks past text and comments: the white space after an entry does not show that the parser has
// moved on, only a later element does.
bool hasNextElement(const xmlNode* node)
{
    for (const xmlNode* next = node->next; next; next = next->next)
        if (next->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// "%Y-%m-%d %H:%M:%S" (local time): the date and time, or an invalid date for anything else.
std::pair<QDate, QTime> timestamp(const QString& text)
{
    // The fields are read at fixed positions, so the length must match exactly; that also keeps
    // every at() below within the text.
    if (text.size() != 19)
        return {};
    const auto number = [&](int from, int length, int* value) {
        int result = 0;
        for (int i = from; i < from + length; ++i) {
            const QChar c = text.at(i);
            // isDigit() accepts digits of other scripts too. The second test leaves only 0 to 9,
            // so that subtracting '0' gives the digit's value.
            if (!c.isDigit() || c.unicode() > '9')
                return false;
            result = result * 10 + (c.unicode() - '0');
        }
        *value = result;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(0, 4, &year) || text.at(4) != QLatin1Char('-') || !number(5, 2, &month) || text.at(7) != QLatin1Char('-')
        || !number(8, 2, &day) || text.at(10) != QLatin1Char(' ') || !number(11, 2, &hour) || text.at(13) != QLatin1Char(':')
        || !number(14, 2, &minute) || text.at(16) != QLatin1Char(':') || !number(17, 2, &second))
        return {};
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits in the right places may still name no real moment: month 2 with day 30, or hour 24,
    // is refused here.
    if (!date.isValid() || !time.isValid())
        return {};
    return {date, time};
}

KMError parseError()
{
    return KMError(KMErrorDomain, 2, QStringLiteral("The stencil site's answer could not be read."));
}

} // namespace

// m_context is the receiver of the reply's connections, so they can be cut together and end with
// this query.
MorvanetopiaQuery::MorvanetopiaQuery(const QString& queryString)
    : m_queryString(queryString), m_context(std::make_unique<QObject>())
{
}

MorvanetopiaQuery::~MorvanetopiaQuery()
{
    // Stopping queues one more notice through done(), so the queue can be cleared only after this
    // call.
    stopQuery();
    destroyParser();
    // Queued notices name this query; none may reach an observer after it is gone.
    NotificationQueue::defaultQueue().dequeueNotificationsMatching(Notification{DidUpdateNotification, this, {}},
                                                                   NotificationCoalescingOnName | NotificationCoalescingOnSender);
}

QUrl MorvanetopiaQuery::searchBase()
{
    const QUrl root = MorvanetopiaSite::root();
    // The root has no trailing slash, so a root path of "/a" becomes "/a/search/". The closing
    // slash matters: relative links resolve below this folder instead of replacing its last part.
    return root.isEmpty() ? QUrl() : QUrl::fromEncoded(root.toEncoded() + "/search/", QUrl::StrictMode);
}

QUrl MorvanetopiaQuery::imageBase()
{
    const QUrl root = MorvanetopiaSite::root();
    return root.isEmpty() ? QUrl() : QUrl::fromEncoded(root.toEncoded() + "/images/stencils/", QUrl::StrictMode);
}

QUrl MorvanetopiaQuery::noticeBase()
{
    const QUrl search = searchBase();
    // The path begins with a slash and so replaces the whole path of the search base; scheme, host
    // and port are kept.
    return search.isEmpty() ? QUrl() : search.resolved(QUrl(QStringLiteral("/stencils/download/")));
}

// A text of "a/b c" ends the address with "a%2Fb%20c.xml", still a single path segment.
QUrl MorvanetopiaQuery::searchURL(const QString& text)
{
    const QUrl base = searchBase();
    if (base.isEmpty())
        return {};
    // Only unreserved characters stay: "/", ":", "?" and "#" would change the address's shape.
    return QUrl::fromEncoded(base.toEncoded() + QUrl::toPercentEncoding(text) + ".xml", QUrl::StrictMode);
}

void MorvanetopiaQuery::setUserAgent(QNetworkRequest& request)
{
    QString name = QCoreApplication::applicationName();
    // Without an application name, the part of the identifier after its last dot is used.
    if (name.isEmpty())
        name = KMApplicationIdentifier.section(QLatin1Char('.'), -1);
    QString version = QCoreApplication::applicationVersion();
    // Only the version up to the first space is sent: "2.1 beta" becomes "2.1".
    if (const qsizetype space = version.indexOf(QLatin1Char(' ')); space >= 0)
        version.truncate(space);
    QByteArray agent = (name + QLatin1Char('/') + version).toUtf8();
    const QByteArray old = request.rawHeader("User-Agent");
    if (!old.isEmpty())
        agent += ' ' + old;
    request.setRawHeader("User-Agent", agent);
}

// Starting and ending are posted as soon as possible; new items and errors wait until the loop is
// idle. Either way the observer runs later from the queue, not inside the caller.
void MorvanetopiaQuery::notify(bool asSoonAsPossible)
{
    NotificationQueue::defaultQueue().enqueueNotification(Notification{DidUpdateNotification, this, {}},
                                                          asSoonAsPossible ? PostingStyle::PostASAP : PostingStyle::PostWhenIdle);
}

bool MorvanetopiaQuery::startQuery()
{
    // A running request is ended first, because done() clears m_queryInProgress and would
    // otherwise clear the new one. Items of the earlier search stay readable until the new answer
    // begins.
    if (m_queryInProgress)
        stopQuery();
    m_queryError = KMError();
    const QUrl url = searchURL(m_queryString);
    if (url.isEmpty() || !MorvanetopiaSite::isOnSite(url)) {
        notify(true);
        return false;
    }
    QNetworkRequest request = MorvanetopiaSite::request(url);
    setUserAgent(request);
    QNetworkReply* reply = MorvanetopiaSite::network().get(request);
    // Set before the handlers are connected, since they abort or ignore a reply that is not the
    // current one.
    m_queryInProgress = reply;
    MorvanetopiaSite::guardRedirects(reply);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, m_context.get(), [this, reply] { didReceiveResponse(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, m_context.get(), [this, reply] { didReceiveData(reply); });
    QObject::connect(reply, &QNetworkReply::finished, m_context.get(), [this, reply] { didFinish(reply); });
    notify(true);
    return true;
}

void MorvanetopiaQuery::stopQuery()
{
    if (!m_queryInProgress)
        return;
    cancelRequest();
    done();
}

void MorvanetopiaQuery::cancelRequest()
{
    if (QNetworkReply* reply = m_queryInProgress) {
        // abort() emits finished(), so the handlers are cut off first to keep didFinish() from
        // running inside the cancellation. Only connections to m_context go; the redirect guard,
        // connected with the reply as receiver, stays.
        QObject::disconnect(reply, nullptr, m_context.get(), nullptr);
        reply->abort();
    }
}

void MorvanetopiaQuery::didReceiveResponse(QNetworkReply* reply)
{
    if (reply != m_queryInProgress) {
        reply->abort();
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    if (status.isValid() && code >= 300 && code < 400 && !reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull())
        return; // the redirect guard decides; the answer at the end of it counts
    // A parser left from earlier headers means that this answer replaces what was read so far, so
    // its items are dropped with it.
    if (m_responseParser) {
        m_responseItems.clear();
        destroyParser();
    }
    // A reply without an HTTP status passes this test. For a bad one, the error is noted, the
    // request cancelled and the query closed in that order: cancelRequest() still needs the
    // pointer that done() clears.
    if (status.isValid() && (code < 200 || code > 299)) {
        QString text = MorvanetopiaSite::localizedStringForStatusCode(code);
        if (text.isEmpty())
            text = QString::number(code);
        noteError(KMError(NSURLErrorDomain, NSURLErrorBadServerResponse, text));
        cancelRequest();
        done();
        return;
    }
    createParser();
}

void MorvanetopiaQuery::didReceiveData(QNetworkReply* reply)
{
    if (reply != m_queryInProgress) {
        reply->abort();
        return;
    }
    // Covers data that arrives before a parser was made from the headers.
    if (!m_responseParser)
        createParser();
    progressiveLoad(reply->readAll(), false);
}

void MorvanetopiaQuery::didFinish(QNetworkReply* reply)
{
    // Comes before the comparison so that an outdated reply is released as well. done() may ask
    // again for the current one; Qt allows repeated deleteLater() calls.
    reply->deleteLater();
    if (reply != m_queryInProgress)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        const QString text = MorvanetopiaSite::wasRedirectRefused(reply)
                                 ? QStringLiteral("The stencil site redirected the search to another address.")
                                 : reply->errorString();
        // After a network error the code still goes on to the final load, so complete entries that
        // had arrived are kept beside the error.
        noteError(KMError(NSURLErrorDomain, NSURLErrorBadServerResponse, text));
    } else if (reply->bytesAvailable() > 0) {
        if (!m_responseParser)
            createParser();
        progressiveLoad(reply->readAll(), false);
    }
    // The load above may already have ended the query by itself, on malformed or oversized data;
    // the pointer is then null and no final load follows.
    if (m_queryInProgress)
        progressiveLoad(QByteArray(), true);
    done();
}

void MorvanetopiaQuery::done()
{
    // With no current reply this part is skipped, so a second call only queues another notice.
    if (QNetworkReply* reply = m_queryInProgress) {
        QObject::disconnect(reply, nullptr, m_context.get(), nullptr);
        reply->deleteLater();
    }
    m_queryInProgress = nullptr;
    destroyParser();
    notify(true);
}

void MorvanetopiaQuery::noteError(const KMError& error)
{
    // The first error is kept: when a broken connection also leaves the XML cut short, observers
    // see the connection's error and not the parser's.
    if (m_queryError.isNull())
        m_queryError = error;
    notify(false);
}

void MorvanetopiaQuery::createParser()
{
    destroyParser();
    m_responseItems.clear();
    const XMLReaderFunctions* f = xmlReaderFunctions();
    // Without the XML library the parser stays null, and progressiveLoad() then returns at once.
    // The old items are gone by this point in either case.
    if (!f)
        return;
    // The null handler table keeps libxml2's own tree-building handlers; only the three replaced
    // below differ.
    m_responseParser = f->createPushParser(nullptr, nullptr, nullptr, 0, nullptr);
    if (!m_responseParser)
        return;
    // No network, no entity substitution, no outside DTD, no messages on the terminal; a
    // document type is refused outright and no entity is ever looked up.
    f->useOptions(m_responseParser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    m_responseParser->sax->internalSubset = refuseDocumentType;
    m_responseParser->sax->externalSubset = nullptr;
    m_responseParser->sax->resolveEntity = resolveNoEntity;
    m_itemsParsed = 0;
    m_bytesFed = 0;
    // Read once per answer, so that all its entries are resolved and checked against the same root
    // even if the setting changes meanwhile.
    m_siteRoot = MorvanetopiaSite::root();
    m_searchBase = searchBase();
    m_imageBase = imageBase();
    m_noticeBase = noticeBase();
}

void MorvanetopiaQuery::destroyParser()
{
    if (!m_responseParser)
        return;
    const XMLReaderFunctions* f = xmlReaderFunctions();
    // Freeing a parser context does not free the document it built, so the tree goes first.
    if (m_responseParser->myDoc)
        f->freeDoc(m_responseParser->myDoc);
    m_responseParser->myDoc = nullptr;
    f->freeParser(m_responseParser);
    m_responseParser = nullptr;
}

_xmlNode* MorvanetopiaQuery::stencilsElement() const
{
    if (!m_responseParser || !m_responseParser->myDoc)
        return nullptr;
    xmlNode* node = m_responseParser->myDoc->children;
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->next;
    // Follows the first child element at each level, so a "stencils" inside one outer element is
    // found. While that element has not yet arrived the result is null and the caller waits for
    // more data.
    while (node) {
        if (named(node, "stencils"))
            return node;
        xmlNode* child = node->children;
        while (child && child->type != XML_ELEMENT_NODE)
            child = child->next;
        node = child;
    }
    return nullptr;
}

void MorvanetopiaQuery::progressiveLoad(const QByteArray& chunk, bool final)
{
    if (!m_responseParser)
        return;
    if (!chunk.isEmpty() || final) {
        m_bytesFed += chunk.size();
        const XMLReaderFunctions* f = xmlReaderFunctions();
        // The size counts over all chunks and is tested before parsing: 64 shifted by 20 bits is
        // 67108864 bytes, and the chunk that passes it is not parsed.
        const bool tooLarge = m_bytesFed > kMaxAnswerBytes;
        if (tooLarge || f->parseChunk(m_responseParser, chunk.constData(), int(chunk.size()), 0) != 0) {
            noteError(parseError());
            // done() frees the parser, so the code must return here. A parse error in the final
            // call goes on instead, to read the entries that are complete; didFinish() then closes
            // the query.
            if (!final || tooLarge) {
                cancelRequest();
                done();
                return;
            }
        }
    }
    xmlNode* stencils = stencilsElement();
    if (!stencils)
        return;
    // Each finished item is read and then taken out of the tree, with the text before it: the
    // tree holds only what is still arriving, so a long answer is neither walked again from its
    // start nor kept whole until the end.
    const XMLReaderFunctions* f = xmlReaderFunctions();
    QList<Ref<KMRemoteStencilReference>> collected;
    for (xmlNode* node = stencils->children; node;) {
        // A node is finished only once a later element began; the parser may still be adding
        // to the last one.
        if (!final && !hasNextElement(node))
            break;
        // Fetched before the node is freed. With entry A, white space and a half-received B in the
        // tree, A and the space are removed and the loop stops at B.
        xmlNode* next = node->next;
        if (named(node, "stencil")) {
            ++m_itemsParsed;
            if (Ref<KMRemoteStencilReference> item = parseStencilFromNode(node))
                collected.append(item);
        }
        // freeNode() does not repair the links of the neighbouring nodes, so the node must be
        // unlinked before it is freed.
        f->unlinkNode(node);
        f->freeNode(node);
        node = next;
    }
    // One notice covers all entries of a chunk.
    if (!collected.isEmpty()) {
        m_responseItems.append(collected);
        notify(false);
    }
}

Ref<KMRemoteStencilReference> MorvanetopiaQuery::parseStencilFromNode(_xmlNode* node) const
{
    // The download address is the one required field: an entry without it, or with one off the
    // site, yields a null reference and is skipped by the caller.
    const QString link = getField(node, "download-link");
    if (link.isNull())
        return {};
    const QUrl& search = m_searchBase;
    // The answer chooses these addresses: each must stay on the site, over TLS.
    const QUrl download = MorvanetopiaSite::resolvedOnSite(search, link, m_siteRoot);
    if (download.isEmpty())
        return {};
    Ref<KMRemoteStencilReference> reference = KMRemoteStencilReference::remoteStencilWithURL(download);
    const QString identifier = getField(node, "id");
    const QString fileType = getField(node, "filetype");
    QUrl thumbnail;
    QUrl notice;
    if (!identifier.isNull()) {
        const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(identifier));
        // Both values go into one arg() call because an escaped identifier may itself contain a
        // place marker: "a/b" becomes "a%2Fb", and a second, chained call would replace its "%2".
        thumbnail = MorvanetopiaSite::resolvedOnSite(m_imageBase, QStringLiteral("%1.%2").arg(escaped, QString::fromLatin1(QUrl::toPercentEncoding(fileType))), m_siteRoot);
        notice = MorvanetopiaSite::resolvedOnSite(m_noticeBase, escaped, m_siteRoot);
    }
    reference->setThumbnailURL(thumbnail);
    const QString name = getField(node, "name");
    // Sets a title only when the answer gives one, leaving the reference's own title otherwise.
    if (!name.isEmpty())
        reference->setTitle(name);
    reference->setDescriptionHTML(getField(node, "description"));
    // A date that is missing, malformed or not marked as a timestamp arrives here as an invalid
    // date and time.
    const auto [created, createdTime] = timestamp(getField(node, "created-at", "timestamp"));
    reference->setCreationDate(created, createdTime);
    const auto [updated, updatedTime] = timestamp(getField(node, "updated-at", "timestamp"));
    reference->setUpdateDate(updated, updatedTime);
    reference->setTrackbackURL(notice);
    return reference;
}
