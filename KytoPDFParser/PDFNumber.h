#pragma once
// A PDF number, integer or real.
#include "PDFObject.h"

// Reads a numeral at offset (never at or past end): an optional sign, digits, and for a real a
// point, digits and an exponent. Leaves offset on the first byte not taken and answers 1 for a
// real, 0 for an integer, with the value in both forms. Integers too long for 32 bits saturate;
// a lone sign reads as the integer 0, a lone point as the real 0.
int scanNumber(const char* bytes, uint32_t* offset, uint32_t end, int32_t* intValue, float* floatValue);

class PDFNumber final : public PDFObject {
public:
    enum NumberType : int32_t { IntegerType = 0, RealType = 1 };

    explicit PDFNumber(int32_t value) : m_int(value), m_float(float(value)), m_type(IntegerType) {}
    explicit PDFNumber(float value);
    static Ref<PDFNumber> createWithBytes(const char* bytes, uint32_t& offset, uint32_t end);

    int32_t objectType() const override { return NumberKind; }
    int32_t intValue() const override { return m_int; }
    float floatValue() const override { return m_float; }
    NumberType numberType() const { return m_type; }
    bool isReal() const { return m_type == RealType; }
    int appendToData(QByteArray& data, int after) const override;
    QVariantMap debugDictionary() const override;

    // The shortest text of a real that reads back as the same 32-bit float, without exponent.
    static QByteArray realText(float value);
    // The float truncated toward zero, saturated at the ends of the 32-bit range (0 for NaN).
    static int32_t truncated(float value);

private:
    PDFNumber() = default;
    int32_t m_int = 0;
    float m_float = 0;
    NumberType m_type = IntegerType;
};
