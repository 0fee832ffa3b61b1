// The stored defaults brought up to date, the registered export defaults, and the typed
// accessors' rules.
#include "ShellTestSupport.h"
#include "../tools/ToolTestSupport.h"

#include "shell/KMPreferences.h"

#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// These keys are planted in each stored file below, and the migration has to remove exactly them,
// so a key added to the migration's list belongs here too.
const QStringList kObsoleteKeys{
    QStringLiteral("ActiveTools"), QStringLiteral("NSToolbar Configuration Palette Toolbar"),
    QStringLiteral("NSToolbar Configuration KytoMorvane Toolbar"), QStringLiteral("PaletteSearchPaths"),
    QStringLiteral("NSToolbar Configuration Info 0"), QStringLiteral("NSToolbar Configuration Info 1"),
    QStringLiteral("NSToolbar Configuration Info 2")};

// A preferences file as an older version left it.
void writeStoredDefaults(const QString& folder, const QVariantMap& values)
{
    // The file name has to match the "Morvane" name that the UserDefaults object is opened with.
    QFile file(folder + QLatin1String("/Morvane.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(PropertyList::writeXML(values));
}

} // namespace

TEST(KMPreferences, OlderStoredDefaultsLoseTheObsoleteKeysAndBecomeVersion3)
{
    struct Case {
        const char* name;
        QVariant storedVersion; // null: none stored
        bool migrates;
    };
    // Versions are stored as text. Anything below 3 migrates, and so does a file without a
    // version; 3 itself and the newer 4 are left alone, so a newer file is not marked down to 3.
    const Case cases[] = {
        {"version 2", QStringLiteral("2"), true},
        {"no version", QVariant(), true},
        {"version 3", QStringLiteral("3"), false},
        {"version 4", QStringLiteral("4"), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir folder;
        // An ordinary key goes along in each case, to show that the migration removes selected
        // keys and doesn't empty the store.
        QVariantMap stored{{QStringLiteral("Kept"), QStringLiteral("yes")}};
        for (const QString& key : kObsoleteKeys)
            stored.insert(key, QStringLiteral("old"));
        // An invalid variant stands for "no version", so the key is left out entirely instead of
        // being stored empty.
        if (test.storedVersion.isValid())
            stored.insert(DefaultsVersionKey, test.storedVersion);
        writeStoredDefaults(folder.path(), stored);
        {
            // The object lives in its own block, so it is gone before the file is read again and
            // the checks after it see only what reached the disk.
            UserDefaults defaults(QStringLiteral("Morvane"), folder.path());
            KMPreferences::setUpMorvaneDefaults(defaults);
            // An obsolete key may stay only where no migration took place: gone for version 2,
            // still there for version 4.
            for (const QString& key : kObsoleteKeys)
                EXPECT_EQ(defaults.hasStoredValue(key), !test.migrates) << key.toStdString();
            EXPECT_EQ(defaults.objectForKey(QStringLiteral("Kept")).toString(), QStringLiteral("yes"));
            EXPECT_EQ(defaults.objectForKey(DefaultsVersionKey), test.migrates ? QVariant(DefaultsVersion) : test.storedVersion);
            // Needed before the file is read below, as changes are held in memory until they are
            // written.
            ASSERT_TRUE(defaults.synchronize());
        }
        // Persisted, atomically written, as an XML property list.
        QFile file(folder.path() + QLatin1String("/Morvane.plist"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith("<?xml"));
        // Reading the bytes back through the parser checks the stored version by content, whatever
        // layout the XML has.
        const QVariantMap reread = PropertyList::read(bytes).toMap();
        EXPECT_EQ(reread.value(DefaultsVersionKey), test.migrates ? QVariant(DefaultsVersion) : test.storedVersion);
    }
}

TEST(KMPreferences, EmptyStoreReadsTheRegisteredDefaults)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The store as a first launch finds it, whatever other tests of the process stored.
    const QVariantMap stored = defaults.storedValues();
    // The standard defaults are shared by the whole process, so the values found at the start are
    // put back on leaving, even when an assertion ends the test early.
    const auto restore = qScopeGuard([&] {
        for (auto it = stored.begin(); it != stored.end(); ++it)
            defaults.setObject(it.value(), it.key());
    });
    // Walks the keys of the copy taken above, so removing entries doesn't disturb the loop.
    for (const QString& key : stored.keys())
        defaults.removeObject(key);
    // With the store emptied there is no version, so this takes the migrating path and stores
    // version 3 besides registering the defaults that the next lines read.
    KMPreferences::setUpMorvaneDefaults(defaults);
    EXPECT_EQ(defaults.objectForKey(DefaultsVersionKey).toString(), QStringLiteral("3"));
    EXPECT_EQ(KMPreferences::exportAreaType(), 1);
    EXPECT_EQ(KMPreferences::HTMLImageType(), QStringLiteral("JPEG Format"));
    EXPECT_EQ(KMPreferences::exportEPSPreview(), 4);
    EXPECT_EQ(KMPreferences::exportMorvanePreferredFileType(), 1);
    EXPECT_TRUE(KMPreferences::exportMorvaneQuickLook());
    EXPECT_FALSE(KMPreferences::exportMorvaneCompress());
    EXPECT_FALSE(KMPreferences::exportOutlinerCompress());
    EXPECT_FALSE(KMPreferences::exportNonPrintingLayers());
    // With no region stored, the accessor gives an empty rectangle, not an error.
    EXPECT_EQ(KMPreferences::exportRegion(), QRectF());

    // The preview type is stored by name but read as a number. A name that isn't in the table
    // gives 0, which differs from the 4 read when nothing is stored.
    defaults.setObject(QStringLiteral("Sepia"), EPSPreviewTypeKey);
    EXPECT_EQ(KMPreferences::exportEPSPreview(), 0) << "an unknown name reads as the default value";
    // The setter goes the other way, from the number 3 to the name "EPSI".
    KMPreferences::setExportEPSPreview(3);
    EXPECT_EQ(defaults.objectForKey(EPSPreviewTypeKey).toString(), QStringLiteral("EPSI"));
    // The fractional width shows that the region survives storing without being rounded to whole
    // units.
    KMPreferences::setExportRegion(QRectF(10, 20, 300.5, 40));
    EXPECT_EQ(KMPreferences::exportRegion(), QRectF(10, 20, 300.5, 40));
}

TEST(KMPreferences, SettersThatStoreOnlyChangesLeaveAnUnchangedValueUnstored)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // An invalid variant in the scope means the key starts out without a stored value.
    const ToolDefaultsScope unstored{{BorderSpaceKey, QVariant()}};
    // False is what the preference already reads as, so nothing is written and the key keeps
    // following its registered default. Only the change to true is stored, as the text "YES".
    KMPreferences::setBorderSpace(false);
    EXPECT_FALSE(defaults.hasStoredValue(BorderSpaceKey));
    KMPreferences::setBorderSpace(true);
    EXPECT_EQ(defaults.objectForKey(BorderSpaceKey).toString(), QStringLiteral("YES"));
}

TEST(KMPreferences, ExportRegionByAreaType)
{
    Ref<KMMorvaneDocument> document = ShellTestSupport::documentWithCanvases(1);
    KMModel* canvas = document->models().first().get();
    // The list holds plain pointers. The canvas, and through it the document, owns the graphics,
    // so the document has to stay alive for the whole test.
    QList<Graphic*> graphics;
    for (const Ref<Graphic>& graphic : canvas->allGraphics())
        graphics.append(graphic.get());
    const QRectF drawn = KMModel::drawingBoundsForGraphics(graphics);
    // What the test stores goes when it ends: a stored region would crop later tests' exports.
    const ToolDefaultsScope kept{{ExportAreaTypeKey, QVariant()}, {ExportRegionKey, QVariant()},
                                 {BorderSpaceKey, QVariant()}, {BorderAmountKey, QVariant()}};

    KMPreferences::setExportAreaType(KMPreferences::ExportAllGraphics);
    KMPreferences::setBorderSpace(true);
    KMPreferences::setBorderAmount(10);
    // With no list given, the canvas's own graphics are used. The border of 10 is added on each of
    // the four sides, so the region grows by 20 in width and in height.
    EXPECT_EQ(KMPreferences::exportRegionForGraphics(nullptr, canvas), drawn.adjusted(-10, -10, 10, 10));
    KMPreferences::setExportAreaType(KMPreferences::ExportWholeCanvas);
    // The whole canvas starts at the origin and takes its size from the canvas. Neither the
    // graphics passed in nor the border, which is still switched on, changes it.
    EXPECT_EQ(KMPreferences::exportRegionForGraphics(&graphics, canvas), QRectF(QPointF(), canvas->canvasSize()));
    KMPreferences::setExportAreaType(KMPreferences::ExportStoredRegion);
    KMPreferences::setExportRegion(QRectF(1, 2, 3, 4));
    // The stored region is returned as it is, again without the border of 10.
    EXPECT_EQ(KMPreferences::exportRegionForGraphics(&graphics, canvas), QRectF(1, 2, 3, 4));
}
