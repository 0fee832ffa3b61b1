/*
 * Checks the rules by which the shape registry names, orders, finds and refuses shapes, and the
 * small handle images that Shape draws. Most tests build square shapes whose size decides whether
 * two of them are equal, register them and read the outcome from the returned name, the shape's
 * own name and the listing. The registry is shared by all tests of a process and nothing is
 * removed from it here, so the tests use names of their own and measure growth relative to the
 * earlier state.
 */
#include "shapes/LoadableShape.h"
#include "shapes/Shape.h"

#include "Graphics/Image.h"
#include "KytoBase/KBAssert.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>

namespace ShapeRegistryTestDetail {

// A loadable shape whose outline is a square of the given half size, so that shapes of different
// sizes are unequal.
Ref<LoadableShape> squareShape(const QString& name, float half, float position = 1000)
{
    // Centred on the origin: a half size of 0.2 gives the rectangle at (-0.2, -0.2) with sides of
    // 0.4.
    const BezierPath square = BezierPath::bezierPathWithRect({-half, -half, 2 * half, 2 * half});
    Ref<LoadableShape> shape = makeRef<LoadableShape>();
    // Goes through the same property-list loading as a definition file. The default position of
    // 1000 is not negative, so the shape will be listed once registered.
    shape->loadPropertyListRepresentation({{"ShapeName", name},
                                           {"StrokePath", square.propertyListRepresentation()},
                                           {"InspectorGroup", position}});
    return shape;
}

// A shape class that cannot take a new name; variants are unequal.
class FixedNameShape : public Shape {
public:
    explicit FixedNameShape(int variant = 0) : m_variant(variant) {}
    QString shapeName() const override { return QStringLiteral("FixedName"); }
    // The copy keeps the variant, because the registry hands out copies and a test reads from one
    // which variant was registered.
    Ref<Shape> copy() const override { return makeRef<FixedNameShape>(m_variant); }
    bool isEqual(const Shape& other) const override
    {
        // The order matters: the cast relies on the base comparison having turned away shapes of
        // other classes.
        return Shape::isEqual(other) && static_cast<const FixedNameShape&>(other).m_variant == m_variant;
    }
    int variant() const { return m_variant; }

private:
    int m_variant;
};

} // namespace ShapeRegistryTestDetail

TEST(ShapeRegistry, RenamesADifferentShapeToTheNextFreeName)
{
    using ShapeRegistryTestDetail::squareShape;
    // This is the shape that all the steps collide with. The steps build on each other as well:
    // the last two only make sense once the second has created Oval.1.
    ASSERT_TRUE(Shape::registerShape(squareShape("Oval", 0.5f)).isNull());
    const struct {
        const char* what;
        Ref<LoadableShape> shape;
        QString result;    // null: registered under its own name or nothing changed
        QString finalName; // the shape's name afterwards
    } steps[] = {
        {"an equal shape under a taken name", squareShape("Oval", 0.5f), {}, "Oval"},
        {"a different shape", squareShape("Oval", 0.4f), "Oval.1", "Oval.1"},
        {"another different one", squareShape("Oval", 0.3f), "Oval.2", "Oval.2"},
        {"one equal to Oval.1", squareShape("Oval", 0.4f), "Oval.1", "Oval"},
        {"one equal to Oval.1, named so", squareShape("Oval.1", 0.4f), {}, "Oval.1"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The returned name is the one to use from now on, and it may differ from the shape's own.
        // In the fourth step the shape of half size 0.4 collides with Oval, is found equal to
        // Oval.1 and returns that name, but is not registered itself and remains named Oval.
        EXPECT_EQ(Shape::registerShape(step.shape), step.result);
        EXPECT_EQ(step.shape->shapeName(), step.finalName);
    }
    // Three shapes of half size 0.4 were offered, yet only the first of them created an entry.
    EXPECT_EQ(Shape::allShapeNames().count("Oval.1"), 1);

    // A taken "base.N" is tried as the base first, then from N + 1 upwards.
    EXPECT_TRUE(Shape::registerShape(squareShape("Oval.7", 0.2f)).isNull());
    EXPECT_TRUE(Shape::registerShape(squareShape("Oval.8", 0.15f)).isNull());
    // The base Oval holds a different shape, so counting starts at 8; Oval.8 is taken by the shape
    // of half size 0.15, which leaves Oval.9. The free name Oval.3 is passed over, as numbers
    // below the given one are not tried.
    EXPECT_EQ(Shape::registerShape(squareShape("Oval.7", 0.1f)), "Oval.9");
    EXPECT_EQ(Shape::registerShape(squareShape("Oval.7", 0.5f)), "Oval"); // equal to Oval
}

TEST(ShapeRegistry, ListsByPositionAndKeepsNegativePositionsUnlisted)
{
    using ShapeRegistryTestDetail::squareShape;
    // A copy by value, which later registrations do not change, whereas names further down refers
    // to the list as it is returned.
    const QStringList before = Shape::allShapeNames();
    // Positions 4000 and 5000 lie above the default of 1000, which puts these shapes at the end of
    // the list. ListedB and ListedC share 5000 and must keep the order in which they were
    // registered.
    Shape::registerShape(squareShape("ListedB", 0.2f, 5000));
    Shape::registerShape(squareShape("ListedA", 0.3f, 4000));
    Shape::registerShape(squareShape("ListedC", 0.4f, 5000));
    Shape::registerShape(squareShape("Hidden", 0.1f, -1));
    const QStringList& names = Shape::allShapeNames();
    // Four shapes were registered but only three may appear; the one at position -1 is reachable
    // by name alone.
    ASSERT_EQ(names.size(), before.size() + 3);
    EXPECT_EQ(names.mid(before.size()), QStringList({"ListedA", "ListedB", "ListedC"}));
    EXPECT_EQ(Shape::indexForShapeName("Hidden"), -1);
    EXPECT_TRUE(Shape::knownShapeName("Hidden"));
    EXPECT_EQ(Shape::shapeWithShapeName("Hidden")->shapeName(), "Hidden");

    const qsizetype count = names.size();
    EXPECT_EQ(Shape::shapeNameAtIndex(count - 1), "ListedC");
    EXPECT_EQ(Shape::shapeAtIndex(count - 1)->shapeName(), "ListedC");
    // An index one past the end answers with a null name and a null shape instead of failing.
    EXPECT_TRUE(Shape::shapeNameAtIndex(count).isNull());
    EXPECT_FALSE(Shape::shapeAtIndex(count));
    EXPECT_EQ(Shape::indexForShapeName("ListedA"), count - 3);
}

TEST(ShapeRegistry, AnswersNamesWithAliasesAndFallbacks)
{
    const QString first = Shape::shapeNameAtIndex(0);
    EXPECT_EQ(first, "Rectangle");
    // The second column is the name of the shape that comes back, the third whether the asked name
    // counts as known. The two are independent: RoundedRectangle is a known alias of Rectangle,
    // while Star gives AdjustableStar and is still reported as unknown.
    const struct {
        const char* asked;
        const char* given;
        bool known;
    } cases[] = {
        {"Rectangle", "Rectangle", true},
        {"RoundedRectangle", "Rectangle", true},
        {"Star", "AdjustableStar", false},
        {"AdjustableStar", "AdjustableStar", true},
        {"NoSuchShape", "Rectangle", false},
        {"Circle", "Circle", true},
        {"Bezier", "Bezier", true},
        {"", "Rectangle", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const Ref<Shape> shape = Shape::shapeWithShapeName(c.asked);
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->shapeName(), c.given);
        EXPECT_NE(shape, Shape::shapeAtIndex(0)); // always a copy
        EXPECT_EQ(Shape::knownShapeName(c.asked), c.known);
        // The reader's single look-up answers both questions alike.
        bool known = !c.known;
        // The flag starts as the opposite of the expected answer, so a look-up that never writes
        // it fails.
        const Ref<Shape> read = Shape::shapeWithShapeName(c.asked, &known);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->shapeName(), c.given);
        EXPECT_EQ(known, c.known);
    }
}

TEST(ShapeRegistry, ShowsLongNamesAsCustom)
{
    // Forty characters is the longest name shown as it is; the next case adds one character and
    // becomes "Custom".
    const QString forty(40, u'x');
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {forty, forty},
        {forty + u'x', "Custom"},
        {"VerticalTriangle", "Vertical Triangle"},
        {"Oval.3", "Oval.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(Shape::shortHumanReadableDescriptionForShapeName(c.name), c.shown);
    }
}

TEST(ShapeRegistry, RejectsAShapeThatCannotTakeAFreeName)
{
    using ShapeRegistryTestDetail::FixedNameShape;
    EXPECT_TRUE(Shape::registerShape(makeRef<FixedNameShape>(1)).isNull());
    EXPECT_TRUE(Shape::registerShape(makeRef<FixedNameShape>(1)).isNull()); // equal: no change
    {
        LogCapture log;
        // Variant 2 is unequal to the registered variant 1 and so needs a new name, which this
        // class cannot take. The null result is the same as for a successful registration, so only
        // the log tells of the refusal.
        EXPECT_TRUE(Shape::registerShape(makeRef<FixedNameShape>(2)).isNull());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].contains("FixedName is not registered"));
    }
    EXPECT_EQ(Shape::allShapeNames().count("FixedName"), 1);
    const Ref<Shape> kept = Shape::shapeWithShapeName("FixedName");
    // The look-up returns a copy made by FixedNameShape::copy, so the cast holds, and variant 1
    // shows that the refused shape did not replace the first.
    EXPECT_EQ(static_cast<FixedNameShape*>(kept.get())->variant(), 1);
    // A LoadableShape that has not loaded anything raises an exception instead of being logged and
    // skipped.
    EXPECT_THROW(Shape::registerShape(makeRef<LoadableShape>()), KBException);
}

TEST(ShapeRegistry, RegistersShapeClassesNamedByPlugIns)
{
    using ShapeRegistryTestDetail::FixedNameShape;
    // Ties a class name to a function that makes the shape, so that a plug-in's item can name the
    // class as text.
    Shape::registerShapeClass("FixedNameShape", [] { return Ref<Shape>(makeRef<FixedNameShape>()); });
    // The className property decides which class is made, not the item name. Without the property,
    // as in the call further down, the item name itself is taken as the class name.
    Shape::registerItemName("Anything", nullptr, {{"className", "FixedNameShape"}});
    EXPECT_TRUE(Shape::knownShapeName("FixedName"));
    // This message goes to standard output and not to the log, hence the different capture. It has
    // to be fetched before another capture can start.
    testing::internal::CaptureStdout();
    Shape::registerItemName("MissingShapeClass", nullptr, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not find MissingShapeClass\n");
}

TEST(ShapeRegistry, SimilarShapesShareClassAndName)
{
    using ShapeRegistryTestDetail::squareShape;
    const Ref<LoadableShape> a = squareShape("Same", 0.2f);
    // Similarity ignores the outline: half sizes 0.2 and 0.4 make unequal shapes that are still
    // similar. A different name or a different class is enough to end it.
    EXPECT_TRUE(a->isSimilarToShape(*squareShape("Same", 0.4f)));
    EXPECT_FALSE(a->isSimilarToShape(*squareShape("Other", 0.2f)));
    Shape plain;
    EXPECT_FALSE(a->isSimilarToShape(plain));
}

TEST(ShapeKnobImages, AreDiamondsMadeOncePerKind)
{
    const struct {
        bool control;
        bool highlighted;
        bool small;
        QColor centre; // the filling, at three quarters opacity
    } cases[] = {
        {true, true, false, QColor(255, 0, 0)},
        {true, false, true, QColor(255, 255, 255)},
        {false, true, true, QColor(0, 0, 255)},
        {false, false, false, QColor(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << c.highlighted << c.small);
        const Ref<Image> image = c.control ? Shape::controlHandle(c.highlighted, c.small)
                                           : Shape::handle(c.highlighted, c.small);
        ASSERT_TRUE(image);
        // Asking again must give the very same image object, which shows that it is kept and not
        // drawn anew.
        EXPECT_EQ(image, c.control ? Shape::controlHandle(c.highlighted, c.small) : Shape::handle(c.highlighted, c.small));
        const qreal size = c.small ? 7 : 9;
        EXPECT_EQ(image->size(), QSizeF(size, size));
        // Four pixels per unit, so 36 or 28 pixels a side, put the centre pixel well inside the
        // filling. ARGB32 is not premultiplied, so red reads as 1 and not as 0.75 despite the
        // opacity.
        const QImage pixels = image->renderedBitmap(QSize(int(size) * 4, int(size) * 4)).convertToFormat(QImage::Format_ARGB32);
        const QColor centre = pixels.pixelColor(pixels.width() / 2, pixels.height() / 2);
        EXPECT_NEAR(centre.alphaF(), 0.75, 0.02);
        // Red and blue are enough to tell the three fillings apart: red is (1, 0), white (1, 1)
        // and blue (0, 1).
        EXPECT_NEAR(centre.redF(), c.centre.redF(), 0.02);
        EXPECT_NEAR(centre.blueF(), c.centre.blueF(), 0.02);
        EXPECT_EQ(pixels.pixelColor(1, 1).alpha(), 0); // outside the diamond
    }
}
