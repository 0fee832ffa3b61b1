#include "AppKit/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QPointer>

const QString Pasteboard::StringType = QStringLiteral("NSStringPboardType");
const QString Pasteboard::PDFType = QStringLiteral("NSPDFPboardType");
const QString Pasteboard::TIFFType = QStringLiteral("NSTIFFPboardType");
const QString Pasteboard::RTFType = QStringLiteral("NSRTFPboardType");
const QString Pasteboard::FilenamesType = QStringLiteral("NSFilenamesPboardType");

namespace PasteboardDetail {

const QHash<QString, QString>& mimeTable()
{
    static const QHash<QString, QString> table{
        {Pasteboard::StringType, QStringLiteral("text/plain;charset=utf-8")},
        {Pasteboard::PDFType, QStringLiteral("application/pdf")},
        {Pasteboard::TIFFType, QStringLiteral("image/tiff")},
        {Pasteboard::RTFType, QStringLiteral("text/rtf")},
        {Pasteboard::FilenamesType, QStringLiteral("text/uri-list")},
        {QStringLiteral("KytoMorvane Graphic Format"), QStringLiteral("application/x-kytomorvane-graphic")},
        {QStringLiteral("KytoMorvane Style Format"), QStringLiteral("application/x-kytomorvane-style")},
        {QStringLiteral("KytoMorvane Magnet Format"), QStringLiteral("application/x-kytomorvane-magnet")},
    };
    return table;
}

// The contents this program last put on the clipboard; a clipboard holding anything else
// (another program's) is not copied when a type is added.
QPointer<QMimeData>& ownContents()
{
    static QPointer<QMimeData> contents;
    return contents;
}

// A copy of the clipboard's contents that can be changed: what this program declared, so that
// setting one type keeps the others set with it.
QMimeData* editableCopy(QClipboard* clipboard)
{
    auto* copy = new QMimeData;
    if (const QMimeData* current = clipboard->mimeData(); current && current == ownContents()) {
        for (const QString& format : current->formats())
            copy->setData(format, current->data(format));
    }
    return copy;
}

void setContents(QClipboard* clipboard, QMimeData* contents)
{
    clipboard->setMimeData(contents);
    ownContents() = contents;
}

} // namespace PasteboardDetail

Pasteboard Pasteboard::generalPasteboard()
{
    return Pasteboard(QGuiApplication::clipboard());
}

QString Pasteboard::mimeTypeForType(const QString& type)
{
    const auto found = PasteboardDetail::mimeTable().constFind(type);
    if (found != PasteboardDetail::mimeTable().cend())
        return found.value();
    QString name = type.toLower();
    for (QChar& c : name) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    return QStringLiteral("application/x-") + name;
}

void Pasteboard::declareTypes(const QStringList& types)
{
    Q_UNUSED(types);
    if (m_clipboard)
        PasteboardDetail::setContents(m_clipboard, new QMimeData);
}

bool Pasteboard::setData(const QByteArray& data, const QString& type)
{
    if (!m_clipboard)
        return false;
    QMimeData* contents = PasteboardDetail::editableCopy(m_clipboard);
    contents->setData(mimeTypeForType(type), data);
    PasteboardDetail::setContents(m_clipboard, contents);
    return true;
}

bool Pasteboard::setString(const QString& string, const QString& type)
{
    return setData(string.toUtf8(), type);
}

QString Pasteboard::availableTypeFromArray(const QStringList& types) const
{
    const QMimeData* contents = m_clipboard ? m_clipboard->mimeData() : nullptr;
    if (!contents)
        return {};
    for (const QString& type : types) {
        if (contents->hasFormat(mimeTypeForType(type)))
            return type;
    }
    return {};
}

QByteArray Pasteboard::dataForType(const QString& type) const
{
    const QMimeData* contents = m_clipboard ? m_clipboard->mimeData() : nullptr;
    return contents ? contents->data(mimeTypeForType(type)) : QByteArray();
}

QString Pasteboard::stringForType(const QString& type) const
{
    return QString::fromUtf8(dataForType(type));
}

QStringList Pasteboard::types() const
{
    QStringList names;
    const QMimeData* contents = m_clipboard ? m_clipboard->mimeData() : nullptr;
    if (!contents)
        return names;
    for (auto it = PasteboardDetail::mimeTable().cbegin(); it != PasteboardDetail::mimeTable().cend(); ++it) {
        if (contents->hasFormat(it.value()))
            names.append(it.key());
    }
    names.sort();
    return names;
}
