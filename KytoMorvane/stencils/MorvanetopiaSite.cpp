/*
 * Decides which addresses count as the stencil site and prepares requests that stay on it. root()
 * reads the site from the user defaults, and the isOnSite() and resolvedOnSite() checks compare
 * addresses with it. A request from request() waits at each redirect for a decision, so its reply
 * must be given to guardRedirects(); wasRedirectRefused() later tells such a refusal from another
 * failure. The network manager and the TLS settings are shared by all callers.
 */
#include "stencils/MorvanetopiaSite.h"

#include "Foundation/UserDefaults.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

const QString NSURLErrorDomain = QStringLiteral("NSURLErrorDomain");
const QString MorvanetopiaSite::SiteRootKey = QStringLiteral("MorvanetopiaSiteRoot");

namespace {

constexpr int kHttpsPort = 443;
const char* const kRedirectRefusedProperty = "morvaneRedirectRefused";

// Created on first use and returned by reference, so the setter can assign to it. A request
// already made keeps the configuration it was given.
QSslConfiguration& storedTls()
{
    static QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    return configuration;
}

} // namespace

QUrl MorvanetopiaSite::root()
{
    const QString text = UserDefaults::standardUserDefaults().objectForKey(SiteRootKey).toString().trimmed();
    if (text.isEmpty())
        return {};
    QUrl url(text, QUrl::StrictMode);
    // Refuses anything but HTTPS with a host, and also a root that carries a user name or
    // password. Callers see an empty address, the same as when no site is set.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    // The bases below are formed by appending paths: the root keeps no trailing slash, query or fragment.
    QString path = url.path();
    // The loop removes repeated slashes too: "/a//" becomes "/a", and "/" becomes an empty path.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

bool MorvanetopiaSite::isOnSite(const QUrl& url) { return isOnSite(url, root()); }

bool MorvanetopiaSite::isOnSite(const QUrl& url, const QUrl& site)
{
    // A missing port counts as 443, so an address that spells it out matches one that does not.
    // The path is not compared: the whole host and port belong to the site.
    return site.isValid() && !site.isEmpty() && url.isValid() && url.scheme() == QLatin1String("https")
           && url.host().compare(site.host(), Qt::CaseInsensitive) == 0 && url.port(kHttpsPort) == site.port(kHttpsPort)
           && url.userInfo().isEmpty();
}

QUrl MorvanetopiaSite::resolvedOnSite(const QUrl& base, const QString& relative, const QUrl& site)
{
    // The relative text may itself be a full address, which resolving takes over unchanged, so the
    // check has to be made on the result.
    const QUrl resolved = base.resolved(QUrl(relative));
    return isOnSite(resolved, site) ? resolved : QUrl();
}

QNetworkAccessManager& MorvanetopiaSite::network()
{
    // Made on first use and kept for the life of the process.
    static QNetworkAccessManager* manager = [] {
        auto* made = new QNetworkAccessManager();
        made->setCookieJar(nullptr);
        return made;
    }();
    return *manager;
}

QSslConfiguration MorvanetopiaSite::tlsConfiguration() { return storedTls(); }
void MorvanetopiaSite::setTlsConfiguration(const QSslConfiguration& configuration) { storedTls() = configuration; }

QNetworkRequest MorvanetopiaSite::request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(storedTls());
    // Under this policy Qt emits redirected() and goes on only after redirectAllowed() is emitted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

void MorvanetopiaSite::guardRedirects(QNetworkReply* reply, bool allowAny)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, allowAny](const QUrl& target) {
        // A redirect is followed only if allowAny is set and the target is on the site; without
        // it, even a redirect within the site is refused. The target may be relative, so it is
        // resolved against the current address first.
        if (allowAny && isOnSite(reply->url().resolved(target))) {
            emit reply->redirectAllowed();
            return;
        }
        // Marked before the abort, because abort() emits finished() and its handlers may ask
        // wasRedirectRefused() at once.
        reply->setProperty(kRedirectRefusedProperty, true);
        reply->abort();
    });
}

bool MorvanetopiaSite::wasRedirectRefused(const QNetworkReply* reply)
{
    return reply && reply->property(kRedirectRefusedProperty).toBool();
}

QString MorvanetopiaSite::localizedStringForStatusCode(int status)
{
    static const QHash<int, QString> texts = {
        {400, QStringLiteral("bad request")},
        {401, QStringLiteral("unauthorized")},
        {403, QStringLiteral("forbidden")},
        {404, QStringLiteral("not found")},
        {405, QStringLiteral("method not allowed")},
        {408, QStringLiteral("request timed out")},
        {410, QStringLiteral("no longer exists")},
        {429, QStringLiteral("too many requests")},
        {500, QStringLiteral("internal server error")},
        {501, QStringLiteral("unimplemented")},
        {502, QStringLiteral("bad gateway")},
        {503, QStringLiteral("service unavailable")},
        {504, QStringLiteral("gateway timed out")},
    };
    // A status outside the table gives an empty string; the query then shows the number itself,
    // such as "418".
    return texts.value(status);
}
