#pragma once
// One end of a LinkBack channel: a local stream socket carrying property-list messages, each
// framed by its length (4 bytes, big-endian). Used by sessions and by the editing side (servers,
// tests). It works on the socket itself, with the event loop's notifiers, so that the program
// needs no networking library for it.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QVariantMap>

#include <functional>
#include <memory>

class QSocketNotifier;

class LinkBackChannel {
public:
    using MessageHandler = std::function<void(const QVariantMap&)>;
    using CloseHandler = std::function<void()>;

    // Takes the descriptor of a connected local stream socket (closed with the channel); onMessage
    // gets each well-formed message, onClose once when the peer goes away or sends something
    // malformed (the channel is then closed).
    LinkBackChannel(int descriptor, MessageHandler onMessage, CloseHandler onClose);
    ~LinkBackChannel();
    LinkBackChannel(const LinkBackChannel&) = delete;
    LinkBackChannel& operator=(const LinkBackChannel&) = delete;

    // Connects to the socket at path; null (with error) when nothing listens there or the peer
    // does not run as this user.
    static LinkBackChannel* connectToPath(const QString& path, int timeoutMs, MessageHandler onMessage,
                                          CloseHandler onClose, KMError* error);
    // Whether the peer of the connected socket runs as the user of this process.
    static bool peerIsSameUser(int descriptor);

    // Called with the reason just before the channel closes on a message it refuses (too large
    // or unreadable), while a last answer can still be sent.
    void setRefusalHandler(std::function<void(const KMError&)> handler) { m_onRefusal = std::move(handler); }

    // Queues the message; what the socket does not take at once goes out as the peer reads.
    bool send(const QVariantMap& message, KMError* error = nullptr);
    bool isConnected() const;
    // Closes without calling the close handler; what was sent still goes out (within a bound).
    void close();
    // What came last from the peer when it was refused (for the error a caller reports).
    KMError lastError() const { return m_lastError; }

private:
    void readAvailable();
    bool takeFrames();
    bool writePending();
    void flushBeforeClosing();
    void refuse();
    void fail();

    int m_descriptor;
    QSocketNotifier* m_readNotifier;
    QSocketNotifier* m_writeNotifier;
    MessageHandler m_onMessage;
    CloseHandler m_onClose;
    std::function<void(const KMError&)> m_onRefusal;
    QByteArray m_buffer;
    QByteArray m_outgoing;
    qsizetype m_sent = 0; // of m_outgoing, already taken by the socket
    KMError m_lastError;
    bool m_closed = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // expires with the channel
};
