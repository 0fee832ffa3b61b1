#pragma once
// Reads an outliner document in its XML form into the outline dictionary: "Version" 5, the
// "Columns" (kept columns in order, then the notes column when the document has one),
// "OutlineColumn", "NoteColumn" and "Root Item" > "Children", each item with its "Children" and,
// when it has values, its "Cols" (cell texts, then the note). The outliner import and the outline
// sidebar's paste share it. Cells carry their plain text; the outline's look is not read.
#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

class FileWrapper;
class KFXMLElement;

class KMOutlinerXMLConverter {
public:
    // Bytes read at most: pasted data comes from any program.
    static constexpr qsizetype kMaximumDocumentBytes = qsizetype(32) * 1024 * 1024;
    // Items nested deeper than this are not read (the XML reader's own limit is lower still).
    static constexpr unsigned kMaximumItemDepth = 200;

    // Null when the file cannot be read or is no outliner document.
    static QVariantMap convertFile(const QString& path);
    // A regular file is read whole; a package through its "contents.xml".
    QVariantMap loadXMLFromFileWrapper(const FileWrapper& wrapper);
    // The outline dictionary, or an empty map when the data is too large, declares entities or
    // does not parse.
    QVariantMap loadXMLRepresentation(const QByteArray& data);

    // The character an entity name stands for ("lt", "#x41", "#65"), else the name itself.
    static QString stringForEntityName(const QString& name);
    // The plain text of a styled-text element: every paragraph's runs joined without separator,
    // texts and attachment names as they stand, entity elements ("<lt/>") as their characters.
    static QString parseForText(const KFXMLElement* element);

private:
    QVariantMap loadColumns(const KFXMLElement* columns);
    QVariantList loadChildren(const KFXMLElement* container, unsigned depth);
    QVariantList parseValues(const KFXMLElement* values) const;

    bool m_foundNoteColumn = false;
};
