/*
 * Wraps one stencil reference as a row of the library tree and forwards location, title and state
 * to it. The reference comes from a path, from an XML element or ready-made, and may be null, so
 * the forwarding methods supply an answer of their own for that case. Rows are compared in two
 * ways: isEqual goes by place in the tree and location, isReferenceEqualTo by the file on disk.
 */
#include "stencils/KMStencilCategoryStencilReference.h"

#include "stencils/KMRemoteStencilReference.h"
#include "stencils/KMStencilCategory.h"

#include "document/KMStencilPathTransformer.h"
#include "document/KMStencilReference.h"

#include "KytoFoundation/KFXMLElement.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QIcon>
#include <QStyle>

#include <sys/stat.h>

namespace {

// Both numbers are needed, since inode numbers are unique only within one device: inode 42 on two
// disks means two files.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<FileIdentity> identityOf(const QUrl& location)
{
    if (!location.isLocalFile())
        return std::nullopt;
    struct stat buffer {};
    // stat follows symbolic links, so a link and its target get the same identity. A remote
    // location or a failed call gives no identity, and the caller then compares texts.
    if (::stat(QFile::encodeName(location.toLocalFile()).constData(), &buffer) != 0)
        return std::nullopt;
    return FileIdentity{buffer.st_dev, buffer.st_ino};
}

QString locationText(const QUrl& location)
{
    return location.isLocalFile() ? location.toLocalFile() : location.toString();
}

} // namespace

Ref<KMStencilCategoryStencilReference>
KMStencilCategoryStencilReference::stencilReferenceWithXmlElement(const KFXMLElement& element, const QString& category)
{
    auto item = makeRef<KMStencilCategoryStencilReference>();
    item->readXMLElement(element, category);
    return item;
}

KMStencilCategoryStencilReference::KMStencilCategoryStencilReference(const QString& path, const QString& category)
{
    setReferenceFromPath(path, category);
}

KMStencilCategoryStencilReference::KMStencilCategoryStencilReference(Ref<KMStencilReference> reference)
    : m_reference(std::move(reference))
{
}

KMStencilCategoryStencilReference::~KMStencilCategoryStencilReference() = default;

// A remote stencil's element ("remote"="YES") names a stencil of the sharing site: the one
// reference of its download address.
void KMStencilCategoryStencilReference::readXMLElement(const KFXMLElement& element, const QString& category)
{
    if (boolAttribute(element, QStringLiteral("remote"))) {
        if (Ref<KMRemoteStencilReference> remote = KMRemoteStencilReference::referenceWithXMLElement(element)) {
            remote->setCategory(category);
            m_reference = remote;
        }
        // The return stands outside the inner test, so a remote element that gives no reference
        // leaves the row empty instead of being read as a local path.
        return;
    }
    const QString path = element.attributeNamed(QStringLiteral("path"));
    if (!path.isNull())
        setReferenceFromPath(path, category);
}

void KMStencilCategoryStencilReference::setReferenceFromPath(const QString& path, const QString& category)
{
    // Stored forms are turned into a real path and cleaned before any comparison. An empty result,
    // or "." for the current folder, names no stencil and leaves the reference untouched.
    const QString real = QDir::cleanPath(KMStencilPathTransformer::reverseTransformPath(path));
    if (real.isEmpty() || real == QLatin1String("."))
        return;
    const QString internalFolder = KMStencilPathTransformer::internalStencilPath();
    // The key is looked for in the path as given, because real has already been transformed. The
    // added slash stops a folder such as /a/Stencils2 from matching /a/Stencils, and without the
    // empty test the prefix would be "/" and match every absolute path.
    const bool internal = path.startsWith(ResourceReference::DefaultInternalStencilKey)
                          || (!internalFolder.isEmpty() && real.startsWith(internalFolder + QLatin1Char('/')));
    // A reference already known for this file is shared between rows; category and internal are
    // used only when a new one is made. A known reference of another class casts to null, so a new
    // one is made then too.
    if (Ref<ResourceReference> known = ResourceReference::referenceWithPath(KMStencilReference::kind(), real))
        m_reference = dynamicRefCast<KMStencilReference>(known);
    if (!m_reference)
        m_reference = makeRef<KMStencilReference>(real, category, internal);
}

QUrl KMStencilCategoryStencilReference::location() const { return m_reference ? m_reference->location() : QUrl(); }
void KMStencilCategoryStencilReference::setLocation(const QUrl& location)
{
    if (m_reference)
        m_reference->setLocation(location);
}
QUrl KMStencilCategoryStencilReference::localLocation() const
{
    return m_reference ? m_reference->localLocation() : QUrl();
}
void KMStencilCategoryStencilReference::setLocalLocation(const QUrl& location)
{
    if (m_reference)
        m_reference->setLocalLocation(location);
}
QString KMStencilCategoryStencilReference::locationAsString() const
{
    return m_reference ? m_reference->locationAsString() : QString();
}
QString KMStencilCategoryStencilReference::title() const { return m_reference ? m_reference->title() : QString(); }
bool KMStencilCategoryStencilReference::isInternal() const { return m_reference && m_reference->isInternal(); }
// A row without a reference counts as native but, in the next method, also as missing its file.
bool KMStencilCategoryStencilReference::isNative() const { return !m_reference || m_reference->isNative(); }
bool KMStencilCategoryStencilReference::isFileMissing() const { return !m_reference || m_reference->isFileMissing(); }

QString KMStencilCategoryStencilReference::normalizedPath() const
{
    return KMStencilPathTransformer::transformPathForDisplay(locationAsString());
}

QImage KMStencilCategoryStencilReference::icon() const
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon).pixmap(kIconSide, kIconSide).toImage();
}

QString KMStencilCategoryStencilReference::virtualPath() const
{
    QString path;
    if (m_parent) {
        path = m_parent->virtualPath();
        const KMResourceItemList& siblings = m_parent->children();
        // The position among the siblings becomes part of the path, counted from 0: the third row
        // of FAVORITES starts with FAVORITES/2. This keeps two rows for the same file in one
        // folder apart. A row without a parent has only its transformed location.
        for (qsizetype i = 0; i < siblings.size(); ++i) {
            if (siblings.at(i).get() == this) {
                path = joinPath(path, QString::number(i));
                break;
            }
        }
    }
    return joinPath(path, KMStencilPathTransformer::transformPath(locationAsString()));
}

size_t KMStencilCategoryStencilReference::hash() const
{
    // The hash follows the virtual path, as equality between rows does. It changes when the row
    // moves or a sibling is inserted before it, so a row must stay in place while it is a key in a
    // hashed container.
    return qHash(virtualPath());
}

bool KMStencilCategoryStencilReference::isEqual(const KFObject* other) const
{
    if (other == this)
        return true;
    // Against a bare reference only the location text counts, since a reference has no place in
    // the tree.
    if (const auto* reference = dynamic_cast<const KMStencilReference*>(other))
        return m_reference && reference->locationAsString() == locationAsString();
    if (const auto* item = dynamic_cast<const KMStencilCategoryStencilReference*>(other))
        return item->virtualPath() == virtualPath();
    return false;
}

bool KMStencilCategoryStencilReference::isReferenceEqualTo(const KFObject* other) const
{
    const ResourceReference* theirs = dynamic_cast<const KMStencilReference*>(other);
    // The argument may be the reference itself or a row around one; a row without a reference
    // leaves theirs null and the answer is false.
    if (!theirs)
        if (const auto* item = dynamic_cast<const KMStencilCategoryStencilReference*>(other))
            theirs = item->stencilReference();
    if (!theirs || !m_reference)
        return false;
    const QUrl mine = m_reference->localLocation();
    const QUrl their = theirs->localLocation();
    const std::optional<FileIdentity> a = identityOf(mine);
    const std::optional<FileIdentity> b = identityOf(their);
    // Identities decide only when both files were found. Two hard links to one file therefore
    // count as the same stencil, though their paths differ.
    if (a && b)
        return a->device == b->device && a->inode == b->inode;
    const QString mineText = locationText(mine);
    // The empty test keeps two stencils that both lack a location from counting as the same.
    return !mineText.isEmpty() && mineText == locationText(their);
}

void KMStencilCategoryStencilReference::addLeavesToArray(KMResourceItemList& leaves)
{
    leaves.append(Ref<KMResourceItem>(this));
}

Ref<KFXMLElement> KMStencilCategoryStencilReference::xmlElement() const
{
    // KMStencilCategory::xmlElement skips a null element, so an empty row is not saved.
    if (!m_reference)
        return {};
    const auto* remote = dynamic_cast<const KMRemoteStencilReference*>(m_reference.get());
    Ref<KFXMLElement> element = remote ? remote->remoteXMLElement() : m_reference->xmlElement();
    // isAlias() is virtual and false in this class; a subclass that answers true gets the
    // attribute by which itemForXMLElement picks the alias row class on reading.
    if (element && isAlias())
        element->setAttribute(QStringLiteral("alias"), QStringLiteral("YES"));
    return element;
}
