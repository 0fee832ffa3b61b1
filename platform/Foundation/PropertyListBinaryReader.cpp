// The binary form ("bplist00"): a header, the objects, a table of object offsets and a 32-byte
// trailer. Every offset, count and reference is checked against the bytes before use; objects
// already being read on the current path (cycles) are refused; objects referenced more than once
// are read once and shared (QString, QByteArray and the containers share their data), and the
// tree as it stands with every reference followed is bounded relative to the input.
#include "Foundation/PropertyList.h"
#include "Foundation/PropertyListReaders.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace PropertyListBinaryReaderDetail {

// sniffFormat looks only at "bplist"; the two version digits are first compared in run, so another
// version is refused there.
constexpr char kMagic[] = "bplist00";
constexpr qsizetype kMagicBytes = 8;
constexpr qsizetype kTrailerBytes = 32;
// Dates count seconds from 2001-01-01T00:00:00Z; beyond this many seconds QDateTime (and any
// sensible document) has no use for them.
constexpr double kMaxDateSeconds = 1e14;
// Years the XML form can spell (four digits, no year 0); a date outside them could be read here
// but not written and read back.
constexpr int kMinDateYear = 1;
constexpr int kMaxDateYear = 9999;

// The high four bits of an object's first byte. The low four bits hold a width, a short count or,
// for booleans, the value: 0xD3 is a dictionary of three pairs.
enum Marker : quint8 {
    kMarkerSimple = 0x0,
    kMarkerInteger = 0x1,
    kMarkerReal = 0x2,
    kMarkerDate = 0x3,
    kMarkerData = 0x4,
    kMarkerASCIIString = 0x5,
    kMarkerUTF16String = 0x6,
    kMarkerUID = 0x8,
    kMarkerArray = 0xA,
    kMarkerSet = 0xC,
    kMarkerDict = 0xD,
};

// Reads one list, starting from run, which checks the trailer and sets the widths, table position
// and budget that the other methods rely on. readObject turns an index into an offset and handles
// sharing and cycles, readObjectAt decodes by marker, and readContainer goes back to readObject
// for each child. The first failure fills the error, and false then travels straight up. The
// reader keeps a bare pointer into the QByteArray, which must outlive it.
class Reader {
public:
    Reader(const QByteArray& data, KMError* error)
        : m_bytes(reinterpret_cast<const quint8*>(data.constData())), m_size(data.size()), m_error(error)
    {
    }

    QVariant run();

private:
    bool fail(const QString& reason)
    {
        PropertyListDetail::fail(m_error, reason);
        return false;
    }
    // Big-endian unsigned integer of `width` (1..8) bytes at `pos` within the object area.
    bool readUInt(quint64 pos, int width, quint64* out, quint64 limit);
    // readObject sets *weight itself, to the cached weight or to 1 for a new object. The two
    // methods below it add to that 1, so they must not be called with an unset weight.
    bool readObject(quint64 index, int depth, QVariant* out, quint64* weight);
    bool readObjectAt(quint64 offset, int depth, QVariant* out, quint64* weight);
    bool readContainer(quint64 offset, quint8 high, quint8 low, int depth, QVariant* out, quint64* weight);
    // Adds a child's weight to its container's, failing once the expanded tree passes the budget.
    bool addWeight(quint64* total, quint64 weight);
    bool readCount(quint64 pos, quint8 low, quint64* count, quint64* next);
    bool readRefs(quint64 pos, quint64 count, std::vector<quint64>* refs);

    // Borrowed from the caller's QByteArray, not copied.
    const quint8* m_bytes;
    quint64 m_size;
    KMError* m_error;

    int m_offsetWidth = 0;
    int m_refWidth = 0;
    quint64 m_objectCount = 0;
    quint64 m_offsetTable = 0; // also the end of the object area
    // One flag per object, sized in run once the object count has been checked against the input.
    std::vector<bool> m_open;  // objects being read on the current path
    // Every object read so far, with its weight: one per value plus the bytes of strings and data,
    // counted through every reference.
    struct Decoded {
        QVariant value;
        quint64 weight = 0;
    };
    // Keyed by object index and filled only after an object is complete, so an object that is
    // still open is never found here.
    QHash<quint64, Decoded> m_decoded;
    quint64 m_budget = 0;
};

// Compares with the room left instead of adding first, so a huge weight cannot wrap around. With a
// budget of 100 and a total of 90, a weight of 10 gives 100 and passes; 20 exceeds the room of 10,
// sets the total to 101 and fails.
bool Reader::addWeight(quint64* total, quint64 weight)
{
    *total = weight > m_budget - std::min(*total, m_budget) ? m_budget + 1 : *total + weight;
    if (*total > m_budget)
        return fail(QStringLiteral("The objects, with every reference followed, come to more than %1 bytes "
                                   "(%2 times the input).")
                        .arg(m_budget)
                        .arg(PropertyList::kMaxExpansionFactor));
    return true;
}

bool Reader::readUInt(quint64 pos, int width, quint64* out, quint64 limit)
{
    // pos is compared with limit before the subtraction, which would otherwise wrap to a huge
    // unsigned number and let the width test pass. The limit is the end of the object area for
    // object data, and the start of the trailer for offset table entries.
    if (width < 1 || width > 8 || pos > limit || quint64(width) > limit - pos)
        return fail(QStringLiteral("An integer at offset %1 runs past its area.").arg(pos));
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | m_bytes[pos + i];
    *out = value;
    return true;
}

// Counts up to 14 sit in the marker itself; 0xF means an integer object follows with the real
// count. For 5F 10 14, pos is at the 10, a one-byte integer, so count is 20 and *next lies two
// bytes further. *next may equal the end of the object area, which callers must allow for.
bool Reader::readCount(quint64 pos, quint8 low, quint64* count, quint64* next)
{
    if (low != 0xF) {
        *count = low;
        *next = pos;
        return true;
    }
    if (pos >= m_offsetTable)
        return fail(QStringLiteral("A length at offset %1 runs past the objects.").arg(pos));
    const quint8 marker = m_bytes[pos];
    // Only widths of 1, 2, 4 and 8 bytes are taken, since the count has to fit 64 bits.
    if ((marker >> 4) != kMarkerInteger || (marker & 0xF) > 3)
        return fail(QStringLiteral("A length at offset %1 is not an integer.").arg(pos));
    const int width = 1 << (marker & 0xF);
    if (!readUInt(pos + 1, width, count, m_offsetTable))
        return false;
    *next = pos + 1 + quint64(width);
    return true;
}

bool Reader::readRefs(quint64 pos, quint64 count, std::vector<quint64>* refs)
{
    // Dividing the room left avoids the overflow that count times width could give, and it bounds
    // the resize below by the size of the input. run has already made sure that m_refWidth is not
    // zero.
    if (pos > m_offsetTable || count > (m_offsetTable - pos) / quint64(m_refWidth))
        return fail(QStringLiteral("A container at offset %1 runs past the objects.").arg(pos));
    refs->resize(count);
    for (quint64 i = 0; i < count; ++i) {
        // The result can be ignored: the check above has shown that every reference lies inside
        // the object area.
        readUInt(pos + i * quint64(m_refWidth), m_refWidth, &(*refs)[i], m_offsetTable);
        if ((*refs)[i] >= m_objectCount)
            return fail(QStringLiteral("An object reference (%1) is out of range.").arg((*refs)[i]));
    }
    return true;
}

bool Reader::readObject(quint64 index, int depth, QVariant* out, quint64* weight)
{
    if (index >= m_objectCount)
        return fail(QStringLiteral("An object reference (%1) is out of range.").arg(index));
    auto cached = m_decoded.constFind(index);
    // A repeated reference costs a lookup and hands back the full weight again. A five-letter
    // ASCII string weighs 6, so an array naming it twice weighs 1 + 6 + 6 = 13 although the string
    // was decoded once.
    if (cached != m_decoded.cend()) {
        *out = cached->value;
        *weight = cached->weight;
        return true;
    }
    // Still open means that this object is an ancestor of the reference being followed, so going
    // on would recurse without end.
    if (m_open[index])
        return fail(QStringLiteral("Object %1 contains itself.").arg(index));
    quint64 offset = 0;
    if (!readUInt(m_offsetTable + index * quint64(m_offsetWidth), m_offsetWidth, &offset, m_size - kTrailerBytes))
        return false;
    // An object must start after the magic and before the offset table; readObjectAt reads its
    // marker byte without a further check.
    if (offset < quint64(kMagicBytes) || offset >= m_offsetTable)
        return fail(QStringLiteral("Object %1 has an offset (%2) outside the objects.").arg(index).arg(offset));
    // Set only while the object's own content is read, so that siblings may share an object while
    // a descendant may not refer back to it.
    m_open[index] = true;
    *weight = 1;
    const bool ok = readObjectAt(offset, depth, out, weight);
    m_open[index] = false;
    if (ok)
        m_decoded.insert(index, Decoded{*out, *weight});
    return ok;
}

bool Reader::readObjectAt(quint64 offset, int depth, QVariant* out, quint64* weight)
{
    const quint8 marker = m_bytes[offset];
    const quint8 high = marker >> 4, low = marker & 0xF;
    const quint64 body = offset + 1;
    switch (high) {
    case kMarkerSimple:
        // The whole marker byte is compared: 0x08 is false and 0x09 is true. The other simple
        // values, null among them, are refused.
        if (marker == 0x08 || marker == 0x09) {
            *out = marker == 0x09;
            return true;
        }
        return fail(QStringLiteral("Object at offset %1 has the unsupported type 0x%2.").arg(offset).arg(marker, 2, 16, QLatin1Char('0')));
    case kMarkerInteger: {
        // The width is a power of two given by its exponent, so 0 to 4 mean 1, 2, 4, 8 or 16
        // bytes.
        if (low > 4)
            return fail(QStringLiteral("An integer at offset %1 has an unsupported width.").arg(offset));
        const int width = 1 << low;
        quint64 value = 0;
        if (width == 16) {
            // 128-bit: only values that fit 64 bits (signed or unsigned) are representable.
            quint64 high64 = 0;
            if (!readUInt(body, 8, &high64, m_offsetTable) || !readUInt(body + 8, 8, &value, m_offsetTable))
                return false;
            // A zero upper half means a non-negative number; from 2^63 upwards it is kept as
            // quint64, because qint64 would turn it negative. An upper half of all ones is
            // accepted only when the lower half has its sign bit set, as otherwise the number lies
            // below the qint64 range.
            if (high64 == 0)
                *out = value > quint64(std::numeric_limits<qint64>::max()) ? QVariant::fromValue(value)
                                                                          : QVariant::fromValue(qint64(value));
            else if (high64 == ~quint64(0) && qint64(value) < 0)
                *out = QVariant::fromValue(qint64(value));
            else
                return fail(QStringLiteral("An integer at offset %1 is out of range.").arg(offset));
            return true;
        }
        if (!readUInt(body, width, &value, m_offsetTable))
            return false;
        // Widths below 8 bytes are unsigned; 8 bytes are two's complement.
        *out = QVariant::fromValue(qint64(value));
        return true;
    }
    case kMarkerReal: {
        quint64 bits = 0;
        if (low == 2) {
            if (!readUInt(body, 4, &bits, m_offsetTable))
                return false;
            // readUInt has already put the bytes in host order, so copying the bits gives the
            // float; memcpy avoids the undefined behaviour of a pointer cast.
            const quint32 bits32 = quint32(bits);
            float f;
            std::memcpy(&f, &bits32, sizeof f);
            *out = double(f);
            return true;
        }
        // With the right width, readUInt has already reported its own error, so plain false is
        // returned rather than replacing that with a wrong reason.
        if (low != 3 || !readUInt(body, 8, &bits, m_offsetTable))
            return low == 3 ? false : fail(QStringLiteral("A real at offset %1 has an unsupported width.").arg(offset));
        double d;
        std::memcpy(&d, &bits, sizeof d);
        *out = d;
        return true;
    }
    case kMarkerDate: {
        quint64 bits = 0;
        if (low != 3 || !readUInt(body, 8, &bits, m_offsetTable))
            return low == 3 ? false : fail(QStringLiteral("A date at offset %1 is malformed.").arg(offset));
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        // NaN compares false with everything, so it needs the explicit finite test. The bound also
        // keeps the conversion in range: 1e14 seconds are 1e17 milliseconds, well inside qint64,
        // whose limit is about 9.2e18.
        if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds)
            return fail(QStringLiteral("A date at offset %1 is out of range.").arg(offset));
        static const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        // Fractions are kept to the millisecond: 86400.5 becomes 2001-01-02T00:00:00.500 UTC.
        const QDateTime date = epoch.addMSecs(qint64(std::llround(seconds * 1000.0)));
        // Far tighter than the bound on seconds, which spans about three million years either way.
        // An invalid QDate reports year 0 and is refused here too.
        if (date.date().year() < kMinDateYear || date.date().year() > kMaxDateYear)
            return fail(QStringLiteral("A date at offset %1 lies outside the years %2 to %3.")
                            .arg(offset)
                            .arg(kMinDateYear)
                            .arg(kMaxDateYear));
        *out = date;
        return true;
    }
    case kMarkerData:
    case kMarkerASCIIString:
    case kMarkerUTF16String: {
        quint64 count = 0, start = 0;
        if (!readCount(body, low, &count, &start))
            return false;
        // The count is in characters, so UTF-16 takes two bytes for each. Dividing the room by the
        // unit proves that count * unit neither overflows nor leaves the object area.
        const quint64 unit = high == kMarkerUTF16String ? 2 : 1;
        if (start > m_offsetTable || count > (m_offsetTable - start) / unit)
            return fail(QStringLiteral("An object at offset %1 runs past the objects.").arg(offset));
        // The weight is charged before anything is allocated or copied.
        if (!addWeight(weight, count * unit))
            return false;
        const char* p = reinterpret_cast<const char*>(m_bytes + start);
        if (high == kMarkerData) {
            *out = QByteArray(p, qsizetype(count));
        } else if (high == kMarkerASCIIString) {
            *out = QString::fromLatin1(p, qsizetype(count));
        } else {
            // The units are put together byte by byte because they are stored big-endian and may
            // start at an odd address.
            QString s(qsizetype(count), Qt::Uninitialized);
            char16_t* d = reinterpret_cast<char16_t*>(s.data());
            for (quint64 i = 0; i < count; ++i)
                d[i] = char16_t((quint8(p[2 * i]) << 8) | quint8(p[2 * i + 1]));
            *out = s;
        }
        return true;
    }
    case kMarkerUID: {
        quint64 value = 0;
        // Here the low bits are the width less one: 80 05 is UID 5 in one byte. Widths above 8 are
        // refused by readUInt.
        if (!readUInt(body, low + 1, &value, m_offsetTable))
            return false;
        // The same shape the XML form gives a UID; an unsigned number, as large integers are there.
        const QVariant number = value > quint64(std::numeric_limits<qint64>::max()) ? QVariant::fromValue(value)
                                                                                      : QVariant::fromValue(qint64(value));
        *out = QVariantMap{{QStringLiteral("CF$UID"), number}};
        return true;
    }
    case kMarkerArray:
    case kMarkerSet:
    case kMarkerDict:
        // The container's own marker offset is passed on, for its error messages as well as to
        // find the body.
        return readContainer(offset, high, low, depth, out, weight);
    default:
        return fail(QStringLiteral("Object at offset %1 has the unknown type 0x%2.").arg(offset).arg(marker, 2, 16, QLatin1Char('0')));
    }
}

bool Reader::readContainer(quint64 offset, quint8 high, quint8 low, int depth, QVariant* out, quint64* weight)
{
    const quint64 body = offset + 1;
    // The top object has depth 0, so containers are read at depths 0 to 249, and one met at depth
    // 250 is refused. This bounds the recursion through readObject and readObjectAt.
    if (depth >= PropertyList::kMaxNestingDepth)
        return fail(QStringLiteral("Nesting deeper than %1 levels.").arg(PropertyList::kMaxNestingDepth));
    quint64 count = 0, start = 0;
    if (!readCount(body, low, &count, &start))
        return false;
    std::vector<quint64> refs;
    // Keeps count * 2 below from wrapping to a small number that readRefs would accept.
    if (high == kMarkerDict && count > std::numeric_limits<quint64>::max() / 2)
        return fail(QStringLiteral("A dictionary at offset %1 is too large.").arg(offset));
    if (!readRefs(start, high == kMarkerDict ? count * 2 : count, &refs))
        return false;
    // Arrays and sets both become lists in stored order; duplicates in a set are kept.
    if (high != kMarkerDict) {
        QVariantList list;
        list.reserve(qsizetype(count));
        for (quint64 ref : refs) {
            QVariant item;
            quint64 itemWeight = 0;
            // Each child adds its full expanded weight. If every array names the one before it
            // twice, starting from a boolean, the weights run 1, 3, 7 and so on, doubling each
            // time; with the minimum budget of 2^25 the 25th array, at 2^26 - 1, is refused.
            if (!readObject(ref, depth + 1, &item, &itemWeight) || !addWeight(weight, itemWeight))
                return false;
            list.append(std::move(item));
        }
        *out = std::move(list);
        return true;
    }
    QVariantMap dict;
    for (quint64 i = 0; i < count; ++i) {
        QVariant key, value;
        quint64 keyWeight = 0, valueWeight = 0;
        if (!readObject(refs[i], depth + 1, &key, &keyWeight) || !addWeight(weight, keyWeight))
            return false;
        // The key is tested before its value is read, so a bad key fails without descending into
        // the value.
        if (key.typeId() != QMetaType::QString)
            return fail(QStringLiteral("A dictionary key at offset %1 is not a string.").arg(offset));
        // All key references come first, then all values in the same order: with three pairs, the
        // key at refs[1] belongs to the value at refs[4].
        if (!readObject(refs[count + i], depth + 1, &value, &valueWeight) || !addWeight(weight, valueWeight))
            return false;
        // A repeated key replaces the earlier value, though both have been charged to the weight.
        dict.insert(key.toString(), std::move(value));
    }
    *out = std::move(dict);
    return true;
}

QVariant Reader::run()
{
    // At least 41 bytes are needed: the magic, one byte of object and the trailer. This also keeps
    // the subtractions of the trailer size below from wrapping.
    if (m_size < quint64(kMagicBytes + kTrailerBytes + 1) || std::memcmp(m_bytes, kMagic, kMagicBytes) != 0)
        return PropertyListDetail::fail(m_error, QStringLiteral("The binary property list is truncated or has an unknown version."));
    const quint8* trailer = m_bytes + m_size - kTrailerBytes;
    m_offsetWidth = trailer[6];
    m_refWidth = trailer[7];
    auto be64 = [](const quint8* p) {
        quint64 v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | p[i];
        return v;
    };
    // The trailer's last 24 bytes are three big-endian numbers: the object count, the index of the
    // top object and the offset of the table. The bytes before the two widths are not looked at.
    m_objectCount = be64(trailer + 8);
    const quint64 top = be64(trailer + 16);
    m_offsetTable = be64(trailer + 24);
    const quint64 tableEnd = m_size - kTrailerBytes;
    // Has to precede the table check, which divides by the offset width.
    if (m_offsetWidth < 1 || m_offsetWidth > 8 || m_refWidth < 1 || m_refWidth > 8)
        return PropertyListDetail::fail(m_error, QStringLiteral("The binary trailer gives impossible integer widths."));
    if (m_objectCount == 0 || top >= m_objectCount)
        return PropertyListDetail::fail(m_error, QStringLiteral("The binary trailer names no valid top object."));
    // Leaves at least one byte for objects and makes the whole table end before the trailer. Since
    // each entry takes at least a byte, the object count, and with it m_open, cannot exceed the
    // input size.
    if (m_offsetTable <= quint64(kMagicBytes) || m_offsetTable > tableEnd ||
        m_objectCount > (tableEnd - m_offsetTable) / quint64(m_offsetWidth))
        return PropertyListDetail::fail(m_error, QStringLiteral("The binary offset table lies outside the data."));
    m_open.assign(m_objectCount, false);
    // The minimum applies up to 2 MiB of input, where 16 times the size reaches the same 32 MiB; a
    // 3 MiB list gets 48 MiB.
    m_budget = std::max(PropertyList::kMinExpansionBudget, PropertyList::kMaxExpansionFactor * m_size);
    QVariant result;
    quint64 weight = 0;
    if (!readObject(top, 0, &result, &weight))
        return {};
    return result;
}

} // namespace PropertyListBinaryReaderDetail

namespace PropertyListDetail {

// The reader lives only for this call, so its borrowed pointer stays valid while data does, and
// its cache goes with it; the returned tree shares the decoded values.
QVariant readBinary(const QByteArray& data, KMError* error, quint64 /*maxValues: counted by the caller*/)
{
    PropertyListBinaryReaderDetail::Reader reader(data, error);
    return reader.run();
}

} // namespace PropertyListDetail
