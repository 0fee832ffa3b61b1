#include "export/KMSVGSupport.h"

#include "export/XMLMaker.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFFloatString.h"

#include <QHash>
#include <QTransform>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Below this a number is zero at float precision.
constexpr double kFloatEpsilon = 1.1920928955078125e-07; // 2^-23
// A quotient this close above a whole number counts as whole.
constexpr double kWholeUnitTolerance = 1e-5;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Digits that carry any 32-bit float, and the precision below which %g writes no exponent for
// numbers under a million (70 stays "70").
constexpr int kMaxFloatDigits = 9;
constexpr int kPlainFormDigits = 6;
// Whole numbers below this have at most kPlainFormDigits digits.
constexpr float kPlainWholeLimit = 1e6f;
constexpr size_t kNumberBufferSize = 48; // characters: sign, 17 digits, point, exponent

double fractionalPart(double value)
{
    return value - std::floor(value);
}

const QVariantMap& svgColorNames()
{
    static const QVariantMap table = [] {
        const QString path = kytoMorvaneBundle().pathForResource(QStringLiteral("svgColorNames"), QStringLiteral("plist"));
        return path.isEmpty() ? QVariantMap() : PropertyList::readFile(path).toMap();
    }();
    return table;
}

constexpr int kFloatStoredMantissaBits = 23;
constexpr int kFloatExponentBias = 127;
constexpr quint64 kPowersOfTen[] = {1,
                                    10,
                                    100,
                                    1000,
                                    10000,
                                    100000,
                                    1000000,
                                    10000000,
                                    100000000,
                                    1000000000,
                                    10000000000,
                                    100000000000,
                                    1000000000000,
                                    10000000000000,
                                    100000000000000,
                                    1000000000000000,
                                    10000000000000000,
                                    100000000000000000,
                                    1000000000000000000};
// The same as doubles, all exact.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                        1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

__extension__ typedef unsigned __int128 UInt128;

// Writes the count last digits of number, leading zeros included, to end the text at end.
void writeDigits(quint64 number, int count, char* end)
{
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (number % 100), 2);
        number /= 100;
    }
    if (count)
        *--end = char('0' + number % 10);
}

// Fractions of 1024ths below 2^17, a drawing's usual coordinates (text is placed in 64ths of a
// point, centred in halves of those), written from their exact decimal digits when those are the
// shortest text that reads back. The exact expansion of k/1024 ends in a 5 at its m-th fraction
// digit, so every text of fewer digits lies at least 5 * 10^-m away; when that is more than half
// the float's step (2^(e-23) for a float in [2^e, 2^(e+1))), no shorter text reads back, the
// shortest text is the exact one, and %g at its precision (at least six digits, plain form below a
// million) writes it with its trailing zeros dropped. Its length, or 0 where the trial is to decide.
size_t writeExactFraction(float value, char* text)
{
    constexpr int kFractionBits = 10;
    constexpr float kLimit = 131072.0f; // 2^17
    constexpr int kFloatMantissaBits = 24;
    const double scaled = double(value) * double(1 << kFractionBits);
    if (!(std::abs(value) < kLimit) || scaled != std::trunc(scaled))
        return 0;
    const auto units = quint64(std::abs(scaled));
    const quint64 whole = units >> kFractionBits;
    const quint64 fractionUnits = units & ((quint64(1) << kFractionBits) - 1);
    if (fractionUnits == 0)
        return 0;
    // k/1024 with k = odd * 2^t is odd / 2^(10-t): exactly 10 - t fraction digits, those of
    // odd * 5^(10-t).
    const int zeros = std::countr_zero(fractionUnits);
    const int places = kFractionBits - zeros;
    const quint64 fraction = (fractionUnits >> zeros) * (kPowersOfTen[places] >> places);
    // 5 * 10^-places > 2^(e - 24), in whole numbers.
    const int exponent = int(std::bit_cast<quint32>(value) >> kFloatStoredMantissaBits & 0xff) - kFloatExponentBias;
    if (!((quint64(5) << (kFloatMantissaBits - exponent)) > kPowersOfTen[places]))
        return 0;
    char* to = text;
    if (value < 0)
        *to++ = '-';
    to = std::to_chars(to, to + kNumberBufferSize / 2, whole).ptr;
    *to++ = '.';
    writeDigits(fraction, places, to + places);
    return size_t(to + places - text);
}

// mantissa * 2^-shift * 10^scale rounded to a whole number, an exact tie to the even one, as %g
// rounds: in whole numbers, exactly.
quint64 roundScaled(quint64 mantissa, int shift, int scale)
{
    const UInt128 scaled = UInt128(mantissa) * kPowersOfTen[scale];
    const quint64 whole = quint64(scaled >> shift);
    const UInt128 rest = scaled & ((UInt128(1) << shift) - 1);
    const UInt128 half = UInt128(1) << (shift - 1);
    return whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
}

// %g's text at the least precision, six to nine, whose digits read back as the float: each
// precision's digits are had by exact rounding in whole numbers, and read back through the double
// nearest them (a quotient of exact doubles, as a reader of the text gets it), with no text
// written until they do. Its length, or 0 for the magnitudes it does not take (below about 1e-10,
// from 2^23 or a precision's exponent form up, subnormals), where the trial is to decide.
size_t writeGeneralForm(float value, char* text)
{
    constexpr int kLargestShift = 100; // bits: the mantissa times 10^18 still fits 128 bits after it
    const quint32 bits = std::bit_cast<quint32>(value);
    const int biased = int(bits >> kFloatStoredMantissaBits & 0xff);
    if (biased == 0 || biased == 0xff)
        return 0;
    const quint64 mantissa = (bits & ((1u << kFloatStoredMantissaBits) - 1)) | (1u << kFloatStoredMantissaBits);
    const int exponent = biased - kFloatExponentBias; // |value| in [2^exponent, 2^(exponent+1))
    const int shift = kFloatStoredMantissaBits - exponent; // |value| = mantissa * 2^-shift
    if (shift < 1 || shift > kLargestShift)
        return 0;
    // floor(exponent * log10(2)): the decimal exponent of |value|, or one less.
    constexpr int kLog10Of2Times2To18 = 78913;
    const int estimate = (exponent * kLog10Of2Times2To18) >> 18;
    const float magnitude = std::abs(value);
    for (int precision = kPlainFormDigits; precision <= kMaxFloatDigits; ++precision) {
        // digits * 10^-scale is |value| rounded to precision digits; decimal is its exponent.
        int decimal = estimate;
        int scale = precision - 1 - decimal;
        if (scale < 0 || scale >= int(std::size(kPowersOfTen)))
            return 0;
        quint64 digits = roundScaled(mantissa, shift, scale);
        if (digits >= kPowersOfTen[precision]) {
            ++decimal;
            if (--scale < 0)
                return 0;
            digits = roundScaled(mantissa, shift, scale);
            if (digits == kPowersOfTen[precision]) { // rounded up to the next power of ten
                digits /= 10;
                ++decimal;
                --scale;
            }
        }
        if (scale < 0 || float(double(digits) / kExactPowersOfTen[scale]) != magnitude)
            continue;
        int count = precision;
        while (digits % 10 == 0) {
            digits /= 10;
            --count;
        }
        char* to = text;
        if (value < 0)
            *to++ = '-';
        if (decimal < -4) {
            // d.ddde-XX
            writeDigits(digits, count, to + count + 1);
            to[0] = to[1];
            to += 1;
            if (count > 1) {
                *to = '.';
                to += count;
            }
            *to++ = 'e';
            *to++ = '-';
            to = std::copy_n(kDigitPairs + 2 * -decimal, 2, to);
        } else if (decimal < 0) {
            *to++ = '0';
            *to++ = '.';
            to = std::fill_n(to, -decimal - 1, '0');
            writeDigits(digits, count, to + count);
            to += count;
        } else if (count <= decimal + 1) {
            writeDigits(digits * kPowersOfTen[decimal + 1 - count], decimal + 1, to + decimal + 1);
            to += decimal + 1;
        } else {
            const int fractionDigits = count - decimal - 1;
            writeDigits(digits / kPowersOfTen[fractionDigits], decimal + 1, to + decimal + 1);
            to += decimal + 1;
            *to++ = '.';
            writeDigits(digits % kPowersOfTen[fractionDigits], fractionDigits, to + fractionDigits);
            to += fractionDigits;
        }
        return size_t(to - text);
    }
    return 0;
}

// Writes the number's text into text (kNumberBufferSize long); its length, or 0 where the
// foundation's formatter is to write it (zero and the non-finite).
size_t writeSVGCoordinate(double number, char* text)
{
    // The foundation's formatter (the same text) finds the digits by trial, writing and reading
    // the number back up to nine times; a document writes a number for every point. Here the
    // digits are found in whole numbers and written once, the trial kept for the magnitudes
    // drawings hardly use.
    const float value = float(number);
    if (value == 0.0f || !std::isfinite(value))
        return 0;
    // Whole numbers below a million, most of a drawing's, come out of the trial below as their
    // digits alone (no point, no exponent at six digits or more): written so straight away.
    if (std::abs(value) < kPlainWholeLimit && value == std::trunc(value))
        return size_t(std::to_chars(text, text + kNumberBufferSize, long(value)).ptr - text);
    if (const size_t length = writeExactFraction(value, text))
        return length;
    if (const size_t length = writeGeneralForm(value, text))
        return length;
    // %g's form at the least precision that reads back.
    for (int digits = kPlainFormDigits; digits <= kMaxFloatDigits; ++digits) {
        const auto written = std::to_chars(text, text + kNumberBufferSize, double(value), std::chars_format::general, digits);
        double back = 0;
        std::from_chars(text, written.ptr, back);
        if (float(back) == value)
            return size_t(written.ptr - text);
    }
    return 0;
}

} // namespace

QString KMCreateStringForSVGCoordinate(double number)
{
    char text[kNumberBufferSize];
    const size_t length = writeSVGCoordinate(number, text);
    return length ? QString::fromLatin1(text, qsizetype(length)) : KFShortestFloatString(float(number));
}

void KMAppendSVGCoordinate(QString& out, double number)
{
    char text[kNumberBufferSize];
    const size_t length = writeSVGCoordinate(number, text);
    if (!length) {
        out += KFShortestFloatString(float(number));
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + qsizetype(length));
    QChar* to = out.data() + start;
    for (size_t i = 0; i < length; ++i)
        to[i] = QLatin1Char(text[i]);
}

QString KMStringForSVGLength(double length, unsigned unitCode)
{
    if (!(length > 0))
        return QStringLiteral("0");
    double number = length;
    QString unit;
    switch (unitCode) {
    case 1:
    case 3: unit = QStringLiteral("in"); break;
    case 4:
    case 5: number = length * 12; unit = QStringLiteral("in"); break;
    case 6: number = length * 3 * 12; unit = QStringLiteral("in"); break;
    case 7: number = length * 1760 * 3 * 12; unit = QStringLiteral("in"); break;
    case 9:
        if (fractionalPart(length / 12) < kWholeUnitTolerance) {
            number = std::floor(length / 12);
            unit = QStringLiteral("pc");
        } else {
            unit = QStringLiteral("pt");
        }
        break;
    case 10: unit = QStringLiteral("pc"); break;
    case 12:
        if (fractionalPart(length / 10) < kWholeUnitTolerance)
            return KMStringForSVGLength(std::floor(length / 10), 13);
        if (fractionalPart(length / 101.6) < kWholeUnitTolerance) {
            number = 4 * std::floor(length / 101.6);
            unit = QStringLiteral("in");
        } else {
            unit = QStringLiteral("mm");
        }
        break;
    case 13:
        if (fractionalPart(length / 10.16) < kWholeUnitTolerance) {
            number = 4 * std::floor(length / 10.16);
            unit = QStringLiteral("in");
        } else {
            unit = QStringLiteral("cm");
        }
        break;
    case 14: number = length * 100; unit = QStringLiteral("cm"); break;
    case 15: number = length * 1000 * 100; unit = QStringLiteral("cm"); break;
    default: break;
    }
    if (number < kFloatEpsilon)
        return QStringLiteral("0") + unit;
    return KMCreateStringForSVGCoordinate(number) + unit;
}

namespace {

// Longest attribute name a number's attribute is put together with in place.
constexpr size_t kNumberAttributeNameLimit = 64; // characters

// Appends " name=" and the number's quoted text to to; its end. Numbers need no escaping: they
// are digits, a sign, a point and an exponent, or the foundation's "inf" and "nan".
char* appendNumberAttribute(char* to, std::string_view name, float number)
{
    *to++ = ' ';
    to = std::copy(name.begin(), name.end(), to);
    *to++ = '=';
    *to++ = '"';
    const size_t length = writeSVGCoordinate(number, to);
    if (length) {
        to += length;
    } else {
        const QString fallback = KFShortestFloatString(number);
        for (const QChar c : fallback)
            *to++ = char(c.unicode());
    }
    *to++ = '"';
    return to;
}

} // namespace

void setAttributeFromNumber(XMLMakerElement* element, std::string_view name, float number)
{
    // Put together as the start tag holds it and appended whole: no string per number, and no
    // scan of text known to need neither encoding nor escaping.
    if (name.size() > kNumberAttributeNameLimit) {
        element->addAttribute(QUtf8StringView(name.data(), qsizetype(name.size())), KMCreateStringForSVGCoordinate(number));
        return;
    }
    char attribute[kNumberAttributeNameLimit + kNumberBufferSize + 4];
    const char* end = appendNumberAttribute(attribute, name, number);
    element->addWrittenAttributes(std::string_view(attribute, size_t(end - attribute)));
}

void setAttributesFromPoint(XMLMakerElement* element, std::string_view xName, std::string_view yName, float x, float y)
{
    if (xName.size() > kNumberAttributeNameLimit || yName.size() > kNumberAttributeNameLimit) {
        setAttributeFromNumber(element, xName, x);
        setAttributeFromNumber(element, yName, y);
        return;
    }
    char attributes[2 * (kNumberAttributeNameLimit + kNumberBufferSize + 4)];
    char* end = appendNumberAttribute(attributes, xName, x);
    end = appendNumberAttribute(end, yName, y);
    element->addWrittenAttributes(std::string_view(attributes, size_t(end - attributes)));
}

QString retainedAttributeStringFromCoordinates(const QString& separator, std::initializer_list<double> numbers)
{
    QString text;
    for (const double number : numbers) {
        if (!text.isEmpty())
            text += separator;
        KMAppendSVGCoordinate(text, number);
    }
    return text;
}

void setViewBox(XMLMakerElement* element, float x, float y, float width, float height)
{
    element->addAttribute("viewBox",
                          retainedAttributeStringFromCoordinates(QStringLiteral(" "), {x, y, width, height}));
}

void appendCoordinates(QString& text, double x, double y)
{
    text += QLatin1Char(' ');
    KMAppendSVGCoordinate(text, x);
    text += QLatin1Char(' ');
    KMAppendSVGCoordinate(text, y);
}

namespace {

void appendSVGCoordinate(std::string& out, double number)
{
    char text[kNumberBufferSize];
    const size_t length = writeSVGCoordinate(number, text);
    if (length)
        out.append(text, length);
    else
        out += KFShortestFloatString(float(number)).toStdString();
}

} // namespace

std::string svgPathData(const BezierPath& path)
{
    int count = path.elementCount();
    // Closing leaves a move behind that starts nothing.
    if (count >= 2 && path.elementAtIndex(count - 1) == NSMoveToBezierPathElement
        && path.elementAtIndex(count - 2) == NSClosePathBezierPathElement)
        --count;
    // Written straight into one text: a path has a number for every point.
    std::string text;
    const auto command = [&](char letter) {
        if (!text.empty())
            text += ' ';
        text += letter;
    };
    const auto point = [&](QPointF p) {
        text += ' ';
        appendSVGCoordinate(text, p.x());
        text += ' ';
        appendSVGCoordinate(text, p.y());
    };
    for (int i = 0; i < count; ++i) {
        QPointF points[3];
        switch (path.elementAtIndex(i, points)) {
        case NSMoveToBezierPathElement:
            command('M');
            point(points[0]);
            break;
        case NSLineToBezierPathElement:
            command('L');
            point(points[0]);
            break;
        case NSCurveToBezierPathElement:
            command('C');
            for (const QPointF& each : points)
                point(each);
            break;
        case NSClosePathBezierPathElement:
            command('Z');
            break;
        }
    }
    return text;
}

QString svgRepresentation(const BezierPath& path)
{
    const std::string data = svgPathData(path);
    return QString::fromLatin1(data.data(), qsizetype(data.size()));
}

QString svgRepresentation(const QTransform& transform)
{
    const double m11 = transform.m11(), m12 = transform.m12(), m21 = transform.m21(), m22 = transform.m22();
    const double tX = transform.dx(), tY = transform.dy();
    const double determinant = m22 * m11 - m21 * m12;
    if (std::abs(m11 - m22) <= kFloatEpsilon && std::abs(m21 + m12) <= kFloatEpsilon && determinant > kFloatEpsilon) {
        const double scale = std::sqrt(determinant);
        const double angle = std::atan2(m12, m11);
        std::string text;
        const auto step = [&](const char* name, std::initializer_list<double> numbers) {
            if (!text.empty())
                text += ' ';
            text += name;
            text += '(';
            for (const double number : numbers) {
                if (text.back() != '(')
                    text += ' ';
                appendSVGCoordinate(text, number);
            }
            text += ')';
        };
        if (tX != 0 || tY != 0)
            step("translate", {tX, tY});
        if (std::abs(angle) > kFloatEpsilon)
            step("rotate", {angle * kDegreesPerRadian});
        if (std::abs(scale - 1) > kFloatEpsilon)
            step("scale", {scale});
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    return QStringLiteral("matrix(") + retainedAttributeStringFromCoordinates(QStringLiteral(" "), {m11, m12, m21, m22, tX, tY})
           + QLatin1Char(')');
}

std::optional<QVariantMap> svgColorNicknames(const QString& key)
{
    const auto found = svgColorNames().constFind(key);
    if (found == svgColorNames().constEnd() || found->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return found->toMap();
}

void writeColorComponent(char digits[2], float component)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const double v = std::floor(double(component) * 256);
    const int byte = v <= 0 ? 0 : v >= 255 ? 255 : int(v);
    digits[0] = kHex[byte >> 4];
    digits[1] = kHex[byte & 0xf];
}

namespace {

// The named-colour table's texts for hex colours, read once with the table: nearly every colour
// of a document is written through here, and most tables have none.
const QHash<QString, QString>& hexNicknames()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> texts;
        if (const auto nicknames = svgColorNicknames(QStringLiteral("hex")))
            for (auto it = nicknames->cbegin(); it != nicknames->cend(); ++it)
                if (it.value().typeId() == QMetaType::QString)
                    texts.insert(it.key(), it.value().toString());
        return texts;
    }();
    return table;
}

// The table's text for a colour of a named list, when it has one.
std::optional<QString> namedColorText(const Color& color)
{
    if (color.colorSpace() != Color::ColorSpace::Named)
        return std::nullopt;
    if (const auto list = svgColorNicknames(color.catalogNameComponent())) {
        const QVariant name = list->value(color.colorNameComponent());
        if (name.typeId() == QMetaType::QString)
            return name.toString();
    }
    return std::nullopt;
}

// "#rgb" or "#rrggbb" into digits (7 long); its length, or 0 when the colour has no RGB form.
qsizetype writeHexColor(const Color& color, char* digits)
{
    const std::optional<Color> rgb = color.calibratedRGBColor();
    if (!rgb)
        return 0;
    char pairs[3][2];
    writeColorComponent(pairs[0], float(rgb->redComponent()));
    writeColorComponent(pairs[1], float(rgb->greenComponent()));
    writeColorComponent(pairs[2], float(rgb->blueComponent()));
    digits[0] = '#';
    qsizetype length = 1;
    const bool shortForm = pairs[0][0] == pairs[0][1] && pairs[1][0] == pairs[1][1] && pairs[2][0] == pairs[2][1];
    for (const auto& pair : pairs) {
        digits[length++] = pair[0];
        if (!shortForm)
            digits[length++] = pair[1];
    }
    return length;
}

} // namespace

QString css2Representation(const Color& color)
{
    if (const std::optional<QString> named = namedColorText(color))
        return *named;
    char digits[7];
    const qsizetype length = writeHexColor(color, digits);
    if (!length)
        return QString();
    const QString hex = QString::fromLatin1(digits, length);
    return hexNicknames().value(hex, hex);
}

bool addCSS2Representation(XMLMakerElement* element, QAnyStringView name, const Color& color)
{
    if (const std::optional<QString> named = namedColorText(color)) {
        if (named->isNull())
            return false;
        element->addAttribute(name, *named);
        return true;
    }
    char digits[7];
    const qsizetype length = writeHexColor(color, digits);
    if (!length)
        return false;
    // Hex digits are added as they stand, without a string of their own, unless the table names them.
    if (!hexNicknames().isEmpty()) {
        const auto nickname = hexNicknames().constFind(QString::fromLatin1(digits, length));
        if (nickname != hexNicknames().constEnd()) {
            if (nickname.value().isNull())
                return false;
            element->addAttribute(name, nickname.value());
            return true;
        }
    }
    element->addAttribute(name, QLatin1StringView(digits, length));
    return true;
}
