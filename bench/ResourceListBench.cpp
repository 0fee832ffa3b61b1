// The list of diagram styles over a library of 16,000 style files in 16 folders: the first walk
// that builds it, and a rebuild asked for (on activation, by a picker) while no folder changed.
#include "document/KMOutlineStyleReference.h"
#include "document/ResourceReference.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/time.h>
#include <time.h>

namespace ResourceListBenchDetail {

// The product of these two constants, 16 × 1000 = 16,000, is the list size both benchmarks check
// for, so a change here carries over to the checks and to the "files" counter.
constexpr int kFolders = 16;
constexpr int kFilesPerFolder = 1000;

// The library, made once, its folders dated an hour back as a library that has sat for a while.
const QString& library()
{
    // Static, so the folder lasts for the whole run and is removed at exit. It must come before
    // made, whose initialiser writes into it.
    static QTemporaryDir root;
    static const bool made = [] {
        // Access and modification time, both one hour back. They are set on a folder after its
        // files are written, and on the root last, because creating an entry moves the parent
        // folder's modification time to now.
        const timeval anHourAgo{::time(nullptr) - 3600, 0};
        const timeval times[2] = {anHourAgo, anHourAgo};
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = root.filePath(QStringLiteral("Category %1").arg(f));
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                QFile file(QDir(folder).filePath(QStringLiteral("Style %1-%2.mvdiagramstyle").arg(f).arg(i)));
                // The text is 8 bytes long, so any other count means a failed write and ends the
                // run.
                if (!file.open(QIODevice::WriteOnly) || file.write("<plist/>") != 8)
                    qFatal("could not make the style library");
            }
            ::utimes(QFile::encodeName(folder).constData(), times);
        }
        ::utimes(QFile::encodeName(root.path()).constData(), times);
        return true;
    }();
    (void)made;
    static const QString path = root.path();
    return path;
}

const ResourceReferenceKind& libraryKind()
{
    // Extensions and maker are borrowed from the outline style kind, so files are matched and
    // wrapped as its own are, while the lambda limits the search to the library made here.
    static const ResourceReferenceKind kind{QStringLiteral("BenchStyles"),
                                            KMOutlineStyleReference::kind().extensions,
                                            QStringLiteral("OutlineStyles"),
                                            QStringLiteral("OutlineStyleNames"),
                                            [] { return QStringList{library()}; },
                                            KMOutlineStyleReference::kind().make,
                                            {}};
    return kind;
}

} // namespace ResourceListBenchDetail

static void BM_ResourceListFirstBuild(benchmark::State& state)
{
    using namespace ResourceListBenchDetail;
    (void)library();
    for (auto _ : state) {
        // Inside the timing on purpose: without the reset, later passes would not start from an
        // empty registry. The files themselves are made before the loop.
        ResourceReference::resetRegistry();
        const qsizetype count = ResourceReference::allReferences(libraryKind()).size();
        if (count != kFolders * kFilesPerFolder)
            state.SkipWithError("the list misses styles");
    }
    // Leaves no list of 16,000 entries behind for benchmarks that run later in the same process.
    ResourceReference::resetRegistry();
    state.counters["files"] = kFolders * kFilesPerFolder;
}
BENCHMARK(BM_ResourceListFirstBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ResourceListRefreshUnchanged(benchmark::State& state)
{
    using namespace ResourceListBenchDetail;
    ResourceReference::resetRegistry();
    // The untimed first build; the loop then times just the calls that pass true to ask for a
    // rebuild.
    ResourceReference::allReferences(libraryKind());
    for (auto _ : state) {
        const qsizetype count = ResourceReference::allReferences(libraryKind(), true).size();
        if (count != kFolders * kFilesPerFolder)
            state.SkipWithError("the list misses styles");
    }
    ResourceReference::resetRegistry();
}
BENCHMARK(BM_ResourceListRefreshUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);
