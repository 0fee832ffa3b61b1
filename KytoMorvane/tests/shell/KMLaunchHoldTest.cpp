// What the launch holds back until a window has painted: Qt's shared thread pool keeps one thread
// and the user's defaults are not written automatically; both come back right after that paint,
// or after a bound when no window paints.
#include "shell/KMLaunchHold.h"

#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Gives the shared pool a known size for the test and puts the old one back.
class LaunchHoldPoolSize {
public:
    explicit LaunchHoldPoolSize(int count) : m_previous(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(count);
    }
    ~LaunchHoldPoolSize() { QThreadPool::globalInstance()->setMaxThreadCount(m_previous); }

private:
    int m_previous;
};

} // namespace

TEST(KMLaunchHold, PoolAndDefaultsWritesAreHeldUntilAWindowHasPainted)
{
    const LaunchHoldPoolSize size(6);
    const QTemporaryDir folder;
    UserDefaults defaults(QStringLiteral("Launch"), folder.path());
    KMLaunchHold limit(&defaults);
    EXPECT_TRUE(limit.isHolding());
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
    defaults.setObject(QStringLiteral("3"), QStringLiteral("DefaultsVersion"));
    defaults.autoSynchronize();

    // A child widget's or a hidden window's update is not a window's paint.
    QWidget window;
    auto* child = new QWidget(&window);
    QEvent childUpdate(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(child, &childUpdate);
    QEvent hiddenUpdate(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &hiddenUpdate);
    QCoreApplication::processEvents();
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
    EXPECT_FALSE(QFile::exists(defaults.path()));

    // The window's paint itself still runs with one thread; the usual size is back once it is done.
    window.show();
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &update);
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // the write the release asks for
    EXPECT_FALSE(limit.isHolding());
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 6);
    EXPECT_TRUE(QFile::exists(defaults.path()));
    EXPECT_FALSE(defaults.hasUnsavedChanges());
}

TEST(KMLaunchHold, UsualSizeComesBackWhenNoWindowEverPainted)
{
    const LaunchHoldPoolSize size(5);
    {
        KMLaunchHold limit(nullptr);
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
    }
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 5);

    // Nor does a launch that never paints keep one thread for long.
    {
        KMLaunchHold limit(nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(limit.isHolding());
        QElapsedTimer waited;
        waited.start();
        while (limit.isHolding() && waited.elapsed() < 2 * KMLaunchHold::kLongestHold.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(limit.isHolding());
        EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 5);
    }

    // A pool already of one thread is left alone.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    KMLaunchHold single(nullptr);
    EXPECT_FALSE(single.isHolding());
}
