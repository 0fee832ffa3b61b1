/*
 * Feeds randomly built definition entries to the loaders for shapes and line ends, to check that
 * each one either loads or raises KBException. Every round makes one entry of each kind from a
 * shared random generator, loads it, checks that its numbers are finite, and then uses the result
 * as a drawing would: registering, placing in a host, computing bounds and writing back. Counts of
 * successful loads at the end make sure that the checks were reached often enough.
 */
#include "shapes/LoadableLineEnd.h"
#include "shapes/LoadableShape.h"
#include "shapes/ShapeHost.h"

#include "AppKit/BezierPath.h"
#include "KytoBase/KBAssert.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QTransform>

#include <cmath>
#include <random>

namespace ShapeEntryRobustnessTestDetail {

constexpr int kDefaultCases = 300; // MORVANE_RANDOM_CASES raises it

// Any positive number in the variable is taken, including one below the default. An unset
// variable, text that is no number, zero and negative values all give the default of 300.
int caseCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("MORVANE_RANDOM_CASES", &ok);
    return ok && n > 0 ? n : kDefaultCases;
}

class Host : public ShapeHost {
public:
    QTransform transform() const override { return QTransform::fromScale(40, 30); }
    float cornerRadius() const override { return 4; }
    int strokeLineWidth() const override { return 2; }
    QRectF bounds() const override { return {-20, -15, 40, 30}; }
    float rotation() const override { return 0; }
};

// A value of any property-list type, or a path archive, sometimes broken.
QVariant randomValue(std::mt19937& rng)
{
    // Besides malformed text these hold numbers such as 1e40, which is finite as a double but
    // exceeds the float range of about 3.4e38 and would become infinite if narrowed unchecked.
    static const char* const texts[] = {"YES", "NO", "", "{1, 2}", "{{0, 0}, {1, 1}}", "nan", "1e40", "-3", "{{", "Oval.1"};
    static const char* const elements[] = {"M 0 0", "L 1 1", "C 0 0 1 1 2 2", "Z", "L 1e39 0", "Q", "M nan 1", "C 1 2"};
    switch (rng() % 8) {
    case 0: return qint64(int(rng() % 2001) - 1000);
    case 1: return double(std::uniform_real_distribution<double>(-1e6, 1e6)(rng));
    case 2: return bool(rng() % 2);
    case 3: return QString::fromLatin1(texts[rng() % std::size(texts)]);
    case 4: return QVariantList{qint64(1), QStringLiteral("x")};
    // The explicit length is needed: the literal starts with a zero byte, at which a length-less
    // constructor would stop.
    case 5: return QByteArray("\x00\x01", 2);
    // Covers the two remaining values 6 and 7, so a quarter of all values are path archives. They
    // hold zero to five elements, so an empty path occurs as well.
    default: {
        QVariantList list;
        for (int i = int(rng() % 6); i > 0; --i)
            list.append(QString::fromLatin1(elements[rng() % std::size(elements)]));
        return QVariantMap{{QStringLiteral("Elements"), list}};
    }
    }
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The bottom right corner is the origin plus the size, so an infinite or NaN width or height shows
// up there too.
bool finite(const QRectF& r)
{
    return finite(r.topLeft()) && finite(r.bottomRight());
}

bool finitePath(const BezierPath* path)
{
    // A missing path counts as finite, since an entry may load without one.
    if (!path)
        return true;
    for (int i = 0; i < path->elementCount(); ++i) {
        QPointF points[3];
        // Curves have three points to check, other elements at most one. The array starts out as
        // zeros, so an element that fills in no point passes.
        const int count = path->elementAtIndex(i, points) == NSCurveToBezierPathElement ? 3 : 1;
        for (int k = 0; k < count; ++k)
            if (!finite(points[k]))
                return false;
    }
    return true;
}

} // namespace ShapeEntryRobustnessTestDetail

// Entries of shape-definition files and documents are outside input: any mix of keys and types
// either loads or raises the registry's exception, and what loads can be placed and written.
TEST(ShapeEntryRobustness, RandomEntriesLoadOrRaiseCleanly)
{
    using namespace ShapeEntryRobustnessTestDetail;
    static const char* const shapeKeys[] = {"ShapeName", "StrokePath", "FillPath", "InspectorGroup", "CenterPoint",
                                           "TextBounds", "ShapeImageRect", "ShouldExport"};
    static const char* const endKeys[] = {"Name", "Path", "Gap", "LineGap", "Width", "OldIndex", "Filled", "ShouldExport"};
    // The fixed seed makes a failing round, whose number is printed, repeatable. Adding or
    // removing any draw changes all the entries after it.
    std::mt19937 rng(20261212);
    LogCapture log;
    Host host;
    const int cases = caseCount();
    int shapesLoaded = 0;
    int endsLoaded = 0;
    for (int n = 0; n < cases; ++n) {
        QVariantMap shapeEntry;
        QVariantMap endEntry;
        for (const char* key : shapeKeys) {
            // Each key is present with a chance of two in three, so missing keys are tried along
            // with wrong types.
            if (rng() % 3)
                shapeEntry.insert(QLatin1String(key), randomValue(rng));
        }
        for (const char* key : endKeys) {
            if (rng() % 3)
                endEntry.insert(QLatin1String(key), randomValue(rng));
        }
        // Only KBException is accepted as a refusal; any other exception leaves the test and fails
        // it. Line ends have a try block of their own, so a refused shape does not skip them.
        try {
            Ref<LoadableShape> shape = makeRef<LoadableShape>();
            shape->loadPropertyListRepresentation(shapeEntry);
            ++shapesLoaded;
            // Whatever loads holds finite numbers only: nothing damaged reaches geometry.
            ASSERT_TRUE(finite(shape->connectionCenter()) && finite(shape->scaleRect()) && finite(shape->imageShapeRect())
                        && std::isfinite(shape->inspectorPosition()) && finitePath(shape->unitFillPath().get()))
                << n;
            // Listed positions among the ones other tests arrange would disturb them when every
            // test runs in one process.
            const float position = shape->inspectorPosition();
            if (position < 0)
                Shape::registerShape(shape);
            // The name is read only now because registering may have changed it. A name that the
            // registry does not hold gives the fallback shape.
            const Ref<Shape> copy = Shape::shapeWithShapeName(shape->shapeName());
            copy->setGraphic(&host);
            copy->resetPath();
            copy->setGraphic(nullptr);
            Ref<LoadableShape> back = makeRef<LoadableShape>();
            back->loadPropertyListRepresentation(shape->propertyListRepresentation());
        } catch (const KBException&) {
        }
        try {
            Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
            end->loadPropertyListRepresentation(endEntry);
            ++endsLoaded;
            ASSERT_TRUE(std::isfinite(end->gap()) && std::isfinite(end->lineGap()) && std::isfinite(end->unscaledWidth())
                        && finitePath(end->lineEndPath().get()))
                << n;
            LineEnd::registerLineEnd(end);
            // Widths run from 0 to 9.5 in steps of 0.5, so a line of zero width is included. This
            // draw happens only for ends that loaded, and so affects the entries of later rounds.
            end->setLineWidthAndGapWidth(float(rng() % 20) / 2, 0.25f);
            end->setSlope({1, 1});
            ASSERT_TRUE(finite(end->computeDrawingBoundsWithoutShadow())) << n;
        } catch (const KBException&) {
        }
    }
    // Both kinds load often enough for the checks above to mean something.
    EXPECT_GT(shapesLoaded, cases / 10);
    // With the default of 300 rounds, at least 31 of each kind must load.
    EXPECT_GT(endsLoaded, cases / 10);
}
