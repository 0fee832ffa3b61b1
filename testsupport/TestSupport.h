#pragma once
// Helpers shared by the test programs: fixture paths and tolerant image comparison.
#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <optional>

class QImage;

namespace TestSupport {

// Absolute path of a file under the calling library's tests/data folder.
QString dataPath(const char* testDataDir, const QString& name);

// Absolute path below the repository root.
QString sourcePath(const char* sourceDir, const QString& relative);

// A folder of the shared corpus of files written by other programs: below $MORVANE_CORPUS when
// set, else in shared/corpus beside the repository (beside the main working tree for a linked
// worktree, or beside the repository a local clone was made from). Empty when there is none, or
// when MORVANE_CORPUS is "none".
QString corpusPath(const char* sourceDir, const QString& folder);
// Whether MORVANE_CORPUS=none says this machine has no corpus, so tests that need it may skip.
bool corpusDeclaredAbsent();

// The number of cases a randomized test runs: $MORVANE_RANDOM_CASES when it is a positive number,
// else defaultCount.
int randomCaseCount(int defaultCount);

// The bytes of a PNG file of the image.
QByteArray pngData(const QImage& image);

// Fraction (0..1) of pixels whose channels differ from the reference by more than
// channelTolerance; images of different sizes differ completely (1.0).
double imageDifference(const QImage& actual, const QImage& reference, int channelTolerance = 24);

// Compares against a committed reference PNG; when MORVANE_UPDATE_REFERENCES is set, writes the
// reference instead. Returns true when at most maxFraction of the pixels differ.
bool matchesReferenceImage(const QImage& actual, const QString& referencePath,
                           double maxFraction = 0.01, int channelTolerance = 24);

// What an outside program answered.
struct ToolResult {
    int exitCode = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error
};
// Runs an installed program (qpdf, gs, identify, tiffinfo…) with the arguments, writing input
// to it; nullopt when the program is not installed, so that the test can skip with a message.
std::optional<ToolResult> runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});
// Writes the bytes to a new file at path (for a tool that reads files); false when it could not.
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace TestSupport

// In a test that needs an outside program: skips with a message when it is not installed.
#define MORVANE_RUN_TOOL(result, program, ...)                                                      \
    const std::optional<TestSupport::ToolResult> result = TestSupport::runTool(program, __VA_ARGS__); \
    if (!result)                                                                                    \
    GTEST_SKIP() << QString(program).toStdString() << " is not installed (scripts/setup installs it)"

// In a test that needs the corpus: fails when it is missing, skips only when MORVANE_CORPUS=none.
#define MORVANE_REQUIRE_CORPUS(path)                                                                \
    do {                                                                                            \
        if (!(path).isEmpty() && QFileInfo::exists(path))                                           \
            break;                                                                                  \
        if (TestSupport::corpusDeclaredAbsent())                                                    \
            GTEST_SKIP() << "MORVANE_CORPUS=none: no corpus on this machine";                       \
        FAIL() << "the shared corpus is missing (" << (path).toStdString()                           \
               << "); put it in shared/corpus beside the repository, set MORVANE_CORPUS to it, or " \
                  "set MORVANE_CORPUS=none";                                                        \
    } while (false)
