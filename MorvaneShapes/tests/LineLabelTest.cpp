#include "LineTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "lines/KMLabelConnection.h"

#include "AppKit/AttributedStringArchive.h"
#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/PropertyList.h"
#include "KytoAppKit/KAColor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace LineTest;

namespace {

// Follows its line as a label does: placed again whenever the line moves.
class LabelGraphic : public CanvasTest::BoxGraphic {
public:
    void connectionDidMove(Connection* connection) override
    {
        static_cast<KMLabelConnection*>(connection)->adjustLocationOfDependent();
    }
};

// A label graphic on the canvas hanging on line at position.
struct Labelled : LineCanvas {
    explicit Labelled(const QList<QPointF>& points, float position = 0.5f)
    {
        connector = add(line(points));
        Ref<LabelGraphic> box = Graphic::create<LabelGraphic>();
        box->reallySetBounds(QRectF(0, 0, 20, 10));
        label = add(box);
        connection = connector->newLabelConnectionAtPosition(position);
        connection->connect(label);
    }
    LineGraphic* connector = nullptr;
    Graphic* label = nullptr;
    Ref<KMLabelConnection> connection;
};

} // namespace

TEST(LineLabels, UprightKeepsTextFromReadingUpsideDown)
{
    const std::pair<float, float> cases[] = {{200, 20}, {-100, 80}, {90, -90}, {-90, 90}, {0, 0}, {45, 45}, {180, 0}};
    for (const auto& [angle, expected] : cases)
        EXPECT_FLOAT_EQ(upright(angle), expected) << angle;
}

// A label sits at its fraction of the line's length and its distance across it, turned by its
// rotation type; on a line going straight down it reads along the line, not upside down.
TEST(LineLabels, PlacementAlongAndAcrossTheLine)
{
    Labelled f({{0, 0}, {0, 100}}, 0.25f);
    f.connection->setOffset(8);
    EXPECT_TRUE(near(f.label->center(), {-8, 25}, 0.01)) << f.label->center().x() << "," << f.label->center().y();
    struct Case {
        qint32 type;
        float rotation;
    };
    for (const Case c : {Case{KMLabelConnection::Unrotated, 0}, Case{KMLabelConnection::Rotated270, 270},
                         Case{KMLabelConnection::AlongLine, 270}, Case{KMLabelConnection::AcrossLine, 0}}) {
        f.connection->setRotationType(c.type);
        EXPECT_FLOAT_EQ(f.label->rotation(), c.rotation) << c.type;
    }
    f.connector->movePointAtIndex(1, {0, 200});
    f.connector->bezierPath();
    EXPECT_TRUE(near(f.label->center(), {-8, 50}, 0.01));
    EXPECT_EQ(f.connector->labels(), QList<Graphic*>{f.label});
}

// The place nearest a point, or the middle when the line has no length.
TEST(LineLabels, NewLabelConnectionAtPoint)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}});
    EXPECT_NEAR(l->newLabelConnectionAtPoint({30, 10})->position(), 0.3, 1e-4);
    Ref<LineGraphic> degenerate = line({{40, 40}, {40, 40}});
    EXPECT_EQ(degenerate->newLabelConnectionAtPoint({10, 10})->position(), 0.5f);
}

// Offsets older files stored with the wrong sign are flipped when the flipped one puts the
// label where the file had it; otherwise they stay.
TEST(LineLabels, ReversedOffsetRepair)
{
    struct Case {
        QPointF saved;
        float offset;
    };
    for (const Case c : {Case{{50, -8}, -8}, Case{{50, 8.5}, 8}, Case{{50, -5}, 8}}) {
        Labelled f({{0, 0}, {100, 0}});
        f.connection->setOffset(8); // (50, 8): the normal turns +x towards +y
        f.connection->fixReversedOffset(c.saved);
        EXPECT_EQ(f.connection->offset(), c.offset) << c.saved.y();
        if (c.offset < 0) {
            EXPECT_TRUE(near(f.label->center(), c.saved, 1e-3));
        }
    }
}

// The archive keeps position, offset and rotation type; an offset of 0 is not written.
TEST(LineLabels, LabelConnectionArchive)
{
    Labelled f({{0, 0}, {100, 0}}, 0.25f);
    f.connection->setRotationType(KMLabelConnection::AlongLine);
    Ref<PropertyListExportContext> out = makeRef<PropertyListExportContext>(f.document.get());
    QVariantMap written = f.connection->propertyListRepresentation(out.get());
    EXPECT_FALSE(written.contains("Offset"));
    EXPECT_EQ(written.value("RotationType").toLongLong(), 2);
    f.connection->setOffset(-8);
    written = f.connection->propertyListRepresentation(out.get());

    Ref<KMLabelConnection> back = makeRef<KMLabelConnection>();
    Ref<PropertyListImportContext> in = makeRef<PropertyListImportContext>();
    back->loadPropertyListRepresentation(written, in.get());
    EXPECT_EQ(back->offset(), -8);
    EXPECT_EQ(back->position(), 0.25f);
    EXPECT_EQ(back->rotationType(), KMLabelConnection::AlongLine);

    Ref<KMLabelConnection> plain = makeRef<KMLabelConnection>();
    plain->loadPropertyListRepresentation({{"ID", 3}}, in.get());
    EXPECT_EQ(plain->offset(), 0);
    EXPECT_EQ(plain->rotationType(), KMLabelConnection::Unrotated);
}

// The label's settings are undoable on the label's document.
TEST(LineLabels, SettersAreUndoable)
{
    Labelled f({{0, 0}, {100, 0}});
    f.connector->bezierPath();
    f.settle();
    {
        CanvasTest::UndoStep step(f.document.get());
        f.connection->setOffset(12);
        f.connection->setPosition(0.75f);
    }
    EXPECT_TRUE(near(f.label->center(), {75, 12}, 0.01));
    f.undo()->undo();
    EXPECT_EQ(f.connection->offset(), 0);
    EXPECT_EQ(f.connection->position(), 0.5f);
    EXPECT_TRUE(near(f.label->center(), {50, 0}, 0.01));
}

// "FontStyle" is read as plain dictionaries: the first paragraph's font and colour become the
// font of labels made later and every label is given the data; anything else changes nothing.
TEST(LineLabels, FontStyleIsReadAsPlainDictionaries)
{
    class StyledLabel : public CanvasTest::BoxGraphic {
    public:
        void applyStyle(const QVariantMap& style) override { applied.append(style); }
        QList<QVariantMap> applied;
    };
    LineCanvas f;
    LineGraphic* l = f.add(line({{0, 0}, {100, 0}}));
    Ref<StyledLabel> label = Graphic::create<StyledLabel>();
    f.add(label);
    l->newLabelConnectionAtPosition(0.5f)->connect(label.get());

    const QVariantMap red = KAColor::propertyListRepresentation(Color::colorWithCalibratedRed(1, 0, 0));
    const QByteArray data = PropertyList::writeXML(QVariantList{QVariantMap{{"Font", "Helvetica"}, {"Size", 14.0}, {"Color", red}}});
    EXPECT_TRUE(l->canApplyStyle({{"FontStyle", data}}));
    l->applyStyle({{"FontStyle", data}});
    EXPECT_EQ(l->defaultFontInfo().value("Font"), "Helvetica");
    EXPECT_EQ(l->defaultFontInfo().value("Size").toDouble(), 14.0);
    EXPECT_EQ(l->defaultFontInfo().value("Color").toMap(), red);
    ASSERT_EQ(label->applied.size(), 1);
    EXPECT_EQ(label->applied.first().value("FontStyle").toByteArray(), data);

    Ref<LineGraphic> other = line({{0, 0}, {10, 0}});
    for (const QVariant& bad : {QVariant(QByteArray("\x04\x0bstreamtyped\x81\xe8\x03", 16)), QVariant(QByteArray()),
                                QVariant(PropertyList::writeXML(QVariantList{QVariantMap{{"Font", ""}, {"Size", -3.0}}})),
                                QVariant(QStringLiteral("Helvetica"))}) {
        other->applyStyle({{"FontStyle", bad}});
        EXPECT_TRUE(other->defaultFontInfo().isEmpty());
    }
    l->setIsLocked(true);
    EXPECT_FALSE(l->canApplyStyle({{"FontStyle", data}}));
}

// The older "FontStyle" form, an archive of text attributes, is read by the same reader as the
// labels' (through the restricted typed-stream reader).
TEST(LineLabels, TheOlderFontStyleFormIsReadToo)
{
    const QVariantMap attributes = {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName("Helvetica", 12))},
                                    {NSForegroundColorAttributeName, QVariant::fromValue(Color::colorWithCalibratedRed(0, 0, 1))}};
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}});
    l->applyStyle({{"FontStyle", archivedDataWithRootObject(QVariantList{attributes})}});
    EXPECT_EQ(l->defaultFontInfo().value("Font"), "Helvetica");
    EXPECT_EQ(l->defaultFontInfo().value("Size").toDouble(), 12.0);
    EXPECT_EQ(KAColor::colorFromPropertyListRepresentation(l->defaultFontInfo().value("Color"))->toQColor(), QColor(0, 0, 255));
}
