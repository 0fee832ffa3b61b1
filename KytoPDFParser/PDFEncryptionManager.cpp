/*
 * Keeps a table from Filter names to plug-in classes and makes a handler from it on request.
 * installBundleRegistrant connects the bundle registry to registerItemName, which fills the table
 * that classForEncryptionType reads.
 */
#include "PDFEncryptionManager.h"

#include "KytoFoundation/KFBundleRegistry.h"

#include <QHash>

const QString PDFEncryptionManager::RegistrantName = QStringLiteral("PDFEncryptionManager");

namespace PDFEncryptionManagerDetail {

QHash<QString, Ref<KFBundledClass>>& classes()
{
    // Made at first use, so a registration that runs during static initialisation still finds a
    // constructed table.
    static QHash<QString, Ref<KFBundledClass>> table;
    return table;
}

} // namespace PDFEncryptionManagerDetail

void PDFEncryptionManager::registerItemName(const QString& className, KFPluginBundle* bundle, const QVariantMap& description)
{
    const QString filter = description.value(QStringLiteral("Filter")).toString();
    Ref<KFBundledClass> record = makeRef<KFBundledClass>(className, Ref<KFPluginBundle>(bundle), description);
    // An item without a Filter is dropped silently; a later one for the same Filter replaces the
    // earlier.
    if (!filter.isEmpty())
        PDFEncryptionManagerDetail::classes().insert(filter, record);
}

void PDFEncryptionManager::installBundleRegistrant()
{
    KFBundleRegistry::sharedRegistry().addRegistrant(RegistrantName,
                                                     [](const QString& itemName, KFPluginBundle* bundle, const QVariantMap& description) {
                                                         registerItemName(itemName, bundle, description);
                                                     });
}

Ref<PDFEncryptionHandler> PDFEncryptionManager::classForEncryptionType(const QString& filter)
{
    const Ref<KFBundledClass> record = PDFEncryptionManagerDetail::classes().value(filter);
    if (!record)
        return {};
    // Each call makes a fresh instance; one that is no PDFEncryptionHandler becomes null in the
    // cast.
    return dynamicRefCast<PDFEncryptionHandler>(record->newInstance());
}

void PDFEncryptionManager::resetRegistrations() { PDFEncryptionManagerDetail::classes().clear(); }
