#pragma once
// A bounds-checked cursor over the platform archiver's "typedstream" byte format: the header,
// compact integers, reals, shared and unshared strings, and the object and class tables that
// back-references index. It knows nothing of any class; the archive's per-class coding sits on
// top of it. Every failure leaves a KMError and makes each later read fail too.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVariant>

#include <optional>
#include <vector>

class TypedStreamReader {
public:
    // One class of a class chain, most derived first.
    struct ClassInfo {
        QByteArray name;
        qint64 version = 0;
    };

    // Limits on what one archive may hold; beyond them the archive counts as damaged.
    static constexpr qsizetype kMaxArchiveBytes = 256 << 20;  // bytes
    static constexpr qsizetype kMaxObjects = 1 << 20;         // objects and classes together
    static constexpr qsizetype kMaxSharedStrings = 1 << 20;
    static constexpr qsizetype kMaxClassChainLength = 32;     // classes from an object to the root

    explicit TypedStreamReader(const QByteArray& data);

    // Reads the signature and the system version; the stream may be little-endian
    // ("streamtyped", what the platform writes on Intel) or big-endian ("typedstream").
    bool readHeader();
    bool atEnd() const { return m_pos == m_size; }
    bool failed() const { return !m_error.isNull(); }
    const KMError& error() const { return m_error; }
    qsizetype position() const { return m_pos; }
    qsizetype bytesLeft() const { return m_size - m_pos; }

    // Records a failure (only the first one is kept) and returns false.
    bool fail(const QString& reason);
    // A failure whose error has its own code and user info (a refused class, a limit).
    bool fail(const KMError& error);

    // The type-encoding string that starts each group of values; nil is refused.
    bool readEncoding(QByteArray* encoding);
    // Reads the group's encoding and fails unless it is exactly `expected`.
    bool expectEncoding(QByteArrayView expected);

    // A compact integer of an integer type with `bits` (8, 16, 32 or 64) bits. Values are
    // range-checked against the type.
    bool readSigned(int bits, qint64* value);
    bool readUnsigned(int bits, quint64* value);
    // A 32-bit or 64-bit real: the real tag and its bytes, or an integral value in compact form.
    bool readFloat(float* value);
    bool readDouble(double* value);

    // Strings. A nil string gives std::nullopt.
    bool readUnsharedString(std::optional<QByteArray>* string);
    bool readSharedString(std::optional<QByteArray>* string);
    // A C string value ("*"): a pointer marker and then a shared string.
    bool readCString(std::optional<QByteArray>* string);
    bool readRawBytes(qsizetype count, QByteArray* bytes);

    // Objects. The head tells nil, a back-reference (to an object finished earlier), or a new
    // object, whose table slot is reserved before its class chain is read.
    enum class ObjectHead { Nil, Reference, New };
    bool readObjectHead(ObjectHead* head, qsizetype* referenceOrSlot);
    // The class chain of a new object; back-references to classes read before are resolved.
    bool readClassChain(QList<ClassInfo>* chain);
    // Stores the finished object in its slot so that later references find it.
    void finishObject(qsizetype slot, const QVariant& value);
    // The object a back-reference names; fails for classes and for objects still being read.
    bool objectForReference(qsizetype reference, QVariant* value);
    bool readEndOfObject();
    // True when the next byte closes the object being read (so no further group follows).
    bool atEndOfObject() const;

private:
    enum class SlotKind : quint8 { PendingObject, Object, Class };
    struct Slot {
        SlotKind kind;
        qsizetype classIndex = -1; // for classes: index into m_classes
        QVariant value;            // for finished objects
    };
    struct ClassEntry {
        ClassInfo info;
        qsizetype superclassSlot = -1; // -1: no superclass
    };

    bool readByte(quint8* byte);
    // The head byte of a string value; a nil head also empties *string.
    bool readStringHead(quint8* head, std::optional<QByteArray>* string);
    // The integer that follows a compact head byte already read.
    bool readCompactInteger(quint8 head, qint64* value, bool isSigned);
    quint64 readBytesAsNumber(int width);
    template <typename Real, typename Bits> bool readReal(Real* value);
    bool readReference(quint8 head, qsizetype tableSize, const char* table, qsizetype* index);
    bool reserveSlot(SlotKind kind, qsizetype* slot);

    QByteArray m_data; // held, so that the bytes outlive the caller's copy
    const quint8* m_bytes;
    qsizetype m_size;
    qsizetype m_pos = 0;
    bool m_bigEndian = false;
    KMError m_error;
    std::vector<QByteArray> m_sharedStrings;
    std::vector<Slot> m_slots;
    std::vector<ClassEntry> m_classes;
};
