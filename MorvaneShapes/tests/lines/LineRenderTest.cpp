/*
 * Builds a grid of connected shapes on a canvas, one row for each line end and one column for each
 * line type, then paints them straight into an in-memory image. Cell positions, draw order and
 * image size all feed the comparison, so changing one means a new reference picture.
 */
#include "LineTestSupport.h"
#include "TestSupport.h"

#include "graphics/KMAbstractDrawingView.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace LineTest;

// Every built-in line end at both ends of a straight, a curved and a Bézier line, each line
// running from a square to a circle, compared with a reference picture.
TEST(LineRendering, EveryLineEndOnEveryLineType)
{
    Shape::initialize();
    // The library's own ends lead the registry; those other tests register follow them.
    constexpr qsizetype kLibraryEnds = 21;
    // Stops the test here, since first() below needs at least that many entries.
    ASSERT_GE(LineEnd::allLineEnds().size(), kLibraryEnds);
    const QList<Ref<LineEnd>> ends = LineEnd::allLineEnds().first(kLibraryEnds);
    constexpr qreal kColumn = 190;
    constexpr qreal kRow = 44;
    const qint32 types[] = {LineStyleElement::StraightLine, LineStyleElement::CurvedLine, LineStyleElement::BezierLine};

    LineCanvas f;
    QList<Graphic*> drawn;
    for (qsizetype row = 0; row < ends.size(); ++row) {
        for (int column = 0; column < 3; ++column) {
            const QPointF origin(8 + column * kColumn, 8 + row * kRow);
            OutlineGraphic* from = f.add(shape(QRectF(origin, QSizeF(24, 24))));
            OutlineGraphic* to = f.add(shape(QRectF(origin + QPointF(140, 6), QSizeF(28, 28)), true));
            // The outer points are the shapes' centres: 140 + 28 / 2 = 154 and 6 + 28 / 2 = 20.
            LineGraphic* l = f.add(line({origin + QPointF(12, 12), origin + QPointF(76, 34), origin + QPointF(154, 20)},
                                        types[column]));
            l->lineElement()->setLineWidth(1.5f);
            // Head and tail need separate copies because a line end holds its own slope.
            l->lineElement()->setHeadArrow(ends[row]->copy());
            l->lineElement()->setTailArrow(ends[row]->copy());
            attachTail(l, from);
            attachHead(l, to);
            if (types[column] == LineStyleElement::BezierLine) {
                // Building the path first creates the control points that the loop then moves.
                l->bezierPath();
                const QPointF offsets[] = {{10, -30}, {-30, 0}, {30, 0}, {-10, -30}};
                // Three points have four control points; (i + 1) / 2 gives their owners as 0, 1,
                // 1, 2.
                for (int i = 0; i < 4; ++i)
                    l->setControlPoint(l->pointAtIndex((i + 1) / 2) + offsets[i], l->pointAtIndex((i + 1) / 2), i);
                l->resetPath();
            }
            // Shapes go before their line, so the line is painted over them.
            drawn << from << to << l;
        }
    }
    QImage image(int(8 + 3 * kColumn), int(8 + ends.size() * kRow), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PictureView view(&painter);
    for (Graphic* g : drawn)
        g->drawInView(&view);
    painter.end();
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("line-ends-on-line-types.png"))));
}
