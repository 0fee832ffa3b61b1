// The Selection pane over a canvas of 10,000 shapes in 50 kinds (fill colours), opened from its
// file or built shape by shape: a full rebuild of
// its kinds beside a bare pass that writes each graphic's style dictionary once (the least work
// that looks at every graphic's style), an incremental update after one graphic is recoloured,
// and the style tray rebuilt for all 10,000 shapes selected.
#include "inspectors/InspectorPanel.h"
#include "inspectors/KMStyleWidgetController.h"
#include "inspectors/SelectionInspector.h"
#include "shell/KMDocumentController.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "AppKit/Color.h"
#include "Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int kShapeCount = 10000;
constexpr int kKinds = 50;

// Red rises and blue falls by 1/50 per kind, so kinds 0 to 49 all differ: kind 0 is (0, 0.5, 1)
// and kind 25 is (0.5, 0.5, 0.5).
Color kindColour(int kind) { return Color::colorWithCalibratedRed(kind / double(kKinds), 0.5, 1 - kind / double(kKinds)); }

// A template so that the caller gets back the document type it passed in. Undo registration is off
// while the canvas is filled, which keeps the building of 10,000 shapes out of the undo history,
// and is turned on again before returning.
template <class Document>
Ref<Document> builtDocument(Ref<Document> document)
{
    document->undoManager()->disableUndoRegistration();
    KMModel* canvas = document->models().first().get();
    QList<Ref<Graphic>> made;
    for (int i = 0; i < kShapeCount; ++i) {
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        // A grid of 100 columns with a 40-point pitch, leaving 10 points between shapes. Shape 250
        // lands at (2000, 80) and gets kind 250 % 50 = 0; each kind has 200 shapes.
        shape->setBounds(QRectF((i % 100) * 40, (i / 100) * 40, 30, 30));
        shape->style()->fillStyle()->setColor(kindColour(i % kKinds));
        made.append(shape);
    }
    // All shapes go in with one call rather than one insertion each.
    canvas->addGraphicsToLayerIndex(made, 0);
    document->undoManager()->enableUndoRegistration();
    return document;
}

// The document as opened from its file (readFromDisk) or as built shape by shape: the model
// shares what it can between styles alike in the first.
Ref<KMMorvaneDocument> benchDocument(bool readFromDisk)
{
    if (!readFromDisk)
        return builtDocument(KMMorvaneDocument::create());
    Ref<GraphDocument> built = builtDocument(makeRef<GraphDocument>());
    // The folder and the file in it are removed when this function returns, after the document has
    // been read back.
    QTemporaryDir folder;
    const QUrl url = QUrl::fromLocalFile(folder.filePath(QStringLiteral("kinds.morvane")));
    KMError error;
    built->setPreferredFileType(GraphDocument::FlatFileType);
    if (!built->writeToURL(url, GraphDocument::FormatTypeName, &error))
        qFatal("could not save the benchmark document: %s", qPrintable(error.displayString()));
    Ref<KMMorvaneDocument> read = KMMorvaneDocument::create();
    if (!read->readFromURL(url, GraphDocument::FormatTypeName, &error))
        qFatal("could not open the benchmark document: %s", qPrintable(error.displayString()));
    return read;
}

// Sets up what the pane needs to list a canvas: a registered document, its shown window and the
// pane's view inside a visible host widget. Each benchmark makes one before its loop, so none of
// this is timed.
class ListedCanvas {
public:
    explicit ListedCanvas(bool readFromDisk)
    {
        m_document = benchDocument(readFromDisk);
        KMModel* canvas = m_document->models().first().get();
        KMDocumentController::sharedDocumentController().addDocument(m_document);
        m_document->makeWindowControllers();
        controller = qobject_cast<MorvaneWindowController*>(m_document->windowControllers().first());
        controller->showWindow();
        // Plain pointers, valid only as long as the document keeps these graphics.
        for (const Ref<Graphic>& graphic : canvas->graphics())
            graphics.append(graphic.get());
        pane = makeRef<SelectionInspector>();
        pane->initWithDictionary({{QStringLiteral("identifier"), QStringLiteral("SelectionBench")}}, QString());
        pane->inspectionView()->setParent(&m_host);
        m_host.resize(300, 600);
        m_host.show();
        // Handles the events queued by showing the window and host now, so that they do not fall
        // into the first timed pass.
        QCoreApplication::processEvents();
    }
    ~ListedCanvas()
    {
        // A widget deletes its children, and m_host is destroyed before pane because members go in
        // reverse order of declaration. Without this the host would delete a view that the pane
        // still refers to.
        pane->inspectionView()->setParent(nullptr);
        m_document->close();
    }

    MorvaneWindowController* controller = nullptr;
    QList<Graphic*> graphics;
    Ref<SelectionInspector> pane;

private:
    QWidget m_host;
    Ref<KMMorvaneDocument> m_document;
};

void BM_SelectionPaneFullRebuild(benchmark::State& state)
{
    ListedCanvas listed(state.range(0) != 0);
    for (auto _ : state) {
        listed.pane->filterButtonAction(-1); // every filter bit, and every kind listed anew
        listed.pane->update();
    }
    state.counters["kinds"] = listed.pane->numberOfKinds();
}
// Argument 1 takes the document read from its file, 0 the one built in memory; the other
// benchmarks here use the same pair.
BENCHMARK(BM_SelectionPaneFullRebuild)->ArgName("fromDisk")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StyleDictionaryBarePass(benchmark::State& state)
{
    ListedCanvas listed(state.range(0) != 0);
    for (auto _ : state) {
        for (Graphic* graphic : listed.graphics) {
            // A new map for each graphic, so that every style is written into an empty dictionary
            // and none gains from keys left by the one before.
            QVariantMap style;
            graphic->addStyleToDictionary(0xFFFFFF, style);
            benchmark::DoNotOptimize(style);
        }
    }
}
BENCHMARK(BM_StyleDictionaryBarePass)->ArgName("fromDisk")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SelectionPaneIncrementalUpdate(benchmark::State& state)
{
    ListedCanvas listed(state.range(0) != 0);
    // Lists all kinds once before the timing, so that the loop measures updates to an existing
    // list and not its first build.
    listed.pane->filterButtonAction(-1);
    listed.pane->update();
    Graphic* moving = listed.graphics.first();
    int kind = 0;
    for (auto _ : state) {
        // Runs 1, 2, up to 49, then 0 again. Neighbouring values always differ, so from one pass
        // to the next the graphic really changes colour and the pane has something to update.
        kind = (kind + 1) % kKinds;
        // The edit itself is timed along with the update that follows it.
        InspectorPanel::changeInBatches({moving->model()}, QStringLiteral("Set Fill Color"), false, [&] {
            moving->style()->fillStyle()->setColor(kindColour(kind));
            return 1;
        });
        listed.pane->update();
    }
    state.counters["kinds"] = listed.pane->numberOfKinds();
}
BENCHMARK(BM_SelectionPaneIncrementalUpdate)->ArgName("fromDisk")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StyleTrayRebuildAllSelected(benchmark::State& state)
{
    ListedCanvas listed(state.range(0) != 0);
    // One tray serves all passes, so from the second pass on each call replaces a selection
    // already set.
    KMStyleWidgetController tray;
    for (auto _ : state)
        tray.setGraphics(listed.graphics);
    state.counters["graphics"] = double(listed.graphics.size());
}
BENCHMARK(BM_StyleTrayRebuildAllSelected)->ArgName("fromDisk")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
