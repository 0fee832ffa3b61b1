#pragma once
// An editing application for the live-edit tests, in the test's own process: it listens under a
// server name of its own, records every message a client sends, and sends edits or a close back.
#include "LinkBack/LinkBack.h"
#include "LinkBack/LinkBackChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <functional>
#include <memory>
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
    {
        const QString path = LinkBack::socketPathForServerName(m_serverName);
        QFile::remove(path);
        m_server.listen(path);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection())
                m_channels.push_back(std::make_unique<LinkBackChannel>(
                    socket, [this](const QVariantMap& message) { m_received.push_back(message); },
                    [this] { ++m_clientsGone; }));
        });
    }
    ~LinkBackTestPeer()
    {
        m_channels.clear();
        m_server.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool isListening() const { return m_server.isListening(); }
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
    // Raw bytes, for malformed frames.
    void sendRaw(const QByteArray& bytes)
    {
        QLocalSocket* socket = m_server.findChildren<QLocalSocket*>().value(0);
        if (socket) {
            socket->write(bytes);
            socket->flush();
        }
    }

private:
    QString m_serverName;
    QLocalServer m_server;
    std::vector<std::unique_ptr<LinkBackChannel>> m_channels;
    std::vector<QVariantMap> m_received;
    int m_clientsGone = 0;
};

} // namespace TestSupport
