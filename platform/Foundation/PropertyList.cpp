#include "Foundation/PropertyList.h"

#include "Foundation/PropertyListReaders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cctype>

namespace PropertyList {

const QString PropertyListErrorDomain = QStringLiteral("com.morvane.PropertyList");

} // namespace PropertyList

namespace PropertyListDetail {

constexpr qsizetype kSniffBytes = 512;

KMError corruptError(const QString& reason)
{
    return KMError(PropertyList::PropertyListErrorDomain, PropertyList::ReadCorruptError,
                   QCoreApplication::translate("PropertyList",
                                               "The data couldn't be read because it isn't in the "
                                               "correct format."),
                   reason);
}

QVariant fail(KMError* error, const QString& reason)
{
    setError(error, corruptError(reason));
    return {};
}

// The form is told by content: the binary magic, else the first significant character ('<'
// followed by '?', '!' or a tag name starts XML; anything else, including "<hex data>", is
// OpenStep).
static PropertyList::Format sniffFormat(const QByteArray& data)
{
    if (data.startsWith("bplist"))
        return PropertyList::Format::Binary;
    qsizetype i = 0;
    const qsizetype n = data.size();
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    else if (data.startsWith("\xFE\xFF") || data.startsWith("\xFF\xFE"))
        return PropertyList::Format::XML; // UTF-16: only XML declares it; libxml2 decodes it
    while (i < n && std::isspace(static_cast<unsigned char>(data[i])))
        ++i;
    if (i + 1 < n && data[i] == '<') {
        if (data[i + 1] == '?' || data[i + 1] == '!')
            return PropertyList::Format::XML;
        // A tag name holds some letter beyond a-f ("<dict>", "<plist"); hex data does not.
        for (qsizetype j = i + 1; j < n && std::isalpha(static_cast<unsigned char>(data[j])); ++j) {
            if (!std::isxdigit(static_cast<unsigned char>(data[j])))
                return PropertyList::Format::XML;
        }
    }
    return PropertyList::Format::OpenStep;
}

} // namespace PropertyListDetail

namespace PropertyList {

QVariant read(const QByteArray& data, KMError* error, Format* formatOut)
{
    if (data.isEmpty())
        return PropertyListDetail::fail(error, QStringLiteral("The data is empty."));
    const Format format = PropertyListDetail::sniffFormat(data);
    if (formatOut)
        *formatOut = format;
    switch (format) {
    case Format::Binary:
        return PropertyListDetail::readBinary(data, error);
    case Format::XML:
        return PropertyListDetail::readXML(data, error);
    case Format::OpenStep:
        break;
    }
    // Text never holds NUL bytes near its start; other binary archives do.
    if (data.left(PropertyListDetail::kSniffBytes).contains('\0'))
        return PropertyListDetail::fail(error, QStringLiteral("The data is not a property list in any known form."));
    return PropertyListDetail::readOpenStep(data, error);
}

QVariant readFile(const QString& path, KMError* error)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    if (!opened || file.error() != QFileDevice::NoError) {
        setError(error, KMError(PropertyListErrorDomain, FileReadError,
                                QCoreApplication::translate("PropertyList",
                                                            "The file \"%1\" couldn't be read.")
                                    .arg(path),
                                file.errorString()));
        return {};
    }
    return read(bytes, error);
}

} // namespace PropertyList
