/*
 * Lets a controlling process follow and end a run through the standard streams. An event filter on
 * the application notices windows being shown and prints a line once each has painted, while a
 * socket notifier feeds standard input to readCommands from within the event loop. Both need a
 * running application object, so this must be created after it.
 */
#include "shell/KMAutomation.h"

#include "shell/MorvaneAppDelegate.h"

#include "AppKit/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace KMAutomationDetail {
constexpr int kReadChunk = 256;        // bytes
constexpr int kMaxCommandLength = 1024; // bytes: longer input is dropped
} // namespace KMAutomationDetail

KMAutomation::KMAutomation(const QElapsedTimer& started) : m_started(started)
{
    // A filter on the application object sees events before the objects they are meant for, so no
    // window has to be registered here.
    QCoreApplication::instance()->installEventFilter(this);
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &KMAutomation::readCommands);
}

KMAutomation::~KMAutomation()
{
    // The application object may already be gone when this is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool KMAutomation::isRequested()
{
    return qEnvironmentVariable("MORVANE_AUTOMATION") == QLatin1String("1");
}

bool KMAutomation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        // A window gets a Show event each time it reappears; the property marks it so that the
        // signal is connected just once.
        if (auto* window = qobject_cast<Window*>(watched); window && !window->property("morvaneReported").toBool()) {
            window->setProperty("morvaneReported", true);
            connect(window, &Window::firstPaintDone, this, [this, window] {
                std::printf("shown %lld %s\n", static_cast<long long>(m_started.elapsed()), qPrintable(window->windowTitle()));
                // Output to a pipe is buffered, and without the flush the reader would wait for
                // the line.
                std::fflush(stdout);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void KMAutomation::readCommands()
{
    char buffer[KMAutomationDetail::kReadChunk];
    // One read may bring part of a line or several lines, so the bytes are gathered in m_pending
    // first.
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        // At end of input the descriptor stays readable, and an enabled notifier would fire
        // without pause.
        m_input->setEnabled(false); // end of input: no more commands
        return;
    }
    m_pending.append(buffer, count);
    qsizetype newline;
    // With "quit\nqu" pending, "quit" is carried out and "qu" waits for the rest of its line.
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray command = m_pending.left(newline).trimmed();
        m_pending.remove(0, newline + 1);
        if (command == "quit")
            MorvaneAppDelegate::sharedDelegate().terminate();
    }
    // Complete lines are already taken out, so the limit applies to an unfinished line: 1000 bytes
    // kept plus 256 read make 1256, and all are dropped.
    if (m_pending.size() > KMAutomationDetail::kMaxCommandLength)
        m_pending.clear();
}
