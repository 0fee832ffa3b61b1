#pragma once
// Scripted runs of the program (its smoke test and start-up benchmark), switched on by the
// environment variable MORVANE_AUTOMATION=1: each document window's first paint is reported on
// standard output as one line, "shown <milliseconds since start> <title>", and lines read from
// standard input are commands: "quit" runs the application's Quit command.
#include <QObject>
#include <QElapsedTimer>

class QSocketNotifier;

class KMAutomation : public QObject {
    Q_OBJECT
public:
    // started: the clock started when the process began its work.
    explicit KMAutomation(const QElapsedTimer& started);
    ~KMAutomation() override;

    static bool isRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readCommands();

    QElapsedTimer m_started;
    QSocketNotifier* m_input = nullptr;
    QByteArray m_pending;
};
