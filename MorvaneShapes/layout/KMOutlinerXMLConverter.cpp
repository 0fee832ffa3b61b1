/*
 * Reads an outliner XML document, either a single file or a folder with the XML inside, into
 * nested variant maps and lists. The bytes are checked and parsed, then the column descriptions
 * and the item tree are converted, with cells tied to columns by position alone. Whether a note
 * column exists is learned while reading the columns and decides if items get an extra cell, so
 * the columns element has to stand before the root element in the document. Input that cannot be
 * loaded gives an empty map.
 */
#include "layout/KMOutlinerXMLConverter.h"

#include "Foundation/FileWrapper.h"
#include "KytoFoundation/KFXMLDocument.h"
#include "KytoFoundation/KFXMLElement.h"

#include <QDebug>

namespace {

const QString kOutlinerColumnsKey = QStringLiteral("Columns");
const QString kOutlinerChildrenKey = QStringLiteral("Children");

// Only the exact lower-case "yes" sets a flag; any other value counts as no.
bool outlinerFlagIsYes(const KFXMLElement* element, const QString& attribute)
{
    return element->attributeNamed(attribute) == QLatin1String("yes");
}

// The text of a value element that holds its text directly ("number", "duration", "date").
QString outlinerFirstChildText(const KFXMLElement* element)
{
    // Only the first child is read. If it is an element, its paragraphs are collected by
    // parseForText(); anything after it is ignored.
    if (element->childrenCount() == 0)
        return {};
    const KFXMLNode& first = element->childAtIndex(0);
    return first.isElement() ? KMOutlinerXMLConverter::parseForText(first.element.get()) : first.text;
}

} // namespace

QVariantMap KMOutlinerXMLConverter::convertFile(const QString& path)
{
    const std::shared_ptr<FileWrapper> wrapper = FileWrapper::fileWrapperWithPath(path);
    if (!wrapper)
        return {};
    // Each file gets a new converter, because the note column flag is set while loading and not
    // cleared here: a reused one would add note cells to a later document that has no such column.
    KMOutlinerXMLConverter converter;
    return converter.loadXMLFromFileWrapper(*wrapper);
}

QVariantMap KMOutlinerXMLConverter::loadXMLFromFileWrapper(const FileWrapper& wrapper)
{
    if (wrapper.isRegularFile())
        return loadXMLRepresentation(wrapper.regularFileContents());
    // In a folder only the member contents.xml is read; without it the result is empty.
    if (wrapper.isDirectory())
        if (const std::shared_ptr<FileWrapper> contents = wrapper.regularMemberFollowingInsideLinks(QStringLiteral("contents.xml")))
            return loadXMLRepresentation(contents->regularFileContents());
    return {};
}

QVariantMap KMOutlinerXMLConverter::loadXMLRepresentation(const QByteArray& data)
{
    // The size is checked before parsing, so an oversized document never reaches the parser.
    if (data.isEmpty() || data.size() > kMaximumDocumentBytes)
        return {};
    // An outliner document never declares entities; a document that does is refused whole, so
    // that no declared text, internal or external, can reach a topic.
    if (data.contains("<!ENTITY"))
        return {};
    KFXMLWhitespaceBehavior behavior;
    behavior.setBehavior(KFXMLWhitespaceBehaviorTypeIgnore, QStringLiteral("outline"));
    KMError error;
    const Ref<KFXMLDocument> document = KFXMLDocument::createFromData(data, behavior, &error);
    // A document that parses but has no root element is treated as a failed load as well.
    if (!document || !document->rootElement()) {
        qWarning().noquote() << "Failed to load KytoOutliner XML file:" << error.localizedDescription();
        return {};
    }
    QVariantMap result{{QStringLiteral("Version"), 5}};
    // Elements with other names are skipped. A repeated "root" element replaces the earlier one,
    // since insert() overwrites the key.
    for (const KFXMLNode& node : document->rootElement()->children()) {
        if (!node.isElement())
            continue;
        const KFXMLElement* element = node.element.get();
        if (element->name() == QLatin1String("columns")) {
            const QVariantMap columns = loadColumns(element);
            // The column keys are merged into the top level, so "Columns", "OutlineColumn" and
            // "NoteColumn" stand beside "Version" and "Root Item".
            for (auto it = columns.cbegin(); it != columns.cend(); ++it)
                result.insert(it.key(), it.value());
        } else if (element->name() == QLatin1String("root")) {
            result.insert(QStringLiteral("Root Item"), QVariantMap{{kOutlinerChildrenKey, loadChildren(element, 0)}});
        }
    }
    return result;
}

QVariantMap KMOutlinerXMLConverter::loadColumns(const KFXMLElement* columnsElement)
{
    QVariantMap result;
    QVariantList columns;
    // Counts the columns kept, not the elements seen, so that an identifier is also the column's
    // index in the list. For the columns text, note, number the identifiers are 0 for the text, 1
    // for the number and 2 for the note column added at the end.
    qsizetype position = 0;
    for (const KFXMLNode& node : columnsElement->children()) {
        if (!node.isElement())
            continue;
        const KFXMLElement* column = node.element.get();
        QVariantMap entry{{QStringLiteral("Identifier"), QString::number(position)}};
        if (const KFXMLElement* title = column->firstChildNamed(QStringLiteral("title")))
            if (const KFXMLElement* text = title->firstChildNamed(QStringLiteral("text")))
                entry.insert(QStringLiteral("Title"), parseForText(text));
        const QString type = column->attributeNamed(QStringLiteral("type"));
        static const QStringList plainTypes = {QStringLiteral("text"), QStringLiteral("checkbox"), QStringLiteral("enumeration"),
                                               QStringLiteral("number"), QStringLiteral("duration")};
        // Dates are carried as text. A column of unknown type stays in the list without a "Type"
        // entry; dropping it would shift the columns after it away from their cells.
        if (plainTypes.contains(type))
            entry.insert(QStringLiteral("Type"), type);
        else if (type == QLatin1String("date"))
            entry.insert(QStringLiteral("Type"), QStringLiteral("text"));
        else
            qWarning().noquote() << "Not going to set anything for type =" << type;
        const QString summary = column->attributeNamed(QStringLiteral("summary"));
        if (!summary.isEmpty())
            entry.insert(QStringLiteral("summary"), summary);
        if (outlinerFlagIsYes(column, QStringLiteral("is-outline-column")))
            result.insert(QStringLiteral("OutlineColumn"), QString::number(position));
        // The note column is left out of its own place because loadChildren() puts the note text
        // after all other cells. The position is not advanced, so the next column takes the
        // number.
        if (outlinerFlagIsYes(column, QStringLiteral("is-note-column"))) {
            m_foundNoteColumn = true;
            continue;
        }
        columns.append(entry);
        ++position;
    }
    // Added once, however many columns carry the flag, and without the title or summary of the
    // original column.
    if (m_foundNoteColumn) {
        columns.append(QVariantMap{{QStringLiteral("Identifier"), QString::number(position)}, {QStringLiteral("Type"), QStringLiteral("text")}});
        result.insert(QStringLiteral("NoteColumn"), QString::number(position));
    }
    result.insert(kOutlinerColumnsKey, columns);
    return result;
}

QVariantList KMOutlinerXMLConverter::loadChildren(const KFXMLElement* container, unsigned depth)
{
    QVariantList items;
    // Bounds the recursion on deeply nested input. Items below the limit are dropped, while those
    // above it stay, the deepest with an empty child list.
    if (depth > kMaximumItemDepth)
        return items;
    for (const KFXMLNode& node : container->children()) {
        if (!node.isElement() || node.element->name() != QLatin1String("item"))
            continue;
        const KFXMLElement* item = node.element.get();
        QVariantList children;
        const KFXMLElement* values = nullptr;
        const KFXMLElement* note = nullptr;
        for (const KFXMLNode& part : item->children()) {
            if (!part.isElement())
                continue;
            const QString& name = part.element->name();
            // Several "children" elements in one item are joined in order, whereas only the first
            // "values" and the first "note" count.
            if (name == QLatin1String("children"))
                children += loadChildren(part.element.get(), depth + 1);
            else if (name == QLatin1String("values") && !values)
                values = part.element.get();
            else if (name == QLatin1String("note") && !note)
                note = part.element.get();
        }
        QVariantMap entry{{kOutlinerChildrenKey, children}};
        // An item without a "values" element gets no "Cols" entry at all, and its note is not
        // carried over either.
        if (values) {
            QVariantList cells = parseValues(values);
            if (m_foundNoteColumn) {
                const KFXMLElement* text = note ? note->firstChildNamed(QStringLiteral("text")) : nullptr;
                // An item without a note still gets an empty cell, so that the note column has an
                // entry in every row of cells.
                cells.append(text ? parseForText(text) : QString());
            }
            entry.insert(QStringLiteral("Cols"), cells);
        }
        items.append(entry);
    }
    return items;
}

QVariantList KMOutlinerXMLConverter::parseValues(const KFXMLElement* values) const
{
    QVariantList cells;
    for (const KFXMLNode& node : values->children()) {
        if (!node.isElement())
            continue;
        const KFXMLElement* value = node.element.get();
        const QString& name = value->name();
        // Every element yields a cell, even an empty or unknown one, because a cell belongs to the
        // column at its position. The values "A", an empty number and "B" give "A", "", "B";
        // without the empty cell, "B" would slide into the number's column.
        if (value->childrenCount() == 0)
            cells.append(QString());
        else if (name == QLatin1String("text"))
            cells.append(parseForText(value));
        else if (name == QLatin1String("number") || name == QLatin1String("duration") || name == QLatin1String("date"))
            cells.append(outlinerFirstChildText(value));
        else
            cells.append(QString());
    }
    return cells;
}

// Collects text from paragraphs, their runs and the elements inside each run. Those innermost
// holders may have any name, but text placed directly in a paragraph or a run is not picked up.
QString KMOutlinerXMLConverter::parseForText(const KFXMLElement* element)
{
    QString text;
    for (const KFXMLNode& paragraph : element->children()) {
        if (!paragraph.isElement() || paragraph.element->name() != QLatin1String("p"))
            continue;
        for (const KFXMLNode& run : paragraph.element->children()) {
            if (!run.isElement() || run.element->name() != QLatin1String("run"))
                continue;
            for (const KFXMLNode& part : run.element->children()) {
                if (!part.isElement())
                    continue;
                for (const KFXMLNode& piece : part.element->children()) {
                    // Character data and attribute values come out of the parser with their
                    // references already read: a topic that says "amp" or "#65" means just that.
                    // Only an element named after an entity stands for its character.
                    if (!piece.isElement()) {
                        text += piece.text;
                    } else if (piece.element->name() == QLatin1String("cell")) {
                        // A cell element contributes its "name" attribute; its own content is not
                        // read.
                        text += piece.element->attributeNamed(QStringLiteral("name"));
                    } else {
                        const QString entity = stringForEntityName(piece.element->name());
                        // stringForEntityName() hands back the name itself when it knows no
                        // character for it, so equality means "not an entity" and the element adds
                        // nothing: "lt" adds "<", while an unknown name leaves no trace.
                        if (entity != piece.element->name())
                            text += entity;
                    }
                }
            }
        }
    }
    return text;
}

QString KMOutlinerXMLConverter::stringForEntityName(const QString& name)
{
    static const QHash<QString, QString> named = {{QStringLiteral("lt"), QStringLiteral("<")},   {QStringLiteral("amp"), QStringLiteral("&")},
                                                  {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
                                                  {QStringLiteral("apos"), QStringLiteral("'")}};
    if (const auto it = named.constFind(name); it != named.cend())
        return *it;
    bool ok = false;
    uint code = 0;
    // The hexadecimal form is tried first, since "#x41" also starts with "#" and would fail as a
    // decimal number. Both "#x41" and "#65" give code 65, the letter A.
    if (name.startsWith(QLatin1String("#x")) && name.size() > 2)
        code = name.mid(2).toUInt(&ok, 16);
    else if (name.startsWith(QLatin1Char('#')) && name.size() > 1)
        code = name.mid(1).toUInt(&ok, 10);
    else
        return name;
    // Digits that do not read as a number give code 0, as a number past the last character or
    // in the surrogate range would give no character: those stand for themselves.
    if (!ok)
        code = 0;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return name;
    // The explicit length of 1 is needed because the code is a lone value with no terminator after
    // it. A code above 0xFFFF comes out as two UTF-16 units, so the result can be longer than one
    // QChar.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
}
