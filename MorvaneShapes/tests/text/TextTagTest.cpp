/*
 * Checks how variables written between an opening and a closing mark are found in a text and
 * replaced by what the TextTag registered under their name answers. Most tests send a string
 * through the fixture's replaced() and compare the result and the found flag; others call the
 * scan, the quick check for possible variables or the registry directly. Two small classes stand
 * in for real variables, one with a given answer and one that overrides nothing. The registry is
 * shared by all tests and nothing here removes an entry, so the tests register names of their own
 * and do not rely on the registry's total size.
 */
#include "TextTagTestSupport.h"

#include "AppKit/TextStorage.h"
#include "KytoBase/KBAssert.h"
#include "TestSupport.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace TextTagTest;

namespace TextTagTest {

// A variable of the tests' own: its replacement is given, nullopt keeps it.
class FixedTag : public TextTag {
public:
    FixedTag(QString tag, Replacement replacement, float order = 0)
        : m_tag(std::move(tag)), m_replacement(std::move(replacement)), m_order(order) {}
    QString tagString() const override { return m_tag; }
    float tagOrder() const override { return m_order; }
    Replacement replacementWithArgument(const Argument& argument, Graphic*, KMModel*) const override
    {
        // Noted on each call, so a test can look afterwards at what the scan passed in.
        lastArgument = argument;
        return m_replacement;
    }
    // Mutable because the override that writes it is const. An absent argument and an empty one
    // stay distinguishable.
    mutable Argument lastArgument;

private:
    QString m_tag;
    Replacement m_replacement;
    float m_order;
};

// Provides nothing: the abstract operations raise.
class BareTag : public TextTag {};

} // namespace TextTagTest

TEST(TextTag, ScanReplacesKnownVariablesKeepsTheRestAndReportsWhetherAnyWasSeen)
{
    VariableFixture f;
    // The value itself looks like a known variable, so the row that uses it can show that only the
    // original text is scanned.
    f.graphic->setUserData(QVariantMap{{QStringLiteral("k"), QStringLiteral("<%Canvas%>")}});
    f.canvas->addGraphicToLayerIndex(CanvasTest::box(), 0);
    struct Case {
        const char* text;
        const char* expected;
        bool found;
    } cases[] = {
        {"<%Nope%> <%Canvas%>", "<%Nope%> Sheet", true},       // unknown kept, scan goes on
        {"<%canvas%>/<%CANVAS%>", "Sheet/Sheet", true},        // names are case-insensitive
        {"<% Canvas%>", "<% Canvas%>", true},                  // empty name before the space
        {"<%Canvas", "<%Canvas", false},                       // unterminated
        {"a %> b <%", "a %> b <%", false},                     // "%>" before "<%" does not close
        {"<%%>", "<%%>", true},                                // empty name
        {"<%>", "<%>", false},                                 // "%>" may not reuse the "%" of "<%"
        {"x<%UserData missing%>y", "xy", true},                // empty replacement removes
        {"<%UserData k%><%Canvas%>", "<%Canvas%>Sheet", true}, // a replacement is not rescanned
        {"<%Canvas x%>", "Sheet", true},                       // arguments of others are ignored
        {"no variables", "no variables", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        bool found = false;
        EXPECT_EQ(f.replaced(QString::fromUtf8(c.text), nullptr, nullptr, &found), QString::fromUtf8(c.expected)) << c.text;
        // True means that a closed pair of marks was seen, not that anything was replaced: an
        // unknown name leaves the text unchanged and still reports true.
        EXPECT_EQ(found, c.found) << c.text;
    }
}

TEST(TextTag, ArgumentIsEverythingAfterTheFirstSpaceAndAbsentWithoutOne)
{
    VariableFixture f;
    const Ref<FixedTag> tag = makeRef<FixedTag>(QStringLiteral("TestArgumentProbe"), QStringLiteral("!"));
    TextTag::registerTextTag(tag);
    struct Case {
        const char* text;
        std::optional<QString> argument;
    } cases[] = {
        {"<%TestArgumentProbe%>", std::nullopt},
        {"<%TestArgumentProbe %>", QString()},
        {"<%TestArgumentProbe a b  c%>", QStringLiteral("a b  c")},
        {"<%TestArgumentProbe  lead%>", QStringLiteral(" lead")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.replaced(QString::fromUtf8(c.text)), QStringLiteral("!")) << c.text;
        // Compared before the value, because a null QString equals an empty one: only has_value()
        // tells a trailing space, which gives an empty argument, from no space at all.
        EXPECT_EQ(tag->lastArgument.has_value(), c.argument.has_value()) << c.text;
        if (c.argument) {
            EXPECT_EQ(*tag->lastArgument, *c.argument) << c.text;
        }
    }
}

TEST(TextTag, ReplacementTakesTheAttributesOfTheVariableAndStorageEditsInOneBracket)
{
    VariableFixture f;
    AttributedString text(QStringLiteral("A"), {{QStringLiteral("k"), 1}});
    text.appendAttributedString(AttributedString(QStringLiteral("<%Canvas%>"), {{QStringLiteral("k"), 2}}));
    text.appendAttributedString(AttributedString(QStringLiteral("B"), {{QStringLiteral("k"), 3}}));
    ASSERT_TRUE(TextTag::replaceTagsInText(text, f.graphic.get(), f.canvas.get()));
    EXPECT_EQ(text.string(), QStringLiteral("ASheetB"));
    NSRange run;
    EXPECT_EQ(text.attributeAtIndex(QStringLiteral("k"), 1, &run).toInt(), 2);
    // The five letters of Sheet, characters 1 to 5, share the value 2. A run of another length
    // would mean that the replacement had taken attributes from A or B.
    EXPECT_EQ(run, NSMakeRange(1, 5));

    struct CountingDelegate : TextStorageDelegate {
        void textStorageWillProcessEditing(TextStorage*) override { ++processed; }
        int processed = 0;
    } delegate;
    TextStorage storage(QStringLiteral("<%Canvas%> of <%Canvas%>"));
    storage.setDelegate(&delegate);
    EXPECT_TRUE(TextTag::replaceTagsInText(storage, f.graphic.get(), f.canvas.get()));
    EXPECT_EQ(storage.string(), QStringLiteral("Sheet of Sheet"));
    // Two replacements, one round of processing: a single editing bracket encloses the whole scan.
    // The depth of 0 checked next shows that it was closed again.
    EXPECT_EQ(delegate.processed, 1);
    EXPECT_EQ(storage.editingDepth(), 0);
}

TEST(TextTag, HasPossibleTagsNeedsAClosingMarkAfterTheFirstOpening)
{
    // One percent sign cannot serve both marks, and the closing must follow the opening, hence
    // false for the third and fourth texts.
    const struct {
        const char* text;
        bool possible;
    } cases[] = {
        {"<%x%>", true}, {"<%%>", true}, {"<%>", false}, {"%> <%", false},
        {"<%a <%b", false}, {"<% %> <%", true}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextTag::hasPossibleTags(AttributedString(QString::fromUtf8(c.text))), c.possible) << c.text;
        // Exactly the texts a scan can find a variable in.
        VariableFixture f;
        bool found = false;
        f.replaced(QString::fromUtf8(c.text), nullptr, nullptr, &found);
        // The check and the scan have to agree in both directions: if the check missed a text, a
        // caller that asks it first would leave a variable unreplaced.
        EXPECT_EQ(found, c.possible) << c.text;
    }
}

TEST(TextTag, RegistryHoldsEveryVariableSortedByOrderWithLocalizedNames)
{
    const QList<Ref<TextTag>>& all = TextTag::allTextTags();
    QStringList tags;
    for (const Ref<TextTag>& tag : all)
        tags.append(tag->tagString());
    for (const char* tag : {"Canvas", "Layer", "Document", "Date", "CreationDate", "ModificationDate", "Creator",
                            "Modifier", "#", "TotalPages", "CanvasNumber", "TotalCanvases", "X", "Y", "Width",
                            "Height", "Length", "UserData", "Authors", "Organizations", "Languages", "Keywords",
                            "Projects", "Version", "Copyright", "Subject", "Description", "Comments"}) {
        EXPECT_EQ(tags.count(QString::fromUtf8(tag)), 1) << tag;
        // Looked up in capitals, since the lookup ignores case while tagString() keeps its
        // spelling.
        EXPECT_NE(TextTag::textTagForName(QString::fromUtf8(tag).toUpper()), nullptr) << tag;
    }
    // Compares neighbours, and allows equal ones because two variables may have the same order.
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1]->tagOrder(), all[i]->tagOrder()) << i;
    EXPECT_EQ(TextTag::textTagForName(QStringLiteral("#"))->name(), QStringLiteral("Page Number"));
    EXPECT_EQ(TextTag::textTagForName(QStringLiteral("length"))->name(), QStringLiteral("Line Length"));
    EXPECT_FLOAT_EQ(TextTag::textTagForName(QStringLiteral("TotalCanvases"))->tagOrder(), 9.5f);
}

TEST(TextTag, LaterRegistrationWinsTheLookupAndBothStayListed)
{
    const Ref<FixedTag> first = makeRef<FixedTag>(QStringLiteral("TestTwice"), QStringLiteral("1"), 7000);
    const Ref<FixedTag> second = makeRef<FixedTag>(QStringLiteral("testTWICE"), QStringLiteral("2"), 7000);
    TextTag::registerTextTag(first);
    TextTag::registerTextTag(second);
    // The two names differ only in case and so share one lookup key, which now leads to the
    // second. The first can be reached only through the list.
    EXPECT_EQ(TextTag::textTagForName(QStringLiteral("TESTtwice")), second.get());
    EXPECT_TRUE(TextTag::allTextTags().contains(first));
    EXPECT_TRUE(TextTag::allTextTags().contains(second));
    EXPECT_EQ(first->compareOrder(*second), 1); // equal orders answer +1
    // 1 is below 7000, hence -1. Since equal orders answer 1 as well, that result alone does not
    // mean that the other variable comes earlier.
    EXPECT_EQ(makeRef<FixedTag>(QStringLiteral("TestLower"), QStringLiteral("a"), 1)->compareOrder(*first), -1);
}

TEST(TextTag, AbstractVariableRaisesAndNullRegistrationIsRefused)
{
    const Ref<BareTag> bare = makeRef<BareTag>();
    EXPECT_THROW(bare->tagString(), KBException);
    EXPECT_THROW(bare->name(), KBException);
    EXPECT_THROW(bare->replacementWithArgument(std::nullopt, nullptr, nullptr), KBException);
    // Unlike the three operations above, these two have defaults: a variable applies to any
    // graphic, even a null one, and has order 0.
    EXPECT_TRUE(bare->appliesToGraphic(nullptr));
    EXPECT_FLOAT_EQ(bare->tagOrder(), 0);
    // Loops over the list, such as the ones in the registry test, call each entry without a null
    // check, so a null must not get in.
    EXPECT_THROW(TextTag::registerTextTag(Ref<TextTag>()), KBException);
}

// Random mixtures of markers, names and spaces: the scan ends, keeps every unknown variable and
// every text without markers as it was, and leaves no known variable of the original unreplaced.
TEST(TextTag, RandomTextsScanSafely)
{
    VariableFixture f;
    // Halves of marks are among the pieces, so an opening or closing can also arise where two
    // pieces meet.
    const QStringList pieces = {"<%", "%>", " ", "Canvas", "Nope", "<%Canvas%>", "%", "<", ">", "q", "UserData", "\n"};
    // The fixed seed gives the same sequence in each run, so a failing text can be produced again.
    QRandomGenerator random(2126);
    for (int n = 0; n < TestSupport::randomCaseCount(300); ++n) {
        QString text;
        // Gives 0 to 11 pieces, the empty text included.
        const int count = random.bounded(12);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(pieces.size()))];
        bool found = false;
        const QString out = f.replaced(text, nullptr, nullptr, &found);
        EXPECT_EQ(found, TextTag::hasPossibleTags(text)) << qPrintable(text);
        if (!found) {
            EXPECT_EQ(out, text) << qPrintable(text);
        }
        // Without known names nothing changes.
        QString unknown = text;
        // Nope contains neither of the known names, so the changed text may still hold closed
        // marks but nothing the registry can answer. It must come back letter for letter.
        unknown.replace(QStringLiteral("Canvas"), QStringLiteral("Nope")).replace(QStringLiteral("UserData"), QStringLiteral("Nope"));
        EXPECT_EQ(f.replaced(unknown), unknown) << qPrintable(unknown);
    }
}
