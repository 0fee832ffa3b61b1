// The graphics list of a window showing a canvas of 10,000 shapes: Select All on the canvas
// mirrored into the list, and 5,000 rows chosen in the list mirrored onto the canvas, each with
// the list drawn again. Each must fit in a 16 ms frame. The canvas view's own redrawing of the
// changed selection is the canvas benchmarks' concern: the list is drawn alone, into an image.
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/KMListController.h"
#include "window/KMListModel.h"
#include "window/KMListView.h"
#include "window/MorvaneWindowController.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"

#include "AppKit/Window.h"
#include "Foundation/UndoManager.h"

#include <QCoreApplication>
#include <QImage>
#include <QItemSelection>
#include <QTabWidget>

#include <benchmark/benchmark.h>

namespace {

// The second benchmark's row ranges, 0 to 4999 and 5000 to 9999, and its check for 5000 are
// written out as numbers, so they must change together with this count.
constexpr int kShapeCount = 10000;

// The pointers kept here are borrowed: the controller is handed to the document, and the list and
// selection are reached through it. Use them only while this object lives, since its destructor
// closes the document.
class ListWindow {
public:
    ListWindow()
    {
        m_document = makeRef<KMMorvaneDocument>();
        // Building the canvas registers no undo; registration is on again before the window is
        // made, so the timed selections run with it on.
        m_document->undoManager()->disableUndoRegistration();
        if (m_document->models().isEmpty())
            m_document->addModel();
        KMModel* canvas = m_document->models().first().get();
        canvas->setCanvasSize(QSizeF(2000, 2000));
        QList<Ref<Graphic>> shapes;
        shapes.reserve(kShapeCount);
        for (int i = 0; i < kShapeCount; ++i) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            // Rows of 100 squares, 15 wide in cells of 20, so none touch: shape 4999 lies at
            // (1980, 980), and shape 9999 at (1980, 1980) still ends inside the 2000-point canvas.
            shape->reallySetBounds(QRectF((i % 100) * 20, (i / 100) * 20, 15, 15));
            shapes.append(shape);
        }
        canvas->insertGraphics(shapes, 0, canvas->layers().first().get());
        m_document->undoManager()->enableUndoRegistration();
        auto made = std::make_unique<MorvaneWindowController>();
        // Taken before the move below, which leaves the unique_ptr empty.
        controller = made.get();
        m_document->addWindowController(std::move(made));
        controller->showWindow();
        controller->window()->resize(1200, 800);
        controller->listOutlineTabView()->setCurrentIndex(MorvaneWindowController::kListTab);
        // Handling one event can post others, so several passes let the window settle before
        // anything is timed.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        list = controller->listController();
        selection = controller->graphicView()->selection();
        all = canvas->graphics();
    }
    ~ListWindow() { m_document->close(); }

    void drawList()
    {
        QWidget* viewport = list->listView()->viewport();
        // The image is made again only when the viewport changes size, so later rounds don't pay
        // for allocating it.
        if (m_picture.size() != viewport->size())
            m_picture = QImage(viewport->size(), QImage::Format_ARGB32_Premultiplied);
        viewport->render(&m_picture);
    }

    MorvaneWindowController* controller = nullptr;
    KMListController* list = nullptr;
    KMSelection* selection = nullptr;
    QList<Ref<Graphic>> all;

private:
    Ref<KMMorvaneDocument> m_document;
    QImage m_picture;
};

void BM_GraphicsListMirrorsSelectAll(benchmark::State& state)
{
    ListWindow window;
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : window.all)
        graphics.append(graphic.get());
    for (auto _ : state) {
        state.PauseTiming();
        // Both sides are emptied untimed; otherwise every round after the first would select what
        // is already selected.
        window.selection->clearSelection();
        window.list->updateSelection();
        state.ResumeTiming();
        window.controller->graphicView()->performAction(QStringLiteral("selectAll:"), nullptr);
        // Called directly because the loop runs no events; the mirroring is thus timed in full.
        window.list->updateSelection();
        window.drawList();
    }
    if (window.list->listView()->selectionModel()->selectedRows().size() != kShapeCount)
        state.SkipWithError("the list does not show the selection");
}
BENCHMARK(BM_GraphicsListMirrorsSelectAll)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_GraphicsListSelectionMirroredOntoTheCanvas(benchmark::State& state)
{
    ListWindow window;
    KMListModel* model = window.list->listModel();
    const QModelIndex layer = model->index(0, 0);
    // Both ends count, so each range holds 5,000 rows under the layer's row.
    const QItemSelection halves[2] = {QItemSelection(model->index(0, 0, layer), model->index(4999, 0, layer)),
                                      QItemSelection(model->index(5000, 0, layer), model->index(9999, 0, layer))};
    int next = 0;
    for (auto _ : state) {
        // Swapping halves makes each later round deselect 5,000 rows and select the other 5,000.
        window.list->listView()->selectionModel()->select(halves[next], QItemSelectionModel::ClearAndSelect);
        window.drawList();
        next = 1 - next;
    }
    if (window.selection->count() != 5000)
        state.SkipWithError("the canvas does not show the list's selection");
}
BENCHMARK(BM_GraphicsListSelectionMirroredOntoTheCanvas)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
