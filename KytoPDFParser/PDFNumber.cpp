#include "PDFNumber.h"

#include <cmath>
#include <limits>

namespace PDFNumberDetail {

// Digits after the point of a written real; PDF readers hold reals to about five.
constexpr int kRealDecimals = 6;

} // namespace PDFNumberDetail

PDFNumber::PDFNumber(float value) : m_float(std::isfinite(value) ? value : 0.0f), m_isReal(true)
{
    const float limit = float(std::numeric_limits<int32_t>::max());
    m_int = std::abs(m_float) < limit ? int32_t(m_float) : (m_float < 0 ? std::numeric_limits<int32_t>::min()
                                                                          : std::numeric_limits<int32_t>::max());
}

QByteArray PDFNumber::realText(float value)
{
    if (!std::isfinite(value))
        return "0";
    QByteArray text = QByteArray::number(double(value), 'f', PDFNumberDetail::kRealDecimals);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    if (text == "-0" || text.isEmpty())
        text = "0";
    return text;
}

int PDFNumber::appendToData(QByteArray& data, int after) const
{
    if (!isDelimiterOrSpace(after))
        data += ' ';
    const QByteArray text = m_isReal ? realText(m_float) : QByteArray::number(m_int);
    data += text;
    return data.back();
}
