/*
 * Draws the shapes and arrowheads listed in the library's resource onto one sheet and compares it
 * with a stored picture. The names come from the resource file in its own order, which fixes the
 * cells, while the objects come from the Shape and LineEnd lookups. Shapes fill the upper rows
 * through a host that is moved from cell to cell; the arrowheads follow below, each placed by its
 * setters before it is drawn.
 */
#include "shapes/LineEnd.h"
#include "shapes/LoadableShape.h"
#include "shapes/ShapeHost.h"

#include "TestSupport.h"

#include "MorvaneShapes.h"

#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"

#include "Graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

namespace ShapeContactSheetTestDetail {

class CellHost : public ShapeHost {
public:
    QRectF box;
    QTransform transform() const override
    {
        // Maps the unit square centred on the origin onto the box, without any turn.
        QTransform t;
        t.translate(box.center().x(), box.center().y());
        t.scale(box.width(), box.height());
        return t;
    }
    float cornerRadius() const override { return 0; }
    int strokeLineWidth() const override { return 1; }
    QRectF bounds() const override { return box; }
    float rotation() const override { return 0; }
};

constexpr int kShapeCell = 60;    // pixels
constexpr int kShapeColumns = 8;
constexpr int kEndCellWidth = 160; // pixels
constexpr int kEndCellHeight = 30;
constexpr int kEndColumns = 3;
constexpr float kEndScale = 2;

} // namespace ShapeContactSheetTestDetail

// Every built-in shape filled and stroked in its cell, then every arrowhead at the head of a
// short line, compared with a committed picture so that a change of any outline shows.
TEST(ShapeContactSheet, MatchesTheReferenceSheet)
{
    using namespace ShapeContactSheetTestDetail;
    // The library's own entries only, whatever else tests registered.
    const QVariantMap root = PropertyList::readFile(
        Bundle::bundleWithIdentifier(MorvaneShapesBundleIdentifier)->pathForResource("Morvane", "morvaneshapes")).toMap();
    QStringList names;
    for (const QVariant& entry : root.value("shapes").toList())
        names.append(entry.toMap().value("ShapeName").toString());
    QList<Ref<LineEnd>> ends;
    for (const QVariant& entry : root.value("arrowheads").toList())
        ends.append(LineEnd::lineEndWithName(entry.toMap().value("Name").toString()));
    ASSERT_FALSE(names.isEmpty());
    // Rounds up so that a partly filled last row gets its space: 9 names in 8 columns make (9 + 7)
    // / 8 = 2 rows.
    const int shapeRows = int((names.size() + kShapeColumns - 1) / kShapeColumns);
    const int endRows = int((ends.size() + kEndColumns - 1) / kEndColumns);
    QImage sheet(kShapeColumns * kShapeCell, shapeRows * kShapeCell + endRows * kEndCellHeight,
                 QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);

    CellHost host;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Ref<Shape> shape = Shape::shapeWithShapeName(names[i]);
        const QPointF cell(qreal(i % kShapeColumns * kShapeCell), qreal(i / kShapeColumns * kShapeCell));
        // A margin of 8 on each side leaves 44 x 44 of the 60-pixel cell.
        host.box = QRectF(cell + QPointF(8, 8), QSizeF(kShapeCell - 16, kShapeCell - 16));
        shape->setGraphic(&host);
        // The box has just changed, and the path has to be computed anew from it.
        shape->resetPath();
        ASSERT_NE(shape->path(), nullptr) << names[i].toStdString();
        shape->fillPath()->fill(painter, QColor(150, 190, 240));
        shape->path()->stroke(painter, Qt::black);
        // A dot of 2 x 2 marks the connection centre, shifted by one so that it is centred on the
        // point. This way a moved centre shows in the picture as well as a changed outline.
        painter.fillRect(QRectF(host.transform().map(shape->connectionCenter()), QSizeF(2, 2)).translated(-1, -1),
                         Qt::red);
        // The host is reused for the next cell, so the shape is detached once it is drawn.
        shape->setGraphic(nullptr);
    }

    GraphicsContext context(&painter);
    const qreal top = shapeRows * kShapeCell;
    for (qsizetype i = 0; i < ends.size(); ++i) {
        const Ref<LineEnd>& end = ends[i];
        const qreal x = qreal(i % kEndColumns * kEndCellWidth);
        // The shape rows come first; half a cell height of 15 then puts the line in the middle of
        // its row.
        const qreal y = top + qreal(i / kEndColumns * kEndCellHeight) + kEndCellHeight / 2.0;
        const QPointF tail(x + 10, y);
        const QPointF head(x + kEndCellWidth - 14, y);
        end->setLineWidthAndGapWidth(1, 0);
        end->setArrowScale(kEndScale);
        end->setOrigin(head);
        // The slope points from the head back to the tail, because an end's body extends along its
        // slope from the tip.
        end->setSlope(tail - head);
        end->draw(context);
        BezierPath line;
        line.moveToPoint(tail);
        // The line stops short of the head by the space the end takes up, so it does not run on
        // beneath the arrowhead and hide its outline.
        line.lineToPoint(head - QPointF(end->widthEnd(), 0));
        context.strokePath(line);
    }
    painter.end();

    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        sheet, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("shape-contact-sheet.png"))));
}
