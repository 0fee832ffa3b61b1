#include "Foundation/Bundle.h"
#include "Foundation/StringsTable.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <gtest/gtest.h>

namespace BundleTestDetail {
const QString kIdentifier = QStringLiteral("com.morvane.tests.TestBundle");

const Bundle& testBundle()
{
    static const bool registered = Bundle::registerBundle(
        kIdentifier, QStringLiteral("TestBundle"), QStringLiteral(MORVANE_TEST_DATA "/TestBundle"));
    Q_UNUSED(registered);
    return *Bundle::bundleWithIdentifier(kIdentifier);
}
} // namespace BundleTestDetail

TEST(Bundle, LooksUpLocalizedStrings)
{
    using BundleTestDetail::kIdentifier;
    BundleTestDetail::testBundle();
    const struct {
        const char* key;
        const char* table;
        QString expected;
    } cases[] = {
        {"Create", "UndoStrings", "Make"},
        {"Quote \"q\"", "UndoStrings", QStringLiteral("Tab\tNew\nline \u00e9")},
        {"Self", "UndoStrings", "Self"},
        {"Missing", "UndoStrings", "Missing"},
        {"Create", "NoSuchTable", "Create"},
        {"Create", "../English.lproj/UndoStrings", "Create"},
        {"Bad", "Broken", "Value"},   // entries before a fault are kept
        {"Lost", "Broken", "Lost"},   // entries after it are not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(KFLocalizedString(c.key, c.table, kIdentifier), c.expected);
    }
    EXPECT_EQ(KFLocalizedString("Create", "UndoStrings", QStringLiteral("com.morvane.none")), "Create");
}

TEST(Bundle, FindsResourcesInsideItsFolderOnly)
{
    const Bundle& bundle = BundleTestDetail::testBundle();
    EXPECT_TRUE(bundle.pathForResource("Notes", "txt").endsWith("/TestBundle/Notes.txt"));
    EXPECT_TRUE(bundle.pathForResource("Notes.txt", {}).endsWith("/TestBundle/Notes.txt"));
    EXPECT_TRUE(bundle.pathForResource("UndoStrings", "strings").endsWith("English.lproj/UndoStrings.strings"));
    EXPECT_TRUE(bundle.pathForResource("Basic", "morvaneshapes", "Shapes").endsWith("Shapes/Basic.morvaneshapes"));
    for (const char* escaping : {"../TestBundle/Notes", "/etc/passwd", "Shapes/../../data/TestBundle/Notes"})
        EXPECT_TRUE(bundle.pathForResource(escaping, "txt").isEmpty()) << escaping;
    EXPECT_TRUE(bundle.pathForResource("Notes", "txt", "..").isEmpty());
    EXPECT_TRUE(bundle.pathForResource("Absent", "txt").isEmpty());

    const QStringList shapes = bundle.pathsForResourcesOfType("morvaneshapes", "Shapes");
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_TRUE(shapes[0].endsWith("Basic.morvaneshapes"));
    EXPECT_TRUE(shapes[1].endsWith("Other.morvaneshapes"));
    EXPECT_EQ(bundle.pathsForResourcesOfType("strings").size(), 2);
}

TEST(StringsTable, ReportsWhereAMalformedTableStops)
{
    const struct {
        const char* text;
        int entries;
        bool fails;
    } cases[] = {
        {"", 0, false},
        {"\xEF\xBB\xBF\"a\" = \"b\";", 1, false},
        {"\"a\" = \"b\"", 0, true},
        {"\"a\" = ;", 0, true},
        {"\"a\" = \"unterminated", 0, true},
        {"\"a\" = \"b\"; /* open comment", 1, true},
        {"\"a\" = \"\\U12\";", 0, true},
        {"key = \"value\";", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto table = StringsTable::parse(c.text, &error);
        EXPECT_EQ(table.size(), c.entries);
        EXPECT_EQ(!error.isEmpty(), c.fails);
    }
}
