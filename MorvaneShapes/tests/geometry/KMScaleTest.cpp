/*
 * Exercises a drawing scale from text to numbers and back: parsing and formatting, edits that keep
 * the representative fraction, undo and notification through a delegate, and the unit tables
 * behind it all. The scale factor is the number of points that one display unit takes up, so "1 in
 * = 10 ft" gives 72 / 10 = 7.2, and the representative fraction is display length over paper
 * length, here 120. Several tests change state shared by the whole process, such as the screen
 * factor and the user defaults, and put it back before they end.
 */
#include "geometry/KMScale.h"
#include "geometry/KMScaleGrammar.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UndoManager.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/Ref.h"

#include <QVariant>

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// A canvas stand-in: hands out an undo manager and records what the scale tells it.
class RecordingCanvas : public KMScaleDelegate {
public:
    // Automatic grouping is off, so a test has to open and close a group around each edit it wants
    // to undo as one step.
    RecordingCanvas() { undo.setGroupsByEvent(false); }
    UndoManager* undoManagerForScale(KMScale*) override { return &undo; }
    void scaleFactorChangedByProportion(KMScale*, float proportion) override
    {
        // Kept in order of arrival, so a test sees both the values and how often the scale
        // reported a change.
        proportions.push_back(proportion);
    }
    UndoManager undo;
    std::vector<float> proportions;
};

Ref<KMScale> scaleFrom(const char* text)
{
    Ref<KMScale> scale = makeRef<KMScale>();
    // An ASSERT cannot be used in a function that returns a value, so after a bad text the caller
    // still gets a scale, in its initial state.
    EXPECT_TRUE(scale->setScaleString(QString::fromUtf8(text))) << text;
    return scale;
}

} // namespace

TEST(KMScale, InchesToFeetScaleAndItsStrings)
{
    Ref<KMScale> scale = scaleFrom("1 in = 10 ft");
    EXPECT_FLOAT_EQ(scale->scaleFactor(), 7.2f);
    EXPECT_FLOAT_EQ(scale->representativeFraction(), 120);
    EXPECT_EQ(scale->paperUnits(), KMScale::Inches);
    // The archived form always writes the inch fraction, even a zero one, whereas the shown form
    // drops it.
    EXPECT_EQ(scale->nonLocalizedScaleString(), QStringLiteral("1 0/72 in = 10 ft"));
    EXPECT_EQ(scale->enabledScaleString(), QStringLiteral("1 in = 10 ft"));

    // The archived form reads back to the same scale.
    Ref<KMScale> back = makeRef<KMScale>();
    // Passing false reads the text with the English unit names, matching the non-localized string.
    ASSERT_TRUE(back->setScaleString(scale->nonLocalizedScaleString(), false));
    EXPECT_EQ(back->paperNumber(), scale->paperNumber());
    EXPECT_EQ(back->paperUnits(), scale->paperUnits());
    EXPECT_EQ(back->displayNumber(), scale->displayNumber());
    EXPECT_EQ(back->displayUnits(), scale->displayUnits());
    EXPECT_EQ(back->enabledScaleString(), QStringLiteral("1 in = 10 ft"));
}

// Units that do not stand on paper are converted when the text is read: 1 mm is kept as 0.1 cm and
// 1 ft as 12 in. The display side stays as typed. Archived metric numbers carry three decimals.
TEST(KMScale, PaperSidesEndInPaperUnits)
{
    struct Case {
        const char* text;
        const char* archived;
        const char* shown;
    };
    const Case cases[] = {
        {"1 mm = 1 m", "0.100 cm = 1.000 m", "0.1 cm = 1 m"},
        {"1 ft = 100 ft", "12 0/72 in = 100 ft", "12 in = 100 ft"},
        {"2 p = 1 ft", "2p = 1 ft", "2p = 1 ft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<KMScale> scale = scaleFrom(c.text);
        EXPECT_EQ(scale->nonLocalizedScaleString(), QString::fromUtf8(c.archived));
        EXPECT_EQ(scale->enabledScaleString(), QString::fromUtf8(c.shown));
    }
}

// The unit decides the notation: feet split into feet and inches, the inch mark gives fractions,
// metric units give decimals. Text for editing is shortened, the other form keeps its full
// precision: a quarter inch reads 1/4 in the first and 144/576 in the second, as 0.25 * 576 = 144.
// Half a pica comes out as a bare 6, its points.
TEST(KMScale, LengthsFormatInMixedUnitsFractionsAndDecimals)
{
    struct Case {
        const char* scale;
        float lengthInDisplayUnits;
        bool forEditing;
        const char* text;
    };
    const Case cases[] = {
        {"1 in = 10 ft", 3.5f, true, "3 ft 6 in"},
        {"1 in = 10 ft", -3.5f, true, "-3 ft 6 in"},
        {"1 in = 10 ft", 3.0f, true, "3 ft"},
        {"1 in = 10 ft", 0.5f, true, "6 in"},
        {"1 p = 1 p", 0.5f, true, "6"},
        {"1 p = 1 p", 3.5f, true, "3p6"},
        // "in" reads as decimal inches; the inch mark keeps fractions.
        {"1 in = 1 in", 1.5f, true, "1.5 in"},
        {"1 in = 1 \"", 1.5f, true, "1 1/2\""},
        {"1 in = 1 \"", 0.25f, true, "1/4\""},
        {"1 in = 1 \"", 0.25f, false, "144/576\""},
        {"1 in = 1 \"", 2.0f, false, "2 0/576\""},
        {"1 cm = 1 m", 2.5f, true, "2.5 m"},
        {"1 cm = 1 m", 2.0f, false, "2.0000 m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " / " + c.text);
        Ref<KMScale> scale = scaleFrom(c.scale);
        // The formatter takes points, so 3.5 ft at 7.2 points a foot goes in as 25.2.
        const float points = c.lengthInDisplayUnits * scale->scaleFactor();
        EXPECT_EQ(scale->unitStringForValue(points, c.forEditing), QString::fromUtf8(c.text));
    }
}

TEST(KMScale, PaperUnitStringsIgnoreTheScale)
{
    Ref<KMScale> scale = scaleFrom("1 cm = 1 m");
    // These points would read as 2 m on the display side; the paper string has to say 2 cm.
    EXPECT_EQ(scale->paperUnitStringForValue(KMScale::scaleFactorForUnits(KMScale::Centimeters) * 2,
                                             0, true),
              QStringLiteral("2 cm"));
    EXPECT_EQ(scale->nonLocalizedScaleString(), QStringLiteral("1.000 cm = 1.000 m"));
}

TEST(KMScale, UnitlessScalesKeepThePaperUnit)
{
    Ref<KMScale> scale = scaleFrom("1 cm = 1 m");
    // Both sides take the centimetres already on paper, so the display side loses its metres. The
    // numbers are stored as 50 and 100, not reduced to 1 and 2.
    ASSERT_TRUE(scale->setScaleString(QStringLiteral("50%")));
    EXPECT_EQ(scale->paperNumber(), 50);
    EXPECT_EQ(scale->displayNumber(), 100);
    EXPECT_EQ(scale->paperUnits(), KMScale::Centimeters);
    EXPECT_EQ(scale->displayUnits(), KMScale::Centimeters);
}

// Some texts are commands rather than scales, matched without regard to case. They pass validation
// and, when set, switch the scale off and bring the display side back to 1 in the paper unit.
TEST(KMScale, NoScaleTextsSwitchTheScaleOff)
{
    Ref<KMScale> scale = scaleFrom("1 in = 10 ft");
    EXPECT_TRUE(KMScale::validateScaleString(QStringLiteral("no SCALE")));
    EXPECT_TRUE(KMScale::validateScaleString(QStringLiteral("reset scale")));
    EXPECT_TRUE(KMScale::validateScaleString(QStringLiteral("1:20")));
    EXPECT_FALSE(KMScale::validateScaleString(QStringLiteral("1 in = 10")));
    EXPECT_EQ(scale->displayNumber(), 10) << "validating changes no scale";

    ASSERT_TRUE(scale->setScaleString(QStringLiteral("No Scale")));
    EXPECT_FALSE(scale->scaleEnabled());
    EXPECT_EQ(scale->scaleString(), QStringLiteral("No scale"));
    EXPECT_EQ(scale->displayUnits(), KMScale::Inches);
    EXPECT_EQ(scale->displayNumber(), 1);
    // Rejected because only one side names a unit.
    EXPECT_FALSE(scale->setScaleString(QStringLiteral("1 in = 10")));
}

TEST(KMScale, RepresentativeFractionEdits)
{
    Ref<KMScale> scale = scaleFrom("1 in = 10 ft");
    // Zero and values below the accepted minimum are ignored, which leaves the fraction at 120.
    scale->setRepresentativeFraction(0);
    scale->setRepresentativeFraction(1e-11f);
    EXPECT_FLOAT_EQ(scale->representativeFraction(), 120);
    // The sign is dropped. With 1 in on paper, 240 in are 20 ft.
    scale->setRepresentativeFraction(-240);
    EXPECT_FLOAT_EQ(scale->representativeFraction(), 240);
    EXPECT_FLOAT_EQ(scale->displayNumber(), 20);

    // A metric display unit moves the paper side to centimetres, fraction kept.
    scale->setRepresentativeFractionUnits(KMScale::Meters);
    EXPECT_EQ(scale->paperUnits(), KMScale::Centimeters);
    EXPECT_FLOAT_EQ(scale->paperNumber(), 1);
    EXPECT_FLOAT_EQ(scale->displayNumber(), 2.4f);
    EXPECT_FLOAT_EQ(scale->representativeFraction(), 240);

    // The paper number stays 1, so the display side has to absorb the change: 1 in stands for 240
    // * 72 points, and divided by 2834.6457 points a metre that is about 6.096.
    scale->setPaperUnitsAndRetainFraction(KMScale::Inches);
    EXPECT_EQ(scale->paperUnits(), KMScale::Inches);
    EXPECT_FLOAT_EQ(scale->displayNumber(), 240 * 72 / 2834.6457f);
    EXPECT_NEAR(scale->representativeFraction(), 240, 1e-3);

    // Equal units that may stand on paper move together.
    Ref<KMScale> same = scaleFrom("1 cm = 1 cm");
    same->setRepresentativeFractionUnits(KMScale::Points);
    EXPECT_EQ(same->paperUnits(), KMScale::Points);
    EXPECT_EQ(same->displayUnits(), KMScale::Points);
}

TEST(KMScale, EditsUndoAndNotifyThroughTheCanvas)
{
    // Declared before the scale, so it outlives the local reference to a scale that has been given
    // its address.
    RecordingCanvas canvas;
    Ref<KMScale> scale = scaleFrom("1 in = 10 ft");
    // Attached only after the first text is read, so that the initial setup does not show up as an
    // edit.
    scale->setDelegate(&canvas);
    int notifications = 0;
    // Only its address is used, as the key under which the observer is added and later removed.
    int observer = 0;
    NotificationCenter::defaultCenter().addObserver(
        &observer, UnitChangeNotification, scale.get(),
        [&](const Notification&) { ++notifications; });

    canvas.undo.beginUndoGrouping();
    ASSERT_TRUE(scale->setScaleString(QStringLiteral("1 in = 20 ft")));
    canvas.undo.endUndoGrouping();
    // Going from 10 to 20 ft halves the points per foot, 3.6 / 7.2 = 0.5.
    EXPECT_EQ(canvas.proportions, std::vector<float>{0.5f});
    EXPECT_EQ(notifications, 1);

    canvas.undo.undo();
    EXPECT_EQ(scale->displayNumber(), 10);
    EXPECT_FLOAT_EQ(scale->representativeFraction(), 120);
    EXPECT_EQ(canvas.proportions.size(), 1u) << "undo does not rescale the graphics";
    canvas.undo.redo();
    EXPECT_EQ(scale->displayNumber(), 20);

    canvas.undo.beginUndoGrouping();
    // Reading the text had switched the scale on, so undoing this step has to switch it on again.
    scale->setScaleEnabled(false);
    canvas.undo.endUndoGrouping();
    EXPECT_FALSE(scale->scaleEnabled());
    canvas.undo.undo();
    EXPECT_TRUE(scale->scaleEnabled());

    // The callback refers to local variables, so it has to go before they do.
    NotificationCenter::defaultCenter().removeObserver(&observer);
    // Drops the recorded steps while the scale and the canvas both still exist.
    canvas.undo.removeAllActions();
}

// With the flag set, the factor comes from the screen's DPI, 96 / 72 = 1.3333; otherwise from the
// stored preference, 144 / 72 = 2. Whatever cannot serve as a DPI gives 1.
TEST(KMScale, ScreenFactorFromTheUserDefaults)
{
    EXPECT_FLOAT_EQ(KMScale::screenFactorFromDefaults(true, {}, 96), 1.3333334f);
    EXPECT_FLOAT_EQ(KMScale::screenFactorFromDefaults(true, {}, 0), 1);
    EXPECT_FLOAT_EQ(KMScale::screenFactorFromDefaults(false, QStringLiteral("144"), 96), 2);
    // A DPI of 0 (or nonsense) counts as unset rather than scaling lengths to infinity.
    for (const char* dpi : {"0", "-72", "abc", ""})
        EXPECT_FLOAT_EQ(KMScale::screenFactorFromDefaults(false, QString::fromUtf8(dpi), 96), 1);
    EXPECT_FLOAT_EQ(KMScale::screenFactorFromDefaults(false, QVariant(), 96), 1);

    // The factor is shared by the whole process, so the old one is kept and put back at the end.
    // At 96 / 72 an inch is 96 and a point 1.3333, while a pixel stays 1.
    const float previous = KMScale::setScreenFactorForTesting(96.0f / 72);
    EXPECT_FLOAT_EQ(KMScale::scaleFactorForUnits(KMScale::Inches), 96);
    EXPECT_FLOAT_EQ(KMScale::scaleFactorForUnits(KMScale::Points), 1.3333334f);
    EXPECT_FLOAT_EQ(KMScale::scaleFactorForUnits(KMScale::Pixels), 1);
    EXPECT_FLOAT_EQ(KMScale::scaleFactorForUnits(16), 1);
    KMScale::setScreenFactorForTesting(previous);
}

// Word abbreviations start with a space so that they can follow a number directly, and a code
// without an entry yields a question mark. The smallest valid representative fraction is 1e-10
// itself.
TEST(KMScale, UnitTable)
{
    EXPECT_EQ(KMScale::nameForUnits(KMScale::InchMark), QStringLiteral("inches (\")"));
    EXPECT_EQ(KMScale::nameForUnits(KMScale::PicaPoints), QString());
    EXPECT_EQ(KMScale::abbreviationForUnits(KMScale::Angstroms), QStringLiteral(" \u00C5"));
    EXPECT_EQ(KMScale::abbreviationForUnits(42), QStringLiteral("?"));
    EXPECT_EQ(KMScale::smallerUnitsForUnits(KMScale::Yards), KMScale::Feet);
    EXPECT_EQ(KMScale::largerUnitsForUnits(KMScale::PicaPoints), KMScale::Picas);
    EXPECT_FLOAT_EQ(KMScale::scaleFactorForUnits(KMScale::Kilometers), 2834645.7f);
    EXPECT_FLOAT_EQ(KMScale::scaleFactorForUnits(KMScale::AstronomicalUnits), 424056961759304.7f);
    EXPECT_TRUE(KMScale::validateRepresentativeFraction(1e-10f));
    EXPECT_FALSE(KMScale::validateRepresentativeFraction(9e-11f));
}

TEST(KMScale, AbbreviationsAndAliases)
{
    struct Case {
        const char* word;
        bool localized;
        int units;
    };
    const Case cases[] = {
        {"in", true, KMScale::DecimalInches}, // the later code of a shared abbreviation wins
        {"IN", false, KMScale::DecimalInches},
        {"\"", true, KMScale::InchMark},
        {"inches", true, KMScale::DecimalInches},
        {"Feet", false, KMScale::Feet},
        {"p", true, KMScale::Picas},
        {"metres", true, KMScale::Meters},
        {"metres", false, 0}, // the English table takes US spellings
        {"meters", false, KMScale::Meters},
        {"furlong", true, 0},
    };
    // Lookup ignores case, and an unknown word gives 0, which is no unit.
    for (const auto& c : cases)
        EXPECT_EQ(KMScale::unitsForAbbreviation(QString::fromUtf8(c.word), c.localized), c.units)
            << c.word;

    // A table of its own, so the tables used for parsing stay untouched.
    QHash<QString, int> table{{QStringLiteral("cm"), KMScale::Centimeters}};
    const QVariantList aliases{
        QVariantMap{{QStringLiteral("unit"), QStringLiteral("cm")},
                    {QStringLiteral("aliases"), QVariantList{QStringLiteral("Zentimeter")}}},
        QVariantMap{{QStringLiteral("unit"), QStringLiteral("league")},
                    {QStringLiteral("aliases"), QVariantList{QStringLiteral("lg")}}},
    };
    // Aliases are stored in lower case, ready for lookup. The entry for "league" is skipped
    // because the table has no such unit to attach it to.
    KMScale::addUnitAliases(table, aliases);
    EXPECT_EQ(table.value(QStringLiteral("zentimeter")), KMScale::Centimeters);
    EXPECT_FALSE(table.contains(QStringLiteral("lg")));
}

// Reading an archived text uses the English names, which do not know "metres". That choice must
// last for the one call only: the localized parses that follow have to find the word again.
TEST(KMScale, ReadingAnArchivedScaleKeepsLocalizedUnitNames)
{
    Ref<KMScale> archived = makeRef<KMScale>();
    ASSERT_TRUE(archived->setScaleString(QStringLiteral("1 in = 10 ft"), false));
    double value = 0;
    int units = 0;
    EXPECT_TRUE(KMDistanceParse(&value, &units, QStringLiteral("2 metres")));
    EXPECT_EQ(units, KMScale::Meters);
    EXPECT_TRUE(archived->setScaleString(QStringLiteral("1 cm = 2 metres")));
}

TEST(KMScale, RulerUnitsAreRegisteredOncePerName)
{
    Ref<KMScale> scale = scaleFrom("1 in = 10 ft");
    const QString name = scale->rulerUnits();
    EXPECT_EQ(name, QStringLiteral("1 in = 10 ft"));
    const auto unit = KMScale::registeredRulerUnit(name);
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(unit->abbreviation, QStringLiteral(" ft"));
    EXPECT_FLOAT_EQ(unit->unitToPointsConversionFactor, 7.2f);
    EXPECT_EQ(unit->stepUpCycle, (QList<double>{5, 2, 10}));
    EXPECT_EQ(unit->stepDownCycle, (QList<double>{0.5, 0.5, 1.0 / 3}));

    Ref<KMScale> decimal = scaleFrom("1 in = 1 in");
    // Inches and decimal inches share the abbreviation "in", so the ruler name gets a suffix;
    // otherwise two different units would be registered under one name.
    decimal->setDisplay(1, KMScale::DecimalInches, 1, KMScale::Inches);
    EXPECT_EQ(decimal->rulerUnits(), QStringLiteral("1 in = 1 in-d"));

    // Uncapped, the factor would be 1000 * 864 = 864000 points per centimetre. It is held at
    // 10000, with step cycles of their own.
    Ref<KMScale> large = scaleFrom("1000 ft = 1 cm");
    const auto capped = KMScale::registeredRulerUnit(large->rulerUnits());
    ASSERT_TRUE(capped.has_value());
    EXPECT_FLOAT_EQ(capped->unitToPointsConversionFactor, 10000);
    EXPECT_EQ(capped->stepUpCycle, QList<double>{10});
    EXPECT_EQ(capped->stepDownCycle, QList<double>{0.0001});
}

TEST(KMScale, NewScalesStartFromThePreferences)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The defaults belong to the whole process, so the current values are kept and registered
    // again at the end. The loop uses only EXPECT checks, which do not return early, so the
    // restore is reached.
    const QVariantMap saved{
        {KMScale::defaultScaleKey(), defaults.objectForKey(KMScale::defaultScaleKey())},
        {QStringLiteral("MorvaneRulerUnits"),
         defaults.objectForKey(QStringLiteral("MorvaneRulerUnits"))},
    };
    struct Case {
        const char* rulerUnits;
        const char* defaultScale;
        const char* scale;
        int paperUnits;
    };
    // The ruler unit applies first, with points for a name it does not know. A default scale then
    // replaces it, provided that it parses.
    const Case cases[] = {
        {"Centimeters", "", "1 cm = 1 cm", KMScale::Centimeters},
        {"Picas", "", "1p = 1p", KMScale::Picas},
        {"Furlongs", "", "1 pt = 1 pt", KMScale::Points},
        {"Inches", "1 in = 10 ft", "1 in = 10 ft", KMScale::Inches},
        // A default without units takes the ruler unit; one that no longer parses is ignored.
        {"Centimeters", "1:100", "1 cm = 100 cm", KMScale::Centimeters},
        {"Centimeters", "1 in = ", "1 cm = 1 cm", KMScale::Centimeters},
    };
    LogCapture quiet;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        defaults.registerDefaults({
            {QStringLiteral("MorvaneRulerUnits"), QString::fromUtf8(c.rulerUnits)},
            {KMScale::defaultScaleKey(), QString::fromUtf8(c.defaultScale)},
        });
        // Has to be created after the defaults are registered, since it reads them as it is made.
        const Ref<KMScale> scale = makeRef<KMScale>();
        // The plain scale string of a scale that is off says "No scale", so the test asks for the
        // text it would have when on.
        EXPECT_EQ(scale->enabledScaleString(), QString::fromUtf8(c.scale));
        EXPECT_EQ(scale->paperUnits(), c.paperUnits);
        EXPECT_FALSE(scale->scaleEnabled()) << "a new scale is not switched on";
    }
    defaults.registerDefaults(saved);
}
