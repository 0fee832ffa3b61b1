#pragma once
// A stencil, template or diagram-style file found in a library folder, before it is opened: its
// location, display title, category (the sub-folder it was found in), whether it belongs to the
// application's own resources, and how to open it on demand. Each kind keeps one process-wide
// list, built by walking the folders named in the user defaults.
#include "KytoFoundation/KFAlias.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class GraphDocument;
class KFAlias;
class ResourceFolderStamp;
class ResourceReference;
namespace ResourceReferenceDetail {
class ListIndex;
}

// What distinguishes one kind of reference: the extensions it accepts, where its internal
// resources and localized names live, where it searches, and how a reference of it is made.
struct ResourceReferenceKind {
    QString name;                 // the registry key, for example "KMStencilReference"
    QSet<QString> extensions;     // lower case, without the dot
    QString internalResourceName; // the folder of the kind inside the application's resources
    QString localizationTable;    // titles and categories of internal files
    std::function<QStringList()> searchPaths;
    std::function<Ref<ResourceReference>(const QString& path, const QString& category, bool internal)> make;
    // Runs after each rebuild of the list (diagram styles announce it).
    std::function<void()> didBuildList;
};

// A group of referencesAndCategories: a category and its references in list order.
struct ResourceCategory {
    QString name;
    QList<Ref<ResourceReference>> children;
};

class ResourceReference : public KFObject {
public:
    // The search-path entry that stands for the kind's folder inside the application's resources.
    static const QString DefaultInternalStencilKey; // "APPWRAPPER"
    // Limits of the folder walk: deep enough for any real library, never endless.
    static constexpr int kMaxWalkDepth = 32;
    static constexpr int kMaxWalkEntries = 100000;

    ResourceReference(const QString& path, const QString& category, bool internal);
    ~ResourceReference() override;

    // ---- Class operations, per kind ------------------------------------------------------------
    // The kind's list, built on first use (or again with refresh) and sorted by title; references
    // without a location are dropped from it.
    static QList<Ref<ResourceReference>> allReferences(const ResourceReferenceKind& kind, bool refresh = false);
    // The list grouped by category; references without one go to "Miscellaneous", last.
    static QList<ResourceCategory> referencesAndCategories(const ResourceReferenceKind& kind);
    static Ref<ResourceReference> referenceWithTitle(const ResourceReferenceKind& kind, const QString& title);
    static Ref<ResourceReference> referenceWithPath(const ResourceReferenceKind& kind, const QString& path);
    static bool isFileMissing(const ResourceReference* reference);
    // Walks the search paths and adds every file with one of the extensions.
    static void addReferencesFromPaths(const ResourceReferenceKind& kind, const QStringList& paths,
                                       const QSet<QString>& extensions);
    // Fills the kind's list anew from its search paths, unless no folder the last walk read has
    // changed since (nor the search paths): then the list stands as it is and nothing is announced.
    static void buildList(const ResourceReferenceKind& kind);
    // Forgets every kind's list (tests, and a change of the search paths).
    static void resetRegistry();

    // Where the application keeps its own resources, and the bundle its name tables come from.
    // Set by the application at start-up; without it "APPWRAPPER" entries find nothing.
    static void setApplicationResources(const QString& resourcePath, const QString& bundleIdentifier);
    static QString applicationResourcePath();
    // A name from one of the application's tables (the key when there is none).
    static QString localizedApplicationString(const QString& key, const QString& table);

    // ---- One reference --------------------------------------------------------------------------
    QString title() const;
    void setTitle(const QString& title) { m_title = title; }
    QString category() const;
    void setCategory(const QString& category);
    const QString& rawCategory() const { return m_rawCategory; }
    const QUrl& location() const { return m_location; }
    void setLocation(const QUrl& location) { m_location = location; }
    virtual QUrl localLocation() const { return m_location; }
    virtual void setLocalLocation(const QUrl& location) { m_location = location; }
    QString locationAsString() const;
    bool isInternal() const { return m_internal; }
    virtual bool isFileMissing() const { return isFileMissing(this); }
    // The opened document; each kind opens its files its own way.
    virtual GraphDocument* document() = 0;
    virtual void noteChangedURL(const QUrl&) {}

    int compareTitle(const ResourceReference& other) const;
    int compareCategoryAndTitle(const ResourceReference& other) const;
    // Follows the file after it moved: the location becomes the alias's path and the stored
    // title is dropped, so the title follows the file's new name.
    bool resolveAlias();

protected:
    // Localizes title and category of an internal file from the kind's table.
    void localizeFromTable(const QString& table);
    QString m_title; // empty: the file's display name

private:
    // The walk, noting each folder it reads in stamp when given.
    static void addReferencesFromPaths(const ResourceReferenceKind& kind, const QStringList& paths,
                                       const QSet<QString>& extensions, ResourceFolderStamp* stamp);
    static void addWithPath(const ResourceReferenceKind& kind, ResourceReferenceDetail::ListIndex& index, const QString& path,
                            const QString& category, bool internal, const KFAlias::FileState* state = nullptr);

    QString m_category;
    QString m_rawCategory;
    QUrl m_location;
    bool m_internal = false;
    Ref<KFAlias> m_alias;
};
