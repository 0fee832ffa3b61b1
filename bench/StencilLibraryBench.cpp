// The stencil library's tree over 2,000 stencil files in 100 folders, beside the least any
// rebuild must do: a walk of the same folders with one stat per entry. The rebuild is measured
// twice: with no folder changed since the last scan (the usual case: the browser asks again),
// and after a change, when every file is found and placed again.
#include "stencils/KMStencilManager.h"

#include "document/KMStencilReference.h"
#include "document/ResourceReference.h"

#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

namespace StencilLibraryBenchDetail {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 20;
constexpr int kStencils = kFolders * kFilesPerFolder;

struct Library {
    QTemporaryDir root;
    QString stencils;
    std::unique_ptr<KMStencilManager> manager;
};

// Ten top folders of ten subfolders each, twenty stencils in every subfolder; the user's data
// folder is a fresh one, so no list file is read.
Library& library()
{
    static Library made = [] {
        Library l;
        qputenv("XDG_DATA_HOME", QFile::encodeName(l.root.filePath(QStringLiteral("data"))));
        l.stencils = l.root.filePath(QStringLiteral("Stencils"));
        for (int f = 0; f < kFolders; ++f) {
            const QString folder = QStringLiteral("%1/Group %2/Set %3").arg(l.stencils).arg(f / 10).arg(f % 10);
            QDir().mkpath(folder);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                QFile file(QStringLiteral("%1/Stencil %2-%3.mvstencil").arg(folder).arg(f).arg(i));
                if (!file.open(QIODevice::WriteOnly) || file.write("<plist/>") != 8)
                    qFatal("could not make the stencil library");
            }
        }
        UserDefaults::standardUserDefaults().registerDefaults(
            {{KMStencilReference::PaletteSearchPathsKey, QStringList{l.stencils}}});
        return l;
    }();
    if (!made.manager) {
        ResourceReference::resetRegistry();
        made.manager = std::make_unique<KMStencilManager>();
    }
    return made;
}

} // namespace StencilLibraryBenchDetail

static void BM_StencilFolderWalkWithStat(benchmark::State& state)
{
    using namespace StencilLibraryBenchDetail;
    const QString root = library().stencils;
    for (auto _ : state) {
        int files = 0;
        QDirIterator walk(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            struct stat buffer {};
            if (::stat(QFile::encodeName(walk.next()).constData(), &buffer) == 0 && S_ISREG(buffer.st_mode))
                ++files;
        }
        if (files != kStencils)
            state.SkipWithError("the walk misses stencils");
    }
}
BENCHMARK(BM_StencilFolderWalkWithStat)->Unit(benchmark::kMillisecond);

static void BM_StencilLibraryRebuildUnchanged(benchmark::State& state)
{
    using namespace StencilLibraryBenchDetail;
    KMStencilManager& manager = *library().manager;
    for (auto _ : state) {
        manager.rebuildAllStencilList();
    }
    if (manager.flatAllStencilList().size() != kStencils)
        state.SkipWithError("the library misses stencils");
}
BENCHMARK(BM_StencilLibraryRebuildUnchanged)->Unit(benchmark::kMillisecond);

static void BM_StencilLibraryRebuildAfterChange(benchmark::State& state)
{
    using namespace StencilLibraryBenchDetail;
    KMStencilManager& manager = *library().manager;
    for (auto _ : state) {
        ResourceReference::resetRegistry(); // as after a change: every file is found again
        manager.rebuildAllStencilList();
    }
    if (manager.flatAllStencilList().size() != kStencils)
        state.SkipWithError("the library misses stencils");
}
BENCHMARK(BM_StencilLibraryRebuildAfterChange)->Unit(benchmark::kMillisecond);
