/*
 * Checks that fonts asked for by PostScript name map to faces found on the machine, that their
 * metrics scale with the size, and that the manager converts them by trait, weight, size and
 * family. Expected names are spelled as documents spell them, while resolvedFamily() and
 * filePath() tell which face was really found. The results therefore depend on the installed
 * fonts: the Nimbus families have to be there to stand for Helvetica, Times and Courier. In the
 * command test the manager keeps its current command from one expectation to the next, so the
 * order of those lines matters.
 */
#include "AppKit/Font.h"
#include "AppKit/FontManager.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

TEST(Font, PostScriptNamesResolveToInstalledFaces)
{
    struct Case {
        const char* name;
        const char* family;       // as documents know it
        const char* resolvedPrefix;
        FontTraitMask traits;     // required trait bits
        bool substituted;
    };
    // A Nimbus face standing for Helvetica, Times or Courier does not count as substituted. The
    // Gill Sans rows do, yet they must still give a face with a file, and a bold one where the
    // name says bold.
    const Case cases[] = {
        {"Helvetica", "Helvetica", "Nimbus Sans", 0, false},
        {"Helvetica-Bold", "Helvetica", "Nimbus Sans", NSBoldFontMask, false},
        {"Helvetica-BoldOblique", "Helvetica", "Nimbus Sans", NSBoldFontMask | NSItalicFontMask, false},
        {"Times-Roman", "Times", "Nimbus Roman", 0, false},
        {"Times-Italic", "Times", "Nimbus Roman", NSItalicFontMask, false},
        {"Courier", "Courier", "Nimbus Mono", NSFixedPitchFontMask, false},
        {"NimbusSans-Bold", "Nimbus Sans", "Nimbus Sans", NSBoldFontMask, false},
        {"GillSans", "Gill Sans", "", 0, true},
        {"GillSans-Bold", "Gill Sans", "", NSBoldFontMask, true},
    };
    for (const Case& c : cases) {
        const Font font = Font::fontWithName(QString::fromUtf8(c.name), 14);
        ASSERT_FALSE(font.isNull()) << c.name;
        EXPECT_EQ(font.fontName(), QString::fromUtf8(c.name)); // the name is always kept
        EXPECT_EQ(font.familyName(), QString::fromUtf8(c.family)) << c.name;
        EXPECT_TRUE(font.resolvedFamily().startsWith(QString::fromUtf8(c.resolvedPrefix))) << c.name << " -> " << font.resolvedFamily().toStdString();
        EXPECT_FALSE(font.filePath().isEmpty()) << c.name;
        // Only the required bits are compared, so a face may report further traits; a row with 0
        // accepts whatever mask comes back.
        EXPECT_EQ(font.traits() & c.traits, c.traits) << c.name;
        EXPECT_EQ(font.isSubstituted(), c.substituted) << c.name;
        EXPECT_EQ(font.pointSize(), 14);
    }
    // A null name gives a null font, but a size that makes no sense, such as -3, is replaced by
    // the default size.
    EXPECT_TRUE(Font::fontWithName(QString(), 12).isNull());
    EXPECT_EQ(Font::fontWithName(QStringLiteral("Helvetica"), -3).pointSize(), kDefaultFontSize);
    EXPECT_EQ(Font::fontWithName(QStringLiteral("Helvetica-Bold"), 12).weight(), kFontWeightBold);
    EXPECT_EQ(Font::fontWithName(QStringLiteral("Helvetica"), 12).weight(), kFontWeightRegular);
}

TEST(Font, MetricsAreInPointsAndScaleWithSize)
{
    const Font small = Font::fontWithName(QStringLiteral("Helvetica"), 12);
    const Font large = small.fontWithSize(24);
    // At 12 points the ascender must lie between 7.2 and 13.2 and the descender between -6 and 0;
    // it is negative because it is measured upward from the baseline.
    EXPECT_GT(small.ascender(), 12 * 0.6);
    EXPECT_LT(small.ascender(), 12 * 1.1);
    EXPECT_LT(small.descender(), 0);
    EXPECT_GT(small.descender(), -12 * 0.5);
    EXPECT_GT(small.capHeight(), small.xHeight());
    EXPECT_LT(small.capHeight(), small.ascender());
    EXPECT_NEAR(large.ascender(), 2 * small.ascender(), 0.5);
    EXPECT_NEAR(large.widthOfString(QStringLiteral("Hello")), 2 * small.widthOfString(QStringLiteral("Hello")), 0.5);
    // Helvetica's "M" is 0.833 em wide.
    EXPECT_NEAR(small.advancementForCharacter(U'M'), 12 * 0.833, 0.3);
    const Font mono = Font::fontWithName(QStringLiteral("Courier"), 10);
    EXPECT_NEAR(mono.advancementForCharacter(U'i'), mono.advancementForCharacter(U'W'), 0.01);
    EXPECT_GT(small.boundingRectForCharacter(U'H').height(), 0);
    EXPECT_LT(small.underlinePosition(), 0);
    // Fonts made separately compare equal when name and size agree; size alone makes them differ.
    EXPECT_EQ(small, Font::fontWithName(QStringLiteral("Helvetica"), 12));
    EXPECT_NE(small, large);
}

TEST(FontManager, ConvertsTraitsSizesAndListsMembers)
{
    FontManager& fm = FontManager::sharedFontManager();
    const Font helvetica = Font::fontWithName(QStringLiteral("Helvetica"), 12);
    EXPECT_EQ(fm.convertFontToHaveTrait(helvetica, NSBoldFontMask).fontName(), QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(fm.convertFontToHaveTrait(helvetica, NSItalicFontMask | NSBoldFontMask).fontName(),
              QStringLiteral("Helvetica-BoldOblique"));
    // Dropping one trait keeps the others: bold italic becomes italic. With none left the upright
    // Times face is called Times-Roman, not Times.
    EXPECT_EQ(fm.convertFontToNotHaveTrait(Font::fontWithName(QStringLiteral("Times-BoldItalic"), 9), NSBoldFontMask).fontName(),
              QStringLiteral("Times-Italic"));
    EXPECT_EQ(fm.convertFontToHaveTrait(Font::fontWithName(QStringLiteral("Times-Bold"), 9), NSUnboldFontMask).fontName(),
              QStringLiteral("Times-Roman"));
    EXPECT_EQ(fm.convertFontToSize(helvetica, 30).pointSize(), 30);
    EXPECT_EQ(fm.convertFontToFamily(Font::fontWithName(QStringLiteral("Helvetica-Bold"), 12), QStringLiteral("Times")).fontName(),
              QStringLiteral("Times-Bold"));
    EXPECT_EQ(fm.convertWeight(true, helvetica).fontName(), QStringLiteral("Helvetica-Bold"));
    EXPECT_EQ(fm.convertWeight(false, helvetica), helvetica);
    // On AppKit's weight scale 5 is regular and 9 is bold.
    EXPECT_EQ(fm.fontWithFamily(QStringLiteral("Courier"), NSItalicFontMask, 5, 11).fontName(),
              QStringLiteral("Courier-Oblique"));
    // An unknown family gives a null font here, unlike fontWithName(), which finds a substitute
    // for Gill Sans.
    EXPECT_TRUE(fm.fontWithFamily(QStringLiteral("No Such Family"), 0, 5, 11).isNull());

    const QList<QVariantList> members = fm.availableMembersOfFontFamily(QStringLiteral("Nimbus Sans"));
    ASSERT_GE(members.size(), 4);
    for (const QVariantList& m : members)
        EXPECT_EQ(m.size(), 4);
    const Font installedBold = fm.fontWithFamily(QStringLiteral("Nimbus Sans"), NSBoldFontMask, 9, 12);
    EXPECT_TRUE(fm.traitsOfFont(installedBold) & NSBoldFontMask);
    EXPECT_FALSE(fm.traitsOfFont(installedBold) & NSItalicFontMask);
    EXPECT_TRUE(fm.availableFontFamilies().contains(QStringLiteral("Helvetica")));
}

TEST(FontManager, TheChosenCommandConvertsFonts)
{
    // A manager of its own starts without a command; the shared one could carry a command set
    // elsewhere.
    FontManager fm;
    const Font helvetica = Font::fontWithName(QStringLiteral("Helvetica"), 12);
    const Font bold = Font::fontWithName(QStringLiteral("Helvetica-Bold"), 12);
    EXPECT_EQ(fm.convertFont(helvetica), helvetica) << "no command: unchanged";

    // The call only records a command, which convertFont() then applies to whatever font it is
    // given; the next command replaces it.
    fm.addFontTrait(NSBoldFontMask);
    EXPECT_EQ(fm.convertFont(helvetica).fontName(), QStringLiteral("Helvetica-Bold"));
    fm.removeFontTrait(NSBoldFontMask);
    EXPECT_EQ(fm.convertFont(bold).fontName(), QStringLiteral("Helvetica"));

    // A step is one point and stops at 1: from 1.5 down would be 0.5, so the result is 1.
    const struct {
        int tag;
        qreal from;
        qreal to;
    } steps[] = {{NSSizeUpFontAction, 12, 13}, {NSSizeDownFontAction, 12, 11}, {NSSizeDownFontAction, 1, 1}, {NSSizeDownFontAction, 1.5, 1}};
    for (const auto& step : steps) {
        ASSERT_TRUE(fm.modifyFont(step.tag));
        EXPECT_EQ(fm.convertFont(helvetica.fontWithSize(step.from)).pointSize(), step.to) << step.tag << " from " << step.from;
    }
    // The last row above was a size down, so that command must still be current after the refused
    // tag.
    EXPECT_FALSE(fm.modifyFont(99));
    EXPECT_EQ(fm.currentFontAction(), FontAction::SizeDown) << "an unknown tag leaves the command as it was";

    fm.modifyFontViaPanel(Font::fontWithName(QStringLiteral("Times-Roman"), 20));
    EXPECT_EQ(fm.convertFont(helvetica).fontName(), QStringLiteral("Times-Roman"));
    // A null font stays null even though the panel's font is still the current command.
    EXPECT_TRUE(fm.convertFont(Font()).isNull());
}

// Faces are looked up on first use, and the first use may come from several drawing threads at
// once: each must see the whole face, the same one.
TEST(Font, AFaceFirstUsedOnSeveralThreadsResolvesOnceForAll)
{
    // No test above asks for this name. The threads share this one Font by reference, so their
    // calls can meet in the first lookup.
    const Font font = Font::fontWithName(QStringLiteral("Courier-BoldOblique"), 10);
    constexpr int kThreads = 4;
    std::array<QString, kThreads> families;
    std::array<FontTraitMask, kThreads> traits{};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // Each thread writes only to its own slot, so the arrays need no lock; i is captured
            // by value because the loop goes on changing it.
            traits[size_t(i)] = font.traits();
            families[size_t(i)] = font.resolvedFamily();
        });
    // Joining makes the results visible to this thread, and a std::thread destroyed while joinable
    // would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(families[size_t(i)].startsWith(QStringLiteral("Nimbus Mono"))) << families[size_t(i)].toStdString();
        EXPECT_EQ(traits[size_t(i)] & (NSBoldFontMask | NSItalicFontMask | NSFixedPitchFontMask),
                  NSBoldFontMask | NSItalicFontMask | NSFixedPitchFontMask);
    }
}
