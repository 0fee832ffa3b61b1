#pragma once
// One end of a LinkBack channel: a local socket carrying property-list messages, each framed by
// its length (4 bytes, big-endian). Used by sessions and by the editing side (servers, tests).
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QVariantMap>

#include <functional>
#include <memory>

class QLocalSocket;

class LinkBackChannel {
public:
    using MessageHandler = std::function<void(const QVariantMap&)>;
    using CloseHandler = std::function<void()>;

    // Takes the socket (connected; deleted later, never inside its own signal); onMessage gets each well-formed message, onClose once when
    // the peer goes away or sends something malformed (the channel is then closed).
    LinkBackChannel(QLocalSocket* socket, MessageHandler onMessage, CloseHandler onClose);
    ~LinkBackChannel();
    LinkBackChannel(const LinkBackChannel&) = delete;
    LinkBackChannel& operator=(const LinkBackChannel&) = delete;

    // Connects to the socket at path; null (with error) when nothing listens there or the peer
    // does not run as this user.
    static LinkBackChannel* connectToPath(const QString& path, int timeoutMs, MessageHandler onMessage,
                                          CloseHandler onClose, KMError* error);
    // Whether the socket's peer runs as the user of this process.
    static bool peerIsSameUser(const QLocalSocket& socket);

    bool send(const QVariantMap& message, KMError* error = nullptr);
    bool isConnected() const;
    // Closes without calling the close handler.
    void close();
    // What came last from the peer when it was refused (for the error a caller reports).
    KMError lastError() const { return m_lastError; }

private:
    void readAvailable();
    void fail();

    QLocalSocket* m_socket;
    MessageHandler m_onMessage;
    CloseHandler m_onClose;
    QByteArray m_buffer;
    KMError m_lastError;
    bool m_closed = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // expires with the channel
};
