/*
 * Turns print settings into a map of short typed text entries and back, keeping the differences
 * from the application's shared settings. Writing walks both dictionaries: entryFor picks the type
 * word and text for a value, and codedEntry takes the types that have no word of their own.
 * Reading starts from the shared settings and applies the entries one by one, with valueFor
 * undoing entryFor and decodeCoded undoing codedEntry, so the type words of both sides have to
 * match. An archive is therefore complete only together with the shared settings in force when it
 * is read. The margin functions are separate and keep no state.
 */
#include "geometry/PrintInfoArchive.h"

#include "AppKit/PrintInfo.h"
#include "AppKit/AttributedStringArchive.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFFloatString.h"

#include <QDebug>
#include <QSet>

#include <charconv>
#include <cmath>
#include <limits>

namespace PrintInfoArchiveDetail {

const QString kNone = QStringLiteral("none");

// Settings that belong to one print job (or name places outside the document): never written,
// and never taken from a document, which could otherwise send a print job to a file of its
// choosing.
bool isNeverArchived(const QString& key)
{
    return key == NSPrintJobDisposition || key == NSPrintSavePath || key == NSPrintFaxNumber
        || key == NSPrintTime;
}

// Written even when equal to the shared values. An omitted key takes whatever the shared settings
// hold at reading time, so without this a document's page layout would change with the
// application's current paper and margins.
bool isAlwaysArchived(const QString& key)
{
    return key == NSPrintPaperSize || key == NSPrintLeftMargin || key == NSPrintRightMargin
        || key == NSPrintTopMargin || key == NSPrintBottomMargin;
}

// "{w, h}" with the shortest text that reads back as the same 32-bit floats.
QString sizeString(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(KFShortestFloatString(float(size.width())),
                                          KFShortestFloatString(float(size.height())));
}

// The number at the start of text (after white space), as the platform's string-to-number
// conversions read it: 0 when there is none.
double leadingDouble(QStringView text)
{
    // std::from_chars accepts neither leading white space nor a plus sign, so both are removed
    // first. It ignores the locale and stops at the first character that does not fit: "12.5pt"
    // gives 12.5.
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // 1e999, for example, counts as 0 and not as infinity.
    if (ec == std::errc::result_out_of_range)
        return 0;
    return value;
}

// Drops the fraction towards zero, so "-2.7" gives -2. The clamp comes before the cast because
// converting a double outside the range of long long is undefined; 9.2e18 lies just inside the
// limit of about 9.223e18.
long long leadingInteger(QStringView text)
{
    const double value = leadingDouble(text);
    if (!(value == value)) // NaN
        return 0;
    return static_cast<long long>(std::clamp(std::trunc(value), -9.2e18, 9.2e18));
}

int saturatedInt(long long value)
{
    return int(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max()));
}

// "{w, h}" as the platform's size strings read, at 32-bit precision.
QSizeF sizeAsStored(const QString& text)
{
    // A double parsed from "595.28" differs from the 595.280029296875 that the float held when
    // sizeString wrote it. Narrowing to float and widening again restores that value.
    const QSizeF size = ::sizeFromString(text);
    return QSizeF(double(float(size.width())), double(float(size.height())));
}

// A value with no entry type of its own travels archived, Base64 encoded. Values the archive
// has no form for (integers beyond 32 bits) travel as a property list instead, which the reader
// tells apart by the archive's signature.
std::optional<QVariantList> codedEntry(const QString& key, const QVariant& value)
{
    KMError error;
    QByteArray data = archivedDataWithRootObject(value);
    // An empty result from the archiver is the signal to try the property list. If that is empty
    // too, the key is left out and a later reading keeps the shared value for it.
    if (data.isEmpty())
        data = PropertyList::writeXML(value, &error);
    if (data.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Not archiving print info key '%1': %2")
                                    .arg(key, error.displayString());
        return std::nullopt;
    }
    return QVariantList{QStringLiteral("coded"), QString::fromLatin1(data.toBase64())};
}

// Chooses by the exact stored type, not by what the value could convert to. An unsigned or 64-bit
// integer therefore goes to codedEntry, and a QSize is written like a QSizeF and comes back as
// one.
std::optional<QVariantList> entryFor(const QString& key, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Float:
        return QVariantList{QStringLiteral("float"),
                           QString::asprintf("%0.7g", double(value.toFloat()))};
    case QMetaType::Double:
        // Shortest text that reads back as the same double, so that settings do not drift
        // from save to save.
        return QVariantList{QStringLiteral("float"),
                           QString::number(value.toDouble(), 'g',
                                           QLocale::FloatingPointShortest)};
    case QMetaType::Int:
        return QVariantList{QStringLiteral("int"), QString::number(value.toInt())};
    case QMetaType::Bool:
        return QVariantList{QStringLiteral("boolean"),
                           value.toBool() ? QStringLiteral("true") : QStringLiteral("false")};
    case QMetaType::Char:
    case QMetaType::SChar:
        return QVariantList{QStringLiteral("char"),
                           QString::number(int(static_cast<signed char>(value.toInt())))};
    case QMetaType::QSizeF:
    case QMetaType::QSize:
        return QVariantList{QStringLiteral("size"), sizeString(value.toSizeF())};
    case QMetaType::QString:
        return QVariantList{QStringLiteral("string"), value.toString()};
    default:
        return codedEntry(key, value);
    }
}

void logIgnored(const QString& key, const QString& why)
{
    qWarning().noquote() << QStringLiteral("Ignoring unrecognized print info key '%1' %2")
                                .arg(key, why);
}

// Only plain values come out of a coded entry: numbers, strings and sizes.
std::optional<QVariant> decodeCoded(const QString& key, const QVariant& text)
{
    const QByteArray data = text.typeId() == QMetaType::QByteArray
        ? text.toByteArray()
        : QByteArray::fromBase64(text.toString().toLatin1());
    if (data.isEmpty()) {
        logIgnored(key, QStringLiteral("empty coded data"));
        return std::nullopt;
    }
    // The streamer version and the signature's length come before the signature.
    const QByteArray signature = data.mid(2, TypedStream::kSignatureLength);
    const bool archived = signature == TypedStream::kSignatureLittleEndian
        || signature == TypedStream::kSignatureBigEndian;
    const QVariant value = archived ? unarchiveObjectWithData(data) : PropertyList::read(data);
    // Filters by the decoded type before anything reaches the settings; an array, a date or an
    // invalid variant ends in the warning below.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QString:
        return value;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        const QVariant width = map.value(QStringLiteral("width"));
        const QVariant height = map.value(QStringLiteral("height"));
        const auto isNumber = [](const QVariant& v) {
            return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double;
        };
        // A property list has no size type, so a size arrives as a map with exactly two numbers:
        // width 612 and height 792 give 612 by 792. An additional key or a number given as a
        // string rejects it.
        if (map.size() == 2 && isNumber(width) && isNumber(height))
            return QVariant(QSizeF(width.toDouble(), height.toDouble()));
        break;
    }
    default:
        break;
    }
    logIgnored(key, QStringLiteral("with coded data that is not a number, string or size"));
    return std::nullopt;
}

// Numeric text that cannot be read becomes 0 and the key is still set. Only an unknown type word
// or rejected coded data returns nothing, and the caller then leaves the shared value in place.
std::optional<QVariant> valueFor(const QString& key, const QString& type, const QVariant& text)
{
    const QString string = text.toString();
    if (type == QLatin1String("float"))
        return QVariant(leadingDouble(string));
    if (type == QLatin1String("int"))
        return QVariant(saturatedInt(leadingInteger(string)));
    if (type == QLatin1String("boolean"))
        return QVariant(string == QLatin1String("true"));
    if (type == QLatin1String("char"))
        return QVariant::fromValue(static_cast<signed char>(saturatedInt(leadingInteger(string))));
    if (type == QLatin1String("size"))
        return QVariant(sizeAsStored(string));
    if (type == QLatin1String("string"))
        return QVariant(string);
    // entryFor does not write this word, yet it is understood here. Negative text becomes 0, and a
    // value above 4294967295 is kept as a 64-bit integer instead of being cut.
    if (type == QLatin1String("uint")) {
        const long long value = std::max(0LL, leadingInteger(string));
        if (value > std::numeric_limits<quint32>::max())
            return QVariant(quint64(value));
        return QVariant(quint32(value));
    }
    if (type == QLatin1String("coded"))
        return decodeCoded(key, text);
    logIgnored(key, QStringLiteral("with type='%1'").arg(type));
    return std::nullopt;
}

} // namespace PrintInfoArchiveDetail

QVariantMap PrintInfoArchive::propertyListRepresentation(const PrintInfo& printInfo)
{
    using namespace PrintInfoArchiveDetail;
    const QVariantMap& mine = printInfo.dictionary();
    const QVariantMap shared = PrintInfo::sharedPrintInfo()->dictionary();
    QVariantMap archive;
    for (auto it = mine.constBegin(); it != mine.constEnd(); ++it) {
        const QString& key = it.key();
        if (isNeverArchived(key))
            continue;
        if (!isAlwaysArchived(key) && shared.contains(key) && shared.value(key) == it.value())
            continue;
        if (const auto entry = entryFor(key, it.value()))
            archive.insert(key, *entry);
    }
    // Without these entries the reader would bring back a setting that this print info lacks. The
    // test looks at mine and not at archive, because keys skipped above for being equal to the
    // shared ones must not be marked as removed.
    for (auto it = shared.constBegin(); it != shared.constEnd(); ++it) {
        if (!isNeverArchived(it.key()) && !mine.contains(it.key()))
            archive.insert(it.key(), QVariantList{kNone});
    }
    return archive;
}

Ref<PrintInfo> PrintInfoArchive::printInfoWithPropertyListRepresentation(const QVariantMap& archive)
{
    using namespace PrintInfoArchiveDetail;
    QVariantMap settings = PrintInfo::sharedPrintInfo()->dictionary();
    for (auto it = archive.constBegin(); it != archive.constEnd(); ++it) {
        const QString& key = it.key();
        const QMetaType::Type kind = QMetaType::Type(it.value().typeId());
        if (kind != QMetaType::QVariantList && kind != QMetaType::QStringList)
            continue;
        const QVariantList entry = it.value().toList();
        if (entry.isEmpty())
            continue;
        const QString type = entry.at(0).toString();
        // Tested before the length check, since this kind of entry has only one element.
        if (type == kNone) {
            settings.remove(key);
            continue;
        }
        if (entry.size() != 2)
            continue;
        if (isNeverArchived(key)) {
            logIgnored(key, QStringLiteral("that a document may not set"));
            continue;
        }
        if (const auto value = valueFor(key, type, entry.at(1)))
            settings.insert(key, *value);
    }
    return makeRef<PrintInfo>(settings);
}

void PrintInfoArchive::adjustMarginsForMinimumUsableSize(PrintInfo& printInfo,
                                                         const QSizeF& minimum)
{
    const QSizeF paper = printInfo.paperSize();
    const float pw = float(paper.width()), ph = float(paper.height());
    const float w = float(minimum.width()), h = float(minimum.height());
    const float left = printInfo.leftMargin(), right = printInfo.rightMargin();
    const float top = printInfo.topMargin(), bottom = printInfo.bottomMargin();
    // A paper smaller than the minimum has no room for margins at all: they become 0 rather
    // than negative.
    if (pw - (w + left + right) < 0 && left + right > 0) {
        // With paper 600 wide, a minimum of 500 and margins of 100 and 50, room is 100: the right
        // margin becomes trunc(33.3) = 33 and the left takes the remaining 67. Giving the left the
        // remainder keeps the sum equal to room despite the truncation. The condition left + right
        // > 0 also guards the division.
        const float room = std::max(0.0f, pw - w);
        const float newRight = std::trunc(room / (left + right) * right);
        printInfo.setLeftMargin(room - newRight);
        printInfo.setRightMargin(newRight);
    }
    if (ph - (h + top + bottom) < 0 && top + bottom > 0) {
        const float room = std::max(0.0f, ph - h);
        const float newBottom = std::trunc(room / (top + bottom) * bottom);
        printInfo.setTopMargin(room - newBottom);
        printInfo.setBottomMargin(newBottom);
    }
}

// The rectangle's y counts from the top edge. On paper of 612 by 792, a rectangle at (18, 36) of
// 576 by 700 gives left 18, right 18, top 36 and bottom 56. Null pointers are skipped, so a caller
// can ask for single margins.
void PrintInfoArchive::getMargins(float* left, float* right, float* top, float* bottom,
                                  const QSizeF& paperSize, const QRectF& imageableRect)
{
    if (left)
        *left = float(imageableRect.x());
    if (right)
        *right = float(paperSize.width() - (imageableRect.x() + imageableRect.width()));
    if (top)
        *top = float(imageableRect.y());
    if (bottom)
        *bottom = float(paperSize.height() - (imageableRect.y() + imageableRect.height()));
}

// An exact fit passes. A paper smaller than size fails even after
// adjustMarginsForMinimumUsableSize, as margins of 0 cannot make it larger.
bool PrintInfoArchive::marginsAllowUsableSize(const PrintInfo& printInfo, const QSizeF& size)
{
    const QSizeF paper = printInfo.paperSize();
    return paper.width() >= printInfo.leftMargin() + printInfo.rightMargin() + size.width()
        && paper.height() >= size.height() + printInfo.topMargin() + printInfo.bottomMargin();
}
