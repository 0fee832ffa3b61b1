/*
 * Checks line-end decorations from registration through placement and serialization to the preview
 * image. The registry behind LineEnd is shared by the whole process and nothing here empties it,
 * so tests add entries under names of their own and measure growth from the size they find. Ends
 * are mostly built by loading a property map; a lookup or copy() then gives an end that can be
 * placed apart from its prototype. Line width, user scale, origin and slope are set first, and
 * scale, offsets, path and bounds are read afterwards because they follow from those settings.
 */
#include "shapes/LineEnd.h"
#include "shapes/LoadableLineEnd.h"

#include "Graphics/Image.h"
#include "KytoBase/KBAssert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>
#include <QTransform>

namespace LineEndTestDetail {

// A definition read the way shape-definition files give it.
Ref<LoadableLineEnd> definition(const QString& name, float gap, float lineGap, float width,
                                const QVariantMap& extra = {})
{
    // The tip sits at the origin and the body opens along +x to the given width, 4 to either side.
    // Placement tests rely on this: (0, 0) maps to the tip and (width, 0) to the middle of the
    // back edge.
    BezierPath triangle;
    triangle.appendBezierPathWithPoints({{0, 0}, {width, -4}, {width, 4}});
    triangle.closePath();
    QVariantMap dict{{"Name", name}, {"Gap", gap}, {"LineGap", lineGap}, {"Width", width},
                     {"Path", triangle.propertyListRepresentation()}};
    // Extras go in last, so one that repeats a key from above replaces that value.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        dict.insert(it.key(), it.value());
    Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
    end->loadPropertyListRepresentation(dict);
    return end;
}

} // namespace LineEndTestDetail

TEST(LineEndRegistry, KeepsTheFirstDefinitionOfANameAndLooksUpCopies)
{
    using LineEndTestDetail::definition;
    // Other tests and the library may have registered ends already, so the checks below count from
    // here and not from zero.
    const qsizetype before = LineEnd::allLineEnds().size();
    const Ref<LoadableLineEnd> first = definition("TestHook", 0, 0.5, 10, {{"OldIndex", 977}});
    LineEnd::registerLineEnd(first);
    // The repeated name makes this definition drop out as a whole: neither its width of 20 nor its
    // old index 978 may be found later.
    LineEnd::registerLineEnd(definition("TestHook", 3, 0.5, 20, {{"OldIndex", 978}}));
    // A repeated old index does not block registration as a repeated name does; looking up 977
    // still gives the earlier TestHook.
    LineEnd::registerLineEnd(definition("TestLoop", 0, 0, 6, {{"OldIndex", 977}}));
    const QList<Ref<LineEnd>>& all = LineEnd::allLineEnds();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(all[before], first);

    const Ref<LineEnd> named = LineEnd::lineEndWithName("TestHook");
    ASSERT_TRUE(named);
    EXPECT_NE(named.get(), first.get()); // a copy, never the prototype
    EXPECT_EQ(named->unscaledWidth(), 10);
    EXPECT_EQ(named->lineEndPath(), first->lineEndPath()); // copies share the definition path
    EXPECT_EQ(LineEnd::lineEndForOldIndex(977)->lineEndName(), "TestHook");
    EXPECT_FALSE(LineEnd::lineEndForOldIndex(978));

    // Types count from one, so type t stands for entry t - 1 of the list. Zero, negative values
    // and count + 1 give no end, while count itself gives TestLoop, the last one registered.
    const qint32 count = qint32(all.size());
    const struct {
        qint32 type;
        QString name; // null: no end
    } types[] = {{0, {}}, {-1, {}}, {1, all.first()->lineEndName()}, {count, "TestLoop"}, {count + 1, {}}};
    for (const auto& c : types) {
        SCOPED_TRACE(c.type);
        const Ref<LineEnd> end = LineEnd::lineEndForType(c.type);
        EXPECT_EQ(end ? end->lineEndName() : QString(), c.name);
    }
    EXPECT_FALSE(LineEnd::lineEndWithName(QString()));
    EXPECT_FALSE(LineEnd::lineEndWithName("NoSuchEnd"));
}

TEST(LineEndRegistry, ZeroOldIndexAndNamelessDefinitionsFindNothing)
{
    Ref<LoadableLineEnd> nameless = makeRef<LoadableLineEnd>();
    nameless->loadPropertyListRepresentation({{"Width", 4}});
    EXPECT_THROW(LineEnd::registerLineEnd(nameless), KBException);
    // An empty name is no name: registered, it would be checked in the menu beside "None".
    EXPECT_THROW(LineEnd::registerLineEnd(LineEndTestDetail::definition("", 0, 0, 4)), KBException);
    EXPECT_FALSE(LineEnd::lineEndWithName(""));
    // This definition carries no OldIndex. Asking for index 0 must still find nothing, or entries
    // without an old index would be picked up by it.
    LineEnd::registerLineEnd(LineEndTestDetail::definition("TestZero", 0, 0, 4));
    EXPECT_FALSE(LineEnd::lineEndForOldIndex(0));
}

TEST(LineEndPlacement, ScalesWithTheLineWidthAndTheUserScale)
{
    // The expected values fit a base equal to the line width up to 1 and 1 + (width - 1) / 5 above
    // it, multiplied by the user scale. Width 6 gives 1 + 5 / 5 = 2, and with a user scale of 1.5
    // that becomes 3. An unset user scale of 0 counts as 1.
    const struct {
        float lineWidth;
        float arrowScale;
        float scale;
    } cases[] = {
        {1, 0, 1}, {6, 1.5f, 3}, {0.5f, 0, 0.5f}, {11, 1, 3}, {6, 1, 2}, {0.5f, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lineWidth << " x " << c.arrowScale);
        LineEnd end;
        end.setLineWidthAndGapWidth(c.lineWidth, 0);
        end.setArrowScale(c.arrowScale);
        EXPECT_FLOAT_EQ(end.scale(), c.scale);
        EXPECT_GT(end.arrowScale(), 0); // an unset scale becomes 1
    }
}

TEST(LineEndPlacement, OffsetsFollowTheStrokeShare)
{
    const Ref<LoadableLineEnd> end = LineEndTestDetail::definition("Placed", 0, 0.5f, 10);
    // The line gap is a share of the stroke: 0.5 x 2 puts the origin offset at 1. The end then
    // takes up that offset plus its scaled width, 1 + 1.2 x 10 = 13.
    end->setLineWidthAndGapWidth(2, 0);
    EXPECT_FLOAT_EQ(end->strokeShare(), 2);
    EXPECT_FLOAT_EQ(end->scale(), 1.2f);
    EXPECT_FLOAT_EQ(end->originOffset(), 1);
    EXPECT_FLOAT_EQ(end->widthEnd(), 13);
    // With a gap in the line the share is smaller than the line width: 3 fits 10 x (1 - 0.4) / 2,
    // one of the two strokes beside the gap.
    end->setLineWidthAndGapWidth(10, 0.4f);
    EXPECT_FLOAT_EQ(end->strokeShare(), 3);

    // The tip lands at the end point moved off by the origin offset along the slope.
    end->setLineWidthAndGapWidth(2, 0);
    end->setOrigin({100, 50});
    // The length of the slope must not matter, just its direction. The tip moves by the offset of
    // 1 to y = 51, not by 5.
    end->setSlope({0, 5});
    const QPointF tip = end->lineEndTransform().map(QPointF(0, 0));
    EXPECT_NEAR(tip.x(), 100, 1e-9);
    EXPECT_NEAR(tip.y(), 51, 1e-9);
    EXPECT_FLOAT_EQ(end->path().lineWidth(), 2);
    // The body runs down from the tip along the slope, so the lower edge is 51 + 12 = 63.
    EXPECT_NEAR(end->bounds().bottom(), 50 + 1 + 1.2 * 10, 1e-4);

    // A zero slope places the decoration along +x.
    end->setSlope({0, 0});
    EXPECT_NEAR(end->lineEndTransform().map(QPointF(10, 0)).x(), 100 + 1 + 12, 1e-4);
    // The drawing bounds reach past the path's bounds by the line width of 2 on each side, which
    // leaves room for the stroke.
    EXPECT_EQ(end->computeDrawingBoundsWithoutShadow(), end->bounds().adjusted(-2, -2, 2, 2));
}

TEST(LineEndPlacement, CopiesPlaceIndependentlyAndRebuildOnlyOnChange)
{
    const Ref<LoadableLineEnd> prototype = LineEndTestDetail::definition("Shared", 0, 0.5f, 10, {{"Filled", "YES"}});
    const Ref<LineEnd> a = prototype->copy();
    const Ref<LineEnd> b = prototype->copy();
    EXPECT_TRUE(a->isFilled());
    EXPECT_EQ(a->arrowScale(), 0); // copies start unplaced
    a->setLineWidthAndGapWidth(1, 0);
    b->setLineWidthAndGapWidth(1, 0);
    a->setOrigin({10, 10});
    b->setOrigin({200, 10});
    // Taken before the other copy moves, so that placement state shared between copies would show
    // as a difference.
    const QRectF before = b->bounds();
    a->setOrigin({40, 40});
    EXPECT_EQ(b->bounds(), before);

    // Comparing addresses and not contents shows that the setter with an equal value did not lead
    // to a new path object.
    const BezierPath* cached = &a->path();
    const QRectF small = a->bounds();
    a->setOrigin({40, 40}); // unchanged: the cached path stays
    EXPECT_EQ(&a->path(), cached);
    EXPECT_EQ(a->bounds(), small);
    // At line width 1 the base scale is 1, so a user scale of 2 doubles the width. This also shows
    // that the cached path is dropped when a setting really changes.
    a->setArrowScale(2);
    EXPECT_NEAR(a->bounds().width(), 2 * small.width(), 1e-4);
}

TEST(LoadableLineEnd, WritesItsDefinitionAndReadsItBack)
{
    Ref<LoadableLineEnd> sparse = makeRef<LoadableLineEnd>();
    // The flag is matched by exact spelling, so "yes" leaves export off, whereas a number given as
    // text is converted. The missing LineGap reads as 0.
    sparse->loadPropertyListRepresentation({{"Name", "Sparse"}, {"Width", 5}, {"ShouldExport", "yes"}, {"OldIndex", "12"}});
    EXPECT_EQ(sparse->lineGap(), 0);
    EXPECT_FALSE(sparse->shouldExport());
    EXPECT_EQ(sparse->oldIndex(), 12);

    const Ref<LoadableLineEnd> full = LineEndTestDetail::definition(
        "Full", 1.5f, 0.25f, 7, {{"ShouldExport", "YES"}, {"Filled", "YES"}, {"OldIndex", 3}});
    const QVariantMap dict = full->propertyListRepresentation();
    EXPECT_TRUE(dict.contains("LineGap"));
    // The old index is read from a definition but not written back, so it does not survive a round
    // trip.
    EXPECT_FALSE(dict.contains("OldIndex"));
    EXPECT_EQ(dict.value("Filled"), "YES");
    Ref<LoadableLineEnd> back = makeRef<LoadableLineEnd>();
    back->loadPropertyListRepresentation(dict);
    EXPECT_EQ(back->lineEndName(), "Full");
    EXPECT_EQ(back->gap(), 1.5f);
    EXPECT_EQ(back->lineGap(), 0.25f);
    EXPECT_EQ(back->unscaledWidth(), 7);
    EXPECT_TRUE(back->shouldExport());
    EXPECT_TRUE(back->isFilled());
    // Both sides are dereferenced because the end read back has an outline object of its own; the
    // contents have to match.
    EXPECT_EQ(*back->lineEndPath(), *full->lineEndPath());

    Ref<LoadableLineEnd> broken = makeRef<LoadableLineEnd>();
    // An outline that cannot be read raises an exception and does not quietly give an end without
    // a path.
    EXPECT_THROW(broken->loadPropertyListRepresentation({{"Name", "Broken"}, {"Path", "M 0 0"}}), KBException);
}

// Lengths from outside that are not finite or beyond the limits are refused (the default stays),
// so that they never reach the end's placement; values at the limits are kept.
TEST(LoadableLineEnd, RefusesLengthsThatAreNotFiniteOrOutOfRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 1e39 is finite as a double but larger than a float can hold, so a check for finiteness
    // before narrowing would let an infinity through. The limit applies to the magnitude: a
    // negative value exactly at it is kept.
    const struct {
        QVariant value;
        bool kept;
    } cases[] = {{nan, false}, {infinity, false}, {-infinity, false}, {1e300, false}, {1e39, false},
                 {-LoadableLineEnd::kMaxLineGap, true}, {2.5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        for (const char* key : {"Gap", "LineGap", "Width"}) {
            // A fresh end for each key makes a refused value show as the default 0, not as a
            // leftover from the previous key.
            Ref<LoadableLineEnd> end = makeRef<LoadableLineEnd>();
            end->loadPropertyListRepresentation({{"Name", "Hostile"}, {QString::fromLatin1(key), c.value}});
            const float read = QLatin1String(key) == QLatin1String("Gap") ? end->gap()
                               : QLatin1String(key) == QLatin1String("LineGap") ? end->lineGap() : end->unscaledWidth();
            EXPECT_EQ(read, c.kept ? float(c.value.toDouble()) : 0.0f) << key;
        }
    }
    Ref<LoadableLineEnd> atLimit = makeRef<LoadableLineEnd>();
    atLimit->loadPropertyListRepresentation({{"Gap", LoadableLineEnd::kMaxLength},
                                             {"Width", -LoadableLineEnd::kMaxLength},
                                             {"LineGap", LoadableLineEnd::kMaxLineGap + 1}});
    EXPECT_EQ(atLimit->lineGap(), 0);
    EXPECT_EQ(atLimit->gap(), LoadableLineEnd::kMaxLength);
    EXPECT_EQ(atLimit->unscaledWidth(), -LoadableLineEnd::kMaxLength);
    // Even the largest accepted width has to stay finite once it is scaled and added to the
    // offset.
    atLimit->setLineWidthAndGapWidth(2, 0);
    EXPECT_TRUE(std::isfinite(atLimit->widthEnd()));
}

TEST(LineEndPreview, DrawsTheEndAtTheTailOrTheHead)
{
    const Ref<LineEnd> arrow = LineEnd::lineEndWithName("FilledArrow");
    ASSERT_TRUE(arrow);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const Ref<Image> image = LineEnd::imageForArrowType(arrow.get(), reversed);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSizeF(36, 16));
        // Rendering 36 x 16 points into 72 x 32 pixels gives two pixels per point. Row 16 is
        // therefore the line's middle and row 12 lies two points above it, where a plain line
        // leaves no ink.
        const QImage pixels = image->renderedBitmap(QSize(72, 32));
        // Ink above and below the line's middle only where the arrowhead is.
        const int tipSide = reversed ? 48 : 26;
        const int lineOnly = reversed ? 10 : 62;
        EXPECT_GT(qAlpha(pixels.pixel(tipSide, 12)), 0);
        EXPECT_EQ(qAlpha(pixels.pixel(lineOnly, 12)), 0);
        EXPECT_GT(qAlpha(pixels.pixel(lineOnly, 16)), 0);
    }
}
