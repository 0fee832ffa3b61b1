#pragma once
// One run of a layout program as a child process: started without a shell with a fixed argument
// list, fed its input on standard input, its standard output and error collected (each within a
// limit) as they arrive on the main loop, and ended by a timeout or a cancel. Exactly one of the
// two callbacks is called, once, unless the run is cancelled first.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <functional>

class QProcess;
class QTimer;

class GraphvizTask : public QObject {
public:
    using Finished = std::function<void(const QByteArray& output)>;
    using Failed = std::function<void(const KMError& error)>;

    GraphvizTask(Finished finished, Failed failed);
    ~GraphvizTask() override;

    // False with the error when the program cannot be started.
    bool start(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs,
               qsizetype maxOutputBytes, qsizetype maxErrorBytes, KMError* error);
    // Ends the program (and waits for it, so that no child outlives the run); no callback.
    void cancel();
    qint64 processId() const;

private:
    void readOutput();
    void readError();
    void processFinished(int exitCode, bool crashed);
    void fail(const QString& reason);

    Finished m_finished;
    Failed m_failed;
    QProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
    QByteArray m_output;
    QByteArray m_error;
    qsizetype m_maxOutputBytes = 0;
    qsizetype m_maxErrorBytes = 0;
    QString m_programName;
    bool m_done = false;
};
