// The leak checker of the test build must see leaks of our own objects wherever they are made,
// also in callbacks the event loop runs, whose stacks are full of Qt's frames. The test runs
// itself again as a child that leaks on purpose and reads the child's report.
#include "geometry/KMPointArray.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

TEST(LeakChecking, ALeakInAnEventLoopCallbackIsReported)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "built without AddressSanitizer";
#else
    if (qEnvironmentVariableIsSet("MORVANE_DELIBERATE_LEAK")) {
        bool ran = false;
        QTimer::singleShot(0, [&ran] {
            new KMPointArray(nullptr, 0); // leaked on purpose
            ran = true;
        });
        while (!ran)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MORVANE_DELIBERATE_LEAK"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LeakChecking.ALeakInAnEventLoopCallbackIsReported")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString report = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_NE(child.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("detected memory leaks"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("LeakCheckingTest.cpp"))) << report.toStdString();
#endif
}
