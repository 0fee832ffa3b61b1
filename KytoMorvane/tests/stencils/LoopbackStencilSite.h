#pragma once
// A stencil-sharing site for tests: an HTTPS server on 127.0.0.1 (port chosen by the system) with
// the certificate under tests/data/tls, trusted only through the TLS settings the site's requests
// take while the fixture lives. Each path has a scripted answer; every request is recorded.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>

#include <functional>

class QSslSocket;

struct LoopbackAnswer {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool withLength = true; // without: the body ends when the connection closes
};

struct LoopbackRequest {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

class LoopbackStencilSite {
public:
    // Listens, trusts its certificate for the site's requests and names it the site's root.
    LoopbackStencilSite();
    ~LoopbackStencilSite();

    quint16 port() const { return m_server.serverPort(); }
    QString root() const { return QStringLiteral("https://127.0.0.1:%1").arg(port()); }
    void answer(const QByteArray& path, const LoopbackAnswer& answer) { m_answers.insert(path, answer); }
    const QList<LoopbackRequest>& requests() const { return m_requests; }
    int requestsFor(const QByteArray& path) const;
    // Called on each request as it arrives.
    std::function<void(const LoopbackRequest&)> onRequest;

private:
    void serve(QSslSocket* socket);

    QSslServer m_server;
    QSslConfiguration m_previousTls;
    QHash<QByteArray, LoopbackAnswer> m_answers;
    QList<LoopbackRequest> m_requests;
};

// Spins the event loop until done() holds or the deadline passes; says whether it holds. The
// deadline only turns a hang into a failure: a sanitizer build on a loaded machine unpacks the
// largest hostile archive in well over 20 s, so it is generous.
bool spinUntil(const std::function<bool()>& done, int milliseconds = 120000);
