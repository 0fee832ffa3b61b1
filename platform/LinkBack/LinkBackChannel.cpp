#include "LinkBack/LinkBackChannel.h"

#include "Foundation/PropertyList.h"
#include "LinkBack/LinkBack.h"

#include <QLocalSocket>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString LinkBackErrorDomain = QStringLiteral("LinkBackErrorDomain");
constexpr int kFrameHeaderBytes = 4;

enum LinkBackErrorCode { NoServer = 1, ForeignPeer = 2, BadMessage = 3, SendFailed = 4 };

KMError linkBackError(int code, const QString& description, const QString& reason = {})
{
    return KMError(LinkBackErrorDomain, code, description, reason);
}

} // namespace

LinkBackChannel::LinkBackChannel(QLocalSocket* socket, MessageHandler onMessage, CloseHandler onClose)
    : m_socket(socket), m_onMessage(std::move(onMessage)), m_onClose(std::move(onClose))
{
    QObject::connect(m_socket, &QLocalSocket::readyRead, m_socket, [this] { readAvailable(); });
    QObject::connect(m_socket, &QLocalSocket::disconnected, m_socket, [this] { fail(); });
    // Bytes may have arrived before the handlers were connected.
    if (m_socket->bytesAvailable() > 0)
        readAvailable();
}

LinkBackChannel::~LinkBackChannel()
{
    close();
}

LinkBackChannel* LinkBackChannel::connectToPath(const QString& path, int timeoutMs, MessageHandler onMessage,
                                                CloseHandler onClose, KMError* error)
{
    auto* socket = new QLocalSocket;
    socket->connectToServer(path);
    if (!socket->waitForConnected(timeoutMs)) {
        if (error)
            *error = linkBackError(NoServer, QObject::tr("The editing application could not be reached."),
                                   socket->errorString());
        delete socket;
        return nullptr;
    }
    if (!peerIsSameUser(*socket)) {
        if (error)
            *error = linkBackError(ForeignPeer, QObject::tr("The editing application could not be reached."),
                                   QObject::tr("It does not run as the same user."));
        socket->abort();
        delete socket;
        return nullptr;
    }
    return new LinkBackChannel(socket, std::move(onMessage), std::move(onClose));
}

bool LinkBackChannel::peerIsSameUser(const QLocalSocket& socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return false;
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    return credentials.uid == getuid();
}

bool LinkBackChannel::send(const QVariantMap& message, KMError* error)
{
    KMError writeError;
    const QByteArray body = PropertyList::writeXML(message, &writeError);
    if (writeError || body.size() > LinkBack::kMaxMessageBytes || !isConnected()) {
        if (error)
            *error = linkBackError(SendFailed, QObject::tr("The edit could not be sent."),
                                   writeError ? writeError.displayString() : QString());
        return false;
    }
    char header[kFrameHeaderBytes];
    qToBigEndian(quint32(body.size()), header);
    m_socket->write(header, kFrameHeaderBytes);
    m_socket->write(body);
    m_socket->flush();
    return true;
}

bool LinkBackChannel::isConnected() const
{
    return !m_closed && m_socket->state() == QLocalSocket::ConnectedState;
}

void LinkBackChannel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_socket->disconnect();
    m_socket->disconnectFromServer(); // what was written still goes out
    // Never deleted inside one of its own signals: this may run from a handler it called.
    m_socket->deleteLater();
}

void LinkBackChannel::readAvailable()
{
    if (m_closed)
        return;
    m_buffer += m_socket->readAll();
    while (!m_closed && m_buffer.size() >= kFrameHeaderBytes) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (length > LinkBack::kMaxMessageBytes) {
            m_lastError = linkBackError(BadMessage, QObject::tr("The editing application sent a message that is too large."));
            fail();
            return;
        }
        if (m_buffer.size() - kFrameHeaderBytes < qint64(length))
            return;
        const QByteArray body = m_buffer.mid(kFrameHeaderBytes, qsizetype(length));
        m_buffer.remove(0, kFrameHeaderBytes + qsizetype(length));
        KMError readError;
        const QVariant message = PropertyList::read(body, &readError);
        if (readError || message.typeId() != QMetaType::QVariantMap) {
            m_lastError = linkBackError(BadMessage, QObject::tr("The editing application sent a message that could not be read."),
                                        readError.displayString());
            fail();
            return;
        }
        const std::weak_ptr<int> alive = m_alive;
        m_onMessage(message.toMap());
        if (alive.expired()) // the handler let go of this channel's owner
            return;
    }
}

void LinkBackChannel::fail()
{
    if (m_closed)
        return;
    CloseHandler onClose = std::move(m_onClose);
    close();
    if (onClose)
        onClose(); // last: the owner may destroy this channel
}
