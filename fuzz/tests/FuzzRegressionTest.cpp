// Replays every kept input of every fuzz target through the target's own checks: the inputs
// that once crashed a reader (fuzz/regressions/<target>) and the seed corpora (fuzz/corpus/<target>),
// so a fixed crash never returns.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

// Names the target in the test's output.
inline void PrintTo(const FuzzTarget& target, std::ostream* out)
{
    *out << target.name;
}

namespace FuzzRegressionTestDetail {

struct CheckFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FuzzReplay : public ::testing::TestWithParam<FuzzTarget> {
protected:
    void SetUp() override
    {
        setFuzzFailureHandler([](const char* message) { throw CheckFailure(message); });
    }
    void TearDown() override { setFuzzFailureHandler(nullptr); }

    // Runs the target on every file of fuzz/<folder>/<target>; the number of files run.
    int replay(const QString& folder)
    {
        const QDir dir(QStringLiteral(MORVANE_SOURCE_DIR "/fuzz/") + folder + QLatin1Char('/')
                       + QLatin1String(GetParam().name));
        int count = 0;
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << qPrintable(info.filePath());
                continue;
            }
            const QByteArray bytes = file.readAll();
            // An empty input shows no fault of its own: nothing is kept that replays nothing.
            EXPECT_FALSE(bytes.isEmpty()) << qPrintable(info.filePath()) << " is empty";
            try {
                GetParam().function(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            } catch (const CheckFailure& failure) {
                ADD_FAILURE() << qPrintable(info.filePath()) << ": " << failure.what();
            }
            ++count;
        }
        return count;
    }
};

TEST_P(FuzzReplay, KeptInputsPassTheTargetsChecks)
{
    replay(QStringLiteral("regressions"));
    EXPECT_GT(replay(QStringLiteral("corpus")), 0) << "every target has a seed corpus";
}

INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzReplay, ::testing::ValuesIn(fuzzTargets().begin(), fuzzTargets().end()),
                         [](const ::testing::TestParamInfo<FuzzTarget>& info) { return std::string(info.param.name); });

} // namespace FuzzRegressionTestDetail
