// The whole document window around a canvas of 10,000 shapes, with both sidebars (as a window
// without saved state shows them), the rulers and the style bar: typing into a text on the
// canvas, per key with everything the window does once the key's event is over (status text,
// style tray, toolbar validation, repaint), must fit in 8 ms.
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "text/TextArea.h"

#include "AppKit/Event.h"
#include "AppKit/TextView.h"
#include "AppKit/Window.h"
#include "Foundation/NSRange.h"
#include "Foundation/UndoManager.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

namespace {

constexpr int kShapeColumns = 100;
constexpr int kShapeRows = 100; // 10,000 shapes
constexpr qreal kShapePitch = 40;  // points
constexpr qreal kShapeSize = 30;   // points
const QSize kWindow(1400, 1000);   // pixels

class WindowOfTenThousandShapes {
public:
    WindowOfTenThousandShapes()
    {
        m_document = makeRef<KMMorvaneDocument>();
        m_document->undoManager()->disableUndoRegistration();
        KMModel* canvas = m_document->models().first().get();
        canvas->setCanvasSize(QSizeF(kShapeColumns * kShapePitch, kShapeRows * kShapePitch));
        QList<Ref<Graphic>> shapes;
        for (int row = 0; row < kShapeRows; ++row)
            for (int column = 0; column < kShapeColumns; ++column) {
                Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
                shape->reallySetBounds(QRectF(column * kShapePitch, row * kShapePitch, kShapeSize, kShapeSize));
                shapes.append(shape);
            }
        canvas->insertGraphics(shapes, 0, canvas->layers().first().get());
        m_document->undoManager()->enableUndoRegistration();
        auto made = std::make_unique<MorvaneWindowController>();
        controller = made.get();
        m_document->addWindowController(std::move(made));
        controller->showWindow();
        controller->window()->resize(kWindow);
        controller->setRulersShouldBeVisible(true);
        text = static_cast<ShapedGraphic*>(shapes.at(kShapeColumns + 1).get())->textArea();
        settle();
    }
    ~WindowOfTenThousandShapes() { m_document->close(); }

    static void settle()
    {
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

    MorvaneWindowController* controller = nullptr; // owned by the document
    TextArea* text = nullptr;

private:
    Ref<KMMorvaneDocument> m_document;
};

void BM_TypingInTheWindowOfTenThousandShapes(benchmark::State& state)
{
    WindowOfTenThousandShapes window;
    GraphicView* view = window.controller->graphicView();
    if (!view || !window.text) {
        state.SkipWithError("no canvas view");
        return;
    }
    view->editTextArea(window.text);
    auto* editor = dynamic_cast<TextView*>(view->editorView());
    if (!editor) {
        state.SkipWithError("no editor opened");
        return;
    }
    editor->setSelectedRange({0, 0});
    WindowOfTenThousandShapes::settle();
    bool typeNext = true;
    for (auto _ : state) {
        // Typing and taking it back in turn keeps the text's length; the event loop then runs
        // what the key's event queued and paints.
        editor->keyDown(Event::key(EventType::KeyDown, typeNext ? u'x' : EventKeys::Delete));
        QCoreApplication::processEvents();
        typeNext = !typeNext;
    }
    view->endEditing();
}

} // namespace

BENCHMARK(BM_TypingInTheWindowOfTenThousandShapes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
