#pragma once
// A library's bundle: its identifier, name and resource folder, where its string tables
// (English.lproj/<Table>.strings) and other resources live. Each library registers its bundle
// when it is loaded; the folder is found next to the installed program
// (<prefix>/share/morvane/<Name>), else in the source tree the library was built from, else in
// the data folders of the system (<data dir>/morvane/<Name>).
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

class Bundle {
public:
    // The resource folder is looked for on first use, once the application object exists.
    Bundle(QString identifier, QString name, QString buildTreeResources);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // Registers the bundle of a library (a second registration of an identifier is ignored);
    // buildTreeResources is the resource folder in the source tree. Returns true, so that it
    // can initialise a static flag at load time.
    static bool registerBundle(const QString& identifier, const QString& name,
                               const QString& buildTreeResources);
    // The registered bundle, or null. Bundles live until the process ends.
    static const Bundle* bundleWithIdentifier(const QString& identifier);
    // The platform layer's own bundle.
    static const Bundle& platformBundle();

    const QString& bundleIdentifier() const { return m_identifier; }
    const QString& name() const { return m_name; }
    // The resource folder; empty when none was found.
    QString resourcePath() const;

    // The path of <name>.<type> (type may be empty, or given inside name) in the resource
    // folder, the optional subfolder, or English.lproj; empty when absent. Names that would
    // leave the resource folder are refused.
    QString pathForResource(const QString& name, const QString& type,
                            const QString& subdirectory = {}) const;
    // Every resource with that extension in the folder (or subfolder) and English.lproj, sorted.
    QStringList pathsForResourcesOfType(const QString& type, const QString& subdirectory = {}) const;

    // The string for key in the table (default "Localizable"); value when it is missing and
    // value is not empty, else the key itself.
    QString localizedStringForKey(const QString& key, const QString& value = {},
                                  const QString& table = {}) const;

private:
    QString m_identifier;
    QString m_name;
    QString m_buildTreeResources;
    mutable QMutex m_mutex;
    mutable std::optional<QString> m_resourcePath;
    mutable QHash<QString, QHash<QString, QString>> m_tables; // read on first use
};

extern const QString PlatformBundleIdentifier;
