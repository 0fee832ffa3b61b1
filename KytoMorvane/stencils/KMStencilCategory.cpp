/*
 * Keeps a tree of library folders, filled from a list element, from a scan of the disk or from a
 * dictionary of existing items. A folder holds its children by counted reference, while a child
 * points back with a plain pointer. Adding an item therefore sets its parent, and removing it or
 * destroying the folder clears that pointer, but only if it still names this folder. Searches,
 * leaf collection and writing to XML all walk down the children, while virtual paths are built by
 * walking up the parents.
 */
#include "stencils/KMStencilCategory.h"

#include "stencils/KMStencilCategoryAlias.h"
#include "stencils/KMStencilCategoryStencilReference.h"
#include "stencils/KMStencilReferenceAlias.h"

#include "document/KMStencilPathTransformer.h"
#include "document/ResourceReference.h"

#include "archiving/ContextIdentifiers.h"

#include "KytoFoundation/KFXMLElement.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSet>
#include <QStyle>

KMStencilCategory::KMStencilCategory(const KFXMLElement& element)
{
    // The title has to be set before the loop, because the stencil rows made there receive title()
    // as their category.
    KMResourceItem::setTitle(element.attributeNamed(QStringLiteral("name")));
    m_isLocalized = boolAttribute(element, QStringLiteral("is-localized"));
    for (const KFXMLNode& node : element.children()) {
        if (!node.isElement())
            continue;
        if (Ref<KMResourceItem> item = itemForXMLElement(*node.element, title()))
            addChild(item);
    }
}

KMStencilCategory::KMStencilCategory(const QString& path, const QString& title)
{
    KMResourceItem::setTitle(title);
    QSet<QString> visited;
    scan(path, 0, visited);
}

KMStencilCategory::KMStencilCategory(const QVariantMap& dictionary)
{
    KMResourceItem::setTitle(dictionary.value(QStringLiteral("category")).toString());
    // Items are appended directly, because addChild would call setParent and make this folder
    // their parent.
    for (const QVariant& child : dictionary.value(QStringLiteral("children")).toList())
        if (auto item = dynamicRefCast<KMResourceItem>(child.value<Ref<KFObject>>()))
            m_children.append(item);
}

KMStencilCategory::~KMStencilCategory()
{
    // A child may have been added to another folder since, or may only be shown here, and then its
    // parent pointer belongs to that other folder and stays.
    for (const Ref<KMResourceItem>& child : m_children)
        if (child->canTakeParent() && child->parent() == this)
            child->setParent(nullptr);
}

Ref<KMResourceItem> KMStencilCategory::itemForXMLElement(const KFXMLElement& element, const QString& category)
{
    const QString& name = element.name();
    if (name == QLatin1String("category"))
        return makeRef<KMStencilCategory>(element);
    if (name == QLatin1String("category-ref"))
        return makeRef<KMStencilCategoryAlias>(element);
    if (name == QLatin1String("stencil-ref")) {
        // The "alias" attribute alone decides which row class is made;
        // KMStencilCategoryStencilReference::xmlElement writes it for rows that answer isAlias().
        if (boolAttribute(element, QStringLiteral("alias")))
            return KMStencilReferenceAlias::stencilReferenceWithXmlElement(element, category);
        return KMStencilCategoryStencilReference::stencilReferenceWithXmlElement(element, category);
    }
    return {};
}

// A link loop or an endless chain of folders ends the scan: each real folder is read once, and
// no deeper than kMaxScanDepth.
bool KMStencilCategory::scan(const QString& path, int depth, QSet<QString>& visited)
{
    // The canonical path has its symbolic links resolved, so a link back to a parent folder is
    // recognised in visited; it is empty when the folder does not exist. The starting folder has
    // depth 0, so depth 32 is still read and 33 is refused.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (depth > kMaxScanDepth || canonical.isEmpty() || visited.contains(canonical))
        return false;
    visited.insert(canonical);
    if (isPathInsideFolder(path, KMStencilPathTransformer::internalStencilPath()))
        m_isLocalized = true;
    const QDir folder(path);
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                               QDir::Unsorted);
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString full = folder.filePath(name);
        const QFileInfo info(full); // follows symbolic links
        if (info.suffix() == QLatin1String("mvstencil")) {
            // A stencil is a plain file or a folder with something in it. The continue below
            // applies to both outcomes, so an empty folder with this suffix is left out instead of
            // becoming a subfolder.
            if (info.isFile() || (info.isDir() && !QDir(full).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)))
                addChild(makeRef<KMStencilCategoryStencilReference>(full, title()));
            continue;
        }
        if (info.isDir()) {
            // The child is made empty and scanned with the same visited set; the constructor that
            // takes a path would start a new set and lose track of loops. A refused scan drops the
            // child, while a readable folder without stencils is still added.
            auto child = makeRef<KMStencilCategory>();
            child->KMResourceItem::setTitle(name);
            if (child->scan(full, depth + 1, visited))
                addChild(child);
        }
    }
    return true;
}

void KMStencilCategory::setTitle(const QString& title)
{
    // A title given from outside is no longer a key of the string table, so the mark and the
    // cached translation both go. Code that must keep the mark calls KMResourceItem::setTitle
    // directly.
    m_isLocalized = false;
    m_localizedTitle.clear();
    KMResourceItem::setTitle(title);
}

QString KMStencilCategory::displayTitle() const
{
    if (!m_isLocalized)
        return title();
    // The translation is looked up on first use and then kept; an empty result is looked up again
    // on the next call.
    if (m_localizedTitle.isEmpty())
        m_localizedTitle = ResourceReference::localizedApplicationString(title(), QStringLiteral("StencilNames"));
    return m_localizedTitle;
}

Ref<KFXMLElement> KMStencilCategory::xmlElement() const
{
    auto element = makeRef<KFXMLElement>(QStringLiteral("category"));
    // The untranslated title is written, so a localized folder can be translated again after
    // reading. Children that give no element, such as a stencil row without a reference, are left
    // out.
    element->setAttribute(QStringLiteral("name"), title());
    if (m_isLocalized)
        element->setAttribute(QStringLiteral("is-localized"), QStringLiteral("YES"));
    for (const Ref<KMResourceItem>& child : m_children)
        if (Ref<KFXMLElement> childElement = child->xmlElement())
            element->appendChild(childElement);
    return element;
}

QString KMStencilCategory::virtualPath() const
{
    return m_parent ? joinPath(m_parent->virtualPath(), pathSegment()) : pathSegment();
}

void KMStencilCategory::addChildren(const KMResourceItemList& items)
{
    for (const Ref<KMResourceItem>& item : items)
        addChild(item);
}

void KMStencilCategory::addChildAtIndex(const Ref<KMResourceItem>& item, qsizetype index)
{
    if (!item)
        return;
    // An index out of range is moved to the nearest end: with 3 children, -1 inserts at 0 and 9
    // inserts at 3. The item's previous folder is not told and still lists it, which is why
    // removals compare parent() with this.
    m_children.insert(std::clamp<qsizetype>(index, 0, m_children.size()), item);
    if (item->canTakeParent())
        item->setParent(this);
}

void KMStencilCategory::deleteAllChildren()
{
    for (const Ref<KMResourceItem>& child : m_children)
        if (child->canTakeParent() && child->parent() == this)
            child->setParent(nullptr);
    m_children.clear();
}

void KMStencilCategory::removeLastChild()
{
    if (m_children.isEmpty())
        return;
    // Taking the item into a local reference keeps it alive until its parent pointer has been
    // cleared.
    Ref<KMResourceItem> last = m_children.takeLast();
    if (last->canTakeParent() && last->parent() == this)
        last->setParent(nullptr);
}

void KMStencilCategory::replaceChildren(const KMResourceItemList& items)
{
    deleteAllChildren();
    addChildren(items);
}

bool KMStencilCategory::deleteChild(const KMResourceItem* item)
{
    if (!item)
        return false;
    bool removed = false;
    // Going backwards keeps the indexes still to be visited valid after a removal: for A, B, A,
    // deleting A removes index 2, then index 0.
    for (qsizetype i = m_children.size() - 1; i >= 0; --i) {
        const Ref<KMResourceItem> child = m_children.at(i);
        // The comparison is asked of item, not of the child, so a category alias passed in also
        // matches the folder it points to.
        if (child.get() == item || item->isEqual(child.get())) {
            m_children.removeAt(i);
            if (child->canTakeParent() && child->parent() == this)
                child->setParent(nullptr);
            removed = true;
        }
    }
    if (removed)
        return true;
    // Subfolders are searched only when nothing matched at this level, and the first one that
    // removes something ends the search. The loop runs over a copy of the list.
    for (const Ref<KMResourceItem>& child : KMResourceItemList(m_children))
        if (auto* folder = dynamic_cast<KMStencilCategory*>(child.get()); folder && folder->deleteChild(item))
            return true;
    return false;
}

bool KMStencilCategory::isChildCategory(const KMResourceItem* item) const
{
    // Despite the name, this finds an item of any kind, at any depth below this folder.
    for (const Ref<KMResourceItem>& child : m_children) {
        if (child.get() == item || (item && item->isEqual(child.get())))
            return true;
        if (auto* folder = dynamic_cast<KMStencilCategory*>(child.get()); folder && folder->isChildCategory(item))
            return true;
    }
    return false;
}

void KMStencilCategory::addLeavesToArray(KMResourceItemList& leaves)
{
    for (const Ref<KMResourceItem>& child : m_children)
        child->addLeavesToArray(leaves);
}

QImage KMStencilCategory::icon() const
{
    // Styles and pixmaps need a QApplication; without one, as in a command-line run, the icon is a
    // null image.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    return QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(kIconSide, kIconSide).toImage();
}
