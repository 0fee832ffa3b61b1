#pragma once
// Mail from the program: where feedback goes, and a new message handed to the desktop's mail
// composer (xdg-email), started as a child process with an argument list, never through a shell.
#include <QString>
#include <QStringList>

namespace KAInternetConfig {

// The feedback address and the subject of feedback mail.
QString feedbackAddress();
QString feedbackSubject();

// Opens a new message to the addresses with the subject, body and attached files; false when
// the composer could not be started. An empty body or list is left out.
bool launchMailTo(const QStringList& to, const QStringList& carbonCopy, const QStringList& blindCarbonCopy,
                  const QString& subject, const QString& body, const QStringList& attachments);

// The feedback mail itself, with the given body (none when empty).
bool sendFeedbackEmailWithBody(const QString& body);

// The desktop's application for links of the scheme ("mailto"): the name of its desktop entry
// without ".desktop", as xdg-mime reports it; empty when it names none (or cannot be asked).
QString helperApplicationForScheme(const QString& scheme);

// Whether the mail composer helper is one that xdg-email hands attached files to; an unknown
// helper (empty) is given the benefit of the doubt.
bool mailHelperTakesAttachments(const QString& helper);

} // namespace KAInternetConfig
