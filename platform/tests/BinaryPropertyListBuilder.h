#pragma once
// Binary property lists put together object by object, for tests that need exact bytes.
#include <QByteArray>
#include <QList>

namespace BinaryPropertyListBuilder {

inline QByteArray bigEndian(quint64 value, int width)
{
    QByteArray out;
    for (int i = width - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// A binary property list of the given encoded objects (references `refWidth` bytes wide, object
// offsets 4 bytes). tableShift moves the offset table's start as the trailer records it;
// offsetDelta is added to every object offset.
inline QByteArray bplist(const QList<QByteArray>& objects, int refWidth = 1, quint64 top = 0,
                         qint64 tableShift = 0, quint64 offsetDelta = 0)
{
    QByteArray out = "bplist00";
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(quint64(out.size()) + offsetDelta);
        out.append(object);
    }
    const quint64 table = quint64(out.size());
    for (quint64 offset : offsets)
        out.append(bigEndian(offset, 4));
    out.append(QByteArray(6, '\0'));
    out.append(char(4));
    out.append(char(refWidth));
    out.append(bigEndian(quint64(objects.size()), 8));
    out.append(bigEndian(top, 8));
    out.append(bigEndian(table + quint64(tableShift), 8));
    return out;
}

// The marker byte of a counted object (marker 0xA array, 0x5 ASCII string, ...) and its count.
inline QByteArray counted(quint8 marker, quint64 count)
{
    if (count < 15)
        return QByteArray(1, char((marker << 4) | count));
    return QByteArray(1, char((marker << 4) | 0xF)) + char(0x13) + bigEndian(count, 8);
}

// An array object holding the given references.
inline QByteArray arrayOf(const QList<quint64>& refs, int refWidth = 1)
{
    QByteArray out = counted(0xA, quint64(refs.size()));
    for (quint64 ref : refs)
        out.append(bigEndian(ref, refWidth));
    return out;
}

} // namespace BinaryPropertyListBuilder
