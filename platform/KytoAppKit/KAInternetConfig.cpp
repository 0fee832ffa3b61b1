/*
 * Hands messages to the desktop by running its xdg tools as child processes. launchMailTo turns
 * the parts of a message into xdg-email's options and does not wait for the result, and the
 * feedback mail is one fixed use of it. helperApplicationForScheme does wait, blocking its caller,
 * because it needs the answer of xdg-mime; that answer is the kind of name
 * mailHelperTakesAttachments judges.
 */
#include "KytoAppKit/KAInternetConfig.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace KAInternetConfig {

namespace {
constexpr int kHelperQueryTimeout = 3000; // milliseconds: xdg-mime answers from local files
} // namespace

QString feedbackAddress() { return QStringLiteral("feedback@kytomorvane.org"); }

QString feedbackSubject()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("KytoMorvane Feedback") : QStringLiteral("KytoMorvane %1 Feedback").arg(version);
}

bool launchMailTo(const QStringList& to, const QStringList& carbonCopy, const QStringList& blindCarbonCopy,
                  const QString& subject, const QString& body, const QStringList& attachments)
{
    QStringList arguments{QStringLiteral("--utf8")};
    for (const QString& address : carbonCopy)
        arguments << QStringLiteral("--cc") << address;
    for (const QString& address : blindCarbonCopy)
        arguments << QStringLiteral("--bcc") << address;
    if (!subject.isEmpty())
        arguments << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        arguments << QStringLiteral("--body") << body;
    for (const QString& file : attachments)
        arguments << QStringLiteral("--attach") << file;
    // The addresses last; one that looks like an option is left out rather than read as one.
    for (const QString& address : to)
        if (!address.startsWith(QLatin1Char('-')))
            arguments << address;
    // True means only that the process started; whether a message was opened or sent is not known
    // here.
    return QProcess::startDetached(QStringLiteral("xdg-email"), arguments);
}

bool sendFeedbackEmailWithBody(const QString& body)
{
    return launchMailTo({feedbackAddress()}, {}, {}, feedbackSubject(), body, {});
}

QString helperApplicationForScheme(const QString& scheme)
{
    // The scheme goes into a MIME type name: only the characters a scheme may hold.
    static const QRegularExpression schemeSyntax(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    if (!schemeSyntax.match(scheme).hasMatch())
        return {};
    QProcess query;
    // Schemes have no regard to case, so "MAILTO" asks for x-scheme-handler/mailto.
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                             QStringLiteral("x-scheme-handler/") + scheme.toLower()});
    if (!query.waitForFinished(kHelperQueryTimeout) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        // A query that ran out of time is still running; it is killed and waited for so that the
        // QProcess is not destroyed with a live child.
        query.kill();
        query.waitForFinished(kHelperQueryTimeout);
        return {};
    }
    // Only the first line counts: "org.kde.kmail2.desktop" followed by a newline becomes
    // "org.kde.kmail2", and empty output stays empty.
    QString entry = QString::fromUtf8(query.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (entry.endsWith(QStringLiteral(".desktop")))
        entry.chop(int(qstrlen(".desktop")));
    return entry;
}

bool mailHelperTakesAttachments(const QString& helper)
{
    if (helper.isEmpty())
        return true;
    // The composers xdg-email passes attached files to; others get only the address and text.
    static const QStringList takers{QStringLiteral("thunderbird"), QStringLiteral("icedove"),
                                    QStringLiteral("evolution"), QStringLiteral("kmail")};
    const QString name = helper.toLower();
    // Looks for the name anywhere in the entry, since entries carry prefixes and suffixes:
    // "org.kde.kmail2" counts as kmail.
    return std::any_of(takers.cbegin(), takers.cend(), [&name](const QString& taker) { return name.contains(taker); });
}

} // namespace KAInternetConfig
