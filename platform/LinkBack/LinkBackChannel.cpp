/*
 * Carries property-list maps over a local stream socket, each as a 4-byte big-endian length and
 * that many bytes of body. send queues a frame and writePending pushes out what the socket takes,
 * the write notifier finishing the rest; readAvailable collects bytes and takeFrames cuts them
 * into messages for the handler. Trouble on the reading side ends in fail, which closes the
 * channel and then calls the close handler, while close alone calls nobody. Both notifiers depend
 * on a running Qt event loop.
 */
#include "LinkBack/LinkBackChannel.h"

#include "Foundation/PropertyList.h"
#include "LinkBack/LinkBack.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString LinkBackErrorDomain = QStringLiteral("LinkBackErrorDomain");
constexpr int kFrameHeaderBytes = 4;
constexpr int kReadChunkBytes = 64 * 1024;
// Reads in one wake-up of the event loop: a peer that keeps sending cannot starve the program.
constexpr int kReadChunksPerWakeUp = 16;
// How long closing waits for what was sent but not yet taken by the peer.
constexpr int kCloseFlushMilliseconds = 1000;

enum LinkBackErrorCode { NoServer = 1, ForeignPeer = 2, BadMessage = 3, SendFailed = 4 };

KMError linkBackError(int code, const QString& description, const QString& reason = {})
{
    return KMError(LinkBackErrorDomain, code, description, reason);
}

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// Connects a non-blocking local stream socket to path; false with errno set. A listener whose
// queue is full refuses for the moment, so that is tried again until the deadline.
bool connectLocalSocket(int descriptor, const QByteArray& path, int timeoutMs)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The path needs a terminating zero within sun_path, so one that fills the array exactly is
    // refused. On Linux that array has 108 bytes, which leaves 107 for the path.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (!wouldBlock(errno))
            return false;
        if (deadline.hasExpired()) {
            errno = ETIMEDOUT;
            return false;
        }
        QThread::msleep(5);
    }
}

} // namespace

LinkBackChannel::LinkBackChannel(int descriptor, MessageHandler onMessage, CloseHandler onClose)
    : m_descriptor(descriptor)
    , m_readNotifier(new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Read))
    , m_writeNotifier(new QSocketNotifier(qintptr(descriptor), QSocketNotifier::Write))
    , m_onMessage(std::move(onMessage))
    , m_onClose(std::move(onClose))
{
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) | O_NONBLOCK);
    // An idle socket is nearly always writable, so this notifier runs only while output is
    // waiting; otherwise it would keep waking the event loop.
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_readNotifier, &QSocketNotifier::activated, m_readNotifier, [this] { readAvailable(); });
    QObject::connect(m_writeNotifier, &QSocketNotifier::activated, m_writeNotifier, [this] {
        writePending(); // a peer that went away is reported by the reading side
    });
}

LinkBackChannel::~LinkBackChannel()
{
    close();
}

LinkBackChannel* LinkBackChannel::connectToPath(const QString& path, int timeoutMs, MessageHandler onMessage,
                                                CloseHandler onClose, KMError* error)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0 || !connectLocalSocket(descriptor, QFile::encodeName(path), timeoutMs)) {
        if (error)
            *error = linkBackError(NoServer, QObject::tr("The editing application could not be reached."),
                                   qt_error_string(errno));
        if (descriptor >= 0)
            ::close(descriptor);
        return nullptr;
    }
    if (!peerIsSameUser(descriptor)) {
        if (error)
            *error = linkBackError(ForeignPeer, QObject::tr("The editing application could not be reached."),
                                   QObject::tr("It does not run as the same user."));
        ::close(descriptor);
        return nullptr;
    }
    return new LinkBackChannel(descriptor, std::move(onMessage), std::move(onClose));
}

bool LinkBackChannel::peerIsSameUser(int descriptor)
{
    if (descriptor < 0)
        return false;
    // The kernel records these when the connection is made; the peer does not send them itself.
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    return credentials.uid == getuid();
}

bool LinkBackChannel::send(const QVariantMap& message, KMError* error)
{
    KMError writeError;
    const QByteArray body = PropertyList::writeXML(message, &writeError);
    // Checked before anything is queued, so a refused message leaves no partial frame in the
    // stream.
    if (writeError || body.size() > LinkBack::kMaxMessageBytes || !isConnected()) {
        if (error)
            *error = linkBackError(SendFailed, QObject::tr("The edit could not be sent."),
                                   writeError ? writeError.displayString() : QString());
        return false;
    }
    char header[kFrameHeaderBytes];
    // A body of 300 bytes is announced as 00 00 01 2C.
    qToBigEndian(quint32(body.size()), header);
    m_outgoing.append(header, kFrameHeaderBytes);
    m_outgoing.append(body);
    // Success means the frame was written or waits for the write notifier, not that the peer has
    // read it.
    if (!writePending()) {
        if (error)
            *error = linkBackError(SendFailed, QObject::tr("The edit could not be sent."), qt_error_string(errno));
        return false;
    }
    return true;
}

bool LinkBackChannel::writePending()
{
    std::optional<int> failure; // errno of a send that failed
    while (!failure && m_sent < m_outgoing.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; otherwise SIGPIPE would by
        // default end the program.
        const ssize_t written = ::send(m_descriptor, m_outgoing.constData() + m_sent, size_t(m_outgoing.size() - m_sent),
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0)
            m_sent += written;
        else if (written < 0 && wouldBlock(errno)) {
            // m_sent marks how far the output got, and the notifier carries on from there. An
            // interrupted send instead falls through both tests and is tried again.
            m_writeNotifier->setEnabled(true);
            return true;
        } else if (written == 0 || errno != EINTR)
            failure = errno;
    }
    // All sent, or the rest can never be.
    m_outgoing.clear();
    m_sent = 0;
    m_writeNotifier->setEnabled(false);
    // The calls above may have changed errno, which send uses for its error text.
    if (failure)
        errno = *failure;
    return !failure;
}

bool LinkBackChannel::isConnected() const
{
    return !m_closed;
}

void LinkBackChannel::flushBeforeClosing()
{
    // close has already cut the notifiers off, so poll waits for room here and blocks the thread.
    const QDeadlineTimer deadline(kCloseFlushMilliseconds);
    while (m_sent < m_outgoing.size() && !deadline.hasExpired()) {
        pollfd writable = {m_descriptor, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (!writePending())
            break;
    }
}

void LinkBackChannel::close()
{
    if (m_closed)
        return;
    // From here isConnected is false, so send takes nothing new, and a second close, such as the
    // destructor's, returns at once.
    m_closed = true;
    // Never deleted inside one of their own signals: this may run from a handler they called.
    for (QSocketNotifier* notifier : {m_readNotifier, m_writeNotifier}) {
        notifier->setEnabled(false);
        // The notifiers live on until the event loop deletes them, and their lambdas hold this, so
        // the connections must end here.
        notifier->disconnect();
        notifier->deleteLater();
    }
    flushBeforeClosing(); // what was sent still goes out
    ::close(m_descriptor);
    m_descriptor = -1;
}

void LinkBackChannel::readAvailable()
{
    char chunk[kReadChunkBytes];
    // At most 16 * 64 KiB = 1 MiB at a time; with bytes left over, the notifier fires again.
    for (int round = 0; round < kReadChunksPerWakeUp && !m_closed; ++round) {
        const ssize_t count = ::recv(m_descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
        if (count > 0) {
            m_buffer.append(chunk, qsizetype(count));
            // After false the channel may be gone, so no member is touched, not even m_closed.
            if (!takeFrames())
                return;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && wouldBlock(errno))
            return;
        fail(); // the peer went away or the connection broke
        return;
    }
}

bool LinkBackChannel::takeFrames()
{
    // A read can bring several frames or part of one; what is incomplete stays in m_buffer.
    while (!m_closed && m_buffer.size() >= kFrameHeaderBytes) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (length > LinkBack::kMaxMessageBytes) {
            m_lastError = linkBackError(BadMessage, QObject::tr("The editing application sent a message that is too large."));
            refuse();
            return false;
        }
        // With 10 bytes buffered and a length of 20, only 6 body bytes are there: true asks for
        // more.
        if (m_buffer.size() - kFrameHeaderBytes < qint64(length))
            return true;
        const QByteArray body = m_buffer.mid(kFrameHeaderBytes, qsizetype(length));
        // Removed before the handler runs, as the handler may destroy the channel and its buffer.
        m_buffer.remove(0, kFrameHeaderBytes + qsizetype(length));
        KMError readError;
        const QVariant message = PropertyList::read(body, &readError);
        if (readError || message.typeId() != QMetaType::QVariantMap) {
            m_lastError = linkBackError(BadMessage, QObject::tr("The editing application sent a message that could not be read."),
                                        readError.displayString());
            refuse();
            return false;
        }
        // m_alive goes with the channel, so this local weak pointer can tell afterwards whether
        // the handler destroyed it.
        const std::weak_ptr<int> alive = m_alive;
        m_onMessage(message.toMap());
        if (alive.expired()) // the handler let go of this channel's owner
            return false;
    }
    return !m_closed;
}

void LinkBackChannel::refuse()
{
    const std::weak_ptr<int> alive = m_alive;
    if (m_onRefusal)
        m_onRefusal(m_lastError);
    if (!alive.expired())
        fail();
}

void LinkBackChannel::fail()
{
    if (m_closed)
        return;
    // Moved out so that the handler is called once at most and does not sit in an object it may
    // destroy.
    CloseHandler onClose = std::move(m_onClose);
    close();
    if (onClose)
        onClose(); // last: the owner may destroy this channel
}
