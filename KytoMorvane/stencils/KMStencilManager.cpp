/*
 * Keeps three trees of stencils, the whole library, the favourites and the recents, and installs
 * stencil files into the local stencil folder or removes them. Construction builds the library
 * from the found references, then fills favourites and recents from stencils.xml, or takes the
 * built-in defaults when that list is absent. Edits change the trees in memory first and then go
 * through serializeStencilList, which rewrites the whole file. While m_isDefaultSetup is set, only
 * a marker is written in place of the favourites, so an edit to them must clear the flag before
 * saving. File work goes through replaceable FileOperations.
 */
#include "stencils/KMStencilManager.h"

#include "stencils/KMStencilCategoryAlias.h"
#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilDescription.h"
#include "stencils/KMStencilReferenceAlias.h"
#include "stencils/KMStencilSearchText.h"

#include "shell/KMAbstractDocument.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/KMStencilPathTransformer.h"
#include "document/KMStencilReference.h"

#include "Foundation/AtomicFileWrite.h"
#include "Foundation/Bundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/RegularFileRead.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "KytoFoundation/KFStringAdditions.h"
#include "KytoFoundation/KFXMLDocument.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// The constructor observes this name and the next one; a post of either saves the list file, and
// this one also ends the default setup.
const QString KMStencilManager::StencilCategoryListHasChangedNotification = QStringLiteral("StencilCategoryListHasChanged");
const QString KMStencilManager::StencilRecentsHaveChangedNotification = QStringLiteral("StencilRecentsHaveChanged");
// Only posted here, not observed: the stencil is the sender and the new path travels in the user
// info under "newPath".
const QString KMStencilManager::StencilSavedAtPathNotification = QStringLiteral("StencilSavedAtPath");

namespace {

const QString kListFileName = QStringLiteral("stencils.xml");
// Bounds the memory used per read while comparing: a file of 150,000 bytes is read as 65,536,
// 65,536 and 18,928 bytes.
constexpr qint64 kCompareChunkBytes = 64 * 1024;

// For messages only. The slash is part of the test so that a sibling of the home folder is left
// alone: with the home "/home/me", "/home/me/a.xml" becomes "~/a.xml", while "/home/me2/a.xml"
// stays as it is.
QString abbreviatedPath(const QString& path)
{
    const QString home = QDir::homePath();
    return path.startsWith(home + QLatin1Char('/')) ? QLatin1Char('~') + path.mid(home.size()) : path;
}

// Lets install leave an identical target where it is. A file never equals a folder; folders are
// equal when their names match and each pair of entries does, checked by recursion. A file that
// cannot be opened counts as different.
bool filesHaveEqualContents(const QString& a, const QString& b)
{
    const QFileInfo infoA(a), infoB(b);
    if (infoA.isDir() != infoB.isDir())
        return false;
    if (infoA.isDir()) {
        const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        // Both lists are sorted by name, so comparing them finds an added, missing or renamed
        // entry before any content is read. Hidden and system entries count too.
        const QStringList namesA = QDir(a).entryList(filter, QDir::Name);
        if (namesA != QDir(b).entryList(filter, QDir::Name))
            return false;
        for (const QString& name : namesA)
            if (!filesHaveEqualContents(QDir(a).filePath(name), QDir(b).filePath(name)))
                return false;
        return true;
    }
    // The cheap test comes first: files of different length are told apart without opening them.
    if (infoA.size() != infoB.size())
        return false;
    QFile fileA(a), fileB(b);
    if (!fileA.open(QIODevice::ReadOnly) || !fileB.open(QIODevice::ReadOnly))
        return false;
    while (!fileA.atEnd()) {
        if (fileA.read(kCompareChunkBytes) != fileB.read(kCompareChunkBytes))
            return false;
    }
    // File A is exhausted here; B must be as well, in case it is longer than its reported size
    // promised.
    return fileB.atEnd();
}

// A stencil package is a folder: it is copied whole.
bool copyRecursively(const QString& source, const QString& target)
{
    const QFileInfo info(source);
    if (!info.isDir())
        return QFile::copy(source, target);
    // The folder has to exist before its entries can be copied into it, an empty package included.
    if (!QDir().mkpath(target))
        return false;
    // The same filter as in filesHaveEqualContents, so that hidden entries are copied as well and
    // a copied package compares equal to its source.
    const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QString& name : QDir(source).entryList(filter))
        if (!copyRecursively(QDir(source).filePath(name), QDir(target).filePath(name)))
            return false;
    return true;
}

// The path goes into the user info under NSFilePathErrorKey, which presentErrorToUser carries over
// into the error it shows.
KMError fileError(const QString& description, const QString& path)
{
    return KMError(NSCocoaErrorDomain, NSFileWriteUnknownError, description, QString(), {{NSFilePathErrorKey, path}});
}

} // namespace

// The real file system behind the manager. The constructor takes such a set as its argument, so
// another one can stand in for the trash and for deletion; moveFileToTrash and install test each
// function for being set before they call it.
KMStencilManager::FileOperations KMStencilManager::defaultFileOperations()
{
    FileOperations operations;
    operations.isDeletable = [](const QString& path) {
        const QString internal = KMStencilPathTransformer::internalStencilPath();
        // Stencils in the application's own folder are never deletable, whatever the permissions
        // say. For install this means that they are copied, not moved.
        if (KMResourceItem::isPathInsideFolder(path, internal))
            return false;
        // Removing a directory entry needs write and search permission on the folder that holds
        // it, not on the file itself, hence the check of the parent folder.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        return ::access(folder.constData(), W_OK | X_OK) == 0;
    };
    operations.recycle = [](const QString& path) { return QFile::moveToTrash(path); };
    operations.remove = [](const QString& path, QString* reason) {
        // isDir follows links, so a link to a folder must be excluded: it is then removed as a
        // link, and the folder it points to keeps its contents.
        const bool removed = QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? QDir(path).removeRecursively()
                                                                                      : QFile::remove(path);
        if (!removed && reason)
            *reason = QString::fromLocal8Bit(strerror(errno));
        return removed;
    };
    return operations;
}

KMStencilManager& KMStencilManager::defaultManager()
{
    // The static local is built once, on the first call. The extra retain keeps its count above
    // zero, so a Ref taken and dropped elsewhere cannot delete the shared manager.
    static KMStencilManager* manager = [] {
        auto* made = new KMStencilManager;
        made->retain(); // never freed
        return made;
    }();
    return *manager;
}

// The local path is cleaned here because install compares its target with a cleaned source path as
// plain text. m_listPath is derived from m_localStencilsPath and so relies on that member being
// declared before it in the class.
KMStencilManager::KMStencilManager(FileOperations operations)
    : m_files(std::move(operations)),
      m_localStencilsPath(QDir::cleanPath(stringByExpandingTildeInPath(KMStencilReference::paletteLocalLibDir()))),
      m_listPath(QDir(m_localStencilsPath).filePath(kListFileName)),
      m_recents(KMStencilSourceList::recentCategory()),
      m_favorites(KMStencilSourceList::favoritesCategory()),
      m_all(KMStencilSourceList::allCategory())
{
    rebuildAllStencilList();
    // A failure is passed over here, so the manager still comes up without its folder;
    // serializeStencilList tries again at each save and reports it then.
    validateLocalStencilsPath(nullptr);
    const KMResourceItemList defaults = defaultStencilList();
    // exists follows links and answers false for a dangling one. The second test sends that case
    // to the reader too, so a broken link is not mistaken for a first start without a list.
    if (QFileInfo::exists(m_listPath) || QFileInfo(m_listPath).isSymLink()) {
        readStencilListFile(defaults);
    } else {
        m_favorites->replaceChildren(defaults);
        m_isDefaultSetup = true;
    }
    // Observing starts only after the lists are filled. A notice posted during loading would
    // otherwise save half-built lists, and a category notice would clear m_isDefaultSetup.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const QString& name : {StencilRecentsHaveChangedNotification, StencilCategoryListHasChangedNotification})
        center.addObserver(this, name, nullptr, [this](const Notification& note) { stencilListsHaveChanged(note); });
}

KMStencilManager::~KMStencilManager()
{
    // The observers capture this, so they must be gone before the object is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The file comes from disk and may be anything: only a regular file of bounded size is read, and
// the parser neither substitutes entities nor loads anything from outside, and bounds nesting.
void KMStencilManager::readStencilListFile(const KMResourceItemList& defaults)
{
    const RegularFileRead::Result read = RegularFileRead::read(m_listPath, kMaxListFileBytes);
    KMError error;
    // Must live until both lists are populated: its element pointers point into the document it
    // holds.
    StencilListContents contents;
    if (!read.bytes) {
        error = KMError(NSCocoaErrorDomain, NSFileReadNoPermissionError, QStringLiteral("The file could not be read."),
                        read.reason, {{NSFilePathErrorKey, m_listPath}});
    } else {
        contents = parseStencilListData(*read.bytes, &error);
    }
    // A null document stands for both failures, a file that could not be read and one that could
    // not be parsed; error already holds the matching reason.
    if (!contents.document)
        presentErrorToUser(error, KMLocalizedString(QStringLiteral("Error reading stencil config file \"%1\"."))
                                      .arg(abbreviatedPath(m_listPath)));
    // With the default marker the favourites are rebuilt from the stencils the application has
    // now, so a changed built-in set shows up without any edit to the file.
    if (contents.favoritesAreDefault) {
        m_favorites->replaceChildren(defaults);
        m_isDefaultSetup = true;
    } else {
        populateSourceList(m_favorites.get(), contents.favorites);
        m_isDefaultSetup = false;
        validateStencilsList(defaults);
    }
    populateSourceList(m_recents.get(), contents.recents);
    validateRecentList(defaults);
}

// Sorts the entries of a list file into favourites and recents without building items yet. The
// results are plain pointers into contents.document, which is returned with them to keep them
// valid. A null document means that parsing failed; a document with another root comes back with
// both lists empty.
KMStencilManager::StencilListContents KMStencilManager::parseStencilListData(const QByteArray& data, KMError* error)
{
    StencilListContents contents;
    contents.document = KFXMLDocument::createFromData(data, KMStencilDescription::whitespaceBehavior(), error);
    const KFXMLElement* root = contents.document ? contents.document->rootElement() : nullptr;
    if (!root || root->name() != QLatin1String("stencils"))
        return contents;
    bool sawFavorites = false;
    for (const KFXMLNode& node : root->children()) {
        if (!node.isElement() || node.element->name() != QLatin1String("stencil-list"))
            continue;
        const QString type = node.element->attributeNamed(QStringLiteral("type"));
        QList<const KFXMLElement*>* items = type == QLatin1String("FAVORITES") ? &contents.favorites
                                            : type == QLatin1String("RECENT")  ? &contents.recents
                                                                               : nullptr;
        // A list of another type is skipped whole and does not make the file invalid.
        if (!items)
            continue;
        // Only the first FAVORITES list decides whether the favourites are the defaults. A later
        // list of that type still adds its entries to contents.favorites, but its "default"
        // attribute is not looked at.
        if (items == &contents.favorites && !sawFavorites) {
            sawFavorites = true;
            contents.favoritesAreDefault = node.element->attributeNamed(QStringLiteral("default")) == QLatin1String("YES");
        }
        for (const KFXMLNode& child : node.element->children()) {
            // A text node, such as the white space between elements, gets an empty name here and
            // so matches none of the three accepted kinds.
            const QString& name = child.isElement() ? child.element->name() : QString();
            if (name == QLatin1String("category") || name == QLatin1String("category-ref") || name == QLatin1String("stencil-ref"))
                *items << child.element.get();
        }
    }
    return contents;
}

void KMStencilManager::populateSourceList(KMStencilCategory* list, const QList<const KFXMLElement*>& elements)
{
    for (const KFXMLElement* element : elements) {
        Ref<KMResourceItem> item = objectForXMLElement(*element);
        // Drops elements that give no item and items that should have a location but have none.
        // serializeStencilList leaves out the latter by the same test, so reading and writing
        // agree on what a list may hold.
        if (!item || (item->answersLocation() && item->locationAsString().isEmpty()))
            continue;
        list->addChild(item);
    }
}

// Turns a technical error into one the user can place: message becomes the description, and the
// error's own description moves in front of its recovery suggestion. For a missing source, "The
// stencil "Arrows" could not be installed." is the description and "The file does not exist." the
// suggestion.
void KMStencilManager::presentErrorToUser(const KMError& error, const QString& message) const
{
    QVariantMap info = error.userInfo();
    info.insert(NSLocalizedDescriptionKey, message);
    // Both values go in with one arg call, so a "%2" inside the description is not taken for a
    // place marker. trimmed removes the space that is left over when there is no suggestion.
    info.insert(NSLocalizedRecoverySuggestionErrorKey,
                KMLocalizedString(QStringLiteral("%1 %2"))
                    .arg(error.localizedDescription(), info.value(NSLocalizedRecoverySuggestionErrorKey).toString()).trimmed());
    KMAbstractDocument::presentError(KMError(error.domain().isEmpty() ? KMErrorDomain : error.domain(), error.code(),
                                             message, error.localizedFailureReason(), info));
}

// Makes the folder if needed, with its missing parents. It is const because only the disk changes,
// and it is called again before each install and each save, since the folder may have gone in the
// meantime.
bool KMStencilManager::validateLocalStencilsPath(KMError* error) const
{
    if (directoryExistsAtPath(m_localStencilsPath, true))
        return true;
    if (QDir().mkpath(m_localStencilsPath))
        return true;
    return setError(error, fileError(KMLocalizedString(QStringLiteral("The folder \"%1\" could not be made."))
                                         .arg(abbreviatedPath(m_localStencilsPath)),
                                     m_localStencilsPath));
}

// ---- The library --------------------------------------------------------------------------------

KMResourceItemList KMStencilManager::flatAllStencilList() const
{
    KMResourceItemList leaves;
    m_all->addLeavesToArray(leaves);
    // The order is case-sensitive by character code, so "Zebra" comes before "apple". The sort is
    // stable: stencils with equal titles keep their order from the tree.
    std::stable_sort(leaves.begin(), leaves.end(), [](const Ref<KMResourceItem>& a, const Ref<KMResourceItem>& b) {
        return a->title().compare(b->title()) < 0;
    });
    return leaves;
}

KMResourceItemList KMStencilManager::allStencilsMatchingString(const QString& text) const
{
    KMResourceItemList matching = flatAllStencilList();
    // As the file search matches: literally, case and accents aside.
    const QString folded = KMStencilSearchText::fold(text);
    // Title and text are folded the same way, or they could not be compared literally. A text that
    // folds to nothing leaves the whole list, since any title contains the empty string.
    matching.removeIf([&](const Ref<KMResourceItem>& item) { return !KMStencilSearchText::fold(item->title()).contains(folded); });
    return matching;
}

// Builds the library tree in a local list and hands it to m_all in one step at the end. Each
// stencil's raw category names its folder path, and missing folders are made on the way: both
// "Shapes/Arrows" and "/Shapes//Arrows" lead to the folder Arrows inside Shapes. An empty category
// puts the stencil at the top level.
void KMStencilManager::rebuildAllStencilList()
{
    KMResourceItemList top;
    for (const Ref<ResourceReference>& found : KMStencilReference::allReferences(true)) {
        auto reference = dynamicRefCast<KMStencilReference>(found);
        if (!reference)
            continue;
        const QStringList components = reference->rawCategory().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        Ref<KMStencilCategory> folder = categoryForPathInList(components, top, true);
        auto item = makeRef<KMStencilCategoryStencilReference>(reference);
        const QString title = item->title();
        const KMResourceItemList& siblings = folder ? folder->children() : top;
        // The stencil goes before the first sibling, folder or stencil, whose title is greater, or
        // else at the end. Between "Arrows" and "Clouds", "Boxes" gets index 1. An equal title is
        // not greater, so equal titles stay in order of arrival.
        qsizetype at = siblings.size();
        for (qsizetype i = 0; i < siblings.size(); ++i) {
            if (siblings.at(i)->title().compare(title) > 0) {
                at = i;
                break;
            }
        }
        if (folder)
            folder->addChildAtIndex(item, at);
        else
            top.insert(at, item);
    }
    m_all->replaceChildren(top);
}

KMResourceItemList KMStencilManager::defaultStencilList() const
{
    const QString internal = KMStencilPathTransformer::internalStencilPath();
    if (internal.isEmpty())
        return {};
    // The category is a temporary that only serves to read the internal folder. The returned list
    // holds its own references, so the children outlive it.
    return makeRef<KMStencilCategory>(internal, QString())->children();
}

// ---- Recents ------------------------------------------------------------------------------------

bool KMStencilManager::modifyRecents(const QList<Ref<KFObject>>& items)
{
    bool changed = false;
    for (const Ref<KFObject>& entry : items) {
        if (!entry || dynamic_cast<const KMStencilReferenceAlias*>(entry.get())
            || dynamic_cast<const KMStencilCategoryAlias*>(entry.get()))
            continue; // an alias is already in a list
        Ref<KFObject> target = entry;
        // A list row is only a wrapper; the alias has to stand for the stencil reference inside
        // it.
        if (const auto* row = dynamic_cast<const KMStencilCategoryStencilReference*>(entry.get()))
            target = row->stencilReferenceRef();
        Ref<KMResourceItem> alias;
        if (auto* stencil = dynamic_cast<KMStencilReference*>(target.get()))
            alias = KMStencilReferenceAlias::aliasWithStencilReference(Ref<KMStencilReference>(stencil));
        else if (auto* folder = dynamic_cast<KMStencilCategory*>(target.get()))
            alias = KMStencilCategoryAlias::aliasWithStencilCategory(folder);
        if (!alias)
            continue;
        const KMResourceItemList& recents = m_recents->children();
        // An item already on top changes nothing, so choosing the same stencil repeatedly does not
        // rewrite the list file.
        if (!recents.isEmpty() && recents.first()->isEqual(target.get()))
            continue;
        // An older entry is removed before the insertion, so a stencil used again moves to the
        // front and does not appear twice. It also has to precede the trimming below, or a
        // duplicate could push out a valid entry.
        m_recents->deleteChild(alias.get());
        m_recents->addChildAtIndex(alias, 0);
        while (m_recents->children().size() > kMaxRecents)
            m_recents->removeLastChild();
        changed = true;
    }
    return changed;
}

bool KMStencilManager::addRecents(const QList<Ref<KFObject>>& items)
{
    if (!modifyRecents(items))
        return false;
    serializeStencilList();
    return true;
}

// The argument may be the row in the recents or the stencil it stands for, so each entry is tested
// by identity and, if it is a row, by its reference. Each match goes, not just the first. Without
// a match nothing is saved and the answer is false.
bool KMStencilManager::removeRecent(const KFObject* stencil)
{
    KMResourceItemList kept;
    for (const Ref<KMResourceItem>& recent : m_recents->children()) {
        const auto* row = dynamic_cast<const KMStencilCategoryStencilReference*>(recent.get());
        if (recent.get() != stencil && !(row && row->isReferenceEqualTo(stencil)))
            kept << recent;
    }
    if (kept.size() == m_recents->children().size())
        return false;
    m_recents->replaceChildren(kept);
    serializeStencilList();
    return true;
}

bool KMStencilManager::removeRecents(const KMResourceItemList& items)
{
    bool removed = false;
    // deleteChild must stay on the left of the ||: the other way round, the first success would
    // keep the remaining items from being deleted.
    for (const Ref<KMResourceItem>& item : items)
        removed = m_recents->deleteChild(item.get()) || removed;
    if (removed)
        serializeStencilList();
    return removed;
}

void KMStencilManager::clearRecents()
{
    if (m_recents->children().isEmpty())
        return;
    m_recents->deleteAllChildren();
    serializeStencilList();
}

// ---- Favourites ---------------------------------------------------------------------------------

void KMStencilManager::removeItemsFromSourceList(const KMResourceItemList& items, KMStencilCategory* list)
{
    for (const Ref<KMResourceItem>& item : items) {
        // A row of this tree goes from the folder that holds it; others by equality.
        KMStencilCategory* holder = item->parent();
        // The item's parent may belong to another tree, such as the library. Only a holder that is
        // this list or a folder within it, and that still holds the item, is edited directly;
        // otherwise removing a favourite could alter the library tree.
        if (holder && (holder == list || list->isChildCategory(holder)) && holder->children().contains(item)) {
            KMResourceItemList kept = holder->children();
            kept.removeAll(item);
            holder->replaceChildren(kept);
            continue;
        }
        list->deleteChild(item.get());
    }
}

void KMStencilManager::removeItems(const KMResourceItemList& items)
{
    removeItemsFromSourceList(items, m_favorites.get());
    // Must be cleared before saving: with the flag set, serializeStencilList writes only the
    // default marker, and the removed items would be back at the next start.
    m_isDefaultSetup = false;
    serializeStencilList();
}

// The opposite of an edit: with the flag set again, the save below drops the stored favourites and
// writes the default marker.
void KMStencilManager::revertToDefaultFavorites()
{
    m_favorites->replaceChildren(defaultStencilList());
    m_isDefaultSetup = true;
    serializeStencilList();
}

bool KMStencilManager::favoritesListContainsItem(const KMResourceItem* item) const
{
    return listContainsItem(m_favorites->children(), item);
}

// Compares the favourites' top level only; unlike favoritesListContainsItem, it does not go into
// folders.
Ref<KMResourceItem> KMStencilManager::itemWithPath(const QString& location) const
{
    return itemWithPathInList(location, m_favorites->children());
}

// Changes the favourites in memory, folders included, and tells whether any matched. It does not
// save by itself.
bool KMStencilManager::updateStencilsWithPath(const QString& oldPath, const QString& newPath)
{
    return updateStencilsWithPathInList(oldPath, newPath, m_favorites->children());
}

void KMStencilManager::stencilUpdated(const KMResourceItem* item)
{
    // Only favourites and recents are stored in the list file, so a change to a stencil that is in
    // neither needs no save.
    if (listContainsItem(m_favorites->children(), item) || listContainsItem(m_recents->children(), item))
        serializeStencilList();
}

namespace {

// Whether a row of list (searching folders) stands for stencil: wraps it, or names its location.
bool listHasRowFor(const KMResourceItemList& list, const KMStencilReference* stencil)
{
    for (const Ref<KMResourceItem>& entry : list) {
        if (const auto* folder = dynamic_cast<const KMStencilCategory*>(entry.get())) {
            if (listHasRowFor(folder->children(), stencil))
                return true;
            continue;
        }
        const auto* row = dynamic_cast<const KMStencilCategoryStencilReference*>(entry.get());
        // The empty location is ruled out first; otherwise any two stencils without a location
        // would count as the same one.
        if (row && (row->stencilReference() == stencil || (!stencil->location().isEmpty() && row->location() == stencil->location())))
            return true;
    }
    return false;
}

} // namespace

// Does for a bare stencil reference what the overload above does for a list item. A reference is
// not itself a row, so listHasRowFor looks for the rows that wrap it or share its location.
void KMStencilManager::stencilUpdated(const KMStencilReference* stencil)
{
    if (stencil && (listHasRowFor(m_favorites->children(), stencil) || listHasRowFor(m_recents->children(), stencil)))
        serializeStencilList();
}

// ---- Validation at start ------------------------------------------------------------------------

Ref<KMResourceItem> KMStencilManager::itemWithFileName(const QString& fileName, const KMResourceItemList& list)
{
    for (const Ref<KMResourceItem>& item : list) {
        if (const auto* folder = dynamic_cast<const KMStencilCategory*>(item.get())) {
            if (Ref<KMResourceItem> found = itemWithFileName(fileName, folder->children()))
                return found;
            continue;
        }
        const auto* row = dynamic_cast<const KMStencilCategoryStencilReference*>(item.get());
        if (row && row->location().isLocalFile() && QFileInfo(row->location().toLocalFile()).fileName() == fileName)
            return item;
    }
    return {};
}

// Collects the rows whose target is gone, but first tries to repair each one from the defaults, so
// the items themselves may change although the method is const. A folder is judged by its contents
// and not reported itself. Rows whose location is not a local file are left alone.
KMResourceItemList KMStencilManager::findMissingPaths(const KMResourceItemList& items, const KMResourceItemList& defaults,
                                                      bool includeNonInternal) const
{
    KMResourceItemList missing;
    for (const Ref<KMResourceItem>& item : items) {
        if (auto* alias = dynamic_cast<KMStencilCategoryAlias*>(item.get())) {
            if (!alias->validateAliasWithManager(*this))
                missing << item;
            continue;
        }
        if (const auto* folder = dynamic_cast<const KMStencilCategory*>(item.get())) {
            missing << findMissingPaths(folder->children(), defaults, includeNonInternal);
            continue;
        }
        auto* row = dynamic_cast<KMStencilCategoryStencilReference*>(item.get());
        if (!row || !row->location().isLocalFile())
            continue;
        const QString path = row->location().toLocalFile();
        if (path.isEmpty()) {
            missing << item;
            continue;
        }
        // Without includeNonInternal, a missing file outside the application does not count, so
        // such a favourite stays in the list. The recents pass true and lose it.
        if ((row->isInternal() || includeNonInternal) && !QFileInfo::exists(path)) {
            const Ref<KMResourceItem> found = itemWithFileName(QFileInfo(path).fileName(), defaults);
            const auto* replacement = dynamic_cast<const KMStencilCategoryStencilReference*>(found.get());
            // A default of the same file name takes over: a row for a vanished "/old/Arrows.xml"
            // is pointed to "/new/Arrows.xml" and stays in its place. Only without such a default
            // is the row reported missing.
            if (replacement)
                row->setLocalLocation(replacement->location());
            else
                missing << item;
        }
    }
    return missing;
}

void KMStencilManager::validateStencilsList(const KMResourceItemList& defaults)
{
    const KMResourceItemList missing = findMissingPaths(m_favorites->children(), defaults, false);
    // removeItems also ends the default setup and saves, so it must not run when nothing is
    // missing.
    if (!missing.isEmpty())
        removeItems(missing);
}

void KMStencilManager::validateRecentList(const KMResourceItemList& defaults)
{
    const KMResourceItemList missing = findMissingPaths(m_recents->children(), defaults, true);
    if (missing.isEmpty())
        return;
    KMResourceItemList kept = m_recents->children();
    kept.removeIf([&](const Ref<KMResourceItem>& item) { return missing.contains(item); });
    // Changes the list in memory only; the file follows with the next save.
    m_recents->replaceChildren(kept);
}

// ---- Lookups ------------------------------------------------------------------------------------

bool KMStencilManager::listContainsItem(const KMResourceItemList& list, const KMResourceItem* item)
{
    for (const Ref<KMResourceItem>& entry : list) {
        if (entry.get() == item)
            return true;
        if (const auto* folder = dynamic_cast<const KMStencilCategory*>(entry.get())) {
            if (listContainsItem(folder->children(), item))
                return true;
            continue;
        }
        // A null item gets this far because nothing above dereferences it; the comparisons below
        // would.
        if (!item)
            continue;
        const auto* entryRow = dynamic_cast<const KMStencilCategoryStencilReference*>(entry.get());
        const auto* itemRow = dynamic_cast<const KMStencilCategoryStencilReference*>(item);
        if (entryRow && itemRow) {
            if (entryRow->localLocation().path() == itemRow->localLocation().path())
                return true;
            continue;
        }
        if (item->isEqual(entry.get()))
            return true;
    }
    return false;
}

Ref<KMResourceItem> KMStencilManager::itemWithPathInList(const QString& location, const KMResourceItemList& list)
{
    for (const Ref<KMResourceItem>& entry : list)
        if (entry->answersLocation() && entry->locationAsString() == location)
            return entry;
    return {};
}

bool KMStencilManager::updateStencilsWithPathInList(const QString& oldPath, const QString& newPath,
                                                    const KMResourceItemList& list)
{
    bool changed = false;
    for (const Ref<KMResourceItem>& entry : list) {
        if (const auto* folder = dynamic_cast<const KMStencilCategory*>(entry.get())) {
            // The recursive call stands on the left of the || so that later folders are still
            // updated after an earlier change.
            changed = updateStencilsWithPathInList(oldPath, newPath, folder->children()) || changed;
            continue;
        }
        KMStencilReference* stencil = entry->stencilReference();
        // The whole path is compared as text, so oldPath must be spelled as the location gives it;
        // files below a renamed folder do not match.
        if (stencil && stencil->localLocation().isLocalFile() && stencil->localLocation().toLocalFile() == oldPath) {
            stencil->setLocalLocation(QUrl::fromLocalFile(newPath));
            changed = true;
        }
    }
    return changed;
}

// Walks down one folder per component, starting in list. With create, a missing folder is added at
// that point and the walk goes on inside it; without it, the first missing component gives null.
// No components at all also give null, which rebuildAllStencilList takes as the top level.
Ref<KMStencilCategory> KMStencilManager::categoryForPathInList(const QStringList& components, KMResourceItemList& list,
                                                               bool create)
{
    Ref<KMStencilCategory> current;
    for (const QString& component : components) {
        const KMResourceItemList& children = current ? current->children() : list;
        Ref<KMStencilCategory> found;
        for (const Ref<KMResourceItem>& child : children) {
            auto folder = dynamicRefCast<KMStencilCategory>(child);
            if (folder && folder->pathSegment() == component) {
                found = folder;
                break;
            }
        }
        if (!found) {
            if (!create)
                return {};
            found = makeRef<KMStencilCategory>();
            found->setTitle(component);
            // Only folders are compared, stencils in between are passed over. With the folders
            // "Arrows" and "Flow", a new "Boxes" gets index 1, before "Flow"; if no folder title
            // is greater, it goes to the end.
            qsizetype at = children.size();
            for (qsizetype i = 0; i < children.size(); ++i) {
                const auto* folder = dynamic_cast<const KMStencilCategory*>(children.at(i).get());
                if (folder && folder->title().compare(component) > 0) {
                    at = i;
                    break;
                }
            }
            if (current)
                current->addChildAtIndex(found, at);
            else
                list.insert(at, found);
        }
        current = found;
    }
    return current;
}

Ref<KMStencilCategory> KMStencilManager::categoryForPathInList(const QString& relativePath, const KMResourceItemList& list)
{
    // The general form takes a list it may add to, so it gets a copy here. With create off nothing
    // is added, and the folder found is the original, since the copy shares its items.
    KMResourceItemList copy = list;
    return categoryForPathInList(relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts), copy, false);
}

// Resolves paths like "FAVORITES/Shapes/Arrows": the first component picks the list, the rest are
// folders within it. "FAVORITES" alone gives the list itself; an empty path, an unknown list or a
// missing folder gives null.
Ref<KMStencilCategory> KMStencilManager::categoryForPath(const QString& virtualPath) const
{
    QStringList components = virtualPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty())
        return {};
    const QString first = components.takeFirst();
    Ref<KMStencilSourceList> list;
    if (first == QLatin1String("FAVORITES"))
        list = m_favorites;
    else if (first == QLatin1String("ALL"))
        list = m_all;
    else if (first == QLatin1String("RECENT"))
        list = m_recents;
    if (!list || components.isEmpty())
        return list;
    KMResourceItemList children = list->children();
    return categoryForPathInList(components, children, false);
}

// Climbs from the folder to its root and puts each segment in front, which gives the order from
// the root down. Empty segments are dropped so that no double slashes arise.
// flatXMLElementForObject stores the result, and categoryForPath reads it back.
QString KMStencilManager::pathForStencilCategory(const KMStencilCategory* category)
{
    QStringList segments;
    for (const KMStencilCategory* folder = category; folder; folder = folder->parent())
        segments.prepend(folder->pathSegment());
    segments.removeAll(QString());
    return segments.join(QLatin1Char('/'));
}

// True if the item is an entry of the list, by identity or by isEqual, or if a folder among the
// entries reports it as its child.
bool KMStencilManager::isCategoryChildOf(const KMResourceItem* item, const KMResourceItemList& list)
{
    for (const Ref<KMResourceItem>& entry : list) {
        if (entry.get() == item || (item && item->isEqual(entry.get())))
            return true;
        if (const auto* folder = dynamic_cast<const KMStencilCategory*>(entry.get()); folder && folder->isChildCategory(item))
            return true;
    }
    return false;
}

// The kind of the first argument picks the rule: folders and folder aliases compare by title,
// stencil rows by the reference they wrap. Null on either side is never equal, so an element that
// could not be read finds no match in objectFromFlatXMLElement.
bool KMStencilManager::isStencilObjectEqualTo(const KMResourceItem* a, const KMResourceItem* b)
{
    if (!a || !b)
        return false;
    if (dynamic_cast<const KMStencilCategory*>(a) || dynamic_cast<const KMStencilCategoryAlias*>(a))
        return a->title() == b->title();
    if (const auto* row = dynamic_cast<const KMStencilCategoryStencilReference*>(a))
        return row->isReferenceEqualTo(b);
    return false;
}

// ---- Install and uninstall ----------------------------------------------------------------------

QStringList KMStencilManager::installedPaths()
{
    QStringList paths;
    const QVariant value = KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(KMStencilReference::PaletteSearchPathsKey);
    for (const QString& entry : value.toStringList()) {
        // The preference stores a key in place of the application's own folder, so the entry stays
        // valid when the application moves. It is resolved at each call.
        if (entry == ResourceReference::DefaultInternalStencilKey)
            paths << ResourceReference::applicationResourcePath();
        else
            paths << stringByExpandingTildeInPath(entry);
    }
    paths.removeAll(QString());
    return paths;
}

bool KMStencilManager::isUninstallable(const KMStencilReference* stencil) const
{
    return stencil && !stencil->isInternal();
}

// Inside means below a search folder by whole path components: "/a/Stencils2" is not inside
// "/a/Stencils".
bool KMStencilManager::isResourceInstalled(const KMStencilReference* stencil) const
{
    if (!stencil)
        return false;
    if (stencil->isInternal())
        return true;
    const QUrl local = stencil->localLocation();
    if (!local.isLocalFile())
        return false;
    // The tilde is expanded here just as installedPaths does it for the folders; otherwise
    // "~/Stencils/a.xml" would not match its own folder.
    const QString path = stringByExpandingTildeInPath(KMStencilPathTransformer::transformPath(local.toLocalFile()));
    const QStringList folders = installedPaths();
    return std::any_of(folders.begin(), folders.end(), [&](const QString& folder) { return KMResourceItem::isPathInsideFolder(path, folder); });
}

// Tries the trash first and deletes for good only if that fails and isDeletable allows it. A file
// that may not be deleted gives false and leaves error untouched, so a caller who wants a message
// must supply its own, as uninstall does.
bool KMStencilManager::moveFileToTrash(const QString& path, KMError* error) const
{
    if (m_files.recycle && m_files.recycle(path))
        return true;
    if (!m_files.isDeletable || !m_files.isDeletable(path))
        return false;
    QString reason;
    if (m_files.remove && m_files.remove(path, &reason))
        return true;
    return setError(error, KMError(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                   KMLocalizedString(QStringLiteral("The file \"%1\" could not be deleted."))
                                       .arg(QFileInfo(path).fileName()),
                                   reason, {{NSFilePathErrorKey, path}}));
}

// Brings the stencil's file into the local stencil folder under its own name and points the
// stencil there: "/tmp/Arrows.xml" becomes Arrows.xml in that folder. The location changes only on
// success, so after a failure the stencil still refers to its old file.
void KMStencilManager::install(KMStencilReference* stencil)
{
    if (!stencil)
        return;
    const QUrl local = stencil->localLocation();
    const QString source = local.isLocalFile() ? QDir::cleanPath(local.toLocalFile()) : QString();
    // Without a local file the title serves as the name, which is then needed only for the error
    // message below.
    const QString fileName = source.isEmpty() ? stencil->title() : QFileInfo(source).fileName();
    const QString target = QDir(m_localStencilsPath).filePath(fileName);
    // The file already lies in its final place. Going on would find the target equal to the source
    // and just set the same location again.
    if (!source.isEmpty() && target == source)
        return;
    KMError error;
    bool installed = false;
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        error = fileError(KMLocalizedString(QStringLiteral("The file does not exist.")), source);
    } else if (validateLocalStencilsPath(&error)) {
        bool inPlace = false;
        // A dangling link does not exist for QFileInfo but still occupies the name, so it has to
        // be cleared away as well.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            if (filesHaveEqualContents(source, target))
                inPlace = true;
            else
                moveFileToTrash(target, nullptr); // a failure shows when the move meets the old file
        }
        if (!inPlace) {
            // A source that may be deleted is moved; one in the application's folder or in a
            // folder without write permission is copied and stays where it is.
            const bool moved = m_files.isDeletable && m_files.isDeletable(source) ? QFile::rename(source, target)
                                                                                   : copyRecursively(source, target);
            if (!moved)
                error = fileError(KMLocalizedString(QStringLiteral("The file could not be placed in the stencil folder.")),
                                  target);
        }
        // With identical contents already in place nothing is moved: the source stays, and only
        // the stencil's location changes.
        installed = inPlace || error.isNull();
    }
    if (installed)
        stencil->setLocalLocation(QUrl::fromLocalFile(target));
    else
        presentErrorToUser(error, KMLocalizedString(QStringLiteral("The stencil \"%1\" could not be installed.")).arg(fileName));
    // Posted after failures too, so that controls showing the install state are refreshed in
    // either case.
    NotificationCenter::defaultCenter().post(KMStencilReference::RefreshStencilViewControlStateNotification, stencil);
}

// The location is cleared only when the file really went: a file that could neither be moved to
// the trash nor deleted keeps it, and the user is told.
void KMStencilManager::uninstall(KMStencilReference* stencil)
{
    // Built-in stencils and files outside the search folders are left untouched.
    if (!isUninstallable(stencil) || !isResourceInstalled(stencil))
        return;
    const QString path = stencil->localLocation().toLocalFile();
    KMError error;
    if (moveFileToTrash(path, &error)) {
        stencil->setLocalLocation(QUrl());
        return;
    }
    // moveFileToTrash gives no reason when deletion was not permitted, so one is supplied here
    // before the error is shown.
    if (error.isNull())
        error = fileError(KMLocalizedString(QStringLiteral("The file could neither be moved to the trash nor deleted.")), path);
    presentErrorToUser(error, KMLocalizedString(QStringLiteral("The stencil \"%1\" could not be uninstalled."))
                                  .arg(QFileInfo(path).fileName()));
}

// ---- Notifications and element forms ------------------------------------------------------------

void KMStencilManager::stencilListsHaveChanged(const Notification& notification)
{
    if (notification.name == StencilCategoryListHasChangedNotification)
        m_isDefaultSetup = false;
    serializeStencilList();
}

void KMStencilManager::postStencilSavedAtPathNotification(const KMStencilReference* stencil, const QString& newPath)
{
    NotificationCenter::defaultCenter().post(StencilSavedAtPathNotification, stencil, {{QStringLiteral("newPath"), newPath}});
}

Ref<KMResourceItem> KMStencilManager::objectForXMLElement(const KFXMLElement& element)
{
    return KMStencilCategory::itemForXMLElement(element);
}

namespace {

Ref<KFXMLDocument> parseElementText(const QString& xml)
{
    const QByteArray bytes = xml.toUtf8();
    // The limit for list files applies to text from elsewhere too. It counts UTF-8 bytes, not
    // characters, so an "é" counts as two.
    if (bytes.size() > KMStencilManager::kMaxListFileBytes)
        return {};
    return KFXMLDocument::createFromData(bytes, KMStencilDescription::whitespaceBehavior(), nullptr);
}

} // namespace

Ref<KMResourceItem> KMStencilManager::objectForXMLString(const QString& xml)
{
    const Ref<KFXMLDocument> document = parseElementText(xml);
    return document ? objectForXMLElement(*document->rootElement()) : Ref<KMResourceItem>();
}

// Describes an item together with its place, as "parent" and "index" attributes, so that
// objectFromFlatXMLElement can find the very same row again. An item without an XML form of its
// own still gets an "item" element to carry them.
Ref<KFXMLElement> KMStencilManager::flatXMLElementForObject(const KMResourceItem* item)
{
    if (!item)
        return {};
    Ref<KFXMLElement> element = item->xmlElement();
    if (!element)
        element = makeRef<KFXMLElement>(QStringLiteral("item"));
    const KMStencilCategory* parent = item->parent();
    element->setAttribute(QStringLiteral("parent"), pathForStencilCategory(parent));
    if (parent) {
        const KMResourceItemList& siblings = parent->children();
        for (qsizetype i = 0; i < siblings.size(); ++i) {
            if (siblings.at(i).get() == item || item->isEqual(siblings.at(i).get())) {
                element->setAttribute(QStringLiteral("index"), qint64(i));
                break;
            }
        }
    }
    return element;
}

// Finds the existing row that the element describes; the item read from the element serves only
// for comparison and is never returned. Without a "parent" attribute, or with a path that leads
// nowhere, the answer is null.
Ref<KMResourceItem> KMStencilManager::objectFromFlatXMLElement(const KFXMLElement& element) const
{
    const Ref<KMResourceItem> read = objectForXMLElement(element);
    const QString parentPath = element.attributeNamed(QStringLiteral("parent"));
    if (parentPath.isNull())
        return {};
    const Ref<KMStencilCategory> folder = categoryForPath(parentPath);
    if (!folder)
        return {};
    const KMResourceItemList& children = folder->children();
    bool numeric = false;
    const qlonglong index = element.attributeNamed(QStringLiteral("index")).toLongLong(&numeric);
    // The index is only a hint and counts only if the row there still matches. It tells equal rows
    // apart; if the list has shifted since, so that index 3 holds another stencil, the loop below
    // takes the first equal row.
    if (numeric && index >= 0 && index < children.size() && isStencilObjectEqualTo(read.get(), children.at(index).get()))
        return children.at(index);
    for (const Ref<KMResourceItem>& child : children)
        if (isStencilObjectEqualTo(read.get(), child.get()))
            return child;
    return {};
}

QString KMStencilManager::xmlTextOfElement(const Ref<KFXMLElement>& element)
{
    if (!element)
        return {};
    // A document makes its own root, so the element cannot be placed there directly. The new root
    // gets the element's name, attributes and children one by one, text included, in their
    // original order.
    auto document = makeRef<KFXMLDocument>(element->name());
    KFXMLElement* root = document->rootElement();
    for (const auto& [name, value] : element->attributes())
        root->setAttribute(name, value);
    for (const KFXMLNode& child : element->children()) {
        if (child.isElement())
            root->appendChild(child.element);
        else
            root->appendString(child.text);
    }
    KMError error;
    return QString::fromUtf8(document->xmlDataAsFragment(true, &error));
}

Ref<KMResourceItem> KMStencilManager::objectFromFlatXMLString(const QString& xml) const
{
    const Ref<KFXMLDocument> document = parseElementText(xml);
    return document ? objectFromFlatXMLElement(*document->rootElement()) : Ref<KMResourceItem>();
}

// Writes recents and favourites as one whole file. In the default setup the favourites are written
// as an empty list marked default="YES", from which readStencilListFile restores the built-in set;
// otherwise default="NO" goes with the full contents.
bool KMStencilManager::serializeStencilList()
{
    auto document = makeRef<KFXMLDocument>(QStringLiteral("stencils"));
    document->setAttribute(QStringLiteral("xmlns:xlink"), QStringLiteral("http://www.w3.org/1999/xlink"));
    const auto addList = [&](const QString& type, const KMStencilSourceList* list, const QString& isDefault) {
        document->pushElement(QStringLiteral("stencil-list"));
        document->setAttribute(QStringLiteral("type"), type);
        if (!isDefault.isEmpty())
            document->setAttribute(QStringLiteral("default"), isDefault);
        if (list) {
            for (const Ref<KMResourceItem>& item : list->children()) {
                // Matches the test in populateSourceList, which would drop such an entry when
                // reading.
                if (item->answersLocation() && item->locationAsString().isEmpty())
                    continue;
                if (Ref<KFXMLElement> element = item->xmlElement())
                    document->appendChild(element);
            }
        }
        document->popElement();
    };
    addList(QStringLiteral("RECENT"), m_recents.get(), {});
    addList(QStringLiteral("FAVORITES"), m_isDefaultSetup ? nullptr : m_favorites.get(),
            m_isDefaultSetup ? QStringLiteral("YES") : QStringLiteral("NO"));
    KMError error;
    const QByteArray data = document->xmlData(&error);
    QString reason;
    // The order matters: an empty result never reaches the disk, and the folder is made again if
    // it has gone. Success clears the flag, so a failure after a good save is shown anew.
    if (!data.isEmpty() && validateLocalStencilsPath(nullptr) && AtomicFileWrite::writeFile(m_listPath, data, &reason)) {
        m_writeFailureShown = false;
        return true;
    }
    // Shown once: every later change would fail the same way, and the previous file stays.
    if (!m_writeFailureShown) {
        m_writeFailureShown = true;
        // With no error from building the XML, the writer's reason becomes the description, which
        // presentErrorToUser then shows as the suggestion.
        if (error.isNull())
            error = KMError(NSCocoaErrorDomain, NSFileWriteUnknownError, reason, QString(), {{NSFilePathErrorKey, m_listPath}});
        presentErrorToUser(error, KMLocalizedString(QStringLiteral("The stencil list \"%1\" could not be saved."))
                                      .arg(abbreviatedPath(m_listPath)));
    }
    return false;
}
