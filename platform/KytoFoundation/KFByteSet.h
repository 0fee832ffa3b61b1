#pragma once
// A set of byte values (0 to 255), for classifying the characters of byte streams.
#include <QByteArray>
#include <bitset>

class KFByteSet {
public:
    KFByteSet() = default;
    // The bytes of members.
    explicit KFByteSet(const QByteArray& members) { addBytes(members); }
    // Bytes b for which predicate(b) is true.
    template <typename Predicate>
    static KFByteSet withPredicate(Predicate predicate)
    {
        KFByteSet set;
        for (int b = 0; b < 256; ++b)
            if (predicate(uchar(b)))
                set.m_bits.set(b);
        return set;
    }

    bool contains(uchar byte) const { return m_bits.test(byte); }
    void addByte(uchar byte) { m_bits.set(byte); }
    void removeByte(uchar byte) { m_bits.reset(byte); }
    void addBytes(const QByteArray& bytes)
    {
        for (const char c : bytes)
            m_bits.set(uchar(c));
    }
    // Every byte not in this set.
    KFByteSet inverted() const
    {
        KFByteSet out;
        out.m_bits = ~m_bits;
        return out;
    }
    int count() const { return int(m_bits.count()); }
    bool operator==(const KFByteSet&) const = default;

private:
    std::bitset<256> m_bits;
};
