/*
 * Shows a folder that lives elsewhere in the library as a row of its own, answering for title,
 * selection and leaves by asking that folder. The row holds a weak reference and a stored virtual
 * path. When the reference is empty, stencilCategory() looks the path up in the shared manager, so
 * most methods go through it and must cope with a null folder.
 */
#include "stencils/KMStencilCategoryAlias.h"

#include "stencils/KMStencilCategory.h"
#include "stencils/KMStencilManager.h"

#include "KytoFoundation/KFXMLElement.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>

namespace {

// The folder icon with the link mark over its lower-left quarter, made once.
QImage aliasFolderIcon()
{
    static const QImage icon = [] {
        QImage image(KMResourceItem::kIconSide, KMResourceItem::kIconSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyle* style = QApplication::style();
        painter.drawPixmap(0, 0, style->standardIcon(QStyle::SP_DirIcon).pixmap(KMResourceItem::kIconSide, KMResourceItem::kIconSide));
        painter.drawPixmap(0, KMResourceItem::kIconSide / 2,
                           style->standardIcon(QStyle::SP_FileLinkIcon).pixmap(KMResourceItem::kIconSide / 2, KMResourceItem::kIconSide / 2));
        return image;
    }();
    return icon;
}

} // namespace

Ref<KMStencilCategoryAlias> KMStencilCategoryAlias::aliasWithStencilCategory(KMStencilCategory* category)
{
    return makeRef<KMStencilCategoryAlias>(category);
}

KMStencilCategoryAlias::KMStencilCategoryAlias(KMStencilCategory* category) : m_category(category)
{
    // The path is recorded now so that the folder can be looked up again if the weak reference
    // becomes empty.
    if (category)
        m_path = KMStencilManager::pathForStencilCategory(category);
}

KMStencilCategoryAlias::KMStencilCategoryAlias(const KFXMLElement& element)
    : m_path(element.attributeNamed(QStringLiteral("path")))
{
}

KMStencilCategoryAlias::~KMStencilCategoryAlias() = default;

KMStencilCategory* KMStencilCategoryAlias::stencilCategory() const
{
    // A failed lookup is not remembered, so an alias read before its folder exists can still
    // resolve on a later call.
    if (!m_category)
        m_category = KMStencilManager::defaultManager().categoryForPath(m_path).get();
    return m_category.get();
}

QString KMStencilCategoryAlias::virtualPath() const
{
    const KMStencilCategory* folder = stencilCategory();
    // The target contributes only its own segment, and the place comes from the alias's parent: an
    // alias in FAVORITES to a folder with segment Network gives FAVORITES/Network, wherever that
    // folder lives.
    const QString segment = folder ? folder->pathSegment() : QString();
    return m_parent ? joinPath(m_parent->virtualPath(), segment) : segment;
}

QString KMStencilCategoryAlias::path() const
{
    // Asking the folder picks up a rename, although m_path itself is not updated here.
    if (const KMStencilCategory* folder = stencilCategory())
        return KMStencilManager::pathForStencilCategory(folder);
    return m_path;
}

size_t KMStencilCategoryAlias::hash() const
{
    return std::hash<const void*>()(m_category.get());
}

bool KMStencilCategoryAlias::isEqual(const KFObject* other) const
{
    if (const auto* alias = dynamic_cast<const KMStencilCategoryAlias*>(other))
        return alias->path() == path();
    // An alias also equals the folder it points to. The null test matters because an unresolved
    // alias has a null folder, which would otherwise equal a null argument.
    return other && other == stencilCategory();
}

QString KMStencilCategoryAlias::title() const
{
    const KMStencilCategory* folder = stencilCategory();
    return folder ? folder->title() : QString();
}

QString KMStencilCategoryAlias::displayTitle() const
{
    const KMStencilCategory* folder = stencilCategory();
    return folder ? folder->displayTitle() : QString();
}

void KMStencilCategoryAlias::addLeavesToArray(KMResourceItemList& leaves)
{
    if (KMStencilCategory* folder = stencilCategory())
        folder->addLeavesToArray(leaves);
}

bool KMStencilCategoryAlias::isSelectable() const
{
    const KMStencilCategory* folder = stencilCategory();
    // An alias whose folder cannot be found cannot be selected.
    return folder && folder->isSelectable();
}

QImage KMStencilCategoryAlias::icon() const
{
    // This test must come before aliasFolderIcon(), which uses the application's style without
    // checking for it.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    return aliasFolderIcon();
}

bool KMStencilCategoryAlias::validateAliasWithManager(const KMStencilManager& manager)
{
    if (m_category)
        return true;
    // The lookup goes through the manager passed in, not the shared one, and its result is kept
    // for later calls.
    m_category = manager.categoryForPath(m_path).get();
    return bool(m_category);
}

Ref<KFXMLElement> KMStencilCategoryAlias::xmlElement() const
{
    auto element = makeRef<KFXMLElement>(QStringLiteral("category-ref"));
    // Writing path() rather than m_path saves a renamed folder under its current path.
    element->setAttribute(QStringLiteral("path"), path());
    return element;
}
