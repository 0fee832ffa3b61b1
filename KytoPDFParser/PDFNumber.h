#pragma once
// A PDF number, integer or real.
#include "PDFObject.h"

class PDFNumber final : public PDFObject {
public:
    explicit PDFNumber(int32_t value) : m_int(value), m_float(float(value)), m_isReal(false) {}
    explicit PDFNumber(float value);

    int32_t objectType() const override { return NumberKind; }
    int32_t intValue() const override { return m_int; }
    float floatValue() const override { return m_float; }
    bool isReal() const { return m_isReal; }
    int appendToData(QByteArray& data, int after) const override;

    // The shortest text of a real that reads back as the same 32-bit float, without exponent.
    static QByteArray realText(float value);

private:
    int32_t m_int;
    float m_float;
    bool m_isReal;
};
