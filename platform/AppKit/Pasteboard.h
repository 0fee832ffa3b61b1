#pragma once
// Pasteboards by platform type names: the general pasteboard over the system clipboard, private
// pasteboards of their own (unique names), and the read-only pasteboard of a drag's contents.
// Each type name maps to one MIME type in one table, so that other programs see PDF as
// application/pdf and text as text/plain, and the application's own formats travel under
// application/x-… names. Declaring types replaces whatever the pasteboard held; data, strings
// and property lists are then set per type, or supplied lazily by a provider asked only when a
// reader wants that type.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QClipboard;
class QMimeData;

class Pasteboard {
public:
    // The type names the system knows.
    static const QString StringType;    // text/plain;charset=utf-8
    static const QString PDFType;       // application/pdf
    static const QString TIFFType;      // image/tiff
    static const QString PNGType;       // image/png
    static const QString RTFType;       // text/rtf
    static const QString FilenamesType; // text/uri-list, local files only
    static const QString URLType;       // text/uri-list, the first URL that is not a local file
    static const QString ColorType;     // application/x-color

    // The system clipboard.
    static Pasteboard generalPasteboard();
    // A new pasteboard that no other holder shares: never the system clipboard.
    static Pasteboard pasteboardWithUniqueName();
    // The contents of a drag, read only; the data must outlive the pasteboard.
    static Pasteboard pasteboardForMimeData(const QMimeData* data);

    // The MIME type of a type name: the table's, else an application/x- name made from it.
    static QString mimeTypeForType(const QString& type);

    bool isGeneralPasteboard() const { return m_clipboard != nullptr; }
    // Grows by at least one each time the contents change, whoever changed them.
    qint64 changeCount() const;

    // Empties the pasteboard; the types are filled by the calls that follow.
    void declareTypes(const QStringList& types);
    bool setData(const QByteArray& data, const QString& type);
    bool setString(const QString& string, const QString& type);
    // The property list as XML text.
    bool setPropertyList(const QVariant& plist, const QString& type);
    // The type's data is made by provider when first read.
    using DataProvider = std::function<QByteArray()>;
    bool setDataProvider(const QString& type, DataProvider provider);

    // The first of types the pasteboard offers; empty when none.
    QString availableTypeFromArray(const QStringList& types) const;
    QByteArray dataForType(const QString& type) const;
    // The type's data read as UTF-8; for StringType also any plain text another program offers.
    QString stringForType(const QString& type) const;
    // The type's data read as a property list (XML, binary or text form); null when absent or
    // unreadable.
    QVariant propertyListForType(const QString& type) const;
    QStringList types() const;

    // Readers of the platform's own kinds of contents.
    QStringList filenames() const;
    QUrl url() const;
    std::optional<QColor> color() const;
    bool hasImage() const;
    // The first image offered (PNG, TIFF, then any image type Qt reads); null when none.
    QImage image() const;
    // The MIME types offered, as they stand.
    QStringList mimeTypes() const;

    // The contents of a pasteboard of its own, handed over (to a drag, which owns them from then
    // on) with their lazy providers; the pasteboard is left empty. Null for the general and the
    // dropped pasteboards.
    QMimeData* takeContents();

private:
    struct Private;
    explicit Pasteboard(QClipboard* clipboard);
    explicit Pasteboard(std::shared_ptr<Private> own);
    explicit Pasteboard(const QMimeData* dropped);
    const QMimeData* contents() const;
    // The contents to change: a copy of the clipboard's own contents, or the private ones.
    QMimeData* editableContents() const;
    void commit(QMimeData* contents) const;

    QClipboard* m_clipboard = nullptr;
    std::shared_ptr<Private> m_own;
    const QMimeData* m_dropped = nullptr;
};
