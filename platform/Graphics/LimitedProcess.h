#pragma once
// Runs a helper program as a child process under limits, from any thread: a fixed argument
// list and no shell, the environment given, standard input from bytes, standard output read up
// to a size, a time limit, an address-space limit set in the child before it starts, and
// cancellation from another thread. Whatever the child does (crash, hang, flood) comes back as
// an outcome, never as a fault of the caller.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <atomic>

class LimitedProcess {
public:
    struct Request {
        QString program;
        QStringList arguments;
        QProcessEnvironment environment;
        QString workingDirectory;       // empty: the caller's
        QByteArray input;               // written to standard input, which is then closed
        QString errorFile;              // standard error goes here; discarded when empty
        int timeLimitMilliseconds = 30000;
        qint64 memoryLimitBytes = 0;    // address space; 0 for none
        qint64 maxOutputBytes = 0;      // standard output beyond this stops the child
        const std::atomic<bool>* cancelled = nullptr;
    };

    enum class Outcome { Finished, FailedToStart, Crashed, TimedOut, OutputTooLarge, Cancelled };

    struct Result {
        Outcome outcome = Outcome::FailedToStart;
        int exitCode = -1;
        QByteArray output;
        QString startError;
        bool succeeded() const { return outcome == Outcome::Finished && exitCode == 0; }
        // A sentence on what went wrong, naming the program as displayName.
        QString failureReason(const QString& displayName, int timeLimitMilliseconds) const;
    };

    static Result run(const Request& request);
};
