#pragma once
// An editing application for the live-edit tests, in the test's own process: it listens under a
// server name of its own, records every message a client sends, and sends edits or a close back.
#include "LinkBack/LinkBack.h"
#include "LinkBack/LinkBackChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

// Runs the event loop until done() holds; false after a generous deadline (a hung test fails
// instead of waiting for ever). Not a timing assertion: passing tests never come near it.
inline bool spinUntil(const std::function<bool()>& done)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(20000))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class LinkBackTestPeer {
public:
    explicit LinkBackTestPeer(const QString& serverName)
        : m_serverName(serverName + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()))
        , m_path(LinkBack::socketPathForServerName(m_serverName))
    {
        QFile::remove(m_path);
        const QByteArray path = QFile::encodeName(m_path);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_listener < 0 || path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
            return;
        memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0)
            return;
        m_listening = true;
        m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_listener), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            int descriptor;
            while ((descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
                m_descriptors.push_back(descriptor);
                m_channels.push_back(std::make_unique<LinkBackChannel>(
                    descriptor, [this](const QVariantMap& message) { m_received.push_back(message); },
                    [this] { ++m_clientsGone; }));
            }
        });
    }
    ~LinkBackTestPeer()
    {
        m_channels.clear();
        m_notifier.reset();
        if (m_listener >= 0)
            ::close(m_listener);
        if (m_listening)
            QFile::remove(m_path);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    LinkBackTestPeer(const LinkBackTestPeer&) = delete;
    LinkBackTestPeer& operator=(const LinkBackTestPeer&) = delete;

    bool isListening() const { return m_listening; }
    // The LinkBack properties that name this peer.
    QVariantMap properties(const QVariantMap& more = {}) const
    {
        QVariantMap properties = more;
        properties.insert(LinkBack::ServerNameKey, m_serverName);
        return properties;
    }
    const std::vector<QVariantMap>& received() const { return m_received; }
    int clientsGone() const { return m_clientsGone; }
    bool waitForMessages(size_t count)
    {
        return spinUntil([&] { return m_received.size() >= count; });
    }
    // Sends to the client that connected last.
    void send(const QVariantMap& message) { m_channels.back()->send(message); }
    void sendEdit(const QString& itemKey, const QVariantMap& pasteboard)
    {
        send({{QStringLiteral("Message"), QStringLiteral("SendEdit")}, {QStringLiteral("ItemKey"), itemKey},
              {QStringLiteral("Pasteboard"), pasteboard}});
    }
    void sendClose(const QString& itemKey)
    {
        send({{QStringLiteral("Message"), QStringLiteral("Close")}, {QStringLiteral("ItemKey"), itemKey}});
    }
    // Raw bytes to the client that connected first, for malformed frames.
    void sendRaw(const QByteArray& bytes)
    {
        if (!m_descriptors.empty())
            (void)::send(m_descriptors.front(), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

private:
    QString m_serverName;
    QString m_path;
    int m_listener = -1;
    bool m_listening = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::unique_ptr<LinkBackChannel>> m_channels;
    std::vector<int> m_descriptors; // the channels' sockets, owned by the channels
    std::vector<QVariantMap> m_received;
    int m_clientsGone = 0;
};

} // namespace TestSupport
