/*
 * Builds a typedstream by appending to one byte array, starting with the header in the
 * constructor. Callers write an encoding and then its values, and wrap an object's groups between
 * beginObject and endObject. Repeated strings and classes become back-references, whose numbers
 * come from tables filled in writing order; they have to match the order in which
 * TypedStreamReader fills its own.
 */
#include "Foundation/TypedStreamWriter.h"

#include "Foundation/TypedStreamFormat.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace TypedStreamWriterDetail {

// Shifting instead of copying memory gives the same bytes on any machine. Negative numbers arrive
// as their two's complement bits, so -111 in two bytes is 91 FF.
void appendLittleEndian(QByteArray* data, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        data->append(char((value >> (8 * i)) & 0xFF));
}

} // namespace TypedStreamWriterDetail

// Produces 04, 0B, the eleven letters of the signature and then 81 E8 03 for 1000.
TypedStreamWriter::TypedStreamWriter()
{
    m_data.append(char(TypedStream::kStreamerVersion));
    writeUnsharedString(QByteArrayView(TypedStream::kSignatureLittleEndian, TypedStream::kSignatureLength));
    writeSigned(TypedStream::kSystemVersion);
}

void TypedStreamWriter::writeSigned(qint64 value)
{
    using namespace TypedStream;
    using TypedStreamWriterDetail::appendLittleEndian;
    // The one-byte form starts at -110, not -128, because the bytes 0x80 to 0x91 are tags. So -110
    // is the byte 92, while -111 becomes 81 91 FF.
    if (value >= kFirstReferenceNumber && value <= std::numeric_limits<qint8>::max()) {
        m_data.append(char(qint8(value)));
    } else if (value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max()) {
        m_data.append(char(tagByte(kTagInteger2)));
        appendLittleEndian(&m_data, quint64(value), 2);
    } else {
        m_data.append(char(tagByte(kTagInteger4)));
        appendLittleEndian(&m_data, quint64(value), 4);
    }
}

void TypedStreamWriter::writeUnsigned(quint64 value)
{
    using namespace TypedStream;
    using TypedStreamWriterDetail::appendLittleEndian;
    // Stops at 127, since the bytes that follow are tags; 200 is written as 81 C8 00.
    if (value <= quint64(std::numeric_limits<qint8>::max())) {
        m_data.append(char(value));
    } else if (value <= std::numeric_limits<quint16>::max()) {
        m_data.append(char(tagByte(kTagInteger2)));
        appendLittleEndian(&m_data, value, 2);
    } else {
        m_data.append(char(tagByte(kTagInteger4)));
        appendLittleEndian(&m_data, value, 4);
    }
}

namespace TypedStreamWriterDetail {

// Whether a real is written as a compact integer: integral, within 32 bits, and not -0 (whose
// sign the integer form would lose).
bool isCompactIntegral(double value)
{
    // NaN and infinities fail the first test. The range test keeps the later conversion to qint64
    // defined and the value within the four-byte form.
    return std::isfinite(value) && value == std::trunc(value) && !(value == 0 && std::signbit(value))
           && value >= double(std::numeric_limits<qint32>::min())
           && value <= double(std::numeric_limits<qint32>::max());
}

} // namespace TypedStreamWriterDetail

template <typename Real, typename Bits>
void TypedStreamWriter::writeReal(Real value)
{
    static_assert(sizeof(Real) == sizeof(Bits));
    // So 3.0 takes the single byte 03, while 0.5 as a float is 83 00 00 00 3F.
    if (TypedStreamWriterDetail::isCompactIntegral(value)) {
        writeSigned(qint64(value));
        return;
    }
    Bits bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    m_data.append(char(TypedStream::tagByte(TypedStream::kTagReal)));
    TypedStreamWriterDetail::appendLittleEndian(&m_data, bits, sizeof bits);
}

void TypedStreamWriter::writeFloat(float value) { writeReal<float, quint32>(value); }
void TypedStreamWriter::writeDouble(double value) { writeReal<double, quint64>(value); }

void TypedStreamWriter::writeUnsharedString(QByteArrayView string)
{
    // An empty string is the single byte 00, which a reader can tell from nil (85).
    writeUnsigned(quint64(string.size()));
    m_data.append(string);
}

void TypedStreamWriter::writeReference(qsizetype index)
{
    // Index 0 is the byte 92 and index 237 is 7F; from 238 on, the number is 128 or more and takes
    // the two-byte form.
    writeSigned(qint64(index) + TypedStream::kFirstReferenceNumber);
}

void TypedStreamWriter::writeSharedString(QByteArrayView string)
{
    // The table needs a key that owns its bytes, as the view's may be gone by the next call.
    const QByteArray key = string.toByteArray();
    if (const auto it = m_sharedStrings.constFind(key); it != m_sharedStrings.constEnd()) {
        writeReference(*it);
        return;
    }
    m_data.append(char(TypedStream::tagByte(TypedStream::kTagNew)));
    writeUnsharedString(string);
    // The size before the insertion is the new string's index, so the first one gets 0.
    m_sharedStrings.insert(key, m_sharedStrings.size());
}

void TypedStreamWriter::writeCString(QByteArrayView string)
{
    // This tag marks the pointer; the string adds its own tag or reference after it.
    m_data.append(char(TypedStream::tagByte(TypedStream::kTagNew)));
    writeSharedString(string);
}

void TypedStreamWriter::writeNil()
{
    m_data.append(char(TypedStream::tagByte(TypedStream::kTagNil)));
}

void TypedStreamWriter::writeClassChain(const QList<ClassInfo>& chain, qsizetype from)
{
    for (qsizetype i = from; i < chain.size(); ++i) {
        const ClassInfo& info = chain[i];
        // Classes are matched by name alone, so the version written first stands for later objects
        // too.
        if (const auto it = m_classes.constFind(info.name); it != m_classes.constEnd()) {
            // The class's own superclasses were written with it the first time.
            writeReference(*it);
            return;
        }
        m_data.append(char(TypedStream::tagByte(TypedStream::kTagNew)));
        writeSharedString(info.name);
        writeSigned(info.version);
        // Numbered from the counter that objects use, and before its superclass, as the reader
        // does.
        m_classes.insert(info.name, m_tableSize++);
    }
    // Reached when no class in the chain was known. An empty chain would write only this nil,
    // which the reader refuses, so a chain needs at least one class.
    writeNil();
}

qsizetype TypedStreamWriter::beginObject(const QList<ClassInfo>& classChain)
{
    m_data.append(char(TypedStream::tagByte(TypedStream::kTagNew)));
    // The object is numbered before its classes: a first object with two new classes takes 0, they
    // take 1 and 2, and the next object is 3.
    const qsizetype index = m_tableSize++;
    writeClassChain(classChain, 0);
    return index;
}

// Nesting is not tracked here, so each beginObject needs its own endObject after the object's last
// group.
void TypedStreamWriter::endObject()
{
    m_data.append(char(TypedStream::tagByte(TypedStream::kTagEndOfObject)));
}

void TypedStreamWriter::writeObjectReference(qsizetype index)
{
    writeReference(index);
}
