#pragma once
// The application's stencil library: the recent stencils, the favourites tree and the whole
// library, kept between runs in "stencils.xml" in the user's stencil folder; installing a
// stencil into that folder and uninstalling it to the desktop's trash; and the lookups the
// stencil browser, its tiles and the folder aliases ask. Main thread only.
#include "stencils/KMStencilSourceList.h"

#include "Foundation/KMError.h"
#include "KytoFoundation/KFXMLDocument.h"

#include <QUrl>

#include <functional>

class KMStencilCategoryStencilReference;
struct Notification;

class KMStencilManager : public KFObject {
public:
    static const QString StencilCategoryListHasChangedNotification; // "StencilCategoryListHasChanged"
    static const QString StencilRecentsHaveChangedNotification;     // "StencilRecentsHaveChanged"
    static const QString StencilSavedAtPathNotification;            // "StencilSavedAtPath"
    static constexpr int kMaxRecents = 5;
    // The list file is a few kilobytes; anything this large is not one.
    static constexpr qint64 kMaxListFileBytes = 8 * 1024 * 1024;

    // What the manager does to files, replaceable where a test needs a trash or a volume that
    // refuses.
    struct FileOperations {
        std::function<bool(const QString& path)> isDeletable;
        // Moves the file to the desktop's trash.
        std::function<bool(const QString& path)> recycle;
        std::function<bool(const QString& path, QString* reason)> remove;
    };
    static FileOperations defaultFileOperations();

    // The one manager of the program, made on first use.
    static KMStencilManager& defaultManager();

    // Reads the list file of the user's stencil folder; nothing is written until the first change.
    explicit KMStencilManager(FileOperations operations = defaultFileOperations());
    ~KMStencilManager() override;

    // The user's stencil folder ($XDG_DATA_HOME/Morvane/Stencils) and its list file.
    const QString& localStencilsPath() const { return m_localStencilsPath; }
    const QString& stencilListPath() const { return m_listPath; }
    bool isDefaultSetup() const { return m_isDefaultSetup; }

    // ---- The lists -----------------------------------------------------------------------------
    const Ref<KMStencilSourceList>& recentsSourceList() const { return m_recents; }
    const Ref<KMStencilSourceList>& favoritesSourceList() const { return m_favorites; }
    const Ref<KMStencilSourceList>& allSourceList() const { return m_all; }
    void setRecentsSourceList(Ref<KMStencilSourceList> list) { m_recents = std::move(list); }
    void setFavoritesSourceList(Ref<KMStencilSourceList> list) { m_favorites = std::move(list); }
    void setAllSourceList(Ref<KMStencilSourceList> list) { m_all = std::move(list); }
    KMResourceItemList recentStencils() const { return m_recents->children(); }
    KMResourceItemList recentStencilList() const { return m_recents->children(); }
    KMResourceItemList favoriteStencilList() const { return m_favorites->children(); }
    KMResourceItemList allStencilList() const { return m_all->children(); }
    // Every stencil row of the library, by title.
    KMResourceItemList flatAllStencilList() const;
    KMResourceItemList allStencilsMatchingString(const QString& text) const;
    // Rescans the stencil folders and rebuilds the library: folders by folder path, stencils by
    // title.
    void rebuildAllStencilList();

    // ---- Recents: items are rows, folders or stencil references -------------------------------
    bool addRecent(const Ref<KFObject>& item) { return addRecents({item}); }
    // Moves each usable item to the front (at most kMaxRecents stay); writes the list file when
    // anything changed, and says whether it did.
    bool addRecents(const QList<Ref<KFObject>>& items);
    bool removeRecent(const KFObject* stencil);
    bool removeRecents(const KMResourceItemList& items);
    void clearRecents();

    // ---- Favourites ----------------------------------------------------------------------------
    void addItem(const Ref<KMResourceItem>& item) { m_favorites->addChild(item); }
    void addItemAtIndex(const Ref<KMResourceItem>& item, qsizetype index) { m_favorites->addChildAtIndex(item, index); }
    void removeItems(const KMResourceItemList& items);
    void revertToDefaultFavorites();
    bool favoritesListContainsItem(const KMResourceItem* item) const;
    Ref<KMResourceItem> itemWithPath(const QString& location) const;
    bool updateStencilsWithPath(const QString& oldPath, const QString& newPath);
    void stencilUpdated(const KMResourceItem* item);
    // The same for a stencil that is not itself a row (a remote stencil whose file arrived): the
    // list file is written when a favourite or recent row stands for it.
    void stencilUpdated(const KMStencilReference* stencil);

    // ---- Lookups -------------------------------------------------------------------------------
    static bool listContainsItem(const KMResourceItemList& list, const KMResourceItem* item);
    static Ref<KMResourceItem> itemWithPathInList(const QString& location, const KMResourceItemList& list);
    static bool updateStencilsWithPathInList(const QString& oldPath, const QString& newPath,
                                             const KMResourceItemList& list);
    // The folder at a virtual path whose first component is "FAVORITES", "ALL" or "RECENT".
    Ref<KMStencilCategory> categoryForPath(const QString& virtualPath) const;
    static Ref<KMStencilCategory> categoryForPathInList(const QString& relativePath, const KMResourceItemList& list);
    // The folder's path segments and its parents', top down, joined with "/".
    static QString pathForStencilCategory(const KMStencilCategory* category);
    static bool isCategoryChildOf(const KMResourceItem* item, const KMResourceItemList& list);
    static bool isStencilObjectEqualTo(const KMResourceItem* a, const KMResourceItem* b);

    // ---- Install and uninstall -----------------------------------------------------------------
    bool isUninstallable(const KMStencilReference* stencil) const;
    bool isResourceInstalled(const KMStencilReference* stencil) const;
    void install(KMStencilReference* stencil);
    void uninstall(KMStencilReference* stencil);

    // ---- Notifications and element forms -------------------------------------------------------
    void stencilListsHaveChanged(const Notification& notification);
    static void postStencilSavedAtPathNotification(const KMStencilReference* stencil, const QString& newPath);
    static Ref<KMResourceItem> objectForXMLElement(const KFXMLElement& element);
    static Ref<KMResourceItem> objectForXMLString(const QString& xml);
    static Ref<KFXMLElement> flatXMLElementForObject(const KMResourceItem* item);
    Ref<KMResourceItem> objectFromFlatXMLElement(const KFXMLElement& element) const;
    Ref<KMResourceItem> objectFromFlatXMLString(const QString& xml) const;
    // An element's text, as the stencil list file writes it.
    static QString xmlTextOfElement(const Ref<KFXMLElement>& element);
    // Writes the list file; a failure is shown once, until a write succeeds again.
    bool serializeStencilList();
    void populateSourceList(KMStencilCategory* list, const QList<const KFXMLElement*>& elements);

    // What a list file holds: the item elements of its favourites and its recents, in document
    // order, and whether the favourites are the built-in tree. Null document (with error) for data
    // that is not XML; data without lists gives no items and the built-in favourites.
    struct StencilListContents {
        Ref<KFXMLDocument> document; // owns the elements
        QList<const KFXMLElement*> favorites;
        QList<const KFXMLElement*> recents;
        bool favoritesAreDefault = true;
    };
    static StencilListContents parseStencilListData(const QByteArray& data, KMError* error);

    // The search folders ("StencilSearchPaths", "APPWRAPPER" standing for the application's
    // resources), "~" expanded.
    static QStringList installedPaths();

private:
    void readStencilListFile(const KMResourceItemList& defaults);
    void presentErrorToUser(const KMError& error, const QString& message) const;
    bool validateLocalStencilsPath(KMError* error) const;
    bool moveFileToTrash(const QString& path, KMError* error) const;
    bool modifyRecents(const QList<Ref<KFObject>>& items);
    KMResourceItemList defaultStencilList() const;
    KMResourceItemList findMissingPaths(const KMResourceItemList& items, const KMResourceItemList& defaults,
                                        bool includeNonInternal) const;
    void validateRecentList(const KMResourceItemList& defaults);
    void validateStencilsList(const KMResourceItemList& defaults);
    void removeItemsFromSourceList(const KMResourceItemList& items, KMStencilCategory* list);
    static Ref<KMResourceItem> itemWithFileName(const QString& fileName, const KMResourceItemList& list);
    static Ref<KMStencilCategory> categoryForPathInList(const QStringList& components, KMResourceItemList& list,
                                                        bool create);

    FileOperations m_files;
    QString m_localStencilsPath;
    QString m_listPath;
    Ref<KMStencilSourceList> m_recents;
    Ref<KMStencilSourceList> m_favorites;
    Ref<KMStencilSourceList> m_all;
    bool m_isDefaultSetup = false;
    bool m_writeFailureShown = false;
};
