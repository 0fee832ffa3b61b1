// The editing side of live links: the listening sockets of published servers and one connection
// per client, which turns the client's requests into links for the server's delegate.
#include "LinkBack/LinkBackServer.h"

#include "LinkBack/LinkBack.h"
#include "LinkBack/LinkBackChannel.h"
#include "LinkBack/LinkBackMessages.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace LinkBackServerDetail {

using namespace LinkBackMessages;

constexpr int kListenBacklog = 16;
constexpr qsizetype kMaxItemKeyLength = 256;   // characters; keys are made by LinkBackUniqueItemKey
constexpr qsizetype kMaxNameLength = 1024;     // characters of a source or application name
constexpr qsizetype kMaxLinksPerClient = 1024; // open links one client may hold at once

KMError serverError(const QString& reason)
{
    return KMError(QStringLiteral("LinkBackErrorDomain"), 6, QObject::tr("Live links could not be served."), reason);
}

} // namespace LinkBackServerDetail

using namespace LinkBackServerDetail;

const QString LinkBackServer::ErrorMessage = LinkBackMessages::ErrorMessage;
const QString LinkBackServer::ReasonKey = LinkBackMessages::ReasonKey;

LinkBackServedLink::LinkBackServedLink(const QString& itemKey, std::shared_ptr<LinkBackChannel> channel)
    : m_itemKey(itemKey), m_channel(std::move(channel))
{
}

LinkBackServedLink::~LinkBackServedLink() = default;

bool LinkBackServedLink::isOpen() const
{
    return !m_closed && m_channel && m_channel->isConnected();
}

bool LinkBackServedLink::sendEdit(const QVariantMap& pasteboard, KMError* error)
{
    if (!isOpen()) {
        if (error)
            *error = KMError(QStringLiteral("LinkBackErrorDomain"), 4, QObject::tr("The edit could not be sent."),
                             QObject::tr("The link is closed."));
        return false;
    }
    // Kept before sending, so that pasteboard() shows this edit even when the channel then fails
    // to take it.
    m_pasteboard = pasteboard;
    return m_channel->send({{MessageKey, SendEditMessage}, {ItemKeyKey, m_itemKey}, {PasteboardKey, pasteboard}}, error);
}

// Ends the link from the editor's side. The connection still holds it in m_links until the client
// sends Close, asks for the item again or goes away; a later linkClosed finds m_closed set and
// does nothing, so the delegate hears of the end once.
void LinkBackServedLink::closeLink()
{
    if (m_closed)
        return;
    if (isOpen())
        m_channel->send({{MessageKey, CloseMessage}, {ItemKeyKey, m_itemKey}});
    linkClosed();
}

void LinkBackServedLink::linkClosed()
{
    if (m_closed)
        return;
    // The delegate may drop the last other reference to this link while it is being told, so one
    // is held until the method returns.
    const Ref<LinkBackServedLink> keep(this);
    // Set before the delegate is called: a closeLink from within linkBackDidClose then returns at
    // once instead of telling the client and the delegate again.
    m_closed = true;
    if (LinkBackServerDelegate* delegate = std::exchange(m_delegate, nullptr))
        delegate->linkBackDidClose(this);
}

// One client: its channel, shared by the links it opened, keyed by item.
class LinkBackServerConnection {
public:
    LinkBackServerConnection(int descriptor, LinkBackServerDelegate* delegate, std::function<void(LinkBackServerConnection*)> gone)
        : m_delegate(delegate), m_gone(std::move(gone))
    {
        m_channel = std::make_shared<LinkBackChannel>(
            descriptor, [this](const QVariantMap& message) { receive(message); }, [this] { clientWentAway(); });
        // An unreadable request still gets its answer before the connection ends.
        m_channel->setRefusalHandler([this](const KMError& reason) { answerFailure(QString(), reason.localizedDescription()); });
    }
    ~LinkBackServerConnection()
    {
        // Served links share the channel and may outlive this connection, so letting go of the
        // pointer is not enough: the channel's handlers capture this. Closing does not call the
        // close handler, so m_gone is not run from the destructor.
        if (m_channel)
            m_channel->close();
    }
    LinkBackServerConnection(const LinkBackServerConnection&) = delete;
    LinkBackServerConnection& operator=(const LinkBackServerConnection&) = delete;

    // Also for the links already open: a retracted server's delegate hears from none of them.
    void setDelegate(LinkBackServerDelegate* delegate)
    {
        m_delegate = delegate;
        for (const Ref<LinkBackServedLink>& link : std::as_const(m_links))
            if (!link->m_closed)
                link->m_delegate = delegate;
    }

private:
    void answerFailure(const QString& itemKey, const QString& reason)
    {
        if (m_channel && m_channel->isConnected())
            m_channel->send({{MessageKey, LinkBackServer::ErrorMessage}, {ItemKeyKey, itemKey}, {LinkBackServer::ReasonKey, reason}});
    }

    static QString stringValue(const QVariantMap& message, const QString& key)
    {
        // The type is checked because toString would also convert other values: a number 5 sent as
        // the item key gives an empty string here, not "5", and is refused like a missing key.
        const QVariant value = message.value(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    }

    void receive(const QVariantMap& message)
    {
        const QString kind = stringValue(message, MessageKey);
        const QString itemKey = stringValue(message, ItemKeyKey);
        // A key of 256 characters passes and one of 257 does not. The answer leaves the key empty
        // rather than send an oversized one back.
        if (itemKey.isEmpty() || itemKey.size() > kMaxItemKeyLength) {
            answerFailure(QString(), QObject::tr("The request names no item."));
            return;
        }
        if (kind == CloseMessage) {
            // Taken out of the map before the delegate is told, so the item can be opened afresh.
            // A Close for an item without a link is ignored and gets no answer.
            if (const Ref<LinkBackServedLink> link = m_links.take(itemKey))
                link->linkClosed();
            return;
        }
        if (kind != EditMessage) {
            answerFailure(itemKey, QObject::tr("The request \u201c%1\u201d is not one this application answers.").arg(kind.left(kMaxNameLength)));
            return;
        }
        const QVariant data = message.value(DataKey);
        if (data.typeId() != QMetaType::QVariantMap) {
            answerFailure(itemKey, QObject::tr("The request carries no item to edit."));
            return;
        }
        // A second Edit for an item that is still open reuses its link, and with it the
        // represented object the editor set; a link that was closed is replaced by a new one.
        Ref<LinkBackServedLink> link = m_links.value(itemKey);
        if (!link || !link->isOpen()) {
            if (m_links.size() >= kMaxLinksPerClient) {
                answerFailure(itemKey, QObject::tr("Too many items are being edited at once."));
                return;
            }
            link = Ref<LinkBackServedLink>(new LinkBackServedLink(itemKey, m_channel));
            m_links.insert(itemKey, link);
        }
        link->m_delegate = m_delegate;
        link->m_sourceName = stringValue(message, SourceNameKey).left(kMaxNameLength);
        link->m_sourceApplicationName = stringValue(message, SourceApplicationKey).left(kMaxNameLength);
        link->m_pasteboard = {{LinkBackPboardType, data}};
        if (!m_delegate) {
            answerFailure(itemKey, QObject::tr("The application is not taking edits."));
            return;
        }
        try {
            m_delegate->linkBackClientDidRequestEdit(link.get());
        } catch (const std::exception& exception) {
            // A request the editor could not carry out is the client's failure to show.
            answerFailure(itemKey, QString::fromUtf8(exception.what()));
            // The delegate is cleared before linkClosed, so an editor that refused the request is
            // not also told that the link closed. The client gets the Error answer and no Close.
            m_links.remove(itemKey);
            link->m_delegate = nullptr;
            link->linkClosed();
        }
    }

    void clientWentAway()
    {
        const QHash<QString, Ref<LinkBackServedLink>> links = std::exchange(m_links, {});
        for (const Ref<LinkBackServedLink>& link : links)
            link->linkClosed();
        if (m_gone)
            m_gone(this); // last: this connection is then destroyed
    }

    std::shared_ptr<LinkBackChannel> m_channel;
    LinkBackServerDelegate* m_delegate;
    std::function<void(LinkBackServerConnection*)> m_gone;
    QHash<QString, Ref<LinkBackServedLink>> m_links;
};

namespace LinkBackServerDetail {

// A listening socket and the clients it accepted.
struct Listener {
    QString path;
    // Back to -1 once stopListeningAt has closed it. The destructor then leaves the path alone,
    // where a newer listener may have its socket by now.
    int descriptor = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    LinkBackServerDelegate* delegate = nullptr;
    // Publishing the pair a/x and then b/x makes this 2 at the path of x; retracting the first
    // pair brings it to 1 and that socket stays.
    int publications = 0; // name and identifier pairs that listen here
    std::list<std::unique_ptr<LinkBackServerConnection>> connections;

    ~Listener()
    {
        // Connections go first because their callbacks hold a raw pointer to this listener, and
        // the notifier goes before the descriptor it watches is closed.
        connections.clear();
        notifier.reset();
        if (descriptor >= 0) {
            ::close(descriptor);
            QFile::remove(path);
        }
    }
};

QHash<QString, std::shared_ptr<Listener>>& listeners()
{
    static QHash<QString, std::shared_ptr<Listener>> open;
    return open;
}

// Retracted listeners stay until their last client has gone: their connections call back into
// them when they end.
std::list<std::shared_ptr<Listener>>& retiredListeners()
{
    static std::list<std::shared_ptr<Listener>> retired;
    return retired;
}

void acceptClients(Listener* listener)
{
    int descriptor;
    // Several clients may wait behind one activation, so the loop goes on until accept4 finds
    // none. This needs the listening socket to be non-blocking, or the last call would hold up the
    // event loop.
    while ((descriptor = ::accept4(listener->descriptor, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
        // Only this user's programs may have their items edited here.
        if (!LinkBackChannel::peerIsSameUser(descriptor)) {
            ::close(descriptor);
            continue;
        }
        listener->connections.push_back(std::make_unique<LinkBackServerConnection>(
            descriptor, listener->delegate, [listener](LinkBackServerConnection* gone) {
                // Destroyed later: the connection is still inside its own channel's handler.
                for (auto it = listener->connections.begin(); it != listener->connections.end(); ++it)
                    if (it->get() == gone) {
                        // The shared pointer goes into the queued closure, whose body is empty:
                        // the connection is destroyed when the event loop discards it. The list
                        // entry goes at once, so servedClientCount no longer counts this client.
                        std::shared_ptr<LinkBackServerConnection> held(std::move(*it));
                        listener->connections.erase(it);
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(), [held] {}, Qt::QueuedConnection);
                        return;
                    }
            }));
    }
}

// Listens at path, or gives it the delegate when it already does.
bool listenAt(const QString& path, LinkBackServerDelegate* delegate, KMError* error)
{
    if (const std::shared_ptr<Listener> open = listeners().value(path)) {
        open->delegate = delegate;
        for (const std::unique_ptr<LinkBackServerConnection>& connection : open->connections)
            connection->setDelegate(delegate);
        ++open->publications;
        return true;
    }
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The limit is in encoded bytes, not characters, and one byte is left for the terminating
    // zero: with the 108 bytes Linux has for sun_path, 107 is the longest path. The zero itself
    // comes from the initialised address.
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address.sun_path) {
        if (error)
            *error = serverError(QObject::tr("The socket name \u201c%1\u201d is too long.").arg(path));
        return false;
    }
    memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    auto listener = std::make_shared<Listener>();
    listener->path = path;
    listener->delegate = delegate;
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        if (error)
            *error = serverError(qt_error_string(errno));
        return false;
    }
    // A socket left by a program that ended without retracting is replaced; a live server of
    // the same name loses its socket to the one started last, as a restarted program should.
    QFile::remove(path);
    // Only this user may connect: the socket is made without access for anyone else.
    const mode_t previous = ::umask(0077);
    // The mask belongs to the whole process, so it is narrowed around bind alone; 0777 without
    // 0077 leaves 0700 for the socket file. umask cannot fail and leaves errno as bind set it for
    // the message below.
    const bool bound = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(descriptor, kListenBacklog) != 0) {
        if (error)
            *error = serverError(qt_error_string(errno));
        ::close(descriptor);
        return false;
    }
    // Stored only after bind and listen have worked: until then the descriptor is closed by hand,
    // and a destructor that sees -1 does not close it again or remove the path.
    listener->descriptor = descriptor;
    listener->publications = 1;
    listener->notifier = std::make_unique<QSocketNotifier>(qintptr(descriptor), QSocketNotifier::Read);
    // The raw pointer is enough since the listener owns the notifier; a shared one in the closure
    // would make a cycle that keeps both alive.
    Listener* raw = listener.get();
    QObject::connect(listener->notifier.get(), &QSocketNotifier::activated, listener->notifier.get(), [raw] { acceptClients(raw); });
    listeners().insert(path, listener);
    return true;
}

void stopListeningAt(const QString& path)
{
    const std::shared_ptr<Listener> open = listeners().value(path);
    if (!open || --open->publications > 0)
        return;
    listeners().remove(path);
    // The clients keep their connections (and links) until they close them, without a delegate.
    open->delegate = nullptr;
    for (const std::unique_ptr<LinkBackServerConnection>& connection : open->connections)
        connection->setDelegate(nullptr);
    // The notifier must stop watching before the descriptor is closed, as the system may hand the
    // same number out again at once.
    open->notifier.reset();
    ::close(open->descriptor);
    open->descriptor = -1;
    QFile::remove(open->path);
    std::list<std::shared_ptr<Listener>>& retired = retiredListeners();
    // Retired listeners whose clients have all gone are dropped here, when another listener is
    // retracted, and not when the last client leaves, which happens inside a callback holding a
    // pointer to the listener.
    retired.remove_if([](const std::shared_ptr<Listener>& old) { return old->connections.empty(); });
    if (!open->connections.empty())
        retired.push_back(open);
}

} // namespace LinkBackServerDetail

bool LinkBackServer::publishServerWithName(const QString& name, const QString& bundleIdentifier, LinkBackServerDelegate* delegate, KMError* error)
{
    QStringList paths;
    for (const QString& identity : {name, bundleIdentifier}) {
        const QString path = LinkBack::socketPathForServerName(identity);
        if (path.isEmpty()) {
            if (error)
                *error = serverError(QObject::tr("\u201c%1\u201d is not a server name.").arg(identity.left(LinkBack::kMaxServerNameLength)));
            return false;
        }
        // A name and identifier with the same path share one socket and count as one publication;
        // retractServerWithName drops the duplicate in the same way, so the counts match.
        if (!paths.contains(path))
            paths.append(path);
    }
    QStringList listening;
    for (const QString& path : paths) {
        // Both or neither: if the name's socket is up and the identifier's fails, the first gives
        // its count back, which closes it unless another publication uses it.
        if (!listenAt(path, delegate, error)) {
            for (const QString& done : listening)
                stopListeningAt(done);
            return false;
        }
        listening.append(path);
    }
    return true;
}

void LinkBackServer::retractServerWithName(const QString& name, const QString& bundleIdentifier)
{
    QStringList paths;
    for (const QString& identity : {name, bundleIdentifier}) {
        const QString path = LinkBack::socketPathForServerName(identity);
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    for (const QString& path : paths)
        stopListeningAt(path);
}

int LinkBackServer::servedClientCount()
{
    size_t count = 0;
    for (const std::shared_ptr<Listener>& listener : listeners())
        count += listener->connections.size();
    // Retired listeners count too: their clients are still connected though nothing new is
    // accepted there.
    for (const std::shared_ptr<Listener>& listener : retiredListeners())
        count += listener->connections.size();
    return int(count);
}
