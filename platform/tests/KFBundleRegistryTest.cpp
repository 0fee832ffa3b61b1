/*
 * Tests plug-in bundles written as folders with a property list inside. The registry scans a
 * folder, keeps the bundles it can read and hands their items to registrants by kind, while
 * loading a module is a separate, later step. Each test uses its own temporary folder and bundles,
 * so none depends on another.
 */
#include "Foundation/KMError.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFBundleRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace KFBundleRegistryTests {

// A failed assertion here leaves only this helper; the calling test goes on.
void writeBundle(const QTemporaryDir& dir, const QString& name, const QByteArray& description)
{
    QDir().mkpath(dir.filePath(name));
    QFile file(dir.filePath(name + "/Registration.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(description);
}

QByteArray plist(const QVariantMap& map)
{
    return PropertyList::writeXML(map);
}

TEST(KFBundleRegistry, DeliversItemsToTheirRegistrantsBeforeAndAfterItRegisters)
{
    QTemporaryDir dir;
    // Items are grouped by kind, then by item name, each with its own dictionary of details.
    const QVariantMap items{{"Items", QVariantMap{{"Importer", QVariantMap{{"ReaderA", QVariantMap{{"types", 1}}}}},
                                                  {"Shapes", QVariantMap{{"ShapeFile", QVariantMap{}}}}}}};
    writeBundle(dir, "One.mvplugin", plist(items));
    KFBundleRegistry registry;
    QStringList early, late;
    registry.addRegistrant("Importer", [&early](const QString& name, KFPluginBundle* bundle, const QVariantMap&) {
        // The description gives no name, so One comes from the folder name without its suffix.
        early << name + "@" + bundle->name();
    });
    ASSERT_EQ(registry.scanFolders({dir.path()}).size(), 1);
    // Registered after the scan, so the registry must have kept the Shapes item to deliver it now.
    registry.addRegistrant("Shapes", [&late](const QString& name, KFPluginBundle*, const QVariantMap&) { late << name; });
    EXPECT_EQ(early, QStringList({"ReaderA@One"}));
    EXPECT_EQ(late, QStringList({"ShapeFile"}));
}

TEST(KFBundleRegistry, RefusesBundlesWhoseDescriptionIsBrokenOrPointsOutside)
{
    QTemporaryDir dir;
    writeBundle(dir, "Good.mvplugin", plist({{"Items", QVariantMap{}}}));
    writeBundle(dir, "Escape.mvplugin", plist({{"Module", "../../evil.so"}}));
    writeBundle(dir, "Hidden.mvplugin", plist({{"Module", ".hidden.so"}}));
    // Swapping the tags makes the top level an array where a dictionary is expected.
    writeBundle(dir, "Array.mvplugin", plist({{"x", 1}}).replace("<dict>", "<array>").replace("</dict>", "</array>"));
    writeBundle(dir, "Garbage.mvplugin", "not a property list");
    // One byte over the size limit.
    writeBundle(dir, "Huge.mvplugin", QByteArray(KFPluginBundle::kMaxDescriptionBytes + 1, ' '));
    QDir().mkpath(dir.filePath("NoDescription.mvplugin"));
    QDir().mkpath(dir.filePath("NotABundle"));
    KFBundleRegistry registry;
    const auto read = registry.scanFolders({dir.path()});
    // Stops before read[0] is used if nothing was accepted.
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0]->name(), "Good");
    EXPECT_TRUE(read[0]->load()); // no module: nothing to load
}

TEST(KFBundleRegistry, AMissingModuleOrClassIsAnErrorNotACrash)
{
    QTemporaryDir dir;
    writeBundle(dir, "Lost.mvplugin", plist({{"Module", "libLost.so"}}));
    KMError error;
    Ref<KFPluginBundle> bundle = KFPluginBundle::bundleWithPath(dir.filePath("Lost.mvplugin"), &error);
    // Reading the description succeeds although the module file does not exist; the absence shows
    // up only in load.
    ASSERT_TRUE(bundle) << error.displayString().toStdString();
    EXPECT_FALSE(bundle->load(&error));
    EXPECT_FALSE(error.isNull());
    // Asking for a class from a bundle that cannot load must give null, for the class and for a
    // new instance.
    KFBundledClass record("LostClass", bundle, {});
    EXPECT_FALSE(record.bundledClass());
    EXPECT_FALSE(record.newInstance());
}

} // namespace KFBundleRegistryTests
