// The yardstick of the start-up benchmark: a bare Qt Widgets program that shows an empty main
// window and reports its first paint the way KytoMorvane's automation does ("shown <ms>").
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>

#include <cstdio>

namespace {

class ReportingWindow : public QMainWindow {
public:
    explicit ReportingWindow(const QElapsedTimer& started) : m_started(started) {}

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QMainWindow::event(event);
        if (!m_reported && event->type() == QEvent::UpdateRequest && isVisible()) {
            m_reported = true;
            std::printf("shown %lld\n", static_cast<long long>(m_started.elapsed()));
            std::fflush(stdout);
            QCoreApplication::quit();
        }
        return handled;
    }

private:
    QElapsedTimer m_started;
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();
    QApplication application(argc, argv);
    ReportingWindow window(started);
    window.resize(900, 680);
    window.show();
    return application.exec();
}
