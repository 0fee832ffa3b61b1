/*
 * Builds the localized texts of a layout failure, raises it as an exception and reports caught
 * ones, using a process-wide flag and a presenter guarded by a mutex.
 */
#include "layout/GraphLayoutFailure.h"

#include "MorvaneShapes.h"

#include "KytoBase/KBAssert.h"

#include <QDebug>

#include <atomic>
#include <mutex>

namespace GraphLayoutFailure {

namespace {
std::mutex presenterMutex;
AlertPresenter& presenterSlot()
{
    // Constructed on first use, so a presenter can be installed even during static initialisation.
    static AlertPresenter presenter;
    return presenter;
}
std::atomic<bool> alreadyReported{false};
} // namespace

QString exceptionName()
{
    return MorvaneLocalizedString(QStringLiteral("Graph layout"));
}

QString exceptionReason()
{
    return MorvaneLocalizedString(QStringLiteral(
               "An error occurred during graph layout.  If possible, please mail the current document to "))
        + QLatin1String(kSupportAddress);
}

void raise()
{
    KBRaise(exceptionName(), exceptionReason());
}

void setAlertPresenter(AlertPresenter presenter)
{
    std::lock_guard lock(presenterMutex);
    presenterSlot() = std::move(presenter);
}

void reportCaughtFailure()
{
    // The atomic exchange lets just one of several threads failing together go on to the alert.
    // The flag is set even without a presenter.
    if (alreadyReported.exchange(true)) {
        qWarning().noquote() << MorvaneLocalizedString(QStringLiteral("An error occurred during graph layout."));
        return;
    }
    AlertPresenter presenter;
    {
        // Copied under the lock but called after its release, so a presenter may itself call
        // setAlertPresenter without deadlocking.
        std::lock_guard lock(presenterMutex);
        presenter = presenterSlot();
    }
    if (presenter)
        presenter(exceptionName(), exceptionReason());
    else
        qWarning().noquote() << exceptionName() << ":" << exceptionReason();
}

void resetReportedState()
{
    alreadyReported = false;
}

} // namespace GraphLayoutFailure
