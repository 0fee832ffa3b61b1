// Typing at the start of one long paragraph in the canvas's text editor, at 5,000, 20,000 and
// 80,000 characters: a key event and the repaint of what it changed, as the program's event loop
// paints it, per key. The paragraph's length should not show in the time a key takes.
#include "canvas/GraphicView.h"
#include "window/ZoomScrollView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "text/TextArea.h"

#include "AppKit/Event.h"
#include "AppKit/TextView.h"
#include "Foundation/NSRange.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QSize kWindow(1600, 1000);    // pixels
constexpr qreal kTextWidth = 700;   // points
const QPointF kTextOrigin(40, 40);  // points
// A text is measured no taller than its canvas: the canvas is this tall while the paragraph is
// measured, then fitted to it.
constexpr qreal kMeasuringCanvasHeight = 1'000'000; // points

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// One paragraph of words of two to eleven letters, without a line break.
QString longParagraph(qsizetype characters)
{
    QString text;
    text.reserve(characters + 16);
    for (int word = 0; text.size() < characters; ++word) {
        const int letters = 2 + (word * 7) % 10;
        for (int i = 0; i < letters; ++i)
            text += QChar(u'a' + (word + i) % 26);
        text += QLatin1Char(' ');
    }
    text.truncate(characters);
    return text;
}

void BM_TypingAtTheStartOfALongParagraph(benchmark::State& state)
{
    Ref<GraphDocument> document = makeRef<GraphDocument>();
    KMModel* canvas = document->models().first().get();
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds(QRectF(kTextOrigin, QSizeF(kTextWidth, 100)));
    canvas->addGraphicToFirstVisibleUnlockedLayer(shape);
    TextArea* text = shape->textArea();
    text->setContents(longParagraph(state.range(0)));
    // The shape holds all of its text.
    canvas->setCanvasSize(QSizeF(kTextWidth + 2 * kTextOrigin.x(), kMeasuringCanvasHeight));
    const QSizeF needed = text->requiredSize(float(kTextWidth));
    canvas->setCanvasSize(QSizeF(kTextWidth + 2 * kTextOrigin.x(), needed.height() + 2 * kTextOrigin.y()));
    shape->reallySetBounds(QRectF(kTextOrigin, QSizeF(kTextWidth, needed.height())));

    auto scroll = std::make_unique<ZoomScrollView>();
    scroll->resize(kWindow);
    auto* view = new GraphicView();
    view->setGraphModel(canvas);
    view->setCanvasSize(canvas->canvasSize());
    scroll->setGraphicView(view);
    scroll->show();
    QApplication::processEvents();

    view->editTextArea(text);
    auto* editor = dynamic_cast<TextView*>(view->editorView());
    if (!editor) {
        state.SkipWithError("no editor opened");
        return;
    }
    editor->setSelectedRange({0, 0});
    QApplication::processEvents();
    PaintCounter paints;
    editor->installEventFilter(&paints);
    const auto keyAndPaint = [&](char16_t key) {
        editor->keyDown(Event::key(EventType::KeyDown, key));
        QApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    keyAndPaint(u'x');
    keyAndPaint(EventKeys::Delete);
    if (paints.count == 0) {
        state.SkipWithError("the editor was not painted after a key");
        return;
    }

    bool typeNext = true;
    for (auto _ : state) {
        // Typing and taking it back in turn keeps the paragraph's length.
        keyAndPaint(typeNext ? u'x' : EventKeys::Delete);
        typeNext = !typeNext;
    }
    if (editor->textStorage()->length() != state.range(0) + (typeNext ? 0 : 1))
        state.SkipWithError("the keys did not edit the text");
    view->endEditing();
    view->setGraphModel(nullptr);
}

} // namespace

BENCHMARK(BM_TypingAtTheStartOfALongParagraph)->Arg(5'000)->Arg(20'000)->Arg(80'000)->Unit(benchmark::kMillisecond);
