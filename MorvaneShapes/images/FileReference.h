#pragma once
// A reference from a document to an outside file (a linked image, a file a click action opens).
// It keeps the file twice: as a path relative to the document's folder, tried first, and as a
// file alias that follows the file when it moves. Each is filled in from the other when first
// asked for; from then on both are kept and archived.
#include "KytoFoundation/KFAlias.h"
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QString>
#include <QVariantMap>

class FileReferenceDocument;
class FileReferenceDocumentLookup;

extern const QString FileReferenceAliasKey; // "alias"
extern const QString FileReferencePathKey;  // "path"

class FileReference : public KFObject {
public:
    FileReference() = default;
    ~FileReference() override;

    // From an absolute path: the alias of that file, then the relative path when it can be had.
    static Ref<FileReference> createWithPath(const QString& path);
    // From a path relative to the document's folder: the alias when the file can be found.
    static Ref<FileReference> createWithRelativePath(const QString& relativePath);
    // From the archive; a damaged or missing entry is simply absent.
    static Ref<FileReference> createWithPropertyList(const QVariantMap& propertyList);

    QVariantMap propertyListRepresentation();

    // fullPath(), else relativePath(); empty when neither is known.
    QString displayString();
    // The kept relative path (never computed here), else the alias's resolved path.
    QString path() const;
    // The kept relative path, else one computed from the alias against the document's folder.
    QString relativePath();
    // Drops a leading "../" from a relative path longer than that step (paths written by old
    // documents had one step too many).
    void moveRelativePathUpOneFolder();
    // The file through the relative path when one is there, else through the alias.
    QString fullPath();
    // The alias, made from the file the relative path leads to when there is none yet.
    Ref<KFAlias> alias();

    // The document that holds the reference; not owned, cleared by the document before it goes.
    void setDocument(FileReferenceDocument* document) { m_document = document; }
    FileReferenceDocument* document() const { return m_document; }

    // The application's open documents, consulted by references not yet given their document.
    // Installed once at start-up; the lookup must outlive every use.
    static void setDocumentLookup(const FileReferenceDocumentLookup* lookup);

private:
    QString _fullPathViaRelativePath() const;
    QString _myDocumentPath() const;
    QString documentFolder() const;
    QString aliasResolvedPath() const;

    QString m_relativePath;
    Ref<KFAlias> m_alias;
    FileReferenceDocument* m_document = nullptr;
};
