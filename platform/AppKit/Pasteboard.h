#pragma once
// The general pasteboard by platform type names, over the system clipboard: each type name maps
// to one MIME type in one table, so that other programs see PDF as application/pdf and text as
// text/plain, and the application's own formats travel under application/x-… names. Declaring
// types replaces whatever the clipboard held; data and strings are then set per type.
#include <QByteArray>
#include <QString>
#include <QStringList>

class QClipboard;

class Pasteboard {
public:
    // The type names the system knows.
    static const QString StringType;   // text/plain;charset=utf-8
    static const QString PDFType;      // application/pdf
    static const QString TIFFType;     // image/tiff
    static const QString RTFType;      // text/rtf
    static const QString FilenamesType; // text/uri-list

    // The system clipboard.
    static Pasteboard generalPasteboard();

    // The MIME type of a type name: the table's, else an application/x- name made from it.
    static QString mimeTypeForType(const QString& type);

    // Empties the clipboard; the types are filled by the calls that follow.
    void declareTypes(const QStringList& types);
    bool setData(const QByteArray& data, const QString& type);
    bool setString(const QString& string, const QString& type);
    // The first of types the clipboard offers; empty when none.
    QString availableTypeFromArray(const QStringList& types) const;
    QByteArray dataForType(const QString& type) const;
    // The type's data read as UTF-8.
    QString stringForType(const QString& type) const;
    QStringList types() const;

private:
    explicit Pasteboard(QClipboard* clipboard) : m_clipboard(clipboard) {}

    QClipboard* m_clipboard;
};
