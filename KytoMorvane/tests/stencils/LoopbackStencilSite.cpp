/*
 * Plays the stencil site inside the test's own process: sockets are served by Qt signals, so a
 * request gets its answer only while the event loop turns, which is what spinUntil provides.
 * Construction starts the server and then points the site's TLS settings and root address at it.
 * On each connection, serve gathers bytes until the request head is whole, records the request,
 * calls onRequest, and only then looks up and writes the scripted answer before closing.
 */
#include "LoopbackStencilSite.h"

#include "stencils/MorvanetopiaSite.h"

#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

namespace {

QByteArray readData(const QString& name)
{
    QFile file(QStringLiteral(MORVANE_TEST_DATA "/tls/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The TLS settings in force are saved in the initialiser, before the body replaces them, so that
// the destructor can put them back.
LoopbackStencilSite::LoopbackStencilSite() : m_previousTls(MorvanetopiaSite::tlsConfiguration())
{
    const QSslCertificate certificate(readData(QStringLiteral("loopback.crt")), QSsl::Pem);
    QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
    serving.setLocalCertificate(certificate);
    serving.setPrivateKey(QSslKey(readData(QStringLiteral("loopback.key")), QSsl::Rsa, QSsl::Pem));
    serving.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(serving);
    const auto take = [this] {
        while (m_server.hasPendingConnections())
            if (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection()))
                serve(socket);
    };
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, take);
    // Port 0 lets the system pick a free port. The root stored below is built from that port, so
    // listening has to come first.
    m_server.listen(QHostAddress::LocalHost, 0);

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.setCaCertificates({certificate});
    MorvanetopiaSite::setTlsConfiguration(trusting);
    UserDefaults::standardUserDefaults().setObject(root(), MorvanetopiaSite::SiteRootKey);
}

LoopbackStencilSite::~LoopbackStencilSite()
{
    MorvanetopiaSite::setTlsConfiguration(m_previousTls);
    m_server.close();
}

int LoopbackStencilSite::requestsFor(const QByteArray& path) const
{
    return int(std::count_if(m_requests.cbegin(), m_requests.cend(), [&](const LoopbackRequest& r) { return r.path == path; }));
}

void LoopbackStencilSite::serve(QSslSocket* socket)
{
    socket->setParent(&m_server);
    // The handler holds the buffer by shared pointer, so bytes from a head that arrives in several
    // reads are kept between calls.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->clear();
        LoopbackRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        m_requests.append(request);
        if (onRequest)
            onRequest(request);
        // The lookup follows onRequest, so a callback can still script the answer to the request
        // it is shown. A path without a script gets a 404.
        const LoopbackAnswer answer = m_answers.value(request.path, LoopbackAnswer{404, "missing", {}, true});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\nConnection: close\r\n";
        if (answer.withLength)
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n");
        socket->write(answer.body);
        socket->disconnectFromHost();
    });
}

bool spinUntil(const std::function<bool()>& done, int milliseconds)
{
    // The condition is tested before the deadline, so one that already holds succeeds even with 0
    // ms.
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
