/*
 * Checks how a registered bundle finds localized strings and resource files in its folder, and how
 * the strings parser reports bad input. Bundles are registered under an identifier and fetched by
 * it, so registration has to come before any lookup. Most lookups use a fixed test folder; the
 * search by type builds a temporary one and compares the result with Qt's own directory filter.
 * The parser is tested directly on short texts, without a bundle.
 */
#include "Foundation/Bundle.h"
#include "Foundation/StringsTable.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace BundleTestDetail {
const QString kIdentifier = QStringLiteral("com.morvane.tests.TestBundle");

const Bundle& testBundle()
{
    // A function-local static is initialised once, so the bundle is registered on the first call
    // only, whichever test makes it.
    static const bool registered = Bundle::registerBundle(
        kIdentifier, QStringLiteral("TestBundle"), QStringLiteral(MORVANE_TEST_DATA "/TestBundle"));
    Q_UNUSED(registered);
    return *Bundle::bundleWithIdentifier(kIdentifier);
}
} // namespace BundleTestDetail

TEST(Bundle, LooksUpLocalizedStrings)
{
    using BundleTestDetail::kIdentifier;
    // Called for its registration alone; the lookups below reach the bundle through its
    // identifier.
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
    // A lookup that fails gives back the key itself. That holds for a missing key, a missing table
    // and a table name containing a path: "../English.lproj/UndoStrings" yields "Create", although
    // the plain table name yields "Make".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(KFLocalizedString(c.key, c.table, kIdentifier), c.expected);
    }
    // An identifier that no bundle was registered under also falls back to the key.
    EXPECT_EQ(KFLocalizedString("Create", "UndoStrings", QStringLiteral("com.morvane.none")), "Create");
}

TEST(Bundle, FindsResourcesInsideItsFolderOnly)
{
    const Bundle& bundle = BundleTestDetail::testBundle();
    EXPECT_TRUE(bundle.pathForResource("Notes", "txt").endsWith("/TestBundle/Notes.txt"));
    EXPECT_TRUE(bundle.pathForResource("Notes.txt", {}).endsWith("/TestBundle/Notes.txt"));
    EXPECT_TRUE(bundle.pathForResource("UndoStrings", "strings").endsWith("English.lproj/UndoStrings.strings"));
    EXPECT_TRUE(bundle.pathForResource("Basic", "morvaneshapes", "Shapes").endsWith("Shapes/Basic.morvaneshapes"));
    // The first name leads back to Notes.txt, which does exist, and is still refused. Climbing out
    // of the folder is enough to fail, wherever the path ends up.
    for (const char* escaping : {"../TestBundle/Notes", "/etc/passwd", "Shapes/../../data/TestBundle/Notes"})
        EXPECT_TRUE(bundle.pathForResource(escaping, "txt").isEmpty()) << escaping;
    EXPECT_TRUE(bundle.pathForResource("Notes", "txt", "..").isEmpty());
    EXPECT_TRUE(bundle.pathForResource("Absent", "txt").isEmpty());

    const QStringList shapes = bundle.pathsForResourcesOfType("morvaneshapes", "Shapes");
    // The order is checked too: Basic is expected before Other.
    ASSERT_EQ(shapes.size(), 2);
    EXPECT_TRUE(shapes[0].endsWith("Basic.morvaneshapes"));
    EXPECT_TRUE(shapes[1].endsWith("Other.morvaneshapes"));
    EXPECT_EQ(bundle.pathsForResourcesOfType("strings").size(), 2);
}

// Resources of a type are the names a "*.type" filter of the folder matches (case ignored, folders
// too, hidden names not): look-alike names sit beside the real ones, in the folder and in its
// localization folder.
TEST(Bundle, FindsResourcesOfATypeAsTheFolderFilterDoes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // QFile does not create directories, so this one must exist before the loop puts files into
    // it.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("English.lproj")));
    // A directory whose name fits the type, as directories count as resources here.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Folder.shapes")));
    const char* const names[] = {"a.shapes", "B.SHAPES", "c.shapesx", "shapes", "d.e.shapes", ".hidden.shapes",
                                 "noextension", "f.txt", "g.shapes.txt", "English.lproj/h.shapes", "English.lproj/i.txt"};
    for (const char* name : names) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
    }
    ASSERT_TRUE(Bundle::registerBundle(QStringLiteral("com.morvane.tests.LookAlikes"), QStringLiteral("LookAlikes"), folder.path()));
    const Bundle& bundle = *Bundle::bundleWithIdentifier(QStringLiteral("com.morvane.tests.LookAlikes"));
    // The type goes into the pattern unescaped, so wildcards in it stay active: "sh*" becomes
    // "*.sh*" and also matches c.shapesx and g.shapes.txt. An empty type stands for every name
    // that is not hidden.
    for (const char* type : {"shapes", "SHAPES", "txt", "", "shapes.txt", "sh*", "?.txt"}) {
        SCOPED_TRACE(type);
        const QStringList filters{*type ? QStringLiteral("*.") + QLatin1String(type) : QStringLiteral("*")};
        QStringList expected;
        // The folder itself comes first and its localization folder second. The lists are compared
        // element by element, so this order is part of the expectation.
        for (const QString& path : {bundle.resourcePath(), bundle.resourcePath() + QStringLiteral("/English.lproj")}) {
            const QDir dir(path);
            for (const QString& entry : dir.entryList(filters, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                expected << dir.filePath(entry);
        }
        EXPECT_EQ(bundle.pathsForResourcesOfType(QLatin1String(type)), expected);
    }
    // A count fixed by hand, so that the comparison above cannot pass merely because both lists
    // came out empty.
    EXPECT_EQ(bundle.pathsForResourcesOfType(QStringLiteral("shapes")).size(), 5); // a, B, d.e, Folder, h
}

TEST(StringsTable, ReportsWhereAMalformedTableStops)
{
    // An entry counts only once its closing semicolon is read: without it the first entry is
    // dropped, while a finished entry survives a later fault such as the open comment. Empty text
    // is valid and has no entries, and a leading UTF-8 byte order mark is skipped.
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
        // The error text doubles as the failure flag: it must stay empty when parsing succeeds. It
        // is declared inside the loop so that no message carries over from an earlier case.
        EXPECT_EQ(!error.isEmpty(), c.fails);
    }
}
