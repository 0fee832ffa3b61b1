#pragma once
// Helpers shared by the test programs: fixture paths and tolerant image comparison.
#include <QString>

class QImage;

namespace TestSupport {

// Absolute path of a file under the calling library's tests/data folder.
QString dataPath(const char* testDataDir, const QString& name);

// Absolute path below the repository root.
QString sourcePath(const char* sourceDir, const QString& relative);

// A folder of the shared corpus of files written by other programs: $MORVANE_CORPUS, else the
// corpus beside the repository, else the workplace's copy. Empty when none exists (tests skip).
QString corpusPath(const char* sourceDir, const QString& folder);

// The number of cases a randomized test runs: $MORVANE_RANDOM_CASES when it is a positive number,
// else defaultCount.
int randomCaseCount(int defaultCount);

// Fraction (0..1) of pixels whose channels differ from the reference by more than
// channelTolerance; images of different sizes differ completely (1.0).
double imageDifference(const QImage& actual, const QImage& reference, int channelTolerance = 24);

// Compares against a committed reference PNG; when MORVANE_UPDATE_REFERENCES is set, writes the
// reference instead. Returns true when at most maxFraction of the pixels differ.
bool matchesReferenceImage(const QImage& actual, const QString& referencePath,
                           double maxFraction = 0.01, int channelTolerance = 24);

} // namespace TestSupport
