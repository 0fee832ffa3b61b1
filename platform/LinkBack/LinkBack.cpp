/*
 * Runs the client side of editing a linked item in another application. editLinkBackData reuses
 * the open session kept under the item key or connects a new channel, then sends the edit request.
 * Replies come from the channel through receive, which stores the returned pasteboard and tells
 * the delegate. closeLink, a closing message and a lost connection all end in channelClosed, which
 * reports the end to the delegate once.
 */
#include "LinkBack/LinkBack.h"

#include "LinkBack/LinkBackChannel.h"
#include "LinkBack/LinkBackMessages.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

const QString LinkBackPboardType = QStringLiteral("LinkBackData");
const QString LinkBack::ServerNameKey = QStringLiteral("ServerName");
const QString LinkBack::SocketPrefix = QStringLiteral("morvane-linkback-");
const QString LinkBack::ApplicationDataKey = QStringLiteral("ApplicationData");

namespace {

using namespace LinkBackMessages;

// The open sessions by item key, so that asking again for an item reuses its session. Sessions
// remove themselves when they close or go away.
QHash<QString, LinkBack*>& openLinks()
{
    // The table does not own its sessions, so an entry must go before its session does.
    static QHash<QString, LinkBack*> links;
    return links;
}

} // namespace

QVariantMap LinkBack::linkBackDataWithServerName(const QString& serverName, const QVariant& appData)
{
    return QVariantMap{{ServerNameKey, serverName}, {ApplicationDataKey, appData}};
}

QString LinkBack::editNoneMenuTitle()
{
    return QStringLiteral("Edit Linked Item");
}

QString LinkBack::editMultipleMenuTitle()
{
    return QStringLiteral("Edit Multiple Linked Items");
}

QString LinkBack::editMenuTitle(const QVariantMap& data)
{
    const QString server = data.value(ServerNameKey).toString();
    return server.isEmpty() ? editNoneMenuTitle() : QStringLiteral("Edit in %1").arg(server);
}

QString LinkBackUniqueItemKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

LinkBack::LinkBack(const QString& itemKey, LinkBackDelegate* delegate) : m_itemKey(itemKey), m_delegate(delegate) {}

LinkBack::~LinkBack()
{
    // After this session closed, a newer one may have taken the key; its entry must stay.
    if (openLinks().value(m_itemKey) == this)
        openLinks().remove(m_itemKey);
}

QString LinkBack::socketPathForServerName(const QString& serverName)
{
    // The name becomes the end of a file path, hence the narrow alphabet: Foo.1 passes, while a/b
    // and .foo give an empty path.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (serverName.isEmpty() || serverName.size() > kMaxServerNameLength || !plainName.match(serverName).hasMatch()
        || serverName.startsWith(QLatin1Char('.')))
        return {};
    // The runtime folder is the user's own (mode 0700); Qt falls back to a private temporary one.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + SocketPrefix + serverName;
}

Ref<LinkBack> LinkBack::editLinkBackData(const QVariantMap& data, const QString& sourceName,
                                         LinkBackDelegate* delegate, const QString& itemKey, KMError* error)
{
    if (LinkBack* open = openLinks().value(itemKey); open && open->isOpen()) {
        Ref<LinkBack> session(open);
        // The newest caller's delegate takes over; the earlier one hears nothing more from this
        // session.
        session->m_delegate = delegate;
        if (!session->sendEditRequest(data, sourceName, error))
            return {};
        return session;
    }
    const QString path = socketPathForServerName(data.value(ServerNameKey).toString());
    if (path.isEmpty()) {
        if (error)
            *error = KMError(QStringLiteral("LinkBackErrorDomain"), 1,
                             QObject::tr("The editing application could not be reached."),
                             QObject::tr("The item does not name an editing application."));
        return {};
    }
    Ref<LinkBack> session(new LinkBack(itemKey, delegate));
    // The session owns the channel and the channel its handlers, so a Ref in them would keep the
    // session alive for good.
    LinkBack* raw = session.get();
    LinkBackChannel* channel = LinkBackChannel::connectToPath(
        path, kConnectTimeout, [raw](const QVariantMap& message) { raw->receive(message); },
        [raw] { raw->channelClosed(); }, error);
    if (!channel)
        return {};
    session->m_channel.reset(channel);
    if (!session->sendEditRequest(data, sourceName, error))
        return {};
    // Entered last, so an attempt that failed above leaves no entry.
    openLinks().insert(itemKey, raw);
    return session;
}

bool LinkBack::isOpen() const
{
    return !m_closed && m_channel && m_channel->isConnected();
}

bool LinkBack::sendEditRequest(const QVariantMap& data, const QString& sourceName, KMError* error)
{
    // Needs m_channel, which editLinkBackData has made sure of on both of its paths.
    return m_channel->send({{MessageKey, EditMessage}, {ItemKeyKey, m_itemKey}, {SourceNameKey, sourceName},
                            {SourceApplicationKey, QCoreApplication::applicationName()}, {DataKey, data}},
                           error);
}

void LinkBack::receive(const QVariantMap& message)
{
    const Ref<LinkBack> keep(this); // the delegate may let go of this session
    if (message.value(ItemKeyKey).toString() != m_itemKey)
        return;
    const QString kind = message.value(MessageKey).toString();
    if (kind == SendEditMessage) {
        const QVariant pasteboard = message.value(PasteboardKey);
        // An edit without a map is dropped: the last pasteboard stays and nothing is announced.
        if (pasteboard.typeId() != QMetaType::QVariantMap)
            return;
        // Replaced whole, and before the call, so the delegate can read the new edit from the
        // session.
        m_pasteboard = pasteboard.toMap();
        if (m_delegate)
            m_delegate->linkBackServerDidSendEdit(this);
    } else if (kind == CloseMessage || kind == ErrorMessage) {
        // close() does not call the close handler, so channelClosed is called here.
        m_channel->close();
        channelClosed();
    }
}

void LinkBack::channelClosed()
{
    if (m_closed)
        return;
    const Ref<LinkBack> keep(this);
    // Set before the delegate is called, so a closeLink from inside linkBackDidClose returns at
    // once.
    m_closed = true;
    if (openLinks().value(m_itemKey) == this)
        openLinks().remove(m_itemKey);
    if (LinkBackDelegate* delegate = std::exchange(m_delegate, nullptr))
        delegate->linkBackDidClose(this);
}

void LinkBack::closeLink()
{
    if (m_closed)
        return;
    // The message is sent first; close() then waits a short while for whatever the socket has not
    // taken yet.
    if (m_channel && m_channel->isConnected())
        m_channel->send({{MessageKey, CloseMessage}, {ItemKeyKey, m_itemKey}});
    if (m_channel)
        m_channel->close();
    channelClosed();
}
