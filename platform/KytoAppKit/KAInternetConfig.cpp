#include "KytoAppKit/KAInternetConfig.h"

#include <QCoreApplication>
#include <QProcess>

namespace KAInternetConfig {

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
    return QProcess::startDetached(QStringLiteral("xdg-email"), arguments);
}

bool sendFeedbackEmailWithBody(const QString& body)
{
    return launchMailTo({feedbackAddress()}, {}, {}, feedbackSubject(), body, {});
}

} // namespace KAInternetConfig
