// Find and Replace All over a document of 10,000 shapes with a text in each, against a bare
// QString::indexOf and QString::replace over the same texts: Find Next whose only match is in
// the last text walks every text once; Replace All changes one word in each text.
#include "canvas/GraphicView.h"
#include "shell/KMMorvaneDocument.h"
#include "window/MorvaneWindowController.h"

#include "document/KMModel.h"
#include "graphics/ShapedGraphic.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAFindPattern.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kShapes = 10'000;
constexpr int kColumns = 100;
constexpr qreal kCell = 60; // points between shape origins

QString textOfShape(int i)
{
    return QStringLiteral("Shape %1 of the large diagram says hello to its neighbours").arg(i);
}

// A document window on one canvas of kShapes shapes, each holding its text; the last shape in
// reading order holds the one "needle".
struct LargeTextDocument {
    LargeTextDocument()
    {
        document = KMMorvaneDocument::create();
        document->undoManager()->disableUndoRegistration();
        KMModel* canvas = document->models().first().get();
        canvas->setCanvasSize(QSizeF(kColumns * kCell, (kShapes / kColumns) * kCell));
        QList<Ref<Graphic>> graphics;
        for (int i = 0; i < kShapes; ++i) {
            Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
            shape->reallySetBounds(QRectF((i % kColumns) * kCell, (i / kColumns) * kCell, kCell * 0.8, kCell * 0.6));
            shape->textArea()->setContents(i == kShapes - 1 ? textOfShape(i) + QStringLiteral(" needle") : textOfShape(i));
            texts.append(shape->textArea());
            graphics.append(shape);
        }
        canvas->addGraphicsToLayerIndex(graphics, 0);
        document->undoManager()->enableUndoRegistration();
        document->clearUndo();
        document->makeWindowControllers();
        controller = qobject_cast<MorvaneWindowController*>(document->windowControllers().first());
        controller->showWindow();
        QCoreApplication::processEvents();
        for (TextArea* text : texts)
            strings.append(text->contents()->string());
    }
    void restoreTexts()
    {
        document->undoManager()->disableUndoRegistration();
        for (qsizetype i = 0; i < texts.size(); ++i)
            texts[i]->setContents(strings[i]);
        document->undoManager()->enableUndoRegistration();
        document->clearUndo();
    }
    Ref<KMMorvaneDocument> document;
    MorvaneWindowController* controller = nullptr;
    QList<TextArea*> texts;
    QStringList strings;
};

// Made once and kept to the end of the process: its window must not outlive the application.
LargeTextDocument& largeDocument()
{
    static LargeTextDocument* made = new LargeTextDocument;
    return *made;
}

void BM_FindNextOnlyMatchInLastText(benchmark::State& state)
{
    LargeTextDocument& large = largeDocument();
    KAFindPattern pattern(QStringLiteral("needle"), {});
    for (auto _ : state) {
        const bool found = large.controller->findPattern(pattern, false, true);
        state.PauseTiming();
        if (!found)
            state.SkipWithError("not found");
        large.controller->graphicView()->endEditing();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FindNextOnlyMatchInLastText)->Unit(benchmark::kMillisecond);

void BM_BareIndexOfOverTheSameTexts(benchmark::State& state)
{
    const QStringList& strings = largeDocument().strings;
    const QString needle = QStringLiteral("needle");
    for (auto _ : state) {
        qsizetype found = -1;
        for (const QString& string : strings)
            if ((found = string.indexOf(needle, 0, Qt::CaseInsensitive)) >= 0)
                break;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BareIndexOfOverTheSameTexts)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllOfTenThousandMatches(benchmark::State& state)
{
    LargeTextDocument& large = largeDocument();
    const KAFindPattern pattern(QStringLiteral("hello"), QStringLiteral("goodbye"));
    for (auto _ : state) {
        large.controller->replaceAllOfPattern(pattern);
        state.PauseTiming();
        if (!large.texts.last()->contents()->string().contains(QStringLiteral("goodbye")))
            state.SkipWithError("not replaced");
        large.restoreTexts();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplaceAllOfTenThousandMatches)->Unit(benchmark::kMillisecond);

// Replace All and the repaint of the canvas it changed, as the user waits for them: work that
// Replace All leaves for later (a text laid out when it is next drawn or measured) shows here,
// where the canvas's bounds index asks every changed graphic for its drawing bounds.
void BM_ReplaceAllThenRepaint(benchmark::State& state)
{
    LargeTextDocument& large = largeDocument();
    const KAFindPattern pattern(QStringLiteral("hello"), QStringLiteral("goodbye"));
    for (auto _ : state) {
        large.controller->replaceAllOfPattern(pattern);
        large.controller->graphicView()->repaint();
        state.PauseTiming();
        large.restoreTexts();
        large.controller->graphicView()->repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplaceAllThenRepaint)->Unit(benchmark::kMillisecond);

void BM_BareReplaceOverTheSameTexts(benchmark::State& state)
{
    const QStringList& strings = largeDocument().strings;
    const QString from = QStringLiteral("hello");
    const QString to = QStringLiteral("goodbye");
    for (auto _ : state) {
        QStringList copies = strings;
        for (QString& string : copies)
            string.replace(from, to, Qt::CaseInsensitive);
        benchmark::DoNotOptimize(copies);
    }
}
BENCHMARK(BM_BareReplaceOverTheSameTexts)->Unit(benchmark::kMillisecond);

} // namespace
