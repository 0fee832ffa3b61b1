/*
 * Drives the shadow element of a style through its setters, its property-list reading and writing,
 * and its similarity and description. The setter test puts a graphic on a canvas so that change
 * reports and undo can be observed; the other tests work on free-standing elements. The two
 * helpers cover the archive directions, and the writing test feeds one into the other for a round
 * trip. A fresh element has vector (0, 4) and fuzziness 8, the values most expectations are
 * measured against.
 */
#include "CanvasTestSupport.h"
#include "StyleTestSupport.h"

#include "archiving/PropertyListImportContext.h"

#include "KytoAppKit/KAColor.h"

#include <gtest/gtest.h>

using namespace CanvasTest;
using namespace StyleTest;

namespace {

QVariantMap shadowArchive(const ShadowStyleElement* shadow, const ShadowStyleElement* defaultElement)
{
    return shadow->propertyListRepresentation(nullptr, defaultElement);
}

// Gives the element a vector other than the default before loading, so a result of (0, 4) proves
// that a missing key resets the value instead of leaving the old one in place.
Ref<ShadowStyleElement> loaded(const QVariantMap& dictionary, qint32 version = 6, QPointF before = {3, 3})
{
    Ref<ShadowStyleElement> shadow = makeRef<ShadowStyleElement>();
    shadow->setShadowVector(before);
    Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    context->setLoadingVersion(version);
    shadow->loadPropertyListRepresentation(dictionary, context.get());
    return shadow;
}

} // namespace

// The setters clamp, report their bits (0x8 for the vector, 0x4 otherwise) and undo.
TEST(ShadowStyleElementSetters, ClampReportAndUndo)
{
    CanvasFixture f;
    Ref<SolidStyleGraphic> g = solid();
    f.canvas->addGraphicToLayerIndex(g, 0);
    ShadowStyleElement* shadow = g->style()->shadowStyle();
    g->changes.clear();
    {
        // The inner block bounds the life of the step object, so the step is over before undo()
        // runs below.
        UndoStep step(f.document.get());
        shadow->setShadowVector({20000, -30000});
    }
    // Each coordinate is clamped on its own: 20000 becomes 10000 and -30000 becomes -10000.
    EXPECT_EQ(shadow->shadowVector(), QPointF(10000, -10000));
    EXPECT_EQ(g->changes, QList<qint32>{0x8});
    f.undo()->undo();
    EXPECT_EQ(shadow->shadowVector(), QPointF(0, 4));

    struct Case {
        const char* name;
        float fuzziness;
        float stored;
    };
    for (const Case& c : {Case{"negative", -3, 0}, Case{"huge", 5e6f, ShadowStyleElement::kMaxFuzziness},
                          Case{"not a number", std::nanf(""), 0}, Case{"plain", 12.5f, 12.5f}}) {
        // Going back to 8 makes every case a real change whatever the case before it stored. The
        // list is cleared afterwards because this reset can itself report a change.
        shadow->setFuzziness(8);
        g->changes.clear();
        shadow->setFuzziness(c.fuzziness);
        EXPECT_EQ(shadow->fuzziness(), c.stored) << c.name;
        EXPECT_EQ(g->changes, QList<qint32>{0x4}) << c.name;
    }
    // Fuzziness is still 12.5 from the last case, so setting it again must stay silent. The vector
    // (10001, -12000) clamps to the (10000, -10000) set here, which shows that the comparison uses
    // the clamped value and not the argument.
    shadow->setShadowVector({10000, -10000});
    g->changes.clear();
    shadow->setFuzziness(12.5f);
    shadow->setShadowVector({10001, -12000});
    EXPECT_TRUE(g->changes.isEmpty()) << "a value that clamps to the current one is no change";

    shadow->setDrawImmediatelyBeneath(true);
    EXPECT_EQ(g->changes, QList<qint32>{0x4});
    g->changes.clear();
    shadow->setDraws(false);
    EXPECT_EQ(g->changes, (QList<qint32>{0x4, 0x4})) << "reported first, then by the colour element";
}

// Reading: missing keys give the class defaults, the version-1 colour rule, the "Beneath"
// string, and damaged values kept within the setters' limits.
TEST(ShadowStyleElementArchive, ReadingAppliesDefaultsVersionRuleAndClamps)
{
    const QVariant opaqueBlack = KAColor::propertyListRepresentation(Color::colorWithCalibratedRed(0, 0, 0, 1));
    const QVariant halfRed = KAColor::propertyListRepresentation(kHalfRed);

    Ref<ShadowStyleElement> plain = loaded({});
    EXPECT_EQ(plain->shadowVector(), QPointF(0, 4)) << "the default, not the vector held before";
    EXPECT_EQ(plain->fuzziness(), 8);
    EXPECT_FALSE(plain->drawImmediatelyBeneath());

    // Version 1 turns opaque black into black at alpha 0.5 but leaves the half-transparent red as
    // stored. From the same dictionary, version 2 keeps alpha 1.
    EXPECT_EQ(loaded({{"Color", opaqueBlack}}, 1)->color().alphaComponent(), 0.5);
    EXPECT_EQ(loaded({{"Color", halfRed}}, 1)->color(), kHalfRed);
    EXPECT_EQ(loaded({{"Color", opaqueBlack}}, 2)->color().alphaComponent(), 1.0);

    // Only the exact upper-case string counts as on.
    EXPECT_TRUE(loaded({{"Beneath", "YES"}})->drawImmediatelyBeneath());
    EXPECT_FALSE(loaded({{"Beneath", "yes"}})->drawImmediatelyBeneath());

    struct Case {
        const char* name;
        QVariantMap dictionary;
        QPointF vector;
        float fuzziness;
    };
    // A key absent from a row must give its default, hence 8 beside the huge vector and (0, 4)
    // beside the fuzziness rows. A number out of range goes to the nearest limit, while text that
    // is no number falls back to 8 and not to 0.
    const Case cases[] = {
        {"stored", {{"ShadowVector", "{2.5, -6}"}, {"Fuzziness", 3.25}}, {2.5, -6}, 3.25f},
        {"huge vector", {{"ShadowVector", "{1e9, -1e12}"}}, {10000, -10000}, 8},
        {"huge fuzziness", {{"Fuzziness", 1e30}}, {0, 4}, ShadowStyleElement::kMaxFuzziness},
        {"negative fuzziness", {{"Fuzziness", -40}}, {0, 4}, 0},
        {"fuzziness of the wrong type", {{"Fuzziness", "lots"}}, {0, 4}, 8},
    };
    for (const Case& c : cases) {
        Ref<ShadowStyleElement> shadow = loaded(c.dictionary);
        EXPECT_EQ(shadow->shadowVector(), c.vector) << c.name;
        EXPECT_EQ(shadow->fuzziness(), c.fuzziness) << c.name;
    }
}

// Writing: vector and fuzziness only where they differ from the default element, "Beneath"
// only when on; a style dictionary carries everything.
TEST(ShadowStyleElementArchive, WritingAndStyleDictionaries)
{
    Ref<ShadowStyleElement> base = makeRef<ShadowStyleElement>();
    Ref<ShadowStyleElement> shadow = makeRef<ShadowStyleElement>();
    EXPECT_TRUE(shadowArchive(shadow.get(), base.get()).isEmpty());
    // Without a default element there is nothing to compare with, so even default values are
    // written. "Beneath" is missing from the keys because the flag is off.
    EXPECT_EQ(shadowArchive(shadow.get(), nullptr).keys(),
              (QStringList{"Color", "Draws", "Fuzziness", "ShadowVector"}));
    shadow->setFuzziness(2);
    EXPECT_EQ(shadowArchive(shadow.get(), base.get()).keys(), QStringList{"Fuzziness"});
    // Here the two elements differ in the flag, yet nothing is written for it, since the archive
    // can state only that it is on.
    base->setDrawImmediatelyBeneath(true);
    EXPECT_FALSE(shadowArchive(shadow.get(), base.get()).contains("Beneath")) << "off is never written";
    shadow->setDrawImmediatelyBeneath(true);
    EXPECT_EQ(shadowArchive(shadow.get(), base.get()).value("Beneath"), QVariant("YES"));

    Ref<ShadowStyleElement> back = loaded(shadowArchive(shadow.get(), nullptr));
    EXPECT_TRUE(back->isSimilarToStyleElement(shadow.get(), StyleFilterShadow));

    QVariantMap dictionary;
    shadow->addStyle(StyleFilterShadow, dictionary);
    EXPECT_EQ(dictionary.keys(), (QStringList{"Beneath", "Color", "Draws", "Fuzziness", "ShadowVector"}));
    QVariantMap untouched;
    // A filter that leaves out shadows must not even create empty entries.
    shadow->addStyle(StyleFilterFill, untouched);
    EXPECT_TRUE(untouched.isEmpty());
}

// Similarity compares fuzziness, vector and the beneath flag of drawn shadows only.
TEST(ShadowStyleElementStyle, SimilarityAndDescription)
{
    Ref<ShadowStyleElement> a = makeRef<ShadowStyleElement>();
    Ref<ShadowStyleElement> b = makeRef<ShadowStyleElement>();
    b->setShadowVector({1, 1});
    EXPECT_FALSE(a->isSimilarToStyleElement(b.get(), StyleFilterShadow));
    EXPECT_TRUE(a->isSimilarToStyleElement(b.get(), StyleFilterFill));
    // The vectors still differ, (0, 4) against (1, 1), but once neither shadow is drawn the
    // difference no longer counts.
    a->setDraws(false);
    b->setDraws(false);
    EXPECT_TRUE(a->isSimilarToStyleElement(b.get(), StyleFilterShadow));
    EXPECT_EQ(a->shortHumanReadableDescription(StyleFilterShadow), "No Shadow");
    // A null string means the filter does not cover shadows, which callers can tell apart from the
    // "No Shadow" text of a covered but undrawn one.
    EXPECT_TRUE(a->shortHumanReadableDescription(StyleFilterFill).isNull());
    b->setDraws(true);
    EXPECT_TRUE(b->shortHumanReadableDescription(StyleFilterShadow).startsWith("Shadow:"));

    Ref<StyleElement> copy = b->copy();
    EXPECT_TRUE(copy->isSimilarToStyleElement(b.get(), StyleFilterAll));
}
