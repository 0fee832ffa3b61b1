#include "LineTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"
#include "styles/FillStyleElement.h"
#include "text/FontStyleData.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StyleElement.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "AppKit/AttributedStringArchive.h"
#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "Foundation/AttributedString.h"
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

namespace {

const QString kRTFPrefix = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 ");

QString textOf(const Graphic* label)
{
    const auto* solid = dynamic_cast<const SolidGraphic*>(label);
    return solid && solid->textArea() ? solid->textArea()->contents()->string() : QString();
}

} // namespace

// Labels of the old inline form become label shapes that wait with the line and, once the
// canvas has put the line on its layer, stand just in front of it (inside its group when it
// has one), placed by their entries; an entry not marked visible is skipped.
TEST(LineLabels, LegacyLabelEntriesStandInFrontOfTheLine)
{
    const QVariantMap red = KAColor::propertyListRepresentation(Color::colorWithCalibratedRed(1, 0, 0));
    const QVariantList entries = {
        QVariantMap{{"LabelVisible", "YES"}, {"Position", 0.25}, {"Offset", -8.0}, {"FixedWidth", 60.0},
                    {"Filled", "NO"}, {"Label", QVariantMap{{"Text", kRTFPrefix + "Upper}"}}}},
        // Without "Label" the entry itself is the text's archive.
        QVariantMap{{"LabelVisible", "YES"}, {"Position", 0.75}, {"Offset", 6.0}, {"Orientation", 3},
                    {"Color", red}, {"Text", kRTFPrefix + "Lower}"}},
        QVariantMap{{"LabelVisible", "NO"}, {"Position", 0.5}, {"Text", kRTFPrefix + "Hidden}"}},
    };
    const QVariantMap oldLine = {{"Class", "LineGraphic"}, {"Points", QVariantList{"{0, 0}", "{100, 0}"}}, {"Labels", entries}};
    const QVariantMap grouped = {
        {"Class", "Group"},
        {"Graphics", QVariantList{QVariantMap{{"Class", "ShapedGraphic"}, {"Bounds", "{{0, 200}, {40, 20}}"}}, oldLine}}};

    LineCanvas f;
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    f.canvas->loadPropertyListRepresentation({{"GraphicsList", QVariantList{oldLine, grouped}}}, context.get(), false);

    const QList<Ref<Graphic>> graphics = f.canvas->graphics();
    ASSERT_EQ(graphics.size(), 4);
    auto* loose = dynamic_cast<LineGraphic*>(graphics[2].get());
    auto* group = dynamic_cast<Group*>(graphics[3].get());
    ASSERT_TRUE(loose && group);
    EXPECT_TRUE(loose->waitingLabels().isEmpty());
    EXPECT_EQ(loose->labels(), (QList<Graphic*>{graphics[0].get(), graphics[1].get()}));
    EXPECT_EQ(f.canvas->layers().first()->graphicCount(), 4);

    auto* upper = dynamic_cast<SolidGraphic*>(graphics[0].get());
    auto* lower = dynamic_cast<SolidGraphic*>(graphics[1].get());
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(textOf(upper), "Upper");
    EXPECT_TRUE(near(upper->center(), {25, -8}, 0.01)) << upper->center().x() << "," << upper->center().y();
    EXPECT_FLOAT_EQ(upper->bounds().width(), 60);
    EXPECT_TRUE(upper->autoWrap());
    EXPECT_FALSE(upper->style()->fillStyle()->draws());
    EXPECT_EQ(textOf(lower), "Lower");
    EXPECT_TRUE(near(lower->center(), {75, 6}, 0.01));
    EXPECT_EQ(lower->labelConnection()->rotationType(), KMLabelConnection::AcrossLine);
    EXPECT_TRUE(lower->style()->fillStyle()->draws());
    EXPECT_EQ(lower->style()->fillStyle()->color().toQColor(), QColor(255, 0, 0));

    const QList<Ref<Graphic>> members = group->allHiddenAndUnhiddenGraphics();
    ASSERT_EQ(members.size(), 4);
    EXPECT_EQ(QStringList({textOf(members[1].get()), textOf(members[2].get())}), QStringList({"Upper", "Lower"}));
    EXPECT_EQ(dynamic_cast<LineGraphic*>(members[3].get())->labels().size(), 2);
    for (const Ref<Graphic>& member : members)
        EXPECT_EQ(member->layer(), group->layer());
}

// A line dropped before it was put on a canvas lets its waiting labels go with it.
TEST(LineLabels, WaitingLabelsGoWithALineThatIsDropped)
{
    Ref<Graphic> kept;
    {
        Ref<LineGraphic> l = line({{0, 0}, {100, 0}});
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF(40, 10, 20, 10));
        l->addLabel(shape.get());
        ASSERT_EQ(l->waitingLabels().size(), 1);
        kept = shape;
    }
    EXPECT_EQ(kept->labelConnectionLine(), nullptr);
}

// A new label is bare text that fits itself, hung at its place on the line.
TEST(LineLabels, CreatedLabelIsBareTextFittingItself)
{
    LineCanvas f;
    LineGraphic* l = f.add(line({{0, 0}, {200, 0}}));
    const Ref<SolidGraphic> label = l->createLabel(0.25f);
    EXPECT_EQ(textOf(label.get()), "Line Label");
    MorvaneStyle* style = label->style();
    EXPECT_FALSE(style->fillStyle()->draws() || style->strokeStyle()->draws() || style->shadowStyle()->draws());
    EXPECT_EQ(label->autosizing(), SolidGraphic::AutosizingFitOneLine);
    EXPECT_GT(label->bounds().width(), 20);
    EXPECT_EQ(label->labelConnectionLine(), l);
    EXPECT_TRUE(near(label->center(), {50, 0}, 0.01));
}

// A shape made a label keeps its place: the nearest place along the line, its distance on its
// own side (for a line going down, left is the positive side), and its rotation as far as a
// rotation type can say it; a shape too far from the line sits on it.
TEST(LineLabels, AShapeBecomesALabelWhereItStands)
{
    struct Case {
        QList<QPointF> points;
        QPointF center;
        float rotation;
        float position;
        float offset;
        qint32 rotationType;
    };
    const Case cases[] = {
        {{{0, 0}, {100, 0}}, {30, 12}, 0, 0.3f, 12, KMLabelConnection::Unrotated},
        {{{0, 0}, {100, 0}}, {60, -9}, 270, 0.6f, -9, KMLabelConnection::Rotated270},
        {{{0, 0}, {100, 0}}, {50, 20}, 45, 0.5f, 20, KMLabelConnection::KeepsOwnRotation},
        {{{0, 0}, {0, 100}}, {-10, 50}, 0, 0.5f, 10, KMLabelConnection::Unrotated},
        {{{0, 0}, {0, 100}}, {10, 50}, 0, 0.5f, -10, KMLabelConnection::Unrotated},
        {{{0, 0}, {100, 0}}, {50, 200}, 0, 0.5f, 0, KMLabelConnection::Unrotated},
    };
    for (const Case& c : cases) {
        LineCanvas f;
        LineGraphic* l = f.add(line(c.points));
        Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
        shape->reallySetBounds(QRectF(c.center - QPointF(10, 5), QSizeF(20, 10)));
        shape->setRotation(c.rotation);
        l->addLabel(shape.get());
        KMLabelConnection* connection = shape->labelConnection();
        ASSERT_TRUE(connection);
        EXPECT_NEAR(connection->position(), c.position, 1e-4) << c.center.x() << "," << c.center.y();
        EXPECT_NEAR(connection->offset(), c.offset, 1e-3) << c.center.x() << "," << c.center.y();
        EXPECT_EQ(connection->rotationType(), c.rotationType);
        EXPECT_FLOAT_EQ(shape->rotation(), c.rotation);
        if (c.offset != 0) {
            EXPECT_TRUE(near(shape->center(), c.center, 0.01)) << c.center.x() << "," << c.center.y();
        }
        EXPECT_TRUE(f.holds(shape.get())) << "the shape joins the line's layer";
    }
}

// A label added to a line that is on no canvas waits with it; when the line is put on a
// canvas, the label goes just in front of it.
TEST(LineLabels, AShapeAddedBeforeTheLineIsPlacedWaitsForIt)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}});
    Ref<ShapedGraphic> shape = Graphic::create<ShapedGraphic>();
    shape->reallySetBounds(QRectF(40, 10, 20, 10));
    l->addLabelBeforeDisplay(shape.get());
    EXPECT_EQ(l->waitingLabels().size(), 1);
    EXPECT_NEAR(shape->labelConnection()->offset(), 15, 1e-3);

    LineCanvas f;
    f.add(CanvasTest::box());
    f.add(l);
    EXPECT_TRUE(l->waitingLabels().isEmpty());
    EXPECT_EQ(f.canvas->indexOfGraphic(shape.get()) + 1, f.canvas->indexOfGraphic(l.get()));
    EXPECT_TRUE(near(shape->center(), {50, 15}, 0.01));
}

// A click on the stroke would make a label; elsewhere there is no text.
TEST(LineLabels, TheStrokeIsWhereALabelWouldBeMade)
{
    Ref<LineGraphic> l = line({{0, 0}, {100, 0}});
    int info = 7;
    bool create = false;
    EXPECT_EQ(l->hitTextAtPoint({40, 0}, &info, &create), l.get());
    EXPECT_EQ(info, 0);
    EXPECT_TRUE(create);
    EXPECT_EQ(l->hitTextAtPoint({40, 30}, &info, &create), nullptr);
}

// With the font bit the style holds the paragraph fonts of the last label that has any; the
// line that takes the style gives its own labels' defaults the same font.
TEST(LineLabels, FontStyleComesFromTheLastLabelWithFonts)
{
    LineCanvas f;
    LineGraphic* l = f.add(line({{0, 0}, {100, 0}}));
    const std::pair<QString, Font> texts[] = {{"first", Font::fontWithName("Times-Roman", 10)},
                                              {"second", Font::fontWithName("Helvetica", 18)},
                                              {"", Font::fontWithName("Courier", 9)}};
    for (const auto& [text, font] : texts) {
        Ref<SolidGraphic> label = l->createLabel(0.5f);
        label->setTextContents(AttributedString(text, {{NSFontAttributeName, QVariant::fromValue(font)}}));
        f.add(label);
    }
    ASSERT_EQ(l->labels().size(), 3);

    QVariantMap style;
    l->addStyleToDictionary(StyleFilterStroke, style);
    EXPECT_FALSE(style.contains("FontStyle"));
    l->addStyleToDictionary(StyleFilterTextFonts, style);
    const QVariantList paragraphs = FontStyleData::attributesFromData(style.value("FontStyle").toByteArray());
    ASSERT_FALSE(paragraphs.isEmpty());
    Ref<LineGraphic> other = line({{0, 0}, {10, 0}});
    other->applyStyle(style);
    EXPECT_EQ(other->defaultFontInfo().value("Font"), "Helvetica");
    EXPECT_EQ(other->defaultFontInfo().value("Size").toDouble(), 18.0);

    QVariantMap none;
    line({{0, 0}, {10, 0}})->addStyleToDictionary(StyleFilterTextFonts, none);
    EXPECT_FALSE(none.contains("FontStyle"));
}
