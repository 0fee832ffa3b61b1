// Undo and redo of commands over many graphics in a canvas view: the view reads the selection a
// fixed number of times whatever the count (it used to read it for every graphic changed), and
// the graphics an undo takes off the canvas leave the selection in one change.
#include "CanvasViewTestSupport.h"

#include "graphics/Group.h"

#include "Foundation/UndoManager.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace CanvasViewTest;

namespace {

// Well above any fixed number of reads, far below one per graphic.
constexpr int kShapes = 120;
constexpr quint64 kMostListReads = 12;

struct ManyGraphicsFixture : ViewFixture {
    ManyGraphicsFixture() : ViewFixture(QSize(400, 300), QSizeF(2000, 2000))
    {
        for (int k = 0; k < kShapes; ++k)
            shapes.append(add(rectangle(QRectF(10 + (k % 12) * 50, 10 + (k / 12) * 50, 30, 30))));
        for (int k = 0; k + 1 < kShapes; k += 2)
            add(line(shapes[k]->bounds().center(), shapes[k + 1]->bounds().center()));
        QApplication::processEvents();
        undo()->removeAllActions();
    }
    UndoManager* undo() const { return document->undoManager(); }
    // Runs work as one user event: its undo group closes when it ends.
    void asOneEvent(const std::function<void()>& work)
    {
        work();
        QApplication::processEvents();
    }
    quint64 listReadsDuring(const std::function<void()>& work)
    {
        const quint64 before = selection()->listReadCount();
        work();
        return selection()->listReadCount() - before;
    }
    QList<Graphic*> shapes;
};

} // namespace

TEST(GraphicViewUndoReplayTest, UndoAndRedoOfAMoveOfEverythingReadTheSelectionAFixedNumberOfTimes)
{
    ManyGraphicsFixture f;
    f.asOneEvent([&] { f.view->selectAll(); });
    const qsizetype selected = f.selection()->count();
    ASSERT_GT(selected, kShapes);
    const QPointF before = f.shapes.first()->bounds().topLeft();
    f.asOneEvent([&] { f.view->moveSelectedGraphicsByPoint(QPointF(7, 3)); });
    ASSERT_EQ(f.shapes.first()->bounds().topLeft(), before + QPointF(7, 3));
    ASSERT_TRUE(f.undo()->canUndo());

    EXPECT_LE(f.listReadsDuring([&] { f.undo()->undo(); }), kMostListReads);
    EXPECT_EQ(f.shapes.first()->bounds().topLeft(), before);
    EXPECT_EQ(f.selection()->count(), selected);
    EXPECT_LE(f.listReadsDuring([&] { f.undo()->redo(); }), kMostListReads);
    EXPECT_EQ(f.shapes.first()->bounds().topLeft(), before + QPointF(7, 3));
}

// Commands whose undo takes many selected graphics off the canvas, or back into their group:
// each undo leaves the selection in one change and reads it a fixed number of times; after the
// ungroup's undo the group is selected again, not its members inside it.
TEST(GraphicViewUndoReplayTest, UndoTakingManySelectedGraphicsOffTheCanvasChangesTheSelectionOnce)
{
    struct Case {
        const char* name;
        std::function<void(ManyGraphicsFixture&)> command; // leaves many new graphics selected
        qsizetype graphicsAfterUndo;
    };
    const QList<Case> cases = {
        {"duplicate", [](ManyGraphicsFixture& f) { f.view->duplicate(); }, 0},
        {"copy and paste", [](ManyGraphicsFixture& f) {
             f.view->copy();
             f.view->paste();
         }, 0},
        {"ungroup", [](ManyGraphicsFixture& f) {
             f.selection()->clearAndSelectGraphics(f.shapes);
             f.view->group();
             QApplication::processEvents();
             f.undo()->removeAllActions();
             f.view->ungroup();
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManyGraphicsFixture f;
        const qsizetype graphicsAtStart = f.canvas->graphicCount();
        f.asOneEvent([&] {
            f.selection()->clearAndSelectGraphics(f.shapes);
            c.command(f);
        });
        ASSERT_GE(f.selection()->count(), kShapes);
        ASSERT_TRUE(f.undo()->canUndo());
        const qsizetype expected = c.graphicsAfterUndo ? c.graphicsAfterUndo + graphicsAtStart - kShapes : graphicsAtStart;

        int changes = 0;
        const quint64 reads = f.listReadsDuring([&] {
            changes = countPosts(KMGraphicSelectionDidChangeNotification, f.selection(), [&] { f.undo()->undo(); });
        });
        EXPECT_EQ(changes, 1);
        EXPECT_LE(reads, kMostListReads);
        EXPECT_EQ(f.canvas->graphicCount(), expected);
        for (Graphic* graphic : f.selection()->selectedGraphics()) {
            EXPECT_FALSE(f.view->hasLeftCanvas(graphic));
            EXPECT_EQ(graphic->group(), nullptr) << "only what a click selects";
        }
        if (c.graphicsAfterUndo) {
            ASSERT_EQ(f.selection()->count(), 1);
            EXPECT_NE(dynamic_cast<Group*>(f.selection()->selectedGraphics().first()), nullptr);
        }
    }
}
