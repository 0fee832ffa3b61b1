/*
 * Checks how graphics are written to property lists and made again from them. The factory picks a
 * class by the archive's "Class" entry, asks the shared class registry for a maker, and lets the
 * new graphic load itself; failures come back as a null graphic with an error collected in the
 * import context. That context also maps identifiers to graphics, so graphics read through one
 * context affect each other. The registry lives as long as the process, so tests that change it
 * must put it back. Drag tokens are covered as well, and a randomized run feeds the reader damaged
 * archives.
 */
#include "CanvasTestSupport.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "archiving/PropertyListImportContext.h"
#include "graphics/GraphicClassRegistry.h"
#include "graphics/GraphicDragToken.h"
#include "graphics/Link.h"
#include "graphics/TableGroup.h"
#include "styles/MorvaneStyle.h"

#include "Foundation/AttributedString.h"
#include "Foundation/KMError.h"

#include <QDateTime>

#include "StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

using namespace CanvasTest;

namespace {

constexpr int kDefaultRandomCases = 300; // MORVANE_RANDOM_CASES raises it

// A graphic of a named class with a style of its own, as the subclasses have.
class NamedGraphic : public Graphic {
public:
    explicit NamedGraphic(QString type) : m_type(std::move(type)) {}
    QString graphicType() const override { return m_type; }
    Ref<MorvaneStyle> createDefaultStyle() override { return StyleTest::solidStyle(); }

private:
    QString m_type;
};

// A class whose reading fails the way a programming error does.
class ThrowingGraphic : public Graphic {
public:
    QString graphicType() const override { return QStringLiteral("ThrowingGraphic"); }
    void loadPropertyListRepresentation(const QVariantMap&, KMImportContext*) override
    {
        // The text of the exception must turn up in the collected error, so the test compares it
        // word for word.
        throw std::logic_error("broken archive");
    }
};

// Registers stand-ins for the subclasses the factory names, for the life of a test.
class StandIns {
public:
    // Give each name once: a repeated name would save the replacement as the previous maker, and
    // the real class would not come back.
    explicit StandIns(const QStringList& names)
        : m_names(names)
    {
        for (const QString& name : names) {
            // Saved before the next line overwrites it. The lambda there captures the name by
            // value, because it outlives the loop variable.
            m_previous.insert(name, registry().makerForClass(name));
            registry().registerClass(name, [name] { return Ref<Graphic>(Graphic::create<NamedGraphic>(name)); });
        }
    }
    // The real classes come back, so that later tests in the same process make real graphics.
    ~StandIns()
    {
        for (const QString& name : m_names) {
            // An empty maker means the name was not registered before, so it is removed instead of
            // restored.
            if (const GraphicClassRegistry::Maker& previous = m_previous.value(name))
                registry().registerClass(name, previous);
            else
                registry().unregisterClass(name);
        }
        // Set in any case, because a test may have replaced the converter, and the registry would
        // otherwise keep the test's lambda.
        registry().setMultiTextConverter(&TableGroup::tablePlistFromMultiTextPlist);
    }
    static GraphicClassRegistry& registry() { return GraphicClassRegistry::shared(); }

private:
    QStringList m_names;
    QHash<QString, GraphicClassRegistry::Maker> m_previous;
};

// An import context in the middle of reading one canvas.
struct Reading {
    // The context's own initializer runs before this body, so the import begins on a finished
    // object.
    Reading() { context->beginModelImport({}, nullptr); }
    // Gives null when the archive cannot be read; the reason is then in the context's errors.
    Ref<Graphic> read(const QVariantMap& dictionary)
    {
        return Graphic::graphicWithPropertyListRepresentation(dictionary, context.get());
    }
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
};

// Gives the optional settings values that differ from their defaults, because a default is left
// out of the archive and its key would go untested. The class name has to be registered before the
// result can be read back.
Ref<Graphic> fullyDressed()
{
    Ref<Graphic> g = Graphic::create<NamedGraphic>(QStringLiteral("Dressed"));
    g->setIsLocked(true);
    g->setGridEdges(false);
    g->setAllowConnections(false);
    g->setNotes(AttributedString(QStringLiteral("Remember the milk")));
    g->setUserData(QVariantMap{{"owner", "ops"}});
    g->setLineLength(72.0);
    g->reallySetBounds(QRectF(10, 20, 30, 40));
    g->reallySetRotation(30);
    g->setLink(Link::linkWithPropertyList({{"url", "https://example.org/"}}));
    g->defaultFontInfo().insert("Font", "Helvetica");
    g->defaultFontInfo().insert("Size", 12.0);
    g->setStyle(StyleTest::solidStyle());
    g->style()->fillStyle()->setColor(Color::colorWithCalibratedRed(1, 0, 0, 1));
    g->setUniqueID(12);
    return g;
}

} // namespace

TEST(GraphicArchive, ADefaultGraphicWritesOnlyClassIDAndBounds)
{
    Ref<Graphic> g = Graphic::create<Graphic>();
    const QVariantMap archive = g->propertyListRepresentation(nullptr);
    // The identifier and bounds are written even on a graphic that stands on no canvas, while
    // settings at their defaults are left out.
    EXPECT_EQ(archive.keys(), (QStringList{"Bounds", "Class", "ID"}));
    EXPECT_EQ(archive.value("Class"), "Graphic");
    EXPECT_EQ(archive.value("Bounds"), "{{0, 0}, {1, 1}}");
}

TEST(GraphicArchive, EveryBaseKeyReadsBackEqual)
{
    StandIns standIns({"Dressed"});
    const QVariantMap written = fullyDressed()->propertyListRepresentation(nullptr);
    // QVariantMap sorts its keys, so the expected names are in alphabetical order.
    EXPECT_EQ(written.keys(), (QStringList{"AllowConnections", "Bounds", "Class", "FontInfo", "GridCenter", "ID",
                                           "IsLocked", "Link", "Notes", "PreferredLength", "Rotation", "Style",
                                           "UserInfo"}));
    // Booleans are written as YES and NO. GridCenter is the opposite of gridEdges, so
    // setGridEdges(false) is stored as YES.
    EXPECT_EQ(written.value("IsLocked"), "YES");
    EXPECT_EQ(written.value("GridCenter"), "YES");
    EXPECT_EQ(written.value("AllowConnections"), "NO");
    Reading reading;
    Ref<Graphic> read = reading.read(written);
    ASSERT_TRUE(read);
    // Writing the graphic again compares all the keys at once. The getters below then show that
    // the values reached the object.
    EXPECT_EQ(read->propertyListRepresentation(nullptr), written);
    EXPECT_TRUE(read->isLocked());
    EXPECT_FALSE(read->gridEdges());
    EXPECT_FALSE(read->allowConnections());
    EXPECT_EQ(read->notes().string(), "Remember the milk");
    EXPECT_FLOAT_EQ(read->rotation(), 30);
    EXPECT_EQ(read->uniqueID(), 12);
    // The finished graphic has to be handed over with its notifications on, or later changes would
    // go unannounced.
    EXPECT_TRUE(read->notificationsAllowed());
    EXPECT_TRUE(reading.context->errors().isEmpty());
}

TEST(GraphicArchive, ReadingTakesValuesAsStoredAndBooleansAsNumbers)
{
    Reading reading;
    // Numbers stand in for YES and NO here, and the rotation lies beyond a full turn.
    Ref<Graphic> g = reading.read({{"Class", "Graphic"}, {"Rotation", 400.0}, {"IsLocked", 1},
                                   {"AllowConnections", 0}, {"Bounds", "{{2000000, 5}, {10, 10}}"}});
    ASSERT_TRUE(g);
    EXPECT_FLOAT_EQ(g->rotation(), 400); // no normalisation on load
    EXPECT_TRUE(g->isLocked());
    EXPECT_FALSE(g->allowConnections());
    // The x of 2000000 comes back as 0 while y and the size survive, so an extreme coordinate is
    // replaced on its own and not together with the whole rectangle.
    EXPECT_EQ(g->bounds(), QRectF(0, 5, 10, 10));
    // Zero is the default rotation, so the key disappears from the archive.
    g->reallySetRotation(0);
    EXPECT_FALSE(g->propertyListRepresentation(nullptr).contains("Rotation"));
}

TEST(GraphicArchive, TheFactoryMakesTheClassesOfLegacyNames)
{
    StandIns standIns({"ShapedGraphic", "ConnectedGraphic", "Group", "Subgraph", "TableGroup"});
    // This simple converter just changes the class name, which is enough to test the factory's
    // choice without building a real table. The StandIns destructor puts the real converter back.
    StandIns::registry().setMultiTextConverter([](const QVariantMap& multiText) {
        QVariantMap table = multiText;
        table.insert("Class", "TableGroup");
        return table;
    });
    struct Case {
        QVariantMap archive;
        QString made;
    };
    // A flag set to NO acts like a missing one. PolygonGraphic becomes ShapedGraphic and stays so
    // even with isConnectedShape set to YES, whereas an archive that names ShapedGraphic itself
    // turns into ConnectedGraphic.
    const Case cases[] = {
        {{{"Class", "ShapedGraphic"}}, "ShapedGraphic"},
        {{{"Class", "ShapedGraphic"}, {"isConnectedShape", "YES"}}, "ConnectedGraphic"},
        {{{"Class", "ShapedGraphic"}, {"isConnectedShape", "NO"}}, "ShapedGraphic"},
        {{{"Class", "Group"}, {"isSubgraph", "YES"}}, "Subgraph"},
        {{{"Class", "Group"}, {"isSubgraph", "NO"}}, "Group"},
        {{{"Class", "PolygonGraphic"}}, "ShapedGraphic"},
        {{{"Class", "PolygonGraphic"}, {"isConnectedShape", "YES"}}, "ShapedGraphic"},
        {{{"Class", "MultiTextGraphic"}}, "TableGroup"},
        {{{"Class", "Graphic"}}, "Graphic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.value("Class").toString().toStdString());
        Reading reading;
        Ref<Graphic> g = reading.read(c.archive);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->graphicType(), c.made);
    }
}

TEST(GraphicArchive, UnknownOrMissingClassesGiveNothingAndAnError)
{
    // Just a string counts as a class name, so the number 7 is reported like a missing class, as
    // "(null)".
    const std::pair<QVariantMap, QString> cases[] = {
        {{{"ID", 3}}, "Unknown graphic type (null)"},
        {{{"Class", 7}}, "Unknown graphic type (null)"},
        {{{"Class", "Gizmo"}}, "Unknown graphic type Gizmo"},
    };
    for (const auto& [archive, text] : cases) {
        Reading reading;
        LogCapture log;
        EXPECT_FALSE(reading.read(archive));
        ASSERT_EQ(reading.context->errors().size(), 1);
        const KMError& error = reading.context->errors().first();
        EXPECT_EQ(error.domain(), KMErrorDomain);
        EXPECT_EQ(error.code(), 4);
        EXPECT_EQ(error.localizedDescription(), text);
        // The same text goes to the log as well as to the error list.
        EXPECT_TRUE(log.lines().contains(text));
    }
}

TEST(GraphicArchive, AnExceptionWhileReadingIsCollectedAsError1)
{
    // Registered by hand, so the last line of the test has to take it out again.
    GraphicClassRegistry::shared().registerClass("ThrowingGraphic", [] { return Ref<Graphic>(Graphic::create<ThrowingGraphic>()); });
    Reading reading;
    EXPECT_FALSE(reading.read({{"Class", "ThrowingGraphic"}}));
    ASSERT_EQ(reading.context->errors().size(), 1);
    EXPECT_EQ(reading.context->errors().first().code(), 1);
    // The message joins the class name and the text of the exception, and code 1 sets it apart
    // from the code 4 of an unknown class.
    EXPECT_EQ(reading.context->errors().first().localizedDescription(), "Exception loading ThrowingGraphic: broken archive");
    GraphicClassRegistry::shared().unregisterClass("ThrowingGraphic");
}

TEST(GraphicArchive, ADuplicateIDIsResetAndLaterReferencesFindTheSecond)
{
    Reading reading;
    // Both graphics go through one context, which is how the second 7 is seen as a repeat.
    Ref<Graphic> first = reading.read({{"Class", "Graphic"}, {"ID", 7}});
    Ref<Graphic> second = reading.read({{"Class", "Graphic"}, {"ID", 7}});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->uniqueID(), 7);
    EXPECT_EQ(second->uniqueID(), 0);
    ASSERT_EQ(reading.context->errors().size(), 1);
    EXPECT_EQ(reading.context->errors().first().code(), 4);
    EXPECT_EQ(reading.context->errors().first().localizedDescription(),
              "More than one graphic in the saved document has an ID=7. Changing the id of one of them.");
    // The first graphic keeps its identifier, yet a lookup of 7 gives the second one, although its
    // own identifier is now 0. References read after the second graphic therefore lead to it.
    EXPECT_EQ(reading.context->graphicFromIDIdentifier(qint64(7)), second.get());
    // An identifier no int32 holds names no graphic.
    Ref<Graphic> huge = reading.read({{"Class", "Graphic"}, {"ID", qint64(1) << 40}});
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->uniqueID(), 0);
}

TEST(GraphicArchive, ACopyHasEqualArchivedKeysAndIsOnNoLayer)
{
    StandIns standIns({"Dressed"});
    CanvasFixture f;
    Ref<Graphic> original = fullyDressed();
    f.canvas->insertGraphic(original, 0, nullptr);
    Ref<Graphic> copied = original->copy();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->layer(), nullptr);
    // The archives match in full, identifier included, so the copy still carries 12 at this point.
    EXPECT_EQ(copied->propertyListRepresentation(nullptr), original->propertyListRepresentation(nullptr));
    EXPECT_EQ(copied->group(), nullptr);
    // Insertion on the canvas that already holds the original is what gives the copy an identifier
    // of its own.
    f.canvas->insertGraphic(copied, 0, nullptr);
    EXPECT_NE(copied->uniqueID(), original->uniqueID());
}

TEST(GraphicDragToken, OnlyALiveGraphicOfThisProcessIsFound)
{
    Ref<Graphic> g = Graphic::create<Graphic>();
    const QByteArray token = GraphicDragToken::tokenForGraphic(g.get());
    // The Ref returned here is a temporary that ends with the statement, so g stays the only owner
    // and can free the graphic below.
    EXPECT_EQ(GraphicDragToken::graphicForToken(token).get(), g.get());
    // Another process's token has another nonce; addresses and short data are no tokens.
    QByteArray foreign = token;
    // XOR with a value other than zero changes the byte whatever it was, so the altered token
    // cannot equal the real one.
    foreign[0] = char(foreign[0] ^ 0x5a);
    const quintptr address = quintptr(g.get());
    // The bare address of a living graphic must not pass for a token, or foreign data could be
    // taken as a pointer.
    const QByteArray pointerBytes(reinterpret_cast<const char*>(&address), sizeof(address));
    for (const QByteArray& bytes : {foreign, pointerBytes, pointerBytes.left(4), QByteArray(16, '\0'), QByteArray()})
        EXPECT_FALSE(GraphicDragToken::graphicForToken(bytes));
    // Frees the graphic while the token still exists. The lookup must answer null and not reach
    // for the old object.
    g = nullptr;
    EXPECT_FALSE(GraphicDragToken::graphicForToken(token)); // stale
}

// Mutated archives never crash and always give a graphic or a collected error.
TEST(GraphicArchive, MutatedArchivesGiveAGraphicOrAnError)
{
    StandIns standIns({"Dressed", "ShapedGraphic", "Group"});
    const QVariantMap base = fullyDressed()->propertyListRepresentation(nullptr);
    // The last two keys are missing from the base archive. Adding them lets a mutation reach the
    // factory's choices between classes.
    const QStringList keys = base.keys() + QStringList{"isSubgraph", "isConnectedShape"};
    // A fixed seed gives the same sequence on each run, so the index printed by a failure leads
    // back to the same archive, as long as the order of the draws below is not changed.
    std::mt19937 rng(20261213);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto randomValue = [&](int depth) -> QVariant {
        // A mix of plausible and broken text: rectangles with nan, overflow or negative size, RTF
        // that breaks off, class names the factory treats specially, and a number too large for 32
        // bits.
        static const char* const texts[] = {"YES", "NO", "", "{{nan, 1}, {2, 3}}", "{{1e400, -1e400}, {inf, 5}}",
                                            "{{0,0},{-5,-5}}", "{\\rtf1 {\\b x", "Dressed", "MultiTextGraphic",
                                            "PolygonGraphic", "Group", "ShapedGraphic", "{{", "9999999999"};
        switch (rng() % 11) {
        // Spreads the 32-bit draw over -2147483648 to 2147483647, so negative identifiers and
        // sizes occur too.
        case 0: return qint64(rng()) - qint64(1u << 31);
        case 1: return std::array{nan, inf, -inf, 1e308, -1e308, 400.0, -90.0, 0.0}[rng() % 8];
        case 2: return bool(rng() % 2);
        case 3: return QString::fromLatin1(texts[rng() % std::size(texts)]);
        case 4: return QByteArray(int(rng() % 16), char(rng()));
        case 5: return QDateTime::fromSecsSinceEpoch(qint64(rng()));
        case 6: return depth > 2 ? QVariant() : QVariant(QVariantList{qint64(1), "x"});
        // The outer type may be right while the inner values are wrong: a number as the link's
        // address and nan as a colour.
        case 7: return depth > 2 ? QVariant() : QVariant(QVariantMap{{"url", 5}, {"fill", QVariantMap{{"Color", nan}}}});
        case 8: return qint64(rng() % 8); // small IDs repeat, so identifiers collide
        case 9: return std::numeric_limits<qint64>::max();
        default: return QVariant();
        }
    };
    const int cases = TestSupport::randomCaseCount(kDefaultRandomCases);
    Reading reading; // one context for all, so identifiers cycle and repeat
    LogCapture log;
    for (int i = 0; i < cases; ++i) {
        QVariantMap archive = base;
        // One to five changes per archive. A key may be drawn twice, in which case the later
        // change wins.
        const int mutations = 1 + int(rng() % 5);
        for (int m = 0; m < mutations; ++m) {
            const QString key = keys[rng() % keys.size()];
            // About one draw in four removes the key; the others replace it or add it.
            if (rng() % 4 == 0)
                archive.remove(key);
            else
                archive.insert(key, randomValue(0));
        }
        // The context gathers errors over the whole run, so a failed read shows as growth in the
        // count and not as a list that is no longer empty.
        const qsizetype errorsBefore = reading.context->errors().size();
        Ref<Graphic> g = reading.read(archive);
        // A graphic may also come with an error, as with a repeated identifier. What must not
        // happen is a null graphic without a new error.
        ASSERT_TRUE(g || reading.context->errors().size() > errorsBefore) << i;
        if (!g)
            continue;
        // Infinite or nan input must not reach the geometry, where it would spread through later
        // calculations.
        const QRectF bounds = g->bounds();
        EXPECT_TRUE(std::isfinite(bounds.x()) && std::isfinite(bounds.y()) && std::isfinite(bounds.width())
                    && std::isfinite(bounds.height()));
        EXPECT_TRUE(std::isfinite(g->rotation()));
        // What was read can be used and written again.
        g->drawingBounds();
        // The results are not compared here; the calls have to get through whatever odd values
        // were loaded.
        g->setRotation(g->rotation() + 10);
        g->propertyListRepresentation(nullptr);
    }
}
