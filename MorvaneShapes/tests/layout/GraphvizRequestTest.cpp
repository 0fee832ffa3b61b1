// The DOT text a layout run writes and the command line it runs: the example canvas's golden
// text, engine lines, edges through lines and groups, and outside values that never reach the
// command line or break out of their DOT statement.
#include "LineTestSupport.h"

#include "layout/LMGraphviz.h"
#include "layout/LayoutInfo.h"

#include <gtest/gtest.h>

using namespace LineTest;

namespace {

// A canvas whose DOT text can be read without starting any program. The graphics belong to the
// canvas, and the pointers handed back stay usable while it holds them.
struct DotCanvas : LineCanvas {
    OutlineGraphic* node(const QRectF& bounds, qint32 id = 0)
    {
        Ref<OutlineGraphic> g = shape(bounds);
        // An id of 0 leaves the graphic the id it already has; tests that spell out node names
        // such as n1 pass their own.
        if (id)
            g->setUniqueID(id);
        return add(g);
    }
    LineGraphic* connect(Graphic* from, Graphic* to)
    {
        LineGraphic* l = add(line({from->bounds().center(), to->bounds().center()}));
        attachTail(l, from);
        attachHead(l, to);
        return l;
    }
    // Follows the path of a layout run only as far as the text: a fresh engine gets the model,
    // then every graphic of the canvas, and writes the graph. Being built anew on each call, it
    // picks up settings changed since the last one.
    QString dot()
    {
        const Ref<LMGraphviz> engine = makeRef<LMGraphviz>();
        engine->setModel(canvas.get());
        QList<Graphic*> all;
        for (const Ref<Graphic>& g : canvas->graphics())
            all.append(g.get());
        engine->setGraphics(all);
        return QString::fromUtf8(engine->convertToGraph());
    }
};

} // namespace

TEST(GraphvizRequest, OneShapeWithDotGivesTheGoldenText)
{
    DotCanvas f;
    f.node(QRectF(0, 0, 72, 36), 1);
    // Sizes are in inches of 72 points, so 72 by 36 becomes 1 by 0.5. The position is the shape's
    // centre, (36, 18) or (0.5, 0.25) inches, with y negated because DOT's y axis points up and
    // the canvas's points down.
    EXPECT_EQ(f.dot(), "digraph G {\n"
                       "rankdir = TB;\n"
                       "splines = true;\n"
                       "ranksep = 0.500000;\n"
                       "nodesep = 0.250000;\n"
                       "compound = true;\n"
                       "node [shape = box, fixedsize = true, label = \" \"];\n"
                       "n1 [width=1.000000,height=0.500000,pos = \"0.500000,-0.250000\"];\n"
                       "}\n");
}

TEST(GraphvizRequest, EngineLinesFollowTheSettings)
{
    DotCanvas f;
    f.node(QRectF(0, 0, 72, 36), 1);
    f.canvas->layoutInfo()->setLayoutEngine("fdp");
    QString text = f.dot();
    // With fdp an unlocked shape gets no position, and the node defaults follow the opening brace
    // directly, without dot's rankdir or ranksep lines.
    EXPECT_FALSE(text.contains("pos")) << qPrintable(text);
    EXPECT_TRUE(text.startsWith("digraph G {\nnode [shape")) << qPrintable(text);

    f.canvas->layoutInfo()->setLayoutEngine("circo");
    f.canvas->layoutInfo()->setValue(false, "circoOverlap");
    text = f.dot();
    // The lines are matched as one string, so their order counts as well as their values.
    EXPECT_TRUE(text.contains("sep = 0.100000;\noverlap = false;\nsplines = true;\nmindist = 0.250000;\n")) << qPrintable(text);

    f.canvas->layoutInfo()->setLayoutEngine("twopi");
    text = f.dot();
    // The overlap switched off above was circo's own setting; twopi still writes true.
    EXPECT_TRUE(text.contains("overlap = true;\nranksep = 1.000000;\n")) << qPrintable(text);

    f.canvas->layoutInfo()->setLayoutEngine("neato");
    text = f.dot();
    EXPECT_TRUE(text.contains("edge [len = 2.000000];\nmodel = \"shortpath\";\n")) << qPrintable(text);
}

TEST(GraphvizRequest, EdgesLeadThroughLinesAndStopAtFreeEnds)
{
    DotCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 40, 20), 3);
    OutlineGraphic* b = f.node(QRectF(200, 0, 40, 20), 5);
    LineGraphic* ab = f.connect(a, b);
    // A line whose head is attached to the line from a to b ends at b.
    LineGraphic* onLine = f.add(line({{0, 100}, {100, 10}}));
    attachTail(onLine, a);
    // The head is attached to a line and not to a shape, so the edge has to be followed through ab
    // to the shape at ab's head, which is n5.
    attachHead(onLine, ab, -1, QPointF(100, 10));
    LineGraphic* free = f.add(line({{0, 200}, {100, 200}}));
    attachTail(free, a);
    const QString text = f.dot();
    EXPECT_TRUE(text.contains(QStringLiteral("n3 -> n5 [label = e%1];\n").arg(ab->uniqueID()))) << qPrintable(text);
    // Both edges run from n3 to n5; the label with the line's id is what tells them apart and lets
    // the answer be matched to its line.
    EXPECT_TRUE(text.contains(QStringLiteral("n3 -> n5 [label = e%1];\n").arg(onLine->uniqueID()))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("label = e%1]").arg(free->uniqueID()))) << qPrintable(text);
}

TEST(GraphvizRequest, NumbersAreWrittenWithSixDecimalsAndLinesWithTheirWeightAndLength)
{
    DotCanvas f;
    // Centred on the origin: the upward flip of 0 is written as zero, never as a negative zero.
    OutlineGraphic* a = f.node(QRectF(-36, -18, 72, 36));
    // Worked in inches: the width 0.0001 / 72 rounds to 0.000001, the height (1/3) / 72 to
    // 0.004630. The centre is (1000.50005, 70.166667) in points, which gives 13.895834 and,
    // flipped, -0.974537.
    OutlineGraphic* b = f.node(QRectF(1000.5, 70, 0.0001, 1.0 / 3));
    LineGraphic* ab = f.connect(a, b);
    ab->setLineWeight(2.5);
    // Too small for six decimals, yet the sign stays: a length is written as -0.000000, unlike the
    // flipped coordinate of the node above.
    ab->setLineLength(-0.0000004);
    const QString text = f.dot();
    const QString na = QStringLiteral("n%1").arg(a->uniqueID());
    const QString nb = QStringLiteral("n%1").arg(b->uniqueID());
    EXPECT_TRUE(text.contains(na + " [width=1.000000,height=0.500000,pos = \"0.000000,0.000000\"];\n")) << qPrintable(text);
    EXPECT_TRUE(text.contains(nb + " [width=0.000001,height=0.004630,pos = \"13.895834,-0.974537\"];\n")) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("%1 -> %2 [label = e%3,weight = 2.500000,len = -0.000000];\n").arg(na, nb).arg(ab->uniqueID())))
        << qPrintable(text);
}

TEST(GraphvizRequest, LockedShapesArePinned)
{
    DotCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 72, 72), 1);
    a->setIsLocked(true);
    f.canvas->layoutInfo()->setLayoutEngine("neato");
    // Force-directed runs take locked graphics too, pinned.
    EXPECT_TRUE(f.dot().contains("n1 [width=1.000000,height=1.000000,pos = \"0.500000,-0.500000\",pin = true];\n"));
}

TEST(GraphvizRequest, OutsideTextNeverReachesTheCommandLineOrLeavesItsValue)
{
    EXPECT_EQ(LMGraphviz::validatedEngineName("dot"), "dot");
    EXPECT_EQ(LMGraphviz::validatedEngineName("circo"), "circo");
    // A name must match an engine exactly, including its case; a path, an option or trailing text
    // makes the whole name fall back to dot instead of being trimmed to its valid part.
    for (const char* hostile : {"dot; rm -rf ~", "-Tpng", "../../bin/sh", "/usr/bin/dot", "DOT", "neato -o /tmp/x"})
        EXPECT_EQ(LMGraphviz::validatedEngineName(QLatin1String(hostile)), "dot") << hostile;
    // A missing name stays empty and does not become dot, so it can be told from an unknown one.
    EXPECT_TRUE(LMGraphviz::validatedEngineName(QString()).isEmpty());

    DotCanvas f;
    f.node(QRectF(0, 0, 72, 36), 1);
    f.canvas->layoutInfo()->setLayoutEngine("neato");
    f.canvas->layoutInfo()->setNeatoModel("circuit; } digraph X { \"evil\"\n -> n1");
    const QString text = f.dot();
    // The value stays inside one quoted string: its quotes are escaped and the line break is
    // dropped, while braces and semicolons may remain because they mean nothing between quotes.
    EXPECT_TRUE(text.contains("model = \"circuit; } digraph X { \\\"evil\\\" -> n1\";\n")) << qPrintable(text);
    // The text holds two opening braces, the graph's own and the one inside the quoted model.
    // Taking away the quoted one leaves 1, so no second graph was opened.
    EXPECT_EQ(text.count(QLatin1Char('{')) - text.count(QStringLiteral("\"circuit; } digraph X {")), 1) << qPrintable(text);
}

TEST(GraphvizRequest, RankStatementsNameConstrainedGraphics)
{
    DotCanvas f;
    OutlineGraphic* a = f.node(QRectF(0, 0, 40, 20), 12);
    OutlineGraphic* b = f.node(QRectF(100, 0, 40, 20), 14);
    OutlineGraphic* c = f.node(QRectF(200, 0, 40, 20), 16);
    f.canvas->layoutInfo()->makeGraphicsMinRank({a});
    f.canvas->layoutInfo()->makeGraphicsSameRank({b, c});
    const QString text = f.dot();
    // Each constraint becomes a group of its own, with the graphics named by the same ids as their
    // node statements.
    EXPECT_TRUE(text.contains("{ rank = min; n12; }\n{ rank = same; n14; n16; }\n")) << qPrintable(text);
}
