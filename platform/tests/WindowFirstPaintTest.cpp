// A document window comes on screen in one paint: the widgets of a window shown from the event
// loop are drawn once by the time it reports its first paint, wherever they sit in it.
#include "AppKit/Window.h"

#include <QApplication>
#include <QEventLoop>
#include <QPaintEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

constexpr int kWindowWait = 5000; // ms: how long a shown window may take to paint

// Counts the paints it receives.
class CountingWidget : public QWidget {
public:
    explicit CountingWidget(QSize size) : m_size(size) {}
    QSize sizeHint() const override { return m_size; }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }

private:
    QSize m_size;
};

} // namespace

TEST(Window, ShowingPaintsEveryWidgetOnceBeforeTheFirstPaintIsReported)
{
    Window window(nullptr);
    window.resize(640, 480);
    auto* canvas = new CountingWidget({400, 300});
    auto* nested = new CountingWidget({60, 30});
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(canvas);
    layout->addWidget(nested);
    window.setCentralWidget(central);
    auto* status = new CountingWidget({80, 16});
    window.statusBar()->addPermanentWidget(status);
    auto* tool = new CountingWidget({24, 24});
    window.addToolBar(QStringLiteral("Tools"))->addWidget(tool);

    int firstPaints = 0;
    QEventLoop painting;
    QObject::connect(&window, &Window::firstPaintDone, &painting, [&] {
        ++firstPaints;
        painting.quit();
    });
    QTimer::singleShot(kWindowWait, &painting, &QEventLoop::quit);
    // Shown from the event loop, as the program opens its windows.
    QMetaObject::invokeMethod(&window, [&window] { window.show(); }, Qt::QueuedConnection);
    painting.exec();
    ASSERT_EQ(firstPaints, 1) << "the window reported no first paint";
    QCoreApplication::processEvents(); // a repaint already asked for would come now

    const struct {
        const char* where;
        const CountingWidget* widget;
    } cases[] = {{"canvas", canvas}, {"nested", nested}, {"status bar", status}, {"toolbar", tool}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(c.widget->paints, 1);
    }
    EXPECT_EQ(firstPaints, 1);
}
