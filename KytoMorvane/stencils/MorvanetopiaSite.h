#pragma once
// The stencil-sharing site as the program reaches it: its root address (a user default, empty
// until the user names a site), the one origin every request, derived address and redirect must
// keep to (HTTPS on the root's host and port), and the network access all its requests share.
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The platform's domain of address-loading errors, with the codes the site's requests report.
extern const QString NSURLErrorDomain;
enum NSURLErrorCode {
    NSURLErrorCancelled = -999,
    NSURLErrorBadServerResponse = -1011,
    NSURLErrorResourceUnavailable = -1008,
    NSURLErrorSecureConnectionFailed = -1200,
};

class MorvanetopiaSite {
public:
    // The user default naming the site's root address, for example "https://stencils.example".
    static const QString SiteRootKey; // "MorvanetopiaSiteRoot"

    // The root of the default, or an empty address when it is unset or not an HTTPS address with
    // a host: no request is then made at all.
    static QUrl root();
    // Whether url may be loaded from the site: HTTPS, on the root's host and port. Answers and
    // redirects name addresses the site chose; anything else (plain HTTP, file:, another host)
    // is refused before a request exists.
    static bool isOnSite(const QUrl& url);
    // The same against a root read before (an answer's entries are many; the root is one).
    static bool isOnSite(const QUrl& url, const QUrl& site);
    // relative resolved against base, or empty when the result leaves the site (site: root()).
    static QUrl resolvedOnSite(const QUrl& base, const QString& relative, const QUrl& site);

    // The access every request of the site goes through, made on first use (main thread).
    static QNetworkAccessManager& network();
    // The TLS settings of the site's requests: the system's by default; a test trusts its own
    // loopback certificate through here and nowhere else.
    static QSslConfiguration tlsConfiguration();
    static void setTlsConfiguration(const QSslConfiguration& configuration);

    // A request of url with the site's TLS settings, no cookies either way, and redirects left
    // to guardRedirects.
    static QNetworkRequest request(const QUrl& url);
    // Follows a redirect only while it stays on the site (or none at all); a refused one aborts
    // the reply, which then finishes with OperationCanceledError.
    static void guardRedirects(QNetworkReply* reply, bool allowAny = true);
    // Whether the reply was aborted because it was redirected off the site.
    static bool wasRedirectRefused(const QNetworkReply* reply);
    // The platform's lower-case text of an HTTP status ("not found"), empty for codes it does not name.
    static QString localizedStringForStatusCode(int status);
};
