// The solid and shaped graphic archive: the text position keys and their precedence, shapes by
// kind, legacy shapes, styles with images, fonts and custom shapes, and image sizing.
#include "SolidGraphicTestSupport.h"
#include "ArchivingTestSupport.h"

#include "archiving/PropertyListExportContext.h"
#include "archiving/PropertyListImportContext.h"
#include "document/KMLayer.h"
#include "graphics/DeferredBuild.h"
#include "graphics/GraphicClassRegistry.h"
#include "shapes/BezierShape.h"
#include "text/FontStyleData.h"
#include "images/FileReference.h"
#include "images/ImageFill.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/AttributedStringArchive.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/Workspace.h"
#include "Foundation/PropertyList.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineF>
#include <QPolygonF>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

using namespace SolidTest;

namespace {

// Runs work(i) on that many threads let go at the same moment, and waits for them all.
template <class Work>
void runAtOnce(int threadCount, Work work)
{
    // Counts the threads that have not arrived yet. With 4 threads it goes from 4 to 0, and no
    // thread starts its work before the last one has counted itself off, which makes the calls
    // overlap as closely as possible.
    std::atomic<int> waiting = threadCount;
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable moves on while the threads start;
    // the counter and the work are shared by reference.
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            work(size_t(i));
        });
    // Joining before the return keeps the counter and the work alive for as long as a thread uses
    // them, and lets the caller read what the threads wrote without a lock.
    for (std::thread& thread : threads)
        thread.join();
}

// Gives the dictionary of one graphic by itself, written through a fresh export context that has
// no model behind it.
QVariantMap archive(const Graphic* g)
{
    const Ref<PropertyListExportContext> context = PropertyListExportContext::createWithModel(nullptr, false);
    return g->propertyListRepresentation(context.get());
}

// Makes a whole shape, with its default shape and style, and then reads the dictionary into it.
// The factory tests further down take the other way, where the graphic is made by the reading
// itself.
Ref<TestShape> load(const QVariantMap& dictionary)
{
    Ref<TestShape> g = Graphic::create<TestShape>();
    PropertyListImportContext context;
    g->loadPropertyListRepresentation(dictionary, &context);
    return g;
}

// The order here is the order in which presentTextPositionKeys lists what it finds, so the
// expected lists in the cases must follow it.
const QStringList kTextPositionKeys = {"FitText", "Wrap", "Flow", "TextPlacement", "AbsoluteRotation",
                                       "TextRotation", "TextRelativeArea"};

// Turns the text position keys present in the dictionary into strings such as "Wrap=NO", so that
// one comparison catches a wrong value, a missing key and a key that should have been left out.
QStringList presentTextPositionKeys(const QVariantMap& d)
{
    QStringList present;
    for (const QString& key : kTextPositionKeys)
        if (d.contains(key))
            present.append(key + "=" + d.value(key).toString());
    return present;
}

} // namespace

TEST(SolidGraphicArchive, TextPositionKeysAreWrittenOnlyWhereTheyDifferFromTheDefaults)
{
    struct Case {
        qint32 autosizing;
        bool wrap;
        QStringList keys;
    };
    // A fixed size with wrapping is the default and writes nothing. The fitting and clipping modes
    // write both FitText and Flow, while Wrap appears only when it is off.
    const Case cases[] = {
        {SolidGraphic::AutosizingFixed, true, {}},
        {SolidGraphic::AutosizingFitVertically, true, {"FitText=Vertical", "Flow=Resize"}},
        {SolidGraphic::AutosizingFitOneLine, false, {"FitText=YES", "Wrap=NO", "Flow=Resize"}},
        {SolidGraphic::AutosizingClip, false, {"FitText=Clip", "Wrap=NO", "Flow=Clip"}},
        {SolidGraphic::AutosizingFixed, false, {"Wrap=NO"}},
    };
    for (const Case& c : cases) {
        const Ref<TestShape> g = shape();
        g->setAutosizing(c.autosizing);
        // The wrap is set after the sizing because choosing a sizing can change it, as
        // AutosizingFitOneLine does by turning it off; this way the value of the case stands.
        g->setAutoWrap(c.wrap);
        const QVariantMap d = archive(g.get());
        EXPECT_EQ(presentTextPositionKeys(d), c.keys) << c.autosizing;
        const Ref<TestShape> back = load(d);
        EXPECT_EQ(back->textFlow(), g->textFlow()) << c.autosizing;
        EXPECT_EQ(back->autoWrap(), g->autoWrap()) << c.autosizing;
        EXPECT_TRUE(back->textUseDefaultScale());
        // These settings belong to the graphic's own keys; a second copy under the style would
        // leave two places that could disagree.
        EXPECT_FALSE(d.value("Style").toMap().contains(TextPositionElementName));
    }
}

TEST(SolidGraphicArchive, FlowBeatsFitTextAndFitTextIgnoresWrap)
{
    struct Case {
        QVariantMap keys;
        qint32 flow;
        bool wrap;
    };
    // Flow 0 is fixed, 1 clips and 2 resizes. FitText settles the wrap by itself: YES, Clip and
    // even the unknown "Sideways" turn it off whatever Wrap says, and Vertical leaves it on. Once
    // Flow is present FitText no longer counts, so Flow=Clip with FitText=YES gives 1 and keeps
    // the default wrap. An unknown Flow falls back to 0 but Wrap is still read.
    const Case cases[] = {
        {{{"FitText", "YES"}, {"Wrap", "YES"}}, 2, false},
        {{{"FitText", "Vertical"}}, 2, true},
        {{{"FitText", "Clip"}, {"Wrap", "YES"}}, 1, false},
        {{{"FitText", "Sideways"}}, 0, false},
        {{{"Flow", "Clip"}, {"FitText", "YES"}}, 1, true},
        {{{"Flow", "Resize"}, {"Wrap", "NO"}}, 2, false},
        {{{"Flow", "Upwards"}, {"Wrap", "NO"}}, 0, false},
        {{{"Wrap", "NO"}}, 0, false},
        {{}, 0, true},
    };
    for (const Case& c : cases) {
        const Ref<TestShape> g = load(c.keys);
        EXPECT_EQ(g->textFlow(), c.flow) << QVariant(c.keys).toString().toStdString();
        EXPECT_EQ(g->autoWrap(), c.wrap) << QVariant(c.keys).toString().toStdString();
    }
}

TEST(SolidGraphicArchive, TextPlacementRotationAndUnitAreaRoundTrip)
{
    const Ref<TestShape> g = shape();
    g->setTextPlacement(2);
    g->setTextRotation(-12.5f);
    g->setTextUseRelativeRotation(false);
    // Fractions such as 0.25 and 0.125 are exact in binary, so the written string and the
    // rectangle read back can be compared without a tolerance.
    g->setTextScale(QRectF(0.25, 0.125, 0.5, 0.75));
    const QVariantMap d = archive(g.get());
    EXPECT_EQ(d.value("TextPlacement").toLongLong(), 2);
    // The key states the opposite of the property: it is YES when relative rotation is off.
    EXPECT_EQ(d.value("AbsoluteRotation").toString(), "YES");
    EXPECT_EQ(d.value("TextRelativeArea").toString(), "{{0.25, 0.125}, {0.5, 0.75}}");
    const Ref<TestShape> back = load(d);
    EXPECT_EQ(back->textPlacement(), 2);
    EXPECT_FLOAT_EQ(back->textRotation(), -12.5f);
    EXPECT_FALSE(back->textUseRelativeRotation());
    EXPECT_EQ(back->textScale(), QRectF(0.25, 0.125, 0.5, 0.75));
    // A stored area counts as the graphic's own, so the text no longer follows the area that the
    // shape suggests.
    EXPECT_FALSE(back->textUseDefaultScale());
}

TEST(ShapedGraphicArchive, EachKindOfShapeComesBackWithItsNameAndData)
{
    struct Case {
        const char* name;
        bool hasData;
    };
    // A rectangle or circle is fully described by its name and writes no ShapeData; a star and a
    // Bezier need data to be rebuilt.
    const Case cases[] = {{"Rectangle", false}, {"Circle", false}, {"Star", true}, {"Bezier", true}};
    for (const Case& c : cases) {
        const Ref<TestShape> g = shape(QRectF(0, 0, 80, 60), c.name);
        // The cast succeeds only for the Bezier case, which is given a triangle so that it has
        // points of its own to carry through the archive.
        if (auto* bezier = dynamic_cast<BezierShape*>(g->shape()))
            bezier->setPolygonPoints(KMPointArray({{0, 0}, {80, 10}, {40, 60}}));
        const QVariantMap d = archive(g.get());
        EXPECT_EQ(d.value("Shape").toString(), g->shape()->shapeName()) << c.name;
        EXPECT_EQ(d.contains("ShapeData"), c.hasData) << c.name;
        const Ref<TestShape> back = load(d);
        EXPECT_EQ(back->shape()->shapeName(), g->shape()->shapeName());
        EXPECT_TRUE(back->shape()->isSimilarToShape(*g->shape())) << c.name;
        EXPECT_EQ(back->shape()->shapeData(), g->shape()->shapeData()) << c.name;
        ASSERT_NE(back->outlinePath(), nullptr);
        EXPECT_EQ(back->outlinePath()->elementCount(), g->outlinePath()->elementCount()) << c.name;
    }
}

// Reading drops the outline while the shape, bounds and style change under it; whoever reads it
// first gets the outline of what was read, and later edits still move it.
TEST(ShapedGraphicArchive, TheOutlineOfALoadedShapeIsTheOneItsGeometryGives)
{
    for (const char* name : {"Rectangle", "Circle", "Star"}) {
        const QVariantMap d = {{"Class", "ShapedGraphic"}, {"Shape", name}, {"Bounds", "{{10, 20}, {80, 40}}"},
                               {"Rotation", 30.0}, {"HFlip", "YES"},
                               {"Style", QVariantMap{{"stroke", QVariantMap{{"CornerRadius", 6.0}, {"Width", 3.0}}}}}};
        const Ref<TestShape> g = load(d);
        ASSERT_NE(g->outlinePath(), nullptr) << name;
        // A copy is needed because outlinePath gives a pointer to the graphic's own path, which
        // resetPath then drops or rebuilds.
        const BezierPath read = *g->outlinePath();
        // Forces the outline to be derived again from the present geometry; had the first read
        // returned one left over from before the bounds, rotation or style were set, the two would
        // differ.
        g->resetPath();
        EXPECT_EQ(read, *g->outlinePath()) << name;
        EXPECT_FLOAT_EQ(read.lineWidth(), 3) << name;
        // The box's centre is (50, 40). Turned by 30 degrees, its half width is 40 x 0.866 + 20 x
        // 0.5, about 44.6, and its half height about 37.3, so the outline has to show up within
        // this 100 x 80 area.
        EXPECT_GT(read.bounds().intersected(QRectF(0, 0, 100, 80)).width(), 0) << name;
        g->setBounds(QRectF(200, 200, 80, 40));
        // After the move the centre is at x = 240, and the turned box starts near 195. A stale
        // outline would still start near 5.
        EXPECT_GT(g->outlinePath()->bounds().left(), 150) << name;
    }
}

TEST(ShapedGraphicArchive, TheOldRoundedRectangleIsARectangleWithCornerRadiusFive)
{
    // The old name is not kept: the shape reads back as "Rectangle", and the rounding moves into
    // the corner radius of the stroke style.
    const Ref<TestShape> g = load({{"Class", "ShapedGraphic"}, {"Shape", "RoundedRectangle"}, {"Bounds", "{{0, 0}, {50, 30}}"}});
    EXPECT_EQ(g->shape()->shapeName(), "Rectangle");
    EXPECT_FLOAT_EQ(g->style()->strokeStyle()->cornerRadius(), 5);
    // A radius stored with the graphic wins.
    const Ref<TestShape> stored = load({{"Shape", "RoundedRectangle"},
                                        {"Style", QVariantMap{{"stroke", QVariantMap{{"CornerRadius", 9.0}}}}}});
    // The 5 is merely a default for the old name, so reading it must not overwrite the 9 that came
    // with the style.
    EXPECT_FLOAT_EQ(stored->style()->strokeStyle()->cornerRadius(), 9);
}

TEST(ShapedGraphicArchive, TheFactoryReadsTheNamedShapeOrTheDefaultAsAMadeGraphicWould)
{
    // The factory leaves the default shape to the reading; the result must not differ from a
    // graphic made whole and then read, whatever the archive says of the shape.
    struct Case {
        QVariantMap extra;
        const char* shapeName;
    };
    // A shape name that is unknown, or a value that is no name at all, such as 17, falls back to
    // the rectangle instead of leaving the graphic without a shape. The polygon class has no Shape
    // entry and becomes a Bezier from its points.
    const Case cases[] = {
        {{}, "Rectangle"},
        {{{"Shape", "Circle"}}, "Circle"},
        {{{"Shape", "NoSuchShapeAnywhere"}}, "Rectangle"},
        {{{"Shape", 17}}, "Rectangle"},
        {{{"Shape", "RoundedRectangle"}}, "Rectangle"},
        {{{"Class", "PolygonGraphic"}, {"Points", QVariantList{"{0, 0}", "{40, 0}", "{20, 30}"}}}, "Bezier"},
    };
    for (const Case& c : cases) {
        QVariantMap d = {{"Class", "ShapedGraphic"}, {"Bounds", "{{10, 20}, {80, 40}}"}, {"ID", 3},
                         {"Text", QVariantMap{{"Text", "{\\rtf1\\ansi hello}"}}}};
        // Keys of the case replace those already present, which is how the polygon case changes
        // the Class.
        d.insert(c.extra);
        PropertyListImportContext readContext;
        const Ref<Graphic> read = Graphic::graphicWithPropertyListRepresentation(d, &readContext);
        const auto* shaped = dynamic_cast<ShapedGraphic*>(read.get());
        ASSERT_TRUE(shaped) << c.shapeName;
        ASSERT_TRUE(shaped->shape()) << c.shapeName;
        EXPECT_EQ(shaped->shape()->shapeName(), c.shapeName);
        // This is the graphic to compare with: it already has its default shape when the reading
        // starts, while the factory's graphic gets its shape from the reading.
        const Ref<ShapedGraphic> made = Graphic::create<ShapedGraphic>();
        PropertyListImportContext madeContext;
        made->loadPropertyListRepresentation(d, &madeContext);
        // Comparing the two archives covers the settings that are written; the text area and the
        // outline are derived values and are compared by themselves below.
        EXPECT_EQ(archive(read.get()), archive(made.get())) << c.shapeName;
        EXPECT_EQ(shaped->textScale(), made->textScale()) << c.shapeName;
        EXPECT_EQ(*const_cast<ShapedGraphic*>(shaped)->outlinePath(), *made->outlinePath()) << c.shapeName;
    }
}

TEST(ShapedGraphicArchive, AReadGraphicOnItsUnmadeDefaultStyleReadsAndArchivesAsAMadeOne)
{
    // A graphic read from an archive makes its default style only when first asked for it; until
    // then its readers answer from the class's default. Before the style is made, after, and beside
    // a graphic made whole and then read, every text and stroke setting must be the same, and so
    // must the archive.
    struct Case {
        const char* name;
        QVariantMap extra;
        bool styleMadeByReading;
    };
    // The flag tells whether reading alone has to make a style. It is false where the archive
    // holds nothing that departs from the defaults: the area {{0, 0}, {1, 1}} is what a rectangle
    // suggests anyway, so it needs no style, whereas {{0.1, 0.1}, {0.8, 0.8}} does.
    const Case cases[] = {
        {"plain circle", {}, false},
        {"plain rectangle", {{"Shape", "Rectangle"}}, false},
        {"no text", {{"Text", QVariant()}}, false},
        {"own text area", {{"TextRelativeArea", "{{0.1, 0.1}, {0.8, 0.8}}"}}, true},
        {"the shape's own text area", {{"Shape", "Rectangle"}, {"TextRelativeArea", "{{0, 0}, {1, 1}}"}}, false},
        {"rotated text", {{"TextRotation", 30.0}, {"AbsoluteRotation", "YES"}}, true},
        {"resizing unwrapped", {{"Flow", "Resize"}, {"Wrap", "NO"}}, true},
        {"clipped", {{"FitText", "Clip"}}, true},
        {"placed at the top", {{"TextPlacement", 0}}, true},
        {"left aligned", {{"Text", QVariantMap{{"Text", "{\\rtf1\\ansi left}"}, {"Align", 0}}}}, true},
        {"wide stroke", {{"Style", QVariantMap{{"stroke", QVariantMap{{"Width", 3.0}}}}}}, true},
        {"rotated graphic", {{"Rotation", 45.0}, {"TextRelativeArea", "{{0.2, 0.1}, {0.5, 0.5}}"}}, true},
        {"no bounds", {{"Bounds", QVariant()}}, false},
    };
    for (const Case& c : cases) {
        QVariantMap d = {{"Class", "ShapedGraphic"}, {"Bounds", "{{10, 20}, {80, 40}}"}, {"ID", 3}, {"Shape", "Circle"},
                         {"Text", QVariantMap{{"Text", "{\\rtf1\\ansi hello}"}}}};
        // A null value in a case means that the key is taken out of the basic dictionary, so "no
        // text" and "no bounds" test a missing entry and not an empty one.
        for (auto it = c.extra.cbegin(); it != c.extra.cend(); ++it) {
            if (it.value().isNull())
                d.remove(it.key());
            else
                d.insert(it.key(), it.value());
        }
        // Gathers the settings into one tuple so that they can be compared in a single step. It
        // goes through the graphic's readers and never through style(), which would make the very
        // style whose absence is being tested.
        const auto settings = [](const ShapedGraphic* g) {
            // Where the text was placed as well as where it should be: reading places it once.
            const QRectF placed = g->textArea() ? g->textArea()->bounds() : QRectF();
            return std::tuple(g->textScale(), g->textRect(), placed, g->textFlow(), g->autoWrap(), g->textPlacement(),
                              g->textRotation(), g->textUseRelativeRotation(), g->strokeLineWidth(),
                              g->horizontalAlignment(), g->totalTextRotation());
        };
        PropertyListImportContext readContext;
        const Ref<Graphic> read = Graphic::graphicWithPropertyListRepresentation(d, &readContext);
        auto* shaped = dynamic_cast<ShapedGraphic*>(read.get());
        ASSERT_TRUE(shaped) << c.name;
        const Ref<ShapedGraphic> made = Graphic::create<ShapedGraphic>();
        PropertyListImportContext madeContext;
        made->loadPropertyListRepresentation(d, &madeContext);

        // This must come before the first call of style(), because after that call the graphic has
        // a style of its own in each case.
        EXPECT_EQ(shaped->hasOwnStyle(), c.styleMadeByReading) << c.name;
        const auto beforeMaking = settings(shaped);
        // For the cases with no style yet, the left side is answered from the class's default and
        // the right side by a graphic made whole.
        EXPECT_EQ(beforeMaking, settings(made.get())) << c.name;
        // Asking for the style is what makes it. From here on the same settings are read from the
        // new style and must not have moved.
        ASSERT_TRUE(shaped->style()) << c.name;
        EXPECT_TRUE(shaped->hasOwnStyle()) << c.name;
        // A style made late must still be tied to its graphic like one made at creation.
        EXPECT_EQ(shaped->style()->graphic(), shaped) << c.name;
        EXPECT_EQ(settings(shaped), beforeMaking) << c.name;
        EXPECT_EQ(archive(shaped), archive(made.get())) << c.name;
        EXPECT_EQ(*shaped->outlinePath(), *made->outlinePath()) << c.name;
    }
}

TEST(ShapedGraphicArchive, ThreadsAskingAReadGraphicForItsStyleAtOnceShareOneStyle)
{
    // Drawing on the pool can be the first to ask for the style of a graphic read moments before.
    const QVariantMap d = {{"Class", "ShapedGraphic"}, {"Bounds", "{{0, 0}, {50, 50}}"}, {"Shape", "Circle"}};
    constexpr int kThreads = 4;
    // A graphic can make its style for the first time only once, so each round reads a new graphic
    // to get another chance of the threads colliding.
    for (int round = 0; round < 20; ++round) {
        PropertyListImportContext context;
        const Ref<Graphic> read = Graphic::graphicWithPropertyListRepresentation(d, &context);
        ASSERT_TRUE(read);
        // Without this the threads might find a style made by the reading, and the round would
        // prove nothing about making it.
        ASSERT_FALSE(read->hasOwnStyle());
        // Each thread writes its own slot, so the results need no lock, and they are read after
        // runAtOnce has joined the threads.
        std::array<MorvaneStyle*, kThreads> seen{};
        runAtOnce(kThreads, [&](size_t i) { seen[i] = read->style(); });
        // Equal pointers show that one style was made and handed to all four threads; a second one
        // would show up as a different address.
        for (MorvaneStyle* style : seen)
            EXPECT_EQ(style, read->style());
        ASSERT_TRUE(read->style());
        EXPECT_TRUE(read->style()->fillStyle());
    }
}

TEST(ShapedGraphicArchive, ThreadsDrawingAPlacedGraphicFirstShareOneOutlineAsItsOwnerWouldBuildIt)
{
    // A read graphic's outline is built by whoever reads it first once it is on a layer: on a
    // canvas, that is drawing on the pool, several tiles at once.
    const QVariantMap cases[] = {
        {{"Class", "ShapedGraphic"}, {"Bounds", "{{10, 20}, {50, 30}}"}, {"Shape", "Circle"}},
        {{"Class", "ShapedGraphic"}, {"Bounds", "{{0, 0}, {80, 40}}"}, {"Shape", "Rectangle"}, {"Rotation", 30.0},
         {"Style", QVariantMap{{"stroke", QVariantMap{{"CornerRadius", 6.0}, {"Width", 3.0}}}}}},
        {{"Class", "ShapedGraphic"}, {"Bounds", "{{5, 5}, {40, 60}}"}, {"Shape", "Diamond"}, {"VFlip", "YES"}},
    };
    constexpr int kThreads = 4;
    for (const QVariantMap& d : cases) {
        PropertyListImportContext expectedContext;
        // The reference graphic is never put on a layer, and its outline and fill are built by
        // this thread alone.
        const Ref<Graphic> unplacedGraphic = Graphic::graphicWithPropertyListRepresentation(d, &expectedContext);
        auto* unplaced = dynamic_cast<ShapedGraphic*>(unplacedGraphic.get());
        ASSERT_TRUE(unplaced && unplaced->outlinePath() && unplaced->solidPath());
        // The expected paths are kept as copies, so the comparison is by value with paths built in
        // another graphic.
        const BezierPath expectedOutline = *unplaced->outlinePath();
        const BezierPath expectedFill = *unplaced->solidPath();
        for (int round = 0; round < 10; ++round) {
            PropertyListImportContext context;
            const Ref<Graphic> readGraphic = Graphic::graphicWithPropertyListRepresentation(d, &context);
            auto* read = dynamic_cast<ShapedGraphic*>(readGraphic.get());
            ASSERT_TRUE(read);
            const Ref<KMLayer> layer = makeRef<KMLayer>();
            // Being on a layer is what leaves the outline to the first reader, so the graphic is
            // placed before the threads are let go.
            read->setLayer(layer.get());
            std::array<BezierPath*, kThreads> outlines{};
            std::array<BezierPath*, kThreads> fills{};
            // Each thread asks for the outline and then for the fill, so both first builds are
            // contested.
            runAtOnce(kThreads, [&](size_t i) {
                outlines[i] = read->outlinePath();
                fills[i] = read->solidPath();
            });
            for (int i = 0; i < kThreads; ++i) {
                ASSERT_TRUE(outlines[size_t(i)] && fills[size_t(i)]) << qPrintable(d.value("Shape").toString());
                // The same address for each thread means one shared path; the comparison with the
                // expected paths further down then shows that it was also built completely.
                EXPECT_EQ(outlines[size_t(i)], read->outlinePath());
                EXPECT_EQ(fills[size_t(i)], read->solidPath());
            }
            EXPECT_EQ(*read->outlinePath(), expectedOutline) << qPrintable(d.value("Shape").toString());
            EXPECT_EQ(*read->solidPath(), expectedFill) << qPrintable(d.value("Shape").toString());
            // The layer is declared after the graphic and is released first at the end of the
            // round, so the graphic has to let go of it here.
            read->setLayer(nullptr);
        }
    }
}

TEST(ShapedGraphicArchive, ABuildOnFirstUseThatFailsIsBuiltByTheNextAsker)
{
    // The first claimant's building throws while the others wait for it: one of them builds
    // instead of waiting for a claim that nobody holds any more.
    std::atomic<quint8> state = DeferredBuild::Deferred;
    // Attempts counts how often the building starts, and failures how often a caller sees the
    // exception; both are atomic because several threads change them.
    std::atomic<int> attempts = 0;
    std::atomic<int> failures = 0;
    runAtOnce(4, [&](size_t) {
        try {
            DeferredBuild::buildOnce(state, [&] {
                // The increment returns the old value, so just the first builder sees 0 and
                // throws. The sleep of 20 milliseconds holds the claim long enough for the other
                // threads to arrive and wait on it.
                if (attempts++ == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    throw std::runtime_error("no memory for the style");
                }
            });
        } catch (const std::runtime_error&) {
            ++failures;
        }
    });
    EXPECT_EQ(state.load(), DeferredBuild::Ready);
    // Of the four callers one throws, one builds, and the other two return without running the
    // building at all. The exception reaches just the caller whose own attempt failed, hence a
    // single failure.
    EXPECT_EQ(attempts.load(), 2);
    EXPECT_EQ(failures.load(), 1);
}

TEST(ShapedGraphicArchive, TheOldestPolygonIsDrawnWhereItsPointsWere)
{
    // The oldest polygons stored their corners as drawn, with the rotation and flips that drew
    // them: the corners lose both on loading and the graphic's own rotation and flips put the
    // outline back where the points say (rotations by quarter turns, about the box's centre,
    // which then stays where it was).
    const QList<QPointF> corners = {{0, 0}, {40, 0}, {0, 20}};
    struct Case {
        double rotation;
        bool hflip;
        bool vflip;
    };
    // The unturned case checks the plain corners; the others combine quarter and half turns with
    // one flip, both or none, since the order of flipping and turning matters when they meet.
    const Case cases[] = {{0, false, false}, {90, false, false}, {90, true, false}, {270, true, true}, {180, false, true}};
    for (const Case& c : cases) {
        QVariantMap polygon = {{"Class", "PolygonGraphic"},
                               {"Points", QVariantList{"{0, 0}", "{40, 0}", "{0, 20}"}},
                               {"Rotation", c.rotation}};
        // The bounds: the corners' box turned back by the rotation, about its centre.
        QTransform turn;
        // A QTransform applies the last step added first: a point is moved so that the centre (20,
        // 10) is the origin, turned back, and moved out again.
        turn.translate(20, 10);
        turn.rotate(-c.rotation);
        turn.translate(-20, -10);
        // For 90 degrees the 40 x 20 box around the corners becomes {{10, -10}, {20, 40}}: the
        // width and height change places while the centre stays at (20, 10).
        const QRectF box = turn.map(QPolygonF(QList<QPointF>(corners))).boundingRect();
        polygon.insert("Bounds", QStringLiteral("{{%1, %2}, {%3, %4}}").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()));
        if (c.hflip)
            polygon.insert("HFlip", "YES");
        if (c.vflip)
            polygon.insert("VFlip", "YES");
        // The factory is called without an import context here, so a polygon must be readable with
        // none.
        const Ref<Graphic> made = Graphic::graphicWithPropertyListRepresentation(polygon, nullptr);
        auto* g = dynamic_cast<ShapedGraphic*>(made.get());
        ASSERT_NE(g, nullptr);
        ASSERT_NE(dynamic_cast<BezierShape*>(g->shape()), nullptr);
        const BezierPath* outline = g->outlinePath();
        ASSERT_NE(outline, nullptr);
        for (const QPointF& corner : corners) {
            // The corner may be the end of any element, so neither the starting point nor the
            // direction of the outline matters. The distance of 0.01 allows for the rounding that
            // turning leaves behind.
            bool found = false;
            for (int i = 0; i < outline->elementCount(); ++i)
                found = found || QLineF(outline->elementEndPoint(i), corner).length() < 1e-2;
            EXPECT_TRUE(found) << c.rotation << " " << c.hflip << c.vflip << " corner " << corner.x() << "," << corner.y();
        }
    }
}

TEST(ShapedGraphicStyle, AStyleCarryingACustomShapeRegistersItBeforeUsingIt)
{
    const QString name = QStringLiteral("SolidGraphicTest.Kite");
    // The registry outlasts a single graphic, so a name known beforehand would let the style
    // succeed without its definition ever being read.
    ASSERT_FALSE(Shape::knownShapeName(name));
    // The style names the shape and brings its definition along under ExportShapes; the points are
    // given around the origin, in units of the shape's size.
    const QVariantMap style = {
        {"Shape", name},
        {"ExportShapes", QVariantList{ArchivingTestSupport::customShapeEntry(name, {{0, -0.5}, {0.5, 0}, {0, 0.5}, {-0.3, 0}})}}};
    const Ref<TestShape> g = shape();
    // The style has to be accepted although its shape name is still unknown at this point, because
    // the definition that makes it known travels in the same dictionary.
    ASSERT_TRUE(g->canApplyStyle(style));
    g->applyStyle(style);
    EXPECT_TRUE(Shape::knownShapeName(name));
    EXPECT_EQ(g->shape()->shapeName(), name);

    // Collecting the shape bit carries the definition on, once.
    QVariantMap collected;
    // Collecting twice into the same dictionary imitates several graphics that share one custom
    // shape: the second pass must find the entry and not append another.
    g->addStyleToDictionary(0x20, collected);
    g->addStyleToDictionary(0x20, collected);
    EXPECT_EQ(collected.value("Shape").toString(), name);
    EXPECT_EQ(collected.value("ExportShapes").toList().size(), 1);
}

TEST(SolidGraphicStyle, AnEmptyImageEntryRemovesTheImageAndNoEntryLeavesIt)
{
    const Ref<TestShape> g = shape();
    g->setImageReference(pngReference(Qt::red));
    ASSERT_TRUE(g->imageFill());

    // A style with no Image key says nothing about images, unlike the empty Image dictionary
    // applied at the end, which means that there is none.
    g->applyStyle({{"TextPosition", QVariantMap{{"Align", 2}}}});
    EXPECT_TRUE(g->imageFill());

    QVariantMap collected;
    g->addStyleToDictionary(0x10, collected);
    // The collected entry holds the picture itself, which is why a graphic that never had one can
    // show it after applying the style.
    EXPECT_TRUE(collected.value("Image").toMap().contains("Image"));
    const Ref<TestShape> other = shape();
    other->applyStyle(collected);
    ASSERT_TRUE(other->imageFill());
    EXPECT_TRUE(other->image());

    g->applyStyle({{"Image", QVariantMap()}});
    EXPECT_FALSE(g->imageFill());
}

TEST(SolidGraphicStyle, AppliedImageSettingsAndTheirDefaults)
{
    const Ref<TestShape> g = shape();
    QVariantMap image;
    g->setImageReference(pngReference(Qt::blue));
    // The full form includes the picture, so the dictionary can be applied to another shape; the
    // settings under test are then added to it by hand.
    image = g->imageFill()->propertyListRepresentationWithFullImage();
    image.insert("Offset", "{3, -4}");
    image.insert("Scale", 2.0);
    image.insert("Opacity", 0.5);
    image.insert("TiledImage", "YES");
    const Ref<TestShape> other = shape();
    other->applyStyle({{"Image", image}});
    ASSERT_TRUE(other->imageFill());
    EXPECT_EQ(other->imageFill()->imageOffset(), QPointF(3, -4));
    EXPECT_FLOAT_EQ(other->imageFill()->imageScale(), 2);
    EXPECT_FLOAT_EQ(other->imageFill()->imageOpacity(), 0.5f);
    // Sizing 2 is tiling, as asked for by the TiledImage key.
    EXPECT_EQ(other->imageFill()->imageSizing(), 2);

    image.remove("TiledImage");
    image.insert("ManualSizeImage", "YES");
    image.remove("Offset");
    image.remove("Scale");
    image.remove("Opacity");
    // The same shape gets the second style, so it still has the offset, scale and opacity of the
    // first. Keys left out must go back to no offset, scale 1 and opacity 1, not keep the earlier
    // values.
    other->applyStyle({{"Image", image}});
    EXPECT_EQ(other->imageFill()->imageSizing(), 0);
    EXPECT_EQ(other->imageFill()->imageOffset(), QPointF());
    EXPECT_FLOAT_EQ(other->imageFill()->imageScale(), 1);
    EXPECT_FLOAT_EQ(other->imageFill()->imageOpacity(), 1);
}

TEST(SolidGraphicStyle, FontStyleIsReadAsPlainAttributesInBothForms)
{
    ParagraphStyle paragraph;
    paragraph.setAlignment(NSTextAlignment(2));
    paragraph.setHeadIndent(6);
    const QVariantMap attributes = {
        {NSFontAttributeName, QVariant::fromValue(Font::fontWithName("Helvetica-Bold", 14))},
        {NSForegroundColorAttributeName, QVariant::fromValue(Color::colorWithCalibratedRed(1, 0, 0))},
        {NSKernAttributeName, 1.5},
        {NSParagraphStyleAttributeName, QVariant::fromValue(paragraph)}};

    // The two forms are made from the same attributes: first the plain property list, then the
    // object archive. The loop below then holds both to the same results.
    const QByteArray plain = FontStyleData::dataFromAttributes({attributes});
    EXPECT_TRUE(plain.startsWith("<?xml")) << "a property list, not an object archive";
    const QByteArray legacy = archivedDataWithRootObject(QVariantList{attributes});
    ASSERT_FALSE(legacy.isEmpty());

    for (const QByteArray& data : {plain, legacy}) {
        const QVariantList read = FontStyleData::attributesFromData(data);
        // The list has one entry for the single attribute dictionary that went in.
        ASSERT_EQ(read.size(), 1);
        const QVariantMap first = read.first().toMap();
        EXPECT_EQ(first.value(NSFontAttributeName).value<Font>().fontName(), "Helvetica-Bold");
        EXPECT_EQ(first.value(NSFontAttributeName).value<Font>().pointSize(), 14);
        EXPECT_EQ(first.value(NSForegroundColorAttributeName).value<Color>().toQColor(), QColor(255, 0, 0));
        EXPECT_DOUBLE_EQ(first.value(NSKernAttributeName).toDouble(), 1.5);
        EXPECT_EQ(first.value(NSParagraphStyleAttributeName).value<ParagraphStyle>().alignment(), NSTextAlignment(2));
        EXPECT_EQ(first.value(NSParagraphStyleAttributeName).value<ParagraphStyle>().headIndent(), 6);

        // Applying it fills the graphic's default font information.
        const Ref<TestShape> g = shape();
        // The font arrives in the default font information as plain Font and Size entries, not as
        // a Font value.
        g->applyStyle({{"FontStyle", data}});
        EXPECT_EQ(g->defaultFontInfo().value("Font").toString(), "Helvetica-Bold");
        EXPECT_EQ(g->defaultFontInfo().value("Size").toDouble(), 14);
        EXPECT_TRUE(g->defaultFontInfo().contains("Color"));
    }
}

TEST(SolidGraphicStyle, FontStyleDataOfOtherKindsGivesNothing)
{
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not a property list"),
        archivedDataWithRootObject(QVariant(QStringLiteral("a string"))),
        // Damaged archive: the header of a typed stream and nothing after it.
        archivedDataWithRootObject(QVariantList{QVariantMap{}}).left(20),
        // Plain entries of the wrong kinds and values out of range.
        FontStyleData::dataFromAttributes({}) ,
    };
    // A list with entries is allowed here as long as each of them is empty; what matters is that
    // no attribute comes out of data that cannot be read.
    for (const QByteArray& data : cases) {
        const QVariantList read = FontStyleData::attributesFromData(data);
        for (const QVariant& entry : read)
            EXPECT_TRUE(entry.toMap().isEmpty());
    }
    // The size of 1e300 drops the font, and the word "wide" is no number for Kern, so the
    // dictionary gives an empty entry. The 7 is not a dictionary and gives no entry at all, which
    // leaves one.
    const QVariantList hostile = FontStyleData::attributesFromData(
        PropertyList::writeXML(QVariantList{QVariantMap{{"Font", "Courier"}, {"Size", 1e300}, {"Kern", "wide"}}, 7}));
    ASSERT_EQ(hostile.size(), 1);
    EXPECT_TRUE(hostile.first().toMap().isEmpty());
}

TEST(SolidGraphicImages, NaturalSizeTakesTheImagesAspectOrASquare)
{
    struct Case {
        QSizeF size;
        QSizeF image;
        QSizeF expected;
    };
    // The expected size has the image's aspect and is the smallest that covers the old one. For
    // 100 x 50 and an image of 40 x 10 the factors are 2.5 and 5; the larger gives 200 x 50. With
    // no image the longer side is used for both.
    const Case cases[] = {
        {{100, 50}, {10, 10}, {100, 100}},
        {{100, 50}, {}, {100, 100}},
        {{50, 100}, {}, {100, 100}},
        {{100, 50}, {40, 10}, {200, 50}},
        {{100, 100}, {10, 20}, {100, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SolidGraphic::naturalSizeForImage(c.size, c.image), c.expected);

    const Ref<TestShape> g = shape(QRectF(0, 0, 100, 50));
    // This shape has no image, so 100 x 50 becomes a square of 100.
    g->makeNaturalSize();
    EXPECT_EQ(g->bounds().size(), QSizeF(100, 100));
    g->setAutosizing(SolidGraphic::AutosizingFitVertically);
    g->setBounds(QRectF(0, 0, 100, 50));
    // The bounds are read back instead of being taken as 100 x 50, because the fit may already
    // have changed the height that was asked for.
    const QRectF before = g->bounds();
    g->makeNaturalSize();
    EXPECT_EQ(g->bounds(), before) << "a shape that fits its text has no natural size";
}

TEST(SolidGraphicImages, SizingToTheImageKeepsTheCanvasAlignment)
{
    struct Case {
        int column;
        int row;
        QPointF origin;
    };
    // A 100 x 50 shape at (0, 0) sized to a 4 x 4 image.
    const Case cases[] = {{1, 1, {48, 23}}, {2, 2, {96, 46}}, {0, 0, {0, 0}}};
    for (const Case& c : cases) {
        CanvasTest::CanvasFixture f;
        f.canvas->setColumnAlignment(c.column);
        f.canvas->setRowAlignment(c.row);
        const Ref<TestShape> g = shape(QRectF(0, 0, 100, 50));
        place(f, g);
        g->setImageReference(ArchivingTestSupport::imageReference(1, ArchivingTestSupport::swatchImage(Qt::red)));
        // The alignment is set on the canvas, so the shape has to be placed there before it is
        // sized; both settings are made beforehand.
        g->sizeToFitImage();
        EXPECT_EQ(g->bounds(), QRectF(c.origin, QSizeF(4, 4))) << c.column;
    }
}

TEST(SolidGraphicImages, ImageReferenceSettersAreUndoable)
{
    CanvasTest::CanvasFixture f;
    const Ref<TestShape> g = shape();
    place(f, g);
    const Ref<ImageReference> red = ArchivingTestSupport::imageReference(1, ArchivingTestSupport::swatchImage(Qt::red));
    const Ref<ImageReference> blue = ArchivingTestSupport::imageReference(2, ArchivingTestSupport::swatchImage(Qt::blue));
    {
        CanvasTest::UndoStep step(f.document.get());
        g->setImageReference(red);
    }
    // Each change gets its own undo step and its own event, so that the undos below take back one
    // image at a time.
    endEvent();
    {
        CanvasTest::UndoStep step(f.document.get());
        g->setImageReference(blue);
    }
    endEvent();
    {
        CanvasTest::UndoStep step(f.document.get());
        g->setImageReference({});
    }
    endEvent();
    EXPECT_FALSE(g->imageFill());
    ASSERT_TRUE(f.undo()->canUndo());
    f.undo()->undo();
    ASSERT_TRUE(g->imageFill());
    // The pointer must be the very reference that was set, not a copy of it, and the restored fill
    // must point to its graphic again.
    EXPECT_EQ(g->imageFill()->imageReference(), blue.get());
    EXPECT_EQ(g->imageFill()->solidGraphic(), g.get());
    f.undo()->undo();
    EXPECT_EQ(g->imageFill()->imageReference(), red.get());
    f.undo()->undo();
    // The third undo goes back to before the first image, where the graphic had no image fill.
    EXPECT_FALSE(g->imageFill());
}

TEST(SolidGraphicImages, ALinkedImageOpensOnlyAsAnImageAndIsEmbeddedUndoably)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("linked.png");
    const QString script = dir.filePath("linked.sh");
    QImage pixels(4, 4, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(picture, "PNG"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho linked\n");
    }
    QStringList opened;
    // The handler stands in for the desktop: it records the path and reports success, so nothing
    // is really opened while the test runs.
    Workspace::sharedWorkspace().setOpenHandler([&](const QString& path) {
        opened.append(path);
        return true;
    });

    CanvasTest::CanvasFixture f;
    const Ref<TestShape> g = shape();
    place(f, g);
    const Ref<ImageReference> reference = ArchivingTestSupport::imageReference(1, ArchivingTestSupport::swatchImage(Qt::red));
    g->setImageReference(reference);
    // The same reference is pointed at the picture and then at the script. It is left linked to
    // the script, which is the path that undoing the embedding must bring back.
    for (const QString& path : {picture, script}) {
        reference->setAliasPath(path);
        ASSERT_TRUE(reference->isAlias());
        g->contextAliasOpen();
    }
    EXPECT_EQ(opened, QStringList{picture}) << "the script is not opened without the user's consent";

    {
        CanvasTest::UndoStep step(f.document.get());
        // Embedding drops the link and keeps the picture in the document; it is done within a step
        // so that it can be undone under its own name.
        g->contextAliasEmbed();
    }
    endEvent();
    EXPECT_FALSE(reference->isAlias());
    EXPECT_EQ(f.undo()->undoActionName(), "Image Embed");
    // Undo links the image again and redo embeds it again, each announcing the change.
    for (const bool linked : {true, false, true}) {
        // A new recorder in each pass starts empty and listens for the one notification, so an
        // announcement made by an earlier undo or redo cannot stand in for a missing one.
        CanvasTest::NotificationRecorder changes({GraphicsDidChangeNotification});
        linked ? f.undo()->undo() : f.undo()->redo();
        EXPECT_EQ(reference->isAlias(), linked);
        if (linked) {
            EXPECT_EQ(reference->aliasFileReference()->fullPath(), script);
        }
        EXPECT_FALSE(changes.posted.empty()) << (linked ? "undo" : "redo");
    }
    // The shared workspace outlives this test while the handler refers to the local list of opened
    // paths, so it has to be removed here.
    Workspace::sharedWorkspace().setOpenHandler({});
}

TEST(SolidGraphicArchive, TheTextTravelsUnderItsOwnKey)
{
    const Ref<TestShape> g = shape();
    g->setTextContents(AttributedString(QStringLiteral("Hello\nworld")));
    g->textArea()->setPaddingAroundTextInPixels(9);
    const QVariantMap written = archive(g.get());
    // The graphic's Text entry is itself a dictionary, and the text proper lies under the same key
    // inside it, next to settings such as the padding.
    ASSERT_TRUE(written.value("Text").toMap().contains("Text")) << "the text area's own dictionary";
    const Ref<TestShape> back = load(written);
    EXPECT_EQ(back->textArea()->contents()->string(), "Hello\nworld");
    EXPECT_EQ(back->textArea()->paddingAroundTextInPixels(), 9u);
}

// The fonts of each paragraph and the text area's paddings are collected into a style and given
// to another shape; the fonts then decide similarity under the font bit.
TEST(SolidGraphicStyle, ParagraphFontsAndPaddingsTravelWithTheStyle)
{
    const TextAttributes bold = {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName("Helvetica-Bold", 14))},
                                 {NSForegroundColorAttributeName, QVariant::fromValue(Color::colorWithCalibratedRed(1, 0, 0))}};
    const TextAttributes small = {{NSFontAttributeName, QVariant::fromValue(Font::fontWithName("Courier", 9))}};
    // The two paragraphs have different fonts, so a style that kept just the first one could not
    // pass for the whole.
    AttributedString text(QStringLiteral("Title\n"), bold);
    text.appendAttributedString(AttributedString(QStringLiteral("body"), small));
    const Ref<TestShape> source = shape();
    source->setTextContents(text);
    source->textArea()->setPaddingAroundTextInPixels(7);
    // The two paddings are given different values, 7 and 11, so that one written under the other's
    // key would be noticed.
    source->textArea()->setVerticalPadding(11);

    QVariantMap style;
    source->addStyleToDictionary(StyleFilterTextFonts | StyleFilterTextPosition, style);
    ASSERT_TRUE(style.contains("FontStyle"));
    EXPECT_EQ(style.value("TextPosition").toMap().value("Pad").toLongLong(), 7);
    EXPECT_EQ(style.value("TextPosition").toMap().value("VerticalPad").toLongLong(), 11);

    const Ref<TestShape> target = shape();
    target->setTextContents(AttributedString(QStringLiteral("one\ntwo")));
    // Before the style is applied the fonts differ, which gives the same question at the end its
    // meaning.
    EXPECT_FALSE(target->isSimilarToGraphic(source.get(), StyleFilterTextFonts));
    EXPECT_TRUE(target->isSimilarToGraphic(source.get(), StyleFilterFill)) << "fonts are not asked for";
    target->applyStyle(style);
    const TextStorage* applied = target->textArea()->contents();
    EXPECT_EQ(applied->attributesAtIndex(0).value(NSFontAttributeName).value<Font>().fontName(), "Helvetica-Bold");
    EXPECT_EQ(applied->attributesAtIndex(0).value(NSForegroundColorAttributeName).value<Color>().toQColor(), QColor(255, 0, 0));
    // In "one\ntwo" the first paragraph takes the indexes 0 to 3, so 5 lies in the second one and
    // must have the second font of the source.
    EXPECT_EQ(applied->attributesAtIndex(5).value(NSFontAttributeName).value<Font>().fontName(), "Courier");
    EXPECT_EQ(target->textArea()->paddingAroundTextInPixels(), 7u);
    EXPECT_EQ(target->textArea()->verticalPadding(), 11u);
    EXPECT_TRUE(target->isSimilarToGraphic(source.get(), StyleFilterTextFonts));
}

// On a canvas the text dictionary leaves the default alignment out: text given without paragraph
// styles must carry the shape's alignment in its paragraphs, or it reads back left-aligned.
TEST(SolidGraphicArchive, TextWithoutParagraphStylesKeepsTheAlignmentThroughTheArchive)
{
    CanvasTest::CanvasFixture f;
    const Ref<TestShape> g = shape();
    // Being placed on a canvas is the condition for leaving the alignment out, so the shape is
    // placed before it is given its text.
    place(f, g);
    g->setTextContents(AttributedString(QStringLiteral("Hello\nworld")));
    ASSERT_EQ(g->horizontalAlignment(), TextArea::AlignCenter);
    const QVariantMap written = archive(g.get());
    // With no Align entry written, the paragraphs are left to carry the centring through the
    // archive.
    EXPECT_FALSE(written.value("Text").toMap().contains("Align"));
    const Ref<TestShape> back = load(written);
    EXPECT_EQ(back->horizontalAlignment(), TextArea::AlignCenter);
    const TextStorage* text = back->textArea()->contents();
    // "Hello" and its line break take the indexes 0 to 5, so 6 is the first letter of the second
    // paragraph.
    EXPECT_EQ(text->attributeAtIndex(NSParagraphStyleAttributeName, 6).value<ParagraphStyle>().alignment(),
              NSCenterTextAlignment) << "every paragraph, not only the first";
}
