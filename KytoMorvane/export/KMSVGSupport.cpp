#include "export/KMSVGSupport.h"

#include "export/XMLMaker.h"
#include "shell/KytoMorvaneBundle.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "Foundation/Bundle.h"
#include "Foundation/PropertyList.h"
#include "KytoFoundation/KFFloatString.h"

#include <QTransform>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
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

// Whether rounding the float to its shortest digits' precision gives those digits, told without
// writing it again: the mantissa, as a whole number, lies within half a step of the float scaled
// to it. The scaling (by at most 10^12) is off by far less than the margin; within the margin, a
// near tie, the digits are written again and compared.
bool roundsToShortest(float value, const char* shortest, const char* end, const char* mantissa, int count, int exponent)
{
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    constexpr double kTieMargin = 1e-6;
    const int scale = count - 1 - exponent;
    if (scale < 0 || scale >= int(std::size(kPowersOfTen)))
        return false;
    qint64 whole = 0;
    for (int i = 0; i < count; ++i)
        whole = whole * 10 + (mantissa[i] - '0');
    const double distance = std::abs(std::abs(double(value)) * kPowersOfTen[scale] - double(whole));
    if (std::abs(distance - 0.5) > kTieMargin)
        return distance < 0.5;
    char rounded[kNumberBufferSize];
    const auto written = std::to_chars(rounded, rounded + kNumberBufferSize, double(value), std::chars_format::scientific, count - 1);
    return std::string_view(rounded, size_t(written.ptr - rounded)) == std::string_view(shortest, size_t(end - shortest));
}

// The trial below, written from the shortest digits when it is sure to give them: its first
// precision, max(digits, 6), is the precision of %g's plain form for the number's exponent, and
// the digits %g rounds the number to there are the shortest ones (always at six digits or fewer,
// where the float lies far closer to them than half a step of the sixth digit; above six, when
// rounding to that many digits gives them). Its length, or 0 where the trial is to decide.
size_t plainFormOfShortest(float value, const char* shortest, const char* end, int digits, char* text)
{
    const char* e = std::find(shortest, end, 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    if (exponent < -4 || exponent >= std::max(digits, kPlainFormDigits))
        return 0;
    const char* from = shortest + (*shortest == '-');
    // The mantissa's digits without its point.
    char mantissa[kMaxFloatDigits + 1];
    int count = 0;
    for (; from < e && count <= kMaxFloatDigits; ++from)
        if (*from != '.')
            mantissa[count++] = *from;
    if (count != digits || (digits > kPlainFormDigits && !roundsToShortest(value, shortest, end, mantissa, count, exponent)))
        return 0;
    char* to = text;
    if (*shortest == '-')
        *to++ = '-';
    if (exponent < 0) {
        *to++ = '0';
        *to++ = '.';
        for (int zero = exponent + 1; zero < 0; ++zero)
            *to++ = '0';
        to = std::copy(mantissa, mantissa + count, to);
    } else {
        for (int i = 0; i <= exponent; ++i)
            *to++ = i < count ? mantissa[i] : '0';
        if (count > exponent + 1) {
            *to++ = '.';
            to = std::copy(mantissa + exponent + 1, mantissa + count, to);
        }
    }
    return size_t(to - text);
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
    constexpr quint64 kFractionFive = 9765625; // 5^10: one 1024th is 9765625 * 10^-10
    constexpr float kLimit = 131072.0f;        // 2^17
    constexpr int kFloatMantissaBits = 24;
    constexpr int kFloatStoredMantissaBits = 23;
    constexpr int kFloatExponentBias = 127;
    static constexpr quint64 kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                               1000000000, 10000000000};
    const double scaled = double(value) * double(1 << kFractionBits);
    if (!(std::abs(value) < kLimit) || scaled != std::trunc(scaled))
        return 0;
    const auto units = quint64(std::abs(scaled));
    const quint64 whole = units >> kFractionBits;
    quint64 fraction = (units & ((quint64(1) << kFractionBits) - 1)) * kFractionFive;
    if (fraction == 0)
        return 0;
    int places = kFractionBits;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --places;
    }
    // 5 * 10^-places > 2^(e - 24), in whole numbers.
    const int exponent = int(std::bit_cast<quint32>(value) >> kFloatStoredMantissaBits & 0xff) - kFloatExponentBias;
    if (!((quint64(5) << (kFloatMantissaBits - exponent)) > kPowersOfTen[places]))
        return 0;
    char* to = text;
    if (value < 0)
        *to++ = '-';
    to = std::to_chars(to, to + kNumberBufferSize / 2, whole).ptr;
    *to++ = '.';
    char digits[kFractionBits];
    for (int i = places - 1; i >= 0; --i) {
        digits[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    to = std::copy(digits, digits + places, to);
    return size_t(to - text);
}

// Writes the number's text into text (kNumberBufferSize long); its length, or 0 where the
// foundation's formatter is to write it (zero and the non-finite).
size_t writeSVGCoordinate(double number, char* text)
{
    // The foundation's formatter (the same text) finds the digits by trial, writing and reading
    // the number back up to nine times; a document writes a number for every point. How many
    // digits the shortest text that reads back has comes straight from to_chars, which then
    // writes it once.
    const float value = float(number);
    if (value == 0.0f || !std::isfinite(value))
        return 0;
    // Whole numbers below a million, most of a drawing's, come out of the trial below as their
    // digits alone (no point, no exponent at six digits or more): written so straight away.
    if (std::abs(value) < kPlainWholeLimit && value == std::trunc(value))
        return size_t(std::to_chars(text, text + kNumberBufferSize, long(value)).ptr - text);
    if (const size_t length = writeExactFraction(value, text))
        return length;
    char shortest[kNumberBufferSize];
    const auto scientific = std::to_chars(shortest, shortest + kNumberBufferSize, value, std::chars_format::scientific);
    int digits = 0;
    for (const char* c = shortest; c < scientific.ptr && *c != 'e'; ++c)
        digits += (*c >= '0' && *c <= '9') ? 1 : 0;
    if (const size_t length = plainFormOfShortest(value, shortest, scientific.ptr, digits, text))
        return length;
    // %g's form at that precision; an exact tie in the last digit goes to the even digit.
    for (; digits <= kMaxFloatDigits; ++digits) {
        const auto written = std::to_chars(text, text + kNumberBufferSize, double(value), std::chars_format::general,
                                           std::max(digits, kPlainFormDigits));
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

void setAttributeFromNumber(XMLMakerElement* element, QAnyStringView name, float number)
{
    // Written from the digits as they are made: no string per number.
    char text[kNumberBufferSize];
    const size_t length = writeSVGCoordinate(number, text);
    if (length)
        element->addAttribute(name, QLatin1StringView(text, qsizetype(length)));
    else
        element->addAttribute(name, KFShortestFloatString(number));
}

void setAttributesFromPoint(XMLMakerElement* element, QAnyStringView xName, QAnyStringView yName, float x, float y)
{
    setAttributeFromNumber(element, xName, x);
    setAttributeFromNumber(element, yName, y);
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

QString css2Representation(const Color& color)
{
    if (color.colorSpace() == Color::ColorSpace::Named) {
        if (const auto list = svgColorNicknames(color.catalogNameComponent())) {
            const QVariant name = list->value(color.colorNameComponent());
            if (name.typeId() == QMetaType::QString)
                return name.toString();
        }
    }
    const std::optional<Color> rgb = color.calibratedRGBColor();
    if (!rgb)
        return QString();
    char pairs[3][2];
    writeColorComponent(pairs[0], float(rgb->redComponent()));
    writeColorComponent(pairs[1], float(rgb->greenComponent()));
    writeColorComponent(pairs[2], float(rgb->blueComponent()));
    char digits[7] = {'#'};
    qsizetype length = 1;
    const bool shortForm = pairs[0][0] == pairs[0][1] && pairs[1][0] == pairs[1][1] && pairs[2][0] == pairs[2][1];
    for (const auto& pair : pairs) {
        digits[length++] = pair[0];
        if (!shortForm)
            digits[length++] = pair[1];
    }
    const QString hex = QString::fromLatin1(digits, length);
    if (const auto nicknames = svgColorNicknames(QStringLiteral("hex"))) {
        const QVariant nickname = nicknames->value(hex);
        if (nickname.typeId() == QMetaType::QString)
            return nickname.toString();
    }
    return hex;
}
