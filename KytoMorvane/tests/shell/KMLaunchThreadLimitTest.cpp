// The launch's limit on Qt's shared thread pool: one thread until a window has painted, the usual
// size again right after, whatever ends first.
#include "shell/KMLaunchThreadLimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Gives the shared pool a known size for the test and puts the old one back.
class LaunchThreadLimitPoolSize {
public:
    explicit LaunchThreadLimitPoolSize(int count) : m_previous(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(count);
    }
    ~LaunchThreadLimitPoolSize() { QThreadPool::globalInstance()->setMaxThreadCount(m_previous); }

private:
    int m_previous;
};

} // namespace

TEST(KMLaunchThreadLimit, PoolHasOneThreadUntilAWindowHasPaintedThenItsUsualSize)
{
    const LaunchThreadLimitPoolSize size(6);
    KMLaunchThreadLimit limit;
    EXPECT_TRUE(limit.isLimiting());
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);

    // A child widget's or a hidden window's update is not a window's paint.
    QWidget window;
    auto* child = new QWidget(&window);
    QEvent childUpdate(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(child, &childUpdate);
    QEvent hiddenUpdate(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &hiddenUpdate);
    QCoreApplication::processEvents();
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);

    // The window's paint itself still runs with one thread; the usual size is back once it is done.
    window.show();
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &update);
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(limit.isLimiting());
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 6);
}

TEST(KMLaunchThreadLimit, UsualSizeComesBackWhenNoWindowEverPainted)
{
    const LaunchThreadLimitPoolSize size(5);
    {
        KMLaunchThreadLimit limit;
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
    }
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 5);

    // Nor does a launch that never paints keep one thread for long.
    {
        KMLaunchThreadLimit limit;
        QCoreApplication::processEvents();
        EXPECT_TRUE(limit.isLimiting());
        QElapsedTimer waited;
        waited.start();
        while (limit.isLimiting() && waited.elapsed() < 2 * KMLaunchThreadLimit::kLongestLimit.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(limit.isLimiting());
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 5);
    }

    // A pool already of one thread is left alone.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    KMLaunchThreadLimit single;
    EXPECT_FALSE(single.isLimiting());
}
