// The local stencil search over 2,000 stencil files (names and, for native stencils, their notes
// and user data), beside a bare walk of the same tree matching file names only, in the same run:
// goal at most 2 times the bare walk once the files' contents are known (the first search reads
// them all; reported on its own). And the browser taking a new search text with filtering on
// across 20 shown stencils, until the tiles are painted: goal 8 ms or less per text.
#include "shell/KMDocumentControllerServices.h"
#include "shell/KMDocumentController.h"
#include "shell/KMMorvaneDocument.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMResourceController.h"
#include "stencils/KMStencilManager.h"
#include "stencils/KMStencilMetadataQuery.h"

#include "document/KMModel.h"
#include "document/KMStencilReference.h"
#include "document/ResourceReference.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/Window.h"
#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <benchmark/benchmark.h>

namespace StencilSearchBenchDetail {

constexpr int kFolders = 40;
constexpr int kFilesPerFolder = 50; // 2,000 stencil files
constexpr int kShownStencils = 20;
constexpr int kGraphicsPerStencil = 12;

// A native stencil of one graphic with notes and user data; every seventh names "net" in its
// notes, every eleventh in its file name.
QByteArray stencilText(int n)
{
    const QByteArray notes = n % 7 == 0 ? "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Ethernet switch " + QByteArray::number(n) + "}"
                                        : "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Shape number " + QByteArray::number(n) + "}";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>GraphDocumentVersion</key>"
           "<integer>6</integer><key>GraphicsList</key><array><dict><key>Class</key><string>ShapedGraphic</string>"
           "<key>ID</key><integer>1</integer><key>Notes</key><string>" + notes + "</string><key>UserInfo</key><dict>"
           "<key>vendor</key><string>Acme " + QByteArray::number(n % 13) + "</string></dict></dict></array></dict></plist>\n";
}

struct Tree {
    QTemporaryDir root;
    QString files;
    QStringList shown; // stencils with graphics, for the browser
};

Tree& tree()
{
    static Tree made = [] {
        Tree t;
        t.files = t.root.filePath(QStringLiteral("Library"));
        int n = 0;
        for (int folder = 0; folder < kFolders; ++folder) {
            const QString dir = QDir(t.files).filePath(QStringLiteral("Group %1").arg(folder));
            QDir().mkpath(dir);
            for (int i = 0; i < kFilesPerFolder; ++i, ++n) {
                const QString name = n % 11 == 0 ? QStringLiteral("Network %1.mvstencil").arg(n) : QStringLiteral("Shapes %1.mvstencil").arg(n);
                QFile file(QDir(dir).filePath(name));
                if (!file.open(QIODevice::WriteOnly) || file.write(stencilText(n)) < 0)
                    qFatal("could not write the stencil tree");
            }
        }
        KMDocumentControllerServices::installAtLaunch();
        const QString shownFolder = t.root.filePath(QStringLiteral("Shown"));
        QDir().mkpath(shownFolder);
        for (int s = 0; s < kShownStencils; ++s) {
            Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
            document->undoManager()->disableUndoRegistration();
            KMModel* canvas = document->models().first().get();
            for (int i = 0; i < kGraphicsPerStencil; ++i) {
                Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
                shape->reallySetBounds(QRectF(10 + (i % 4) * 90, 10 + (i / 4) * 70, 60, 40));
                shape->setNotes(AttributedString(i % 3 == 0 ? QStringLiteral("router %1").arg(i) : QStringLiteral("plain %1").arg(i)));
                canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
            }
            const QString path = QDir(shownFolder).filePath(QStringLiteral("Shown %1.mvstencil").arg(s));
            KMError error;
            if (!document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::StencilTypeName, KMAbstractDocument::SaveAsOperation, &error))
                qFatal("could not write the shown stencils");
            document->close();
            t.shown << path;
        }
        return t;
    }();
    return made;
}

// One search from start to the end of gathering, the main loop turning as in the program.
qsizetype search(KMStencilMetadataQuery& query)
{
    query.startQuery();
    while (query.isGathering())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return query.results().size();
}

} // namespace StencilSearchBenchDetail

static void BM_BareNameWalkOfTwoThousandStencils(benchmark::State& state)
{
    using namespace StencilSearchBenchDetail;
    const QString root = tree().files;
    qsizetype found = 0;
    for (auto _ : state) {
        found = 0;
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            if (it.fileName().contains(QLatin1String("net"), Qt::CaseInsensitive))
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_BareNameWalkOfTwoThousandStencils)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_LocalSearchOfTwoThousandStencils(benchmark::State& state)
{
    using namespace StencilSearchBenchDetail;
    auto query = makeRef<KMStencilMetadataQuery>();
    query->setSearchText(QStringLiteral("net"));
    query->setSearchScopes({tree().files});
    search(*query); // the files' contents are read once, as after the first search of a session
    qsizetype found = 0;
    for (auto _ : state)
        found = search(*query);
    state.counters["found"] = double(found);
}
BENCHMARK(BM_LocalSearchOfTwoThousandStencils)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_FirstLocalSearchOfTwoThousandStencils(benchmark::State& state)
{
    using namespace StencilSearchBenchDetail;
    qsizetype found = 0;
    for (auto _ : state) {
        auto query = makeRef<KMStencilMetadataQuery>();
        query->setSearchText(QStringLiteral("net"));
        query->setSearchScopes({tree().files});
        found = search(*query);
    }
    state.counters["found"] = double(found);
}
BENCHMARK(BM_FirstLocalSearchOfTwoThousandStencils)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_BrowserFiltersTwentyStencilsPerSearchText(benchmark::State& state)
{
    using namespace StencilSearchBenchDetail;
    const Tree& t = tree();
    KFPreferenceWrapper& preferences = KFPreferenceWrapper::sharedPreferenceWrapper();
    preferences.setBool(true, KMResourceController::FilterResultsKey);
    // The library is the shown stencils' folder, chosen in the source list as a user does.
    UserDefaults::standardUserDefaults().setObject(QStringList{QFileInfo(t.shown.first()).absolutePath()},
                                                   KMStencilReference::PaletteSearchPathsKey);
    ResourceReference::resetRegistry();
    auto manager = std::make_unique<KMStencilManager>();
    auto browser = std::make_unique<KMResourceController>(*manager);
    browser->showWindow();
    QApplication::processEvents();
    for (const Ref<KMResourceItem>& item : manager->flatAllStencilList())
        if (QTreeWidgetItem* row = browser->rowForItem(item.get()))
            row->setSelected(true);
    QImage frame(browser->tileScrollView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    browser->tileScrollView()->viewport()->render(&frame);
    const QStringList texts{QStringLiteral("r"), QStringLiteral("ro"), QStringLiteral("rou"), QStringLiteral("rout"),
                            QStringLiteral("route"), QStringLiteral("router")};
    qsizetype n = 0;
    for (auto _ : state) {
        browser->setSearchString(texts.at(n++ % texts.size()));
        browser->tileScrollView()->viewport()->render(&frame);
        state.PauseTiming();
        QApplication::processEvents(); // the search's own results, on the main loop as they come
        state.ResumeTiming();
    }
    if (browser->multipleResourceView()->tiles().size() != kShownStencils)
        state.SkipWithError("the tile area lacks tiles");
    browser.reset();
    preferences.setBool(false, KMResourceController::FilterResultsKey);
    UserDefaults::standardUserDefaults().removeObject(KMStencilReference::PaletteSearchPathsKey);
    ResourceReference::resetRegistry();
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    while (!controller.documents().isEmpty())
        controller.documents().last()->close();
}
BENCHMARK(BM_BrowserFiltersTwentyStencilsPerSearchText)->Unit(benchmark::kMillisecond);
