/*
 * Runs one layout program and turns whatever happens to it into a single callback. start launches
 * the child, hands it the whole input and arms a timer; after that, output, errors, exit and
 * timeout arrive as signals on the event loop. m_done is the shared latch: once a result, a
 * failure or a cancel has set it, later events are ignored. Failures after the start go through
 * fail, which stops the child before it reports, while a failed start is reported through the
 * return value and no callback.
 */
#include "layout/GraphvizTask.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace {
// How long starting, and reaping an ended program, may take.
constexpr int kStartWaitMs = 10000;
constexpr int kReapWaitMs = 5000;
constexpr int kLayoutErrorCode = 20;

KMError layoutError(const QString& reason)
{
    return KMError(KMErrorDomain, kLayoutErrorCode, QStringLiteral("The layout could not be done."), reason);
}
} // namespace

GraphvizTask::GraphvizTask(Finished finished, Failed failed) : m_finished(std::move(finished)), m_failed(std::move(failed)) {}

GraphvizTask::~GraphvizTask()
{
    cancel();
}

bool GraphvizTask::start(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs,
                         qsizetype maxOutputBytes, qsizetype maxErrorBytes, KMError* error)
{
    m_programName = QFileInfo(program).fileName();
    m_maxOutputBytes = maxOutputBytes;
    m_maxErrorBytes = maxErrorBytes;
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &GraphvizTask::readOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &GraphvizTask::readError);
    connect(m_process, &QProcess::finished, this,
            [this](int code, QProcess::ExitStatus status) { processFinished(code, status == QProcess::CrashExit); });
    m_process->start(QIODevice::ReadWrite);
    // Blocks the caller for up to ten seconds, so that a missing or unusable program is known
    // before start returns.
    if (!m_process->waitForStarted(kStartWaitMs)) {
        const QString reason = QStringLiteral("The layout program “%1” could not be started: %2")
                                   .arg(m_programName, m_process->errorString());
        m_done = true;
        m_process->disconnect(this);
        return setError(error, layoutError(reason));
    }
    m_process->write(input);
    // The end of input tells the child that the graph is complete; a program reading to the end
    // would otherwise wait until the timeout. Data still pending is written first.
    m_process->closeWriteChannel();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this, timeoutMs] {
        fail(QStringLiteral("The layout program “%1” did not answer within %2 seconds.").arg(m_programName).arg(timeoutMs / 1000));
    });
    m_timer->start(timeoutMs);
    return true;
}

qint64 GraphvizTask::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void GraphvizTask::cancel()
{
    m_done = true;
    if (m_timer)
        m_timer->stop();
    if (!m_process)
        return;
    // Must come before the kill: waitForFinished can emit finished, which would re-enter
    // processFinished during the cancel.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(kReapWaitMs);
    }
}

void GraphvizTask::readOutput()
{
    if (m_done)
        return;
    // Output over the limit fails the run, since a cut-off answer would be useless.
    m_output += m_process->readAllStandardOutput();
    if (m_output.size() > m_maxOutputBytes)
        fail(QStringLiteral("The layout program “%1” answered with more than %2 bytes.").arg(m_programName).arg(m_maxOutputBytes));
}

void GraphvizTask::readError()
{
    const QByteArray more = m_process->readAllStandardError();
    // Error text is only cut: with a limit of 100 and 90 bytes held, 30 new bytes add 10. The rest
    // is still read, so it does not pile up in the process's buffer.
    m_error += more.left(std::max<qsizetype>(0, m_maxErrorBytes - m_error.size()));
}

void GraphvizTask::processFinished(int exitCode, bool crashed)
{
    if (m_done)
        return;
    readOutput();
    readError();
    if (m_done)
        return;
    if (crashed || exitCode != 0) {
        const QString detail = QString::fromUtf8(m_error).trimmed();
        // One arg call fills all three places, so a "%1" within the program's error text is left
        // as it is.
        fail(QStringLiteral("The layout program “%1” failed (%2)%3")
                 .arg(m_programName, crashed ? QStringLiteral("it crashed") : QStringLiteral("exit status %1").arg(exitCode),
                      detail.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + detail));
        return;
    }
    m_done = true;
    m_timer->stop();
    // The callback may let go of this task: nothing is touched after it.
    const Finished finished = m_finished;
    finished(m_output);
}

void GraphvizTask::fail(const QString& reason)
{
    if (m_done)
        return;
    cancel();
    // A copy, because the callback may destroy this task and m_failed with it while it runs.
    const Failed failed = m_failed;
    failed(layoutError(reason));
}
