#include "document/KMImportStatus.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace KMImportStatusTest {

// Records what the panel is asked to show, in order.
struct Recording {
    QStringList calls;
};

class RecordingPresenter : public KMImportStatus::Presenter {
public:
    explicit RecordingPresenter(Recording* recording) : m_recording(recording) {}
    void setTitle(const QString& title) override { m_recording->calls.append("title " + title); }
    void show(const QString& message, double work, double total) override
    {
        m_recording->calls.append(QStringLiteral("show %1 %2/%3").arg(message).arg(work).arg(total));
    }
    void setMessage(const QString& message) override { m_recording->calls.append("message " + message); }
    void setProgress(double work, double total) override { m_recording->calls.append(QStringLiteral("bar %1/%2").arg(work).arg(total)); }
    void hide() override { m_recording->calls.append("hide"); }

private:
    Recording* m_recording;
};

// The shared status with a recording panel and a clock the test moves, put back afterwards.
struct StatusFixture {
    StatusFixture()
    {
        status.setPresenter(std::make_unique<RecordingPresenter>(&recording));
        status.setClock([this] { return now; });
    }
    ~StatusFixture()
    {
        status.done();
        status.setPresenter(nullptr);
        status.setClock(nullptr);
    }
    StatusFixture(const StatusFixture&) = delete;
    StatusFixture& operator=(const StatusFixture&) = delete;

    KMImportStatus& status = KMImportStatus::sharedStatus();
    Recording recording;
    double now = 100;
};

} // namespace KMImportStatusTest

using namespace KMImportStatusTest;

TEST(KMImportStatus, AQuickImportNeverShowsThePanel)
{
    StatusFixture f;
    f.status.beginOpeningFilename("/tmp/drawing.vdx");
    f.status.setTotalWork(10);
    for (int i = 0; i < 10; ++i) {
        f.now += 0.07;
        f.status.incrementWork();
    }
    EXPECT_FALSE(f.status.displayed());
    EXPECT_EQ(f.recording.calls, QStringList{"title drawing.vdx"});
}

// Once shown, progress reported faster than every 0.05 s redraws at most that often; the update
// that completes the work always redraws.
TEST(KMImportStatus, UpdatesAreThrottledExceptTheOneThatCompletes)
{
    StatusFixture f;
    f.status.beginOpeningFilename("/tmp/drawing.vdx");
    f.status.setTotalWork(100);
    f.status.setMessage("Reading pages");
    f.now += 0.76;
    f.status.setWork(10);
    ASSERT_TRUE(f.status.displayed());
    f.recording.calls.clear();

    for (int work = 11; work <= 20; ++work) { // ten updates within 0.05 s
        f.now += 0.004;
        f.status.setWork(work);
    }
    EXPECT_TRUE(f.recording.calls.isEmpty());
    f.now += 0.02;
    f.status.setMessage("Reading masters");
    EXPECT_EQ(f.recording.calls, (QStringList{"message Reading masters", "bar 20/100"}));

    f.recording.calls.clear();
    f.now += 0.001;
    f.status.setWork(100);
    EXPECT_EQ(f.recording.calls, QStringList{"bar 100/100"});
    f.status.done();
    EXPECT_FALSE(f.status.displayed());
}

// No total makes the bar indeterminate; the panel still appears after the delay.
TEST(KMImportStatus, ZeroTotalShowsAnIndeterminateBar)
{
    StatusFixture f;
    f.status.beginOpeningFilename("/tmp/graph.dot");
    f.status.setTotalWork(0);
    f.now += 1;
    f.status.setMessage("Laying out");
    EXPECT_EQ(f.recording.calls, (QStringList{"title graph.dot", "show Laying out 0/0"}));
}
