#include "AppKit/BezierPath.h"
#include "TestSupport.h"
#include "geometry/KMPointArray.h"
#include "geometry/OrthogonalRoutes.h"
#include "geometry/RoundedCorners.h"
#include "geometry/StrokeOutline.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

// A rounded rectangle, a mitred stroke outline and an orthogonal route drawn side by side and
// compared with a committed picture, so that a change in their geometry shows.
TEST(PathBuildersRendering, MatchesTheReferenceSheet)
{
    QImage image(360, 140, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const BezierPath rounded = replaceCornersWithRadius(BezierPath::bezierPathWithRect({10, 20, 100, 100}), 20, true);
    rounded.fill(painter, QColor(80, 140, 220));
    rounded.stroke(painter, Qt::black);

    const KMPointArray zigzag(QList<QPointF>{{130, 110}, {160, 30}, {190, 110}, {220, 40}});
    const BezierPath outline = strokepathForPoints(zigzag, NSRoundLineCapStyle, NSMiterLineJoinStyle, 12, 4);
    outline.fill(painter, QColor(230, 120, 60));
    outline.stroke(painter, Qt::black);

    BezierPath route;
    route.setLineWidth(2);
    replacePathWithOrthogonalLines(route, KMPointArray(QList<QPointF>{{240, 30}, {345, 115}}), 3, 4, 15, -1);
    route.stroke(painter, QColor(20, 140, 60));
    painter.end();

    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("path-builders.png"))));
}
