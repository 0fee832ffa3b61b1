#pragma once
// The failure of the layered layout's network simplex (a subtree shift that meets a node twice):
// its exception, and how a caught one is reported: the first in the process as an alert, every
// later one as a line in the system log.
#include <QString>

#include <functional>

namespace GraphLayoutFailure {

// Where problems with a layout are to be reported.
inline constexpr const char* kSupportAddress = "support@morvane.org";

// The exception's name: the localized "Graph layout".
QString exceptionName();
// The long message that asks the user to send the document.
QString exceptionReason();
// Raises the exception (a KBException).
[[noreturn]] void raise();

// Shows an alert with a title, a message and one default button; the application installs it.
using AlertPresenter = std::function<void(const QString& title, const QString& message)>;
void setAlertPresenter(AlertPresenter presenter);
// Reports a caught failure: the alert the first time in the process (the log when no presenter is
// installed), the short message in the log afterwards.
void reportCaughtFailure();
// Forgets that a failure was reported (for tests).
void resetReportedState();

} // namespace GraphLayoutFailure
