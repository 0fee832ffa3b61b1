#pragma once
// Writes the platform archiver's little-endian "typedstream" byte format: the header, compact
// integers, reals, shared and unshared strings, and objects with their class chains, sharing
// strings and classes through back-references as the platform does. It knows nothing of any
// class; the archive's per-class coding sits on top of it.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

class TypedStreamWriter {
public:
    // One class of a class chain, most derived first.
    struct ClassInfo {
        QByteArray name;
        qint64 version = 0;
    };

    TypedStreamWriter(); // starts with the header

    const QByteArray& data() const { return m_data; }

    // The type encoding that starts a group of values.
    void writeEncoding(QByteArrayView encoding) { writeSharedString(encoding); }
    // Compact integers; values must fit in 32 bits (signed or unsigned as written), which the
    // per-class coding checks before it writes.
    void writeSigned(qint64 value);
    void writeUnsigned(quint64 value);
    // Integral values in the compact integer form, others (and -0) with the real tag.
    void writeFloat(float value);
    void writeDouble(double value);

    void writeUnsharedString(QByteArrayView string);
    void writeSharedString(QByteArrayView string);
    void writeCString(QByteArrayView string);
    void writeRawBytes(QByteArrayView bytes) { m_data.append(bytes); }

    void writeNil();
    // Opens a new object: the new-object tag and its class chain (classes met before are
    // back-references). Returns the object's table index, for later references to it.
    qsizetype beginObject(const QList<ClassInfo>& classChain);
    void endObject();
    void writeObjectReference(qsizetype index);

private:
    void writeReference(qsizetype index);
    template <typename Real, typename Bits> void writeReal(Real value);
    void writeClassChain(const QList<ClassInfo>& chain, qsizetype from);

    QByteArray m_data;
    QHash<QByteArray, qsizetype> m_sharedStrings;
    QHash<QByteArray, qsizetype> m_classes; // class name -> table index
    qsizetype m_tableSize = 0;              // objects and classes written so far
};
