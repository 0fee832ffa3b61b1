/*
 * Draws the computed shapes and one Bézier shape into a grid of four columns and two rows and
 * compares the result with a stored picture. Each shape gets a host of its own whose box lies
 * inside its cell, and the view draws the handles with the same painter as the shape. The order of
 * the list fixes both the cell and the special cases, so reordering it changes the picture.
 */
#include "ShapeTestHost.h"

#include "shapes/BezierShape.h"
#include "shapes/FlattenedRectangle.h"
#include "shapes/KMAdjustableArcShape.h"
#include "shapes/KMAdjustableDoubleArrowShape.h"
#include "shapes/KMAdjustableStarShape.h"

#include "AppKit/BezierPath.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

// Every computed shape filled, stroked and with its own knobs (the first one selected), then a
// Bézier shape with its selected anchor's handles, compared with a committed picture.
TEST(ParametricShapeSheet, MatchesTheReferenceSheet)
{
    using ShapeTestSupport::TestHost;
    constexpr int kCell = 120; // pixels
    const QList<Ref<Shape>> shapes = {makeRef<FlattenedRectangle>(), makeRef<KMAdjustableArrowShape>(),
                                      makeRef<KMAdjustableDoubleArrowShape>(), makeRef<KMAdjustableWedgeShape>(),
                                      makeRef<KMAdjustableArcShape>(), makeRef<KMAdjustableStarShape>(),
                                      makeRef<BezierShape>()};
    QImage sheet(4 * kCell, 2 * kCell, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    ShapeTestSupport::TestView view;
    // Lets the view put the handles on the sheet itself, over the shapes.
    view.drawing = &painter;
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        TestHost host;
        // Index 5 falls in column 1 of row 1, so its cell starts at (120, 120).
        const QPointF cell(qreal(i % 4 * kCell), qreal(i / 4 * kCell));
        // The margins leave a box of 96 x 76, with room for knobs and for the turned shape.
        host.box = QRectF(cell + QPointF(12, 22), QSizeF(kCell - 24, kCell - 44));
        // Index 2 is the double arrow; turning it by 20 degrees brings rotated handles into the
        // picture.
        host.turn = i == 2 ? 20 : 0;
        host.attach(shapes[i]);
        if (auto* arrow = dynamic_cast<KMAdjustableDoubleArrowShape*>(shapes[i].get()))
            arrow->setArrowWidth(30, 0.4f); // two heads and a shaft between them
        if (auto* bezier = dynamic_cast<BezierShape*>(shapes[i].get())) {
            const QPointF c = cell + QPointF(kCell / 2.0, kCell / 2.0);
            bezier->setScaledPoints(makeRef<KMPointArray>(QList<QPointF>{
                c + QPointF(-40, 0), c + QPointF(-40, -30), c + QPointF(-10, -40), c + QPointF(0, -40),
                c + QPointF(20, -40), c + QPointF(40, -20), c + QPointF(40, 20), c + QPointF(40, 30),
                c + QPointF(20, 40), c + QPointF(0, 30), c + QPointF(-20, 20), c + QPointF(-40, 30)}));
            view.knobs = {14};
        } else {
            view.knobs = {11};
        }
        // Fill, outline and handles are drawn in this order so that each stays visible over the
        // one before.
        shapes[i]->fillPath()->fill(painter, QColor(150, 190, 240));
        shapes[i]->path()->stroke(painter, Qt::black);
        shapes[i]->drawHandlesInView(&view);
    }
    // Painting has to be finished before the image is read for the comparison.
    painter.end();
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        sheet, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("parametric-shape-sheet.png"))));
}
