/*
 * Finds an outside file for a document by two routes, a path relative to the document's folder and
 * an alias, and derives one from the other on demand. Both routes use the document folder, which
 * comes from the assigned document or else from a search of the open ones. The getters that fill
 * in a missing half do so only when a file was actually found, so a failed attempt is repeated on
 * the next call.
 */
#include "images/FileReference.h"

#include "images/FileReferenceDocument.h"
#include "images/FileReferenceDocumentLookup.h"

#include <QDir>
#include <QFileInfo>

const QString FileReferenceAliasKey = QStringLiteral("alias");
const QString FileReferencePathKey = QStringLiteral("path");

namespace {

// Shared by all references and not owned. While it is null, a reference without its own document
// has no folder, so its relative path can't be resolved.
const FileReferenceDocumentLookup* documentLookup = nullptr;

bool isExistingFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

FileReference::~FileReference()
{
    m_document = nullptr;
}

void FileReference::setDocumentLookup(const FileReferenceDocumentLookup* lookup)
{
    documentLookup = lookup;
}

Ref<FileReference> FileReference::createWithPath(const QString& path)
{
    Ref<FileReference> reference = makeRef<FileReference>();
    reference->m_alias = KFAlias::aliasWithPath(path);
    // Called for its side effect of filling m_relativePath; with no document folder yet it stays
    // empty and a later call tries again.
    reference->relativePath();
    return reference;
}

Ref<FileReference> FileReference::createWithRelativePath(const QString& relativePath)
{
    Ref<FileReference> reference = makeRef<FileReference>();
    reference->m_relativePath = relativePath;
    reference->alias();
    return reference;
}

Ref<FileReference> FileReference::createWithPropertyList(const QVariantMap& propertyList)
{
    Ref<FileReference> reference = makeRef<FileReference>();
    const QVariant aliasData = propertyList.value(FileReferenceAliasKey);
    // Entries are taken only when they have the exact type, and neither half is derived from the
    // other here.
    if (aliasData.typeId() == QMetaType::QByteArray)
        reference->m_alias = KFAlias::aliasWithData(aliasData.toByteArray());
    const QVariant path = propertyList.value(FileReferencePathKey);
    if (path.typeId() == QMetaType::QString)
        reference->m_relativePath = path.toString();
    return reference;
}

QVariantMap FileReference::propertyListRepresentation()
{
    QVariantMap result;
    if (m_alias)
        result.insert(FileReferenceAliasKey, m_alias->data());
    if (const QString relative = relativePath(); !relative.isEmpty())
        result.insert(FileReferencePathKey, relative);
    return result;
}

QString FileReference::displayString()
{
    const QString full = fullPath();
    return full.isEmpty() ? relativePath() : full;
}

QString FileReference::path() const
{
    return m_relativePath.isEmpty() ? aliasResolvedPath() : m_relativePath;
}

QString FileReference::relativePath()
{
    if (!m_relativePath.isEmpty())
        return m_relativePath;
    const QString folder = documentFolder();
    const QString target = aliasResolvedPath();
    if (folder.isEmpty() || !isExistingFile(target))
        return {};
    // With the document in /a/docs and the file at /a/img/x.png this keeps ../img/x.png. Once
    // kept, it isn't recomputed when the alias later leads elsewhere.
    m_relativePath = QDir(folder).relativeFilePath(target);
    return m_relativePath;
}

void FileReference::moveRelativePathUpOneFolder()
{
    // The length test leaves a bare "../" alone, so the path never becomes empty; "../../x.png"
    // loses one step and becomes "../x.png".
    if (m_relativePath.size() > 3 && m_relativePath.startsWith(QLatin1String("../")))
        m_relativePath.remove(0, 3);
}

QString FileReference::fullPath()
{
    const QString viaRelative = _fullPathViaRelativePath();
    return viaRelative.isEmpty() ? aliasResolvedPath() : viaRelative;
}

Ref<KFAlias> FileReference::alias()
{
    if (!m_alias) {
        if (const QString target = _fullPathViaRelativePath(); !target.isEmpty())
            m_alias = KFAlias::aliasWithPath(target);
    }
    return m_alias;
}

QString FileReference::_fullPathViaRelativePath() const
{
    if (m_relativePath.isEmpty())
        return {};
    const QString folder = documentFolder();
    if (folder.isEmpty())
        return {};
    const QString candidate = QDir::cleanPath(folder + '/' + m_relativePath);
    return isExistingFile(candidate) ? candidate : QString();
}

QString FileReference::_myDocumentPath() const
{
    // An assigned document settles the matter even if it has no file yet; the open documents are
    // not searched then.
    if (m_document)
        return m_document->fileName();
    if (!documentLookup)
        return {};
    FileReferenceDocument* current = documentLookup->currentDocument();
    if (current && current->containsFileReference(this))
        return current->fileName();
    for (FileReferenceDocument* document : documentLookup->documents()) {
        if (document && document != current && document->containsFileReference(this))
            return document->fileName();
    }
    return {};
}

QString FileReference::documentFolder() const
{
    const QString documentPath = _myDocumentPath();
    return documentPath.isEmpty() ? QString() : QFileInfo(documentPath).absolutePath();
}

// The alias searches the document's folder tree when the file is no longer where it was.
QString FileReference::aliasResolvedPath() const
{
    return m_alias ? m_alias->path(documentFolder()) : QString();
}
