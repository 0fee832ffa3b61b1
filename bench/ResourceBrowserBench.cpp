// Choosing a library folder of 30 stencils (30 graphics each) in the stencil browser, until its
// tiles are painted, beside opening the same 30 documents bare (no browser, nothing drawn) in the
// same run; and choosing the folder again once its stencils are open. Goals: the first choice at
// most 1.5 times the bare opens, the second 16 ms or less.
#include "shell/KMAbstractDocument.h"
#include "shell/KMDocumentController.h"
#include "shell/KMDocumentControllerServices.h"
#include "shell/KMMorvaneDocument.h"
#include "stencils/KMMultipleResourceView.h"
#include "stencils/KMResourceController.h"
#include "stencils/KMStencilCategory.h"
#include "stencils/KMStencilManager.h"
#include "window/KMThinSplitView.h"

#include "document/KMModel.h"
#include "document/KMStencilReference.h"
#include "document/ResourceReference.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QScrollArea>
#include <QTemporaryDir>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace ResourceBrowserBenchDetail {

constexpr int kStencils = 30;
constexpr int kGraphicsPerStencil = 30;

struct Library {
    QTemporaryDir root;
    QString folder;
    QStringList paths;
};

Library& library()
{
    static Library made = [] {
        Library l;
        qputenv("XDG_DATA_HOME", QFile::encodeName(l.root.filePath(QStringLiteral("data"))));
        const QString stencils = l.root.filePath(QStringLiteral("Stencils"));
        l.folder = QDir(stencils).filePath(QStringLiteral("Thirty"));
        QDir().mkpath(l.folder);
        KMDocumentControllerServices::installAtLaunch();
        for (int n = 0; n < kStencils; ++n) {
            Ref<KMMorvaneDocument> document = KMMorvaneDocument::create();
            document->undoManager()->disableUndoRegistration();
            KMModel* canvas = document->models().first().get();
            for (int i = 0; i < kGraphicsPerStencil; ++i) {
                Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
                shape->reallySetBounds(QRectF(10 + (i % 6) * 90, 10 + (i / 6) * 70, 60 + (n % 3) * 5, 40));
                canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
            }
            const QString path = QDir(l.folder).filePath(QStringLiteral("Stencil %1.mvstencil").arg(n, 2, 10, QLatin1Char('0')));
            KMError error;
            if (!document->saveToURL(QUrl::fromLocalFile(path), GraphDocument::StencilTypeName,
                                     KMAbstractDocument::SaveAsOperation, &error))
                qFatal("could not write the stencils");
            document->close();
            l.paths << path;
        }
        // Registered, not stored: the user's own preferences stay as they are.
        UserDefaults::standardUserDefaults().registerDefaults(
            {{KMStencilReference::PaletteSearchPathsKey, QStringList{stencils}},
             {QStringLiteral("ResourceBrowser ShowCategories"), true}});
        return l;
    }();
    return made;
}

void closeAllDocuments()
{
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    while (!controller.documents().isEmpty())
        controller.documents().last()->close();
}

// A browser over a library read afresh: no stencil of it has been opened yet.
struct Browser {
    Browser()
    {
        library();
        ResourceReference::resetRegistry();
        manager = std::make_unique<KMStencilManager>();
        controller = std::make_unique<KMResourceController>(*manager);
        controller->showWindow();
        QApplication::processEvents();
        for (const Ref<KMResourceItem>& item : manager->allStencilList())
            if (item->title() == QLatin1String("Thirty"))
                folder = Ref<KFObject>(item.get());
        frame = QImage(controller->tileScrollView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~Browser()
    {
        controller.reset();
        closeAllDocuments();
    }
    // Chooses the items and paints the tiles then visible.
    void choose(const QList<Ref<KFObject>>& items)
    {
        controller->updateStencilSelection(items);
        controller->tileScrollView()->viewport()->render(&frame);
    }

    std::unique_ptr<KMStencilManager> manager;
    std::unique_ptr<KMResourceController> controller;
    Ref<KFObject> folder;
    QImage frame;
};

} // namespace ResourceBrowserBenchDetail

static void BM_OpenThirtyStencilsBare(benchmark::State& state)
{
    using namespace ResourceBrowserBenchDetail;
    const Library& l = library();
    for (auto _ : state) {
        KMDocumentController& controller = KMDocumentController::sharedDocumentController();
        for (const QString& path : l.paths) {
            KMError error;
            if (!controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), false, &error))
                state.SkipWithError("a stencil did not open");
        }
        state.PauseTiming();
        closeAllDocuments();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenThirtyStencilsBare)->Unit(benchmark::kMillisecond);

static void BM_BrowserChoosesFolderOfThirtyStencils(benchmark::State& state)
{
    using namespace ResourceBrowserBenchDetail;
    for (auto _ : state) {
        state.PauseTiming();
        auto browser = std::make_unique<Browser>();
        if (!browser->folder)
            state.SkipWithError("the library has no folder of stencils");
        state.ResumeTiming();
        browser->choose({browser->folder});
        state.PauseTiming();
        if (browser->controller->multipleResourceView()->tiles().size() != kStencils)
            state.SkipWithError("the tile area lacks tiles");
        browser.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BrowserChoosesFolderOfThirtyStencils)->Unit(benchmark::kMillisecond);

static void BM_BrowserChoosesTheFolderAgain(benchmark::State& state)
{
    using namespace ResourceBrowserBenchDetail;
    Browser browser;
    browser.choose({browser.folder});
    for (auto _ : state) {
        state.PauseTiming();
        browser.choose({}); // another choice between: nothing shown
        state.ResumeTiming();
        browser.choose({browser.folder});
    }
    if (browser.controller->multipleResourceView()->tiles().size() != kStencils)
        state.SkipWithError("the tile area lacks tiles");
}
BENCHMARK(BM_BrowserChoosesTheFolderAgain)->Unit(benchmark::kMillisecond);

// Dragging the divider above the graphics pane from the top of the window to its bottom with 20
// stencil tiles shown: one frame is one step of the drag (the panes' rules, the re-layout and the
// tiles then visible painted). Goal: 16 ms or less per frame.
static void BM_BrowserDragsGraphicsDividerWithTwentyTiles(benchmark::State& state)
{
    using namespace ResourceBrowserBenchDetail;
    constexpr int kTiles = 20;
    constexpr int kStepPoints = 8;
    Browser browser;
    auto* folder = dynamic_cast<KMResourceItem*>(browser.folder.get());
    QList<Ref<KFObject>> twenty;
    if (auto* category = dynamic_cast<KMStencilCategory*>(folder))
        for (const Ref<KMResourceItem>& child : category->children())
            if (twenty.size() < kTiles)
                twenty.append(Ref<KFObject>(child.get()));
    browser.controller->window()->resize(320, 900);
    QApplication::processEvents();
    browser.choose(twenty);
    if (browser.controller->multipleResourceView()->tiles().size() != kTiles)
        state.SkipWithError("the tile area lacks tiles");
    KMThinSplitView* split = browser.controller->splitView();
    QSplitterHandle* handle = split->handle(2);
    const int length = split->height();
    const int across = handle->width() / 2;
    // The mouse as the divider gets it: positions in the handle's coordinates and the screen's.
    const auto send = [&](QEvent::Type type, int y, Qt::MouseButtons buttons) {
        const QPoint global = split->mapToGlobal(QPoint(across, y));
        QMouseEvent event(type, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, handle->y() + handle->height() / 2, Qt::LeftButton);
    int position = handle->y();
    int direction = kStepPoints;
    for (auto _ : state) {
        // Down across the whole height and back up again.
        position += direction;
        if (position >= length || position <= 0) {
            direction = -direction;
            position = std::clamp(position, 0, length);
        }
        send(QEvent::MouseMove, position, Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* viewport = browser.controller->tileScrollView()->viewport();
        if (browser.frame.size() != viewport->size())
            browser.frame = QImage(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        viewport->render(&browser.frame);
    }
    send(QEvent::MouseButtonRelease, position, Qt::NoButton);
}
BENCHMARK(BM_BrowserDragsGraphicsDividerWithTwentyTiles)->Unit(benchmark::kMillisecond);
