/*
 * Decodes a typedstream held in memory by moving one cursor forward, checking bounds before bytes
 * are used. The header has to be read first, because it sets the byte order of later multi-byte
 * numbers. A caller then reads an encoding and the values it announces; for a new object it takes
 * the head, the class chain, the object's groups and the end tag, then stores the result with
 * finishObject. Strings fill one table, objects and classes another, in the order met, and
 * back-references index them. The first error is kept and stops further reading.
 */
#include "Foundation/TypedStreamReader.h"

#include "Foundation/TypedStreamFormat.h"

#include <cstring>
#include <limits>

const QString TypedStreamErrorDomain = QStringLiteral("com.morvane.TypedStreamErrorDomain");

namespace TypedStreamReaderDetail {

// The range is that of two's complement: with 8 bits the limit is 128, so -128 and 127 pass and
// 128 does not.
bool fitsSigned(qint64 value, int bits)
{
    // Any qint64 fits in 64 bits, and the shift below has no room for a limit of 2 to the power
    // 63.
    if (bits >= 64)
        return true;
    const qint64 limit = qint64(1) << (bits - 1);
    return value >= -limit && value < limit;
}

bool fitsUnsigned(quint64 value, int bits)
{
    // The 64-bit test has to come first, since shifting a 64-bit value by 64 is undefined. With 8
    // bits, 255 passes and 256 does not.
    return bits >= 64 || value < (quint64(1) << bits);
}

} // namespace TypedStreamReaderDetail

// m_bytes points into m_data, not into the argument. This relies on m_data being declared, and so
// initialised, before m_bytes and m_size.
TypedStreamReader::TypedStreamReader(const QByteArray& data)
    : m_data(data), m_bytes(reinterpret_cast<const quint8*>(m_data.constData())), m_size(m_data.size())
{
}

bool TypedStreamReader::fail(const QString& reason)
{
    // The position is where the cursor stands when the check fails, so a byte already taken by
    // readByte lies just before it.
    return fail(KMError(TypedStreamErrorDomain, TypedStreamCorruptError,
                        QStringLiteral("The archived text could not be read."),
                        QStringLiteral("%1 (at byte %2)").arg(reason).arg(m_pos)));
}

bool TypedStreamReader::fail(const KMError& error)
{
    // Callers up the chain may report again while they unwind; the first error is the one nearest
    // the cause.
    if (m_error.isNull())
        m_error = error;
    return false;
}

bool TypedStreamReader::readByte(quint8* byte)
{
    // Integers, reals and strings take their head byte here, so this one test makes them fail
    // after an earlier error.
    if (!m_error.isNull())
        return false;
    if (m_pos >= m_size)
        return fail(QStringLiteral("The archive ends too early"));
    *byte = m_bytes[m_pos++];
    return true;
}

// Does no bounds check: the caller must have compared width with bytesLeft() first. The bytes 01
// 02 give 0x0201 (513) in a little-endian stream and 0x0102 (258) in a big-endian one.
quint64 TypedStreamReader::readBytesAsNumber(int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        const quint64 b = m_bytes[m_pos + i];
        value |= m_bigEndian ? b << (8 * (width - 1 - i)) : b << (8 * i);
    }
    m_pos += width;
    return value;
}

bool TypedStreamReader::readHeader()
{
    using namespace TypedStream;
    if (m_size > kMaxArchiveBytes)
        return fail(KMError(TypedStreamErrorDomain, TypedStreamLimitError,
                            QStringLiteral("The archived text could not be read."),
                            QStringLiteral("The archive is larger than %1 bytes").arg(kMaxArchiveBytes)));
    quint8 version = 0;
    quint8 length = 0;
    if (!readByte(&version) || !readByte(&length))
        return false;
    // The length is compared as a plain byte, which works because 11 is its own compact form. The
    // bytesLeft() test has to pass before memcmp may look at 11 bytes.
    if (version != kStreamerVersion || length != kSignatureLength || bytesLeft() < kSignatureLength)
        return fail(QStringLiteral("The data does not start with an archive header"));
    const char* signature = reinterpret_cast<const char*>(m_bytes + m_pos);
    if (std::memcmp(signature, kSignatureLittleEndian, kSignatureLength) == 0)
        m_bigEndian = false;
    else if (std::memcmp(signature, kSignatureBigEndian, kSignatureLength) == 0)
        m_bigEndian = true;
    else
        return fail(QStringLiteral("The data does not start with an archive header"));
    m_pos += kSignatureLength;
    // Read only to move the cursor past it; the value is not compared with anything. The byte
    // order must be known by now, because a version such as 1000 takes the two-byte form.
    qint64 systemVersion = 0;
    return readSigned(32, &systemVersion);
}

// The same bytes mean different numbers depending on isSigned: the head 0x92 is -110 signed and
// 146 unsigned, and 0x81 FF FF is -1 or 65535. The caller therefore has to pass the signedness of
// the type it expects.
bool TypedStreamReader::readCompactInteger(quint8 head, qint64* value, bool isSigned)
{
    using namespace TypedStream;
    const qint8 tag = qint8(head);
    if (tag == kTagInteger2 || tag == kTagInteger4) {
        const int width = tag == kTagInteger2 ? 2 : 4;
        if (bytesLeft() < width)
            return fail(QStringLiteral("The archive ends inside an integer"));
        const quint64 raw = readBytesAsNumber(width);
        // Narrowing to the exact width first lets the signed conversion extend the sign bit;
        // converting raw directly would turn FF FF into 65535.
        if (width == 2)
            *value = isSigned ? qint64(qint16(quint16(raw))) : qint64(quint16(raw));
        else
            *value = isSigned ? qint64(qint32(quint32(raw))) : qint64(quint32(raw));
        return true;
    }
    // The two integer tags were handled above, so a tag here (nil, new, end of object and so on)
    // means the stream and the caller disagree about what comes next.
    if (isTag(head))
        return fail(QStringLiteral("Found the tag 0x%1 where an integer was expected").arg(head, 2, 16, QLatin1Char('0')));
    *value = isSigned ? qint64(tag) : qint64(head);
    return true;
}

bool TypedStreamReader::readSigned(int bits, qint64* value)
{
    quint8 head = 0;
    if (!readByte(&head) || !readCompactInteger(head, value, true))
        return false;
    // The stored width says nothing about the declared type. For 8 bits, 0x81 C8 00 decodes to 200
    // and is refused here, although it is a well-formed integer.
    if (!TypedStreamReaderDetail::fitsSigned(*value, bits))
        return fail(QStringLiteral("The integer %1 does not fit in %2 bits").arg(*value).arg(bits));
    return true;
}

bool TypedStreamReader::readUnsigned(int bits, quint64* value)
{
    quint8 head = 0;
    qint64 v = 0;
    if (!readByte(&head) || !readCompactInteger(head, &v, false))
        return false;
    if (v < 0 || !TypedStreamReaderDetail::fitsUnsigned(quint64(v), bits))
        return fail(QStringLiteral("The integer %1 does not fit in %2 unsigned bits").arg(v).arg(bits));
    *value = quint64(v);
    return true;
}

// The stream does not record the width after the real tag, so Real must match the group's
// encoding: float takes 4 bytes and double 8. Without the tag the head starts a compact integer,
// so the single byte 05 reads as 5.0.
template <typename Real, typename Bits>
bool TypedStreamReader::readReal(Real* value)
{
    static_assert(sizeof(Real) == sizeof(Bits));
    quint8 head = 0;
    if (!readByte(&head))
        return false;
    if (qint8(head) == TypedStream::kTagReal) {
        if (bytesLeft() < qsizetype(sizeof(Real)))
            return fail(QStringLiteral("The archive ends inside a real number"));
        // The number is assembled in the stream's byte order first, so copying its bits gives the
        // right value whatever the order of the machine.
        const Bits bits = Bits(readBytesAsNumber(sizeof(Real)));
        std::memcpy(value, &bits, sizeof bits);
        return true;
    }
    qint64 integral = 0;
    if (!readCompactInteger(head, &integral, true))
        return false;
    *value = Real(integral);
    return true;
}

bool TypedStreamReader::readFloat(float* value) { return readReal<float, quint32>(value); }
bool TypedStreamReader::readDouble(double* value) { return readReal<double, quint64>(value); }

bool TypedStreamReader::readRawBytes(qsizetype count, QByteArray* bytes)
{
    // This method does not go through readByte, so it needs its own test for an earlier error.
    if (!m_error.isNull())
        return false;
    // Comparing count with what is left, instead of adding it to m_pos, cannot overflow, and it
    // refuses a huge length before memory is allocated for it.
    if (count < 0 || count > bytesLeft())
        return fail(QStringLiteral("A run of %1 bytes reaches past the end of the archive").arg(count));
    *bytes = QByteArray(reinterpret_cast<const char*>(m_bytes + m_pos), count);
    m_pos += count;
    return true;
}

// Returns true for nil as well, so callers must still look at the head to tell whether a string
// follows.
bool TypedStreamReader::readStringHead(quint8* head, std::optional<QByteArray>* string)
{
    if (!readByte(head))
        return false;
    if (qint8(*head) == TypedStream::kTagNil)
        string->reset();
    return true;
}

bool TypedStreamReader::readUnsharedString(std::optional<QByteArray>* string)
{
    quint8 head = 0;
    // Two cases leave here: a failed read, which returns false, and nil, which returns true with
    // the string already reset.
    if (!readStringHead(&head, string) || qint8(head) == TypedStream::kTagNil)
        return !failed();
    // Lengths are unsigned, so 200 arrives as 0x81 C8 00. A length of 0 gives an empty string,
    // which is distinct from nil.
    qint64 length = 0;
    if (!readCompactInteger(head, &length, false))
        return false;
    QByteArray bytes;
    if (!readRawBytes(length, &bytes))
        return false;
    *string = std::move(bytes);
    return true;
}

bool TypedStreamReader::readReference(quint8 head, qsizetype tableSize, const char* table, qsizetype* index)
{
    qint64 number = 0;
    if (!readCompactInteger(head, &number, true))
        return false;
    // The byte 0x92 reads as -110 and gives index 0, and 0x93 gives 1. A number below -110 can
    // still arrive in the two-byte form, for example -111 as index -1, hence the lower bound test.
    const qint64 i = number - TypedStream::kFirstReferenceNumber;
    if (i < 0 || i >= tableSize)
        return fail(QStringLiteral("A reference to %1 %2 is outside the %3 read so far")
                        .arg(QLatin1String(table)).arg(i).arg(tableSize));
    *index = qsizetype(i);
    return true;
}

// A new string is added to the table only once it has been read in full, and its position there is
// its number. If "@" comes first it is stored as 84 01 40 and takes index 0; a later 92 then
// yields "@" again.
bool TypedStreamReader::readSharedString(std::optional<QByteArray>* string)
{
    using namespace TypedStream;
    quint8 head = 0;
    if (!readStringHead(&head, string) || qint8(head) == kTagNil)
        return !failed();
    if (qint8(head) == kTagNew) {
        std::optional<QByteArray> value;
        if (!readUnsharedString(&value))
            return false;
        if (!value)
            return fail(QStringLiteral("A new shared string is nil"));
        if (qsizetype(m_sharedStrings.size()) >= kMaxSharedStrings)
            return fail(KMError(TypedStreamErrorDomain, TypedStreamLimitError,
                                QStringLiteral("The archived text could not be read."),
                                QStringLiteral("The archive holds more than %1 strings").arg(kMaxSharedStrings)));
        // The table takes its copy before the value is moved out to the caller.
        m_sharedStrings.push_back(*value);
        *string = std::move(value);
        return true;
    }
    qsizetype index = 0;
    if (!readReference(head, qsizetype(m_sharedStrings.size()), "string", &index))
        return false;
    *string = m_sharedStrings[std::size_t(index)];
    return true;
}

// The pointer marker is the same byte as the new-string tag, so a string met for the first time
// starts with 84 84 and a repeated one with 84 and its reference. Either the pointer or the string
// behind it can be nil, and both give std::nullopt.
bool TypedStreamReader::readCString(std::optional<QByteArray>* string)
{
    using namespace TypedStream;
    quint8 head = 0;
    if (!readStringHead(&head, string) || qint8(head) == kTagNil)
        return !failed();
    if (qint8(head) != kTagNew)
        return fail(QStringLiteral("A C string does not start with its pointer marker"));
    return readSharedString(string);
}

bool TypedStreamReader::readEncoding(QByteArray* encoding)
{
    std::optional<QByteArray> value;
    if (!readSharedString(&value))
        return false;
    if (!value || value->isEmpty())
        return fail(QStringLiteral("A group of values has no type encoding"));
    *encoding = std::move(*value);
    return true;
}

bool TypedStreamReader::expectEncoding(QByteArrayView expected)
{
    QByteArray encoding;
    if (!readEncoding(&encoding))
        return false;
    // The whole encoding is compared, so "iI" does not match "i". The message shows at most 64
    // bytes of what was found, as the archive decides its length.
    if (encoding != expected)
        return fail(QStringLiteral("Found values of type \"%1\" where \"%2\" was expected")
                        .arg(QString::fromLatin1(encoding.left(64)), QString::fromLatin1(expected)));
    return true;
}

bool TypedStreamReader::reserveSlot(SlotKind kind, qsizetype* slot)
{
    // Objects and classes draw on the same limit because they share this table.
    if (qsizetype(m_slots.size()) >= kMaxObjects)
        return fail(KMError(TypedStreamErrorDomain, TypedStreamLimitError,
                            QStringLiteral("The archived text could not be read."),
                            QStringLiteral("The archive holds more than %1 objects").arg(kMaxObjects)));
    *slot = qsizetype(m_slots.size());
    m_slots.push_back(Slot{kind, -1, {}});
    return true;
}

// For Nil, *referenceOrSlot is left unchanged, so callers must look at the head before using it.
bool TypedStreamReader::readObjectHead(ObjectHead* head, qsizetype* referenceOrSlot)
{
    using namespace TypedStream;
    quint8 byte = 0;
    if (!readByte(&byte))
        return false;
    if (qint8(byte) == kTagNil) {
        *head = ObjectHead::Nil;
        return true;
    }
    if (qint8(byte) == kTagNew) {
        *head = ObjectHead::New;
        // The slot is taken before the class chain is read, which keeps the numbering in step with
        // the stream: the first object is 0 and its classes follow from 1.
        return reserveSlot(SlotKind::PendingObject, referenceOrSlot);
    }
    *head = ObjectHead::Reference;
    return readReference(byte, qsizetype(m_slots.size()), "object", referenceOrSlot);
}

// Collects the chain from the object's own class to the root, recording new classes on the way. If
// the first object brings two new classes, they take slots 1 and 2; a later object whose chain is
// just 0x93 (index 1) gets both, the second through the recorded superclass.
bool TypedStreamReader::readClassChain(QList<ClassInfo>* chain)
{
    using namespace TypedStream;
    chain->clear();
    qsizetype previousClass = -1; // the class whose superclass is being read
    auto link = [&](qsizetype slot) {
        // previousClass is a slot number, so it takes two steps to reach the entry: the slot gives
        // classIndex, and that indexes m_classes. For the first class of a chain there is nothing
        // to link.
        if (previousClass >= 0)
            m_classes[std::size_t(m_slots[std::size_t(previousClass)].classIndex)].superclassSlot = slot;
    };
    for (;;) {
        if (chain->size() > kMaxClassChainLength)
            return fail(QStringLiteral("A class chain is longer than %1 classes").arg(kMaxClassChainLength));
        quint8 head = 0;
        if (!readByte(&head))
            return false;
        // Nil after at least one class ends the chain and leaves the last class with no
        // superclass; nil at the start means there was no class at all.
        if (qint8(head) == kTagNil) {
            if (chain->isEmpty())
                return fail(QStringLiteral("An object has no class"));
            return true;
        }
        if (qint8(head) == kTagNew) {
            std::optional<QByteArray> name;
            qint64 version = 0;
            if (!readSharedString(&name) || !readSigned(32, &version))
                return false;
            if (!name || name->isEmpty())
                return fail(QStringLiteral("A class has no name"));
            qsizetype slot = 0;
            // The class takes its slot before its superclass is read, so a derived class has the
            // lower number.
            if (!reserveSlot(SlotKind::Class, &slot))
                return false;
            m_slots[std::size_t(slot)].classIndex = qsizetype(m_classes.size());
            m_classes.push_back(ClassEntry{ClassInfo{*name, version}});
            link(slot);
            chain->append(ClassInfo{*name, version});
            previousClass = slot;
            continue;
        }
        qsizetype reference = 0;
        if (!readReference(head, qsizetype(m_slots.size()), "class", &reference))
            return false;
        // Slots of objects have a classIndex of -1, so following one as a class would index
        // m_classes out of range.
        if (m_slots[std::size_t(reference)].kind != SlotKind::Class)
            return fail(QStringLiteral("A class reference names an object"));
        // Linking comes before the walk, so a new class whose superclass reference names itself
        // already points back to itself when the loop below starts.
        link(reference);
        // The rest of the chain is the one recorded when that class was first read; hostile
        // references can make it circular, which the length limit stops.
        for (qsizetype slot = reference; slot >= 0;) {
            if (chain->size() > kMaxClassChainLength)
                return fail(QStringLiteral("A class chain is longer than %1 classes").arg(kMaxClassChainLength));
            const ClassEntry& entry = m_classes[std::size_t(m_slots[std::size_t(slot)].classIndex)];
            chain->append(entry.info);
            slot = entry.superclassSlot;
        }
        return true;
    }
}

void TypedStreamReader::finishObject(qsizetype slot, const QVariant& value)
{
    // A slot can be finished only once: a number outside the table, a class, or an object that
    // already has its value is ignored without an error.
    if (slot < 0 || slot >= qsizetype(m_slots.size()) || m_slots[std::size_t(slot)].kind != SlotKind::PendingObject)
        return;
    m_slots[std::size_t(slot)].kind = SlotKind::Object;
    m_slots[std::size_t(slot)].value = value;
}

// Takes the index that readObjectHead returned with ObjectHead::Reference. That index is known to
// be in the table, but not yet to name a finished object.
bool TypedStreamReader::objectForReference(qsizetype reference, QVariant* value)
{
    if (reference < 0 || reference >= qsizetype(m_slots.size()))
        return fail(QStringLiteral("A reference to object %1 is outside the table").arg(reference));
    const Slot& slot = m_slots[std::size_t(reference)];
    switch (slot.kind) {
    case SlotKind::Class: return fail(QStringLiteral("An object reference names a class"));
    case SlotKind::PendingObject: return fail(QStringLiteral("An object refers to itself or to an object that contains it"));
    case SlotKind::Object: break;
    }
    *value = slot.value;
    return true;
}

// Looks at the next byte without consuming it. It is also false after an error and at the end of
// the data, so a loop over an object's groups must stop on a failed read too.
bool TypedStreamReader::atEndOfObject() const
{
    return m_error.isNull() && m_pos < m_size && qint8(m_bytes[m_pos]) == TypedStream::kTagEndOfObject;
}

// Consumes the end tag. Call it once the groups the class knows have been read; a further group
// makes it fail rather than be skipped.
bool TypedStreamReader::readEndOfObject()
{
    quint8 byte = 0;
    if (!readByte(&byte))
        return false;
    if (qint8(byte) != TypedStream::kTagEndOfObject)
        return fail(QStringLiteral("An object holds more values than its class writes"));
    return true;
}
