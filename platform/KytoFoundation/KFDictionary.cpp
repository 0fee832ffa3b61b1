#include "KytoFoundation/KFDictionary.h"

#include "Foundation/GeometryStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace KFDictionaryDetail {

bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isRealType(int typeId) { return typeId == QMetaType::Double || typeId == QMetaType::Float; }

std::optional<double> numberFromText(const QString& text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    auto [next, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || next != end || begin == end)
        return std::nullopt;
    return value;
}

template <typename Int>
std::optional<Int> inRange(double value)
{
    if (!std::isfinite(value) || value < double(std::numeric_limits<Int>::min()) ||
        value > double(std::numeric_limits<Int>::max()))
        return std::nullopt;
    return Int(value); // truncates toward zero, as reading an integer from a real does
}

} // namespace KFDictionaryDetail

std::optional<bool> booleanFromValue(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool();
    if (KFDictionaryDetail::isIntegerType(type))
        return value.toLongLong() != 0;
    if (KFDictionaryDetail::isRealType(type))
        return value.toDouble() != 0.0;
    if (type != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i >= text.size())
        return std::nullopt;
    const char16_t c = text[i].unicode();
    if (c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9'))
        return true;
    if (c == u'N' || c == u'n' || c == u'F' || c == u'f')
        return false;
    if (c == u'0') {
        while (i < text.size() && text[i] == u'0')
            ++i;
        return i < text.size() && text[i] >= u'1' && text[i] <= u'9';
    }
    return std::nullopt;
}

std::optional<double> numberFromValue(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (KFDictionaryDetail::isIntegerType(type) || KFDictionaryDetail::isRealType(type))
        return value.toDouble();
    if (type == QMetaType::QString)
        return KFDictionaryDetail::numberFromText(value.toString());
    return std::nullopt;
}

std::optional<qint64> integerFromValue(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    if (KFDictionaryDetail::isIntegerType(type))
        return value.toLongLong(); // exact, where a double would round
    const std::optional<double> number = numberFromValue(value);
    return number ? KFDictionaryDetail::inRange<qint64>(*number) : std::nullopt;
}

const QString ArchiveYes = QStringLiteral("YES");
const QString ArchiveNo = QStringLiteral("NO");

qint64 leadingIntegerOfText(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Accumulated negatively, so that the most negative value fits too.
    constexpr qint64 kLowest = std::numeric_limits<qint64>::min();
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        value = value < (kLowest + digit) / 10 ? kLowest : value * 10 - digit;
    }
    if (negative)
        return value;
    return value == kLowest ? std::numeric_limits<qint64>::max() : -value;
}

QString stringForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QVariantMap dictionaryForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QVariantList arrayForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QByteArray dataForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QDateTime dateForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

std::optional<qint64> integerForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    if (!KFDictionaryDetail::isIntegerType(v.typeId()))
        return std::nullopt;
    return integerFromValue(v);
}

std::optional<double> realForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    if (!KFDictionaryDetail::isIntegerType(v.typeId()) && !KFDictionaryDetail::isRealType(v.typeId()))
        return std::nullopt;
    return v.toDouble();
}

std::optional<bool> booleanForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant v = dict.value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

bool isYesForKey(const QVariantMap& dict, const QString& key)
{
    return stringForKey(dict, key) == ArchiveYes;
}

std::optional<qint32> clampedIntForKey(const QVariantMap& dict, const QString& key)
{
    const std::optional<qint64> value = integerForKey(dict, key);
    if (!value)
        return std::nullopt;
    return qint32(std::clamp<qint64>(*value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

std::optional<double> finiteRealForKey(const QVariantMap& dict, const QString& key, double limit)
{
    const std::optional<double> value = realForKey(dict, key);
    if (!value || !std::isfinite(*value) || std::abs(*value) > limit)
        return std::nullopt;
    return value;
}

std::optional<float> finiteFloatForKey(const QVariantMap& dict, const QString& key)
{
    const std::optional<double> value = realForKey(dict, key);
    if (!value || !std::isfinite(float(*value)))
        return std::nullopt;
    return float(*value);
}

std::optional<float> finiteFloatFromValue(const QVariant& value)
{
    const std::optional<double> number = numberFromValue(value);
    if (!number || !std::isfinite(float(*number)))
        return std::nullopt;
    return float(*number);
}

std::optional<QPointF> finitePointForKey(const QVariantMap& dict, const QString& key)
{
    if (!dict.contains(key))
        return std::nullopt;
    const QPointF p = pointFromString(stringForKey(dict, key));
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return std::nullopt;
    return p;
}

std::optional<QPointF> finiteFloatPointForKey(const QVariantMap& dict, const QString& key)
{
    const std::optional<QPointF> p = finitePointForKey(dict, key);
    if (!p || !std::isfinite(float(p->x())) || !std::isfinite(float(p->y())))
        return std::nullopt;
    return p;
}

std::optional<QRectF> finiteRectForKey(const QVariantMap& dict, const QString& key)
{
    if (!dict.contains(key))
        return std::nullopt;
    const QRectF r = rectFromString(stringForKey(dict, key));
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return std::nullopt;
    return r;
}

bool boolForKey(const QVariantMap& dict, const QString& key, bool defaultValue)
{
    return booleanFromValue(dict.value(key)).value_or(defaultValue);
}

float floatForKey(const QVariantMap& dict, const QString& key, float defaultValue)
{
    const std::optional<double> number = numberFromValue(dict.value(key));
    return number ? float(*number) : defaultValue;
}

int intForKey(const QVariantMap& dict, const QString& key, int defaultValue)
{
    const std::optional<qint64> number = integerFromValue(dict.value(key));
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return defaultValue;
    return int(*number);
}

unsigned unsignedIntForKey(const QVariantMap& dict, const QString& key, unsigned defaultValue)
{
    const std::optional<qint64> number = integerFromValue(dict.value(key));
    if (!number || *number < 0 || *number > std::numeric_limits<unsigned>::max())
        return defaultValue;
    return unsigned(*number);
}

QRectF rectForKey(const QVariantMap& dict, const QString& key, const QRectF& defaultValue)
{
    const QString text = stringForKey(dict, key);
    return text.isNull() ? defaultValue : rectFromString(text);
}

void setBoolValue(QVariantMap& dict, bool value, const QString& key)
{
    dict.insert(key, value ? ArchiveYes : ArchiveNo);
}

void setBoolValue(QVariantMap& dict, bool value, const QString& key, bool defaultValue)
{
    if (value == defaultValue)
        dict.remove(key);
    else
        setBoolValue(dict, value, key);
}

void setIntValue(QVariantMap& dict, qint64 value, const QString& key)
{
    dict.insert(key, value);
}

void setFloatValue(QVariantMap& dict, float value, const QString& key)
{
    dict.insert(key, double(value));
}

void setFloatValue(QVariantMap& dict, float value, const QString& key, float defaultValue)
{
    if (value == defaultValue)
        dict.remove(key);
    else
        setFloatValue(dict, value, key);
}

void setRectValue(QVariantMap& dict, const QRectF& value, const QString& key)
{
    dict.insert(key, stringFromRect(value));
}
