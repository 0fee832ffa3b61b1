/*
 * Checks shapes whose outlines come from property maps: reading and writing them, comparing and
 * copying them, placing them on a graphic and finding a name for an outline. Outlines are kept in
 * unit form, centred on the origin and one unit wide and high, and a ShapeHost supplies the
 * transform, corner radius and stroke width that turn them into canvas paths. A shape needs its
 * graphic before resetPath(), and has to be reset again after the host changes. The naming test
 * works the other way, from canvas paths back to unit form, and adds to a list of shapes shared by
 * the process.
 */
#include "shapes/LoadableShape.h"
#include "shapes/ShapeHost.h"

#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

#include <QTransform>

namespace LoadableShapeTestDetail {

// A graphic standing in for the shaped graphic: bounds, rotation and stroke.
class TestHost : public ShapeHost {
public:
    QRectF box{10, 20, 100, 50};
    qreal turn = 0;
    float radius = 0;
    int width = 3;

    QTransform transform() const override
    {
        // QTransform applies the last call first: a unit point is scaled to the box, turned about
        // the centre and then moved. Without a turn, (0.5, 0.5) becomes (50, 25) and lands at
        // (110, 70), the lower right corner of the default box.
        QTransform t;
        t.translate(box.center().x(), box.center().y());
        t.rotate(turn);
        t.scale(box.width(), box.height());
        return t;
    }
    float cornerRadius() const override { return radius; }
    int strokeLineWidth() const override { return width; }
    QRectF bounds() const override { return box; }
    float rotation() const override { return float(turn); }
};

// Touches all four sides of the unit square, so once placed without rotation its bounds equal the
// host's box exactly.
BezierPath unitTriangle()
{
    BezierPath p;
    p.appendBezierPathWithPoints({{0, -0.5}, {0.5, 0.5}, {-0.5, 0.5}});
    p.closePath();
    return p;
}

} // namespace LoadableShapeTestDetail

TEST(LoadableShape, ReadsAndWritesItsEntry)
{
    const QVariant triangle = LoadableShapeTestDetail::unitTriangle().propertyListRepresentation();
    // The written keys are listed in sorted order because QVariantMap keeps its keys that way.
    // InspectorGroup and TextBounds are written even if the entry lacked them, ShapeImageRect when
    // it differs from the default {2, 2, 22, 22}, and ShouldExport when it is on, which takes the
    // exact spelling "YES".
    const struct {
        const char* what;
        QVariantMap entry;
        QStringList writtenKeys;
        bool shouldExport;
        QRectF imageRect;
    } cases[] = {
        {"the least entry", {{"ShapeName", "Least"}, {"StrokePath", triangle}},
         {"InspectorGroup", "ShapeName", "StrokePath", "TextBounds"}, false, {2, 2, 22, 22}},
        {"export spelled otherwise", {{"ShapeName", "No"}, {"StrokePath", triangle}, {"ShouldExport", "NO"}},
         {"InspectorGroup", "ShapeName", "StrokePath", "TextBounds"}, false, {2, 2, 22, 22}},
        {"export in lower case", {{"ShapeName", "Lower"}, {"StrokePath", triangle}, {"ShouldExport", "yes"}},
         {"InspectorGroup", "ShapeName", "StrokePath", "TextBounds"}, false, {2, 2, 22, 22}},
        // The preview rectangle an older writer left out although readers cannot infer it.
        {"a 16-point preview", {{"ShapeName", "Small"}, {"StrokePath", triangle}, {"ShapeImageRect", "{{1, 1}, {16, 16}}"}},
         {"InspectorGroup", "ShapeImageRect", "ShapeName", "StrokePath", "TextBounds"}, false, {1, 1, 16, 16}},
        {"everything",
         {{"ShapeName", "Full"}, {"StrokePath", triangle}, {"FillPath", BezierPath::bezierPathWithRect({-0.5, -0.5, 1, 1}).propertyListRepresentation()},
          {"InspectorGroup", "12.5"}, {"CenterPoint", "{0, 0.1667}"}, {"TextBounds", "{{0.25, 0.5}, {0.5, 0.45}}"},
          {"ShouldExport", "YES"}},
         {"CenterPoint", "FillPath", "InspectorGroup", "ShapeName", "ShouldExport", "StrokePath", "TextBounds"},
         true, {2, 2, 22, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<LoadableShape> shape = makeRef<LoadableShape>();
        shape->loadPropertyListRepresentation(c.entry);
        EXPECT_EQ(shape->shouldExport(), c.shouldExport);
        EXPECT_EQ(shape->imageShapeRect(), c.imageRect);
        const QVariantMap written = shape->propertyListRepresentation();
        EXPECT_EQ(written.keys(), c.writtenKeys);
        // Loading the written map into a new shape shows that the keys left out are those whose
        // defaults restore the same state.
        Ref<LoadableShape> back = makeRef<LoadableShape>();
        back->loadPropertyListRepresentation(written);
        EXPECT_TRUE(back->isEqual(*shape));
        EXPECT_EQ(back->hash(), shape->hash());
        // Compared separately because isEqual() does not look at the name.
        EXPECT_EQ(back->shapeName(), shape->shapeName());
    }
    Ref<LoadableShape> full = makeRef<LoadableShape>();
    // Index 4 is the "everything" case, so the order of the table matters here.
    full->loadPropertyListRepresentation(cases[4].entry);
    EXPECT_FLOAT_EQ(full->inspectorPosition(), 12.5f);
    // Float literals are needed on the expected side: 0.45f widened to double is not the same
    // number as 0.45.
    EXPECT_EQ(full->scaleRect(), QRectF(0.25f, 0.5f, 0.5f, 0.45f));
    EXPECT_EQ(full->connectionCenter(), QPointF(0, 0.1667f));

    Ref<LoadableShape> broken = makeRef<LoadableShape>();
    EXPECT_THROW(broken->loadPropertyListRepresentation({{"ShapeName", "Bad"}, {"StrokePath", "Z"}}), KBException);
}

TEST(LoadableShape, EqualityIgnoresTheNameAndCopiesShareTheOutline)
{
    const QVariant triangle = LoadableShapeTestDetail::unitTriangle().propertyListRepresentation();
    Ref<LoadableShape> a = makeRef<LoadableShape>();
    a->loadPropertyListRepresentation({{"ShapeName", "A"}, {"StrokePath", triangle}});
    Ref<LoadableShape> b = makeRef<LoadableShape>();
    b->loadPropertyListRepresentation({{"ShapeName", "B"}, {"StrokePath", triangle}});
    EXPECT_TRUE(a->isEqual(*b));
    // Unlike the name, the export flag is part of equality.
    b->setShouldExport(true);
    EXPECT_FALSE(a->isEqual(*b));
    const Ref<Shape> copy = a->copy();
    // copy() returns the base type, so the cast also proves that the copy kept its dynamic type.
    const auto* loadable = dynamic_cast<const LoadableShape*>(copy.get());
    ASSERT_NE(loadable, nullptr);
    EXPECT_EQ(loadable->unitStrokePath(), a->unitStrokePath());
    EXPECT_TRUE(copy->isEqual(*a));
    EXPECT_EQ(copy->shapeName(), "A");
    // Asked from the base side: a plain Shape must not take a loadable one for its equal.
    EXPECT_FALSE(Shape().isEqual(*a));
}

TEST(LoadableShape, PlacesItsOutlineThroughTheGraphic)
{
    using LoadableShapeTestDetail::TestHost;
    Ref<LoadableShape> shape = makeRef<LoadableShape>();
    shape->loadPropertyListRepresentation(
        {{"ShapeName", "Placed"}, {"StrokePath", LoadableShapeTestDetail::unitTriangle().propertyListRepresentation()}});
    TestHost host;
    shape->setGraphic(&host);
    // The path is computed here from the host's current values, so the graphic has to be set
    // first.
    shape->resetPath();
    ASSERT_NE(shape->path(), nullptr);
    EXPECT_EQ(shape->path()->bounds(), host.box);
    EXPECT_EQ(shape->path()->lineWidth(), 3);
    EXPECT_EQ(shape->fillPath(), shape->path()); // no fill path of its own
    EXPECT_EQ(shape->nonRoundedFillPath().get(), shape->path());

    host.radius = 8;
    // A changed radius takes effect on the path through another reset.
    shape->resetPath();
    EXPECT_EQ(shape->path()->elementCount() > 4, true); // corners became arcs
    // The unrounded outline stays available beside the rounded one: one move, two lines and a
    // close make four elements.
    EXPECT_EQ(shape->nonRoundedFillPath()->elementCount(), 4);
    EXPECT_EQ(shape->nonRoundedFillPath()->bounds(), host.box);
    // The host was declared after the shape and is destroyed before it, so the shape has to let go
    // of the pointer first.
    shape->setGraphic(nullptr);
}

TEST(ShapeOutlines, NamesRegisteredOutlinesAndMakesCustomShapes)
{
    const BezierPath canvasTriangle = [] {
        BezierPath p;
        p.appendBezierPathWithPoints({{100, 0}, {200, 100}, {0, 100}});
        p.closePath();
        return p;
    }();

    // Nothing to name: no paths, or only empty ones; the bounds stay untouched.
    QRectF bounds(1, 2, 3, 4);
    BezierPath empty;
    EXPECT_TRUE(Shape::nameForPath(nullptr, nullptr, &bounds).isNull());
    EXPECT_TRUE(Shape::nameForPath(&empty, &empty, &bounds).isNull());
    EXPECT_EQ(bounds, QRectF(1, 2, 3, 4));

    // A figure without height has no unit form and no name (and no division by zero).
    BezierPath flat;
    flat.moveToPoint({0, 5});
    flat.lineToPoint({10, 5});
    // The bounds are filled in even though no name is found, unlike the calls above that had no
    // outline to measure.
    EXPECT_TRUE(LoadableShape::nameForPath(nullptr, &flat, &bounds).isNull());
    EXPECT_EQ(bounds, QRectF(0, 5, 10, 0));
    const qsizetype listed = Shape::allShapeNames().size();

    // The library's triangle, given as a fill equal to the stroke.
    BezierPath fill = canvasTriangle;
    BezierPath stroke = canvasTriangle;
    EXPECT_EQ(Shape::nameForPath(&fill, &stroke, &bounds), "VerticalTriangle");
    EXPECT_EQ(bounds, QRectF(0, 0, 200, 100));
    EXPECT_EQ(stroke.bounds(), QRectF(-0.5, -0.5, 1, 1));

    // A new outline becomes one custom shape, however often it is asked for.
    BezierPath oddFill = BezierPath::bezierPathWithOvalInRect({0, 0, 30, 10});
    BezierPath oddStroke = canvasTriangle;
    // The lookup through Shape just searches and adds nothing for an unknown outline. The call
    // through LoadableShape further down registers a custom shape when the search fails.
    EXPECT_TRUE(Shape::nameForPath(&oddFill, &oddStroke, nullptr).isNull());
    QString names[2];
    for (QString& name : names) {
        // Built anew on each turn, since the previous call has already changed its paths.
        BezierPath f = BezierPath::bezierPathWithOvalInRect({0, 0, 30, 10});
        BezierPath s = canvasTriangle;
        name = LoadableShape::nameForPath(&f, &s, nullptr);
    }
    EXPECT_EQ(names[0], names[1]);
    // The generated name exceeds the display limit, and the short description checked at the end
    // reads "Custom" in its place.
    EXPECT_GT(names[0].size(), Shape::kMaxDisplayedNameLength);
    EXPECT_EQ(Shape::allShapeNames().size(), listed + 1);
    const Ref<Shape> custom = Shape::shapeWithShapeName(names[0]);
    EXPECT_EQ(custom->shapeName(), names[0]);
    EXPECT_TRUE(custom->shouldExport());
    EXPECT_EQ(custom->inspectorPosition(), LoadableShape::kCustomShapeInspectorGroup);
    EXPECT_EQ(custom->shortHumanReadableDescription(), "Custom");
}
