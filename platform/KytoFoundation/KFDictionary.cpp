/*
 * Reads typed values out of property-list style maps and writes them back. The lookups are
 * templates built on entryFor, so a QVariantMap and a KFDictionaryReader share one implementation,
 * and the macros further down generate the public pairs from them. Strict getters test the stored
 * type and give an empty result on a mismatch. The lenient ones, boolFor, floatFor, intFor and
 * unsignedIntFor, go through the converting functions at the top, which also accept text, and fall
 * back to a default. The setters store forms that these getters can read back.
 */
#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

#include "Foundation/GeometryStrings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace KFDictionaryDetail {

// Bool is left out on purpose of the callers: the strict integer and real getters refuse a
// boolean, while the converting functions test for it before they come here.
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
    // A character outside Latin-1 turns into a substitute that is not part of a number, so such
    // text fails to parse below.
    const QByteArray latin = text.trimmed().toLatin1();
    const char* begin = latin.constData();
    const char* end = begin + latin.size();
    // from_chars accepts a leading minus but not a plus, so the plus is skipped by hand. Its
    // parsing ignores the locale: the decimal separator is a point everywhere.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    auto [next, ec] = std::from_chars(begin, end, value);
    // The text must be a number to its end: "12.5" gives 12.5, while "12px", an empty text and a
    // number too large for a double give nothing.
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

// Numbers are true when not zero. Text is judged by its first character after white space and one
// sign, so "Yes", "true" and "-1" are true and "no" is false. An empty result means "cannot tell",
// which lets boolFor apply its default.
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
        // Leading zeros are skipped to find a digit that counts: "007" is true, while "00" and
        // "0x1" are false.
        while (i < text.size() && text[i] == u'0')
            ++i;
        return i < text.size() && text[i] >= u'1' && text[i] <= u'9';
    }
    return std::nullopt;
}

// Infinity and NaN can come out of here, from a stored real or from text such as "inf"; callers
// that need a finite number test for it themselves.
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
    // An unsigned value above the signed maximum would turn negative in toLongLong, so it is
    // refused first.
    if (type == QMetaType::ULongLong && value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    // The integers property lists hold, read in place rather than through the general conversion.
    if (type == QMetaType::LongLong)
        return *static_cast<const qint64*>(value.constData());
    // For example, 9007199254740993 survives here, but as a double it would become
    // 9007199254740992.
    if (KFDictionaryDetail::isIntegerType(type))
        return value.toLongLong(); // exact, where a double would round
    // Booleans, reals and text arrive here and pass through a double, so the text "12.9" gives 12
    // and -3.7 gives -3.
    const std::optional<double> number = numberFromValue(value);
    return number ? KFDictionaryDetail::inRange<qint64>(*number) : std::nullopt;
}

// The text form in which setBoolValue stores booleans; isYesFor compares with it exactly, so
// changing it would make existing archives read differently.
const QString ArchiveYes = QStringLiteral("YES");
const QString ArchiveNo = QStringLiteral("NO");

// Reads as many digits as there are and ignores the rest: " -42abc" gives -42, and text without
// leading digits gives 0. Values out of range stop at the nearest limit instead of wrapping.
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
        // The test comes before the multiplication, which could overflow. "42" runs 0, -4, -42. At
        // -922337203685477580 a further 8 lands exactly on the lowest value, while a 9 would pass
        // it and is held there; later digits leave it there.
        value = value < (kLowest + digit) / 10 ? kLowest : value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so negating it would overflow; the largest
    // value stands in for it.
    return value == kLowest ? std::numeric_limits<qint64>::max() : -value;
}

// Every getter reads through one lookup that copies nothing, from a map or from a reader of one.
namespace KFDictionaryDetail {

// The pointer refers to the value inside the map, so it holds only while the map lives and that
// entry is not changed or removed. Null means that the key is absent.
const QVariant* entryFor(const QVariantMap& dict, const QString& key)
{
    const auto it = dict.constFind(key);
    return it == dict.cend() ? nullptr : &it.value();
}

const QVariant* entryFor(const KFDictionaryReader& dict, const QString& key)
{
    return dict.find(key);
}

// An absent entry reports UnknownType, which matches none of the types tested below. One type test
// therefore covers both a missing key and a wrong type, and v may be dereferenced once it has
// passed.
int typeOf(const QVariant* v)
{
    return v ? v->typeId() : QMetaType::UnknownType;
}

// Gives the converting functions an invalid variant for a missing key; they return nothing for it,
// and the caller's default applies. It is static so that the returned reference stays valid.
const QVariant& valueOf(const QVariant* v)
{
    static const QVariant kAbsent;
    return v ? *v : kAbsent;
}

// Avoids a copy by pointing at the string inside the variant. The caller must not keep the pointer
// past the life or the next change of that entry.
template <typename Dict>
const QString* stringInPlaceFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    return typeOf(v) == QMetaType::QString ? static_cast<const QString*>(v->constData()) : nullptr;
}

template <typename Dict>
QString stringFor(const Dict& dict, const QString& key)
{
    const QString* text = stringInPlaceFor(dict, key);
    // Absence shows as a null string, which rectFor relies on to tell a missing entry from an
    // empty one.
    return text ? *text : QString();
}

template <typename Dict>
QVariantMap dictionaryFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    // The type test keeps toMap from converting other types; a mismatch looks the same as an empty
    // map.
    return typeOf(v) == QMetaType::QVariantMap ? v->toMap() : QVariantMap();
}

template <typename Dict>
QVariantList arrayFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    return typeOf(v) == QMetaType::QVariantList ? v->toList() : QVariantList();
}

template <typename Dict>
std::optional<qint64> integerFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    // Reals, booleans and numeric text are refused here, although integerFromValue would convert
    // them.
    if (!isIntegerType(typeOf(v)))
        return std::nullopt;
    return integerFromValue(*v);
}

template <typename Dict>
std::optional<double> realFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    // Integers are welcome too, since a whole number may have been stored without a fraction.
    if (!isIntegerType(typeOf(v)) && !isRealType(typeOf(v)))
        return std::nullopt;
    return v->toDouble();
}

template <typename Dict>
std::optional<bool> booleanFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    // Takes a real Bool only; the "YES" and "NO" texts that setBoolValue writes need isYesFor or
    // boolFor.
    if (typeOf(v) != QMetaType::Bool)
        return std::nullopt;
    return v->toBool();
}

template <typename Dict>
bool isYesFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    // The match is exact: "yes", "Y" and a stored Bool of true all give false.
    return typeOf(v) == QMetaType::QString && v->toString() == ArchiveYes;
}

template <typename Dict>
std::optional<qint32> clampedIntFor(const Dict& dict, const QString& key)
{
    const std::optional<qint64> value = integerFor(dict, key);
    if (!value)
        return std::nullopt;
    // Out-of-range values are pulled to the nearest limit, so 3000000000 gives 2147483647; intFor
    // returns its default in that case.
    return qint32(std::clamp<qint64>(*value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

template <typename Dict>
std::optional<double> finiteRealFor(const Dict& dict, const QString& key, double limit)
{
    const std::optional<double> value = realFor(dict, key);
    // NaN needs the isfinite test, because comparing it with limit is false. A value equal to the
    // limit in size is accepted.
    if (!value || !std::isfinite(*value) || std::abs(*value) > limit)
        return std::nullopt;
    return value;
}

template <typename Dict>
std::optional<float> finiteFloatFor(const Dict& dict, const QString& key)
{
    const std::optional<double> value = realFor(dict, key);
    // Tested after narrowing: 1e39 is finite as a double but exceeds the range of a float.
    if (!value || !std::isfinite(float(*value)))
        return std::nullopt;
    return float(*value);
}

template <typename Dict>
std::optional<QPointF> finitePointFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    if (!v)
        return std::nullopt;
    // Only a missing key is turned away before parsing. An entry of another type is parsed as null
    // text, so pointFromString decides what it yields.
    const QPointF p = pointFromString(typeOf(v) == QMetaType::QString ? v->toString() : QString());
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return std::nullopt;
    return p;
}

template <typename Dict>
std::optional<QPointF> finiteFloatPointFor(const Dict& dict, const QString& key)
{
    const std::optional<QPointF> p = finitePointFor(dict, key);
    // Checks that both coordinates fit a float but returns them in double precision, leaving the
    // narrowing to the caller.
    if (!p || !std::isfinite(float(p->x())) || !std::isfinite(float(p->y())))
        return std::nullopt;
    return p;
}

template <typename Dict>
std::optional<QRectF> finiteRectFor(const Dict& dict, const QString& key)
{
    const QVariant* v = entryFor(dict, key);
    if (!v)
        return std::nullopt;
    const QRectF r = rectFromString(typeOf(v) == QMetaType::QString ? v->toString() : QString());
    // One non-finite component discards the whole rectangle.
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return std::nullopt;
    return r;
}

template <typename Dict>
bool boolFor(const Dict& dict, const QString& key, bool defaultValue)
{
    // The default applies when the key is missing and also when the value cannot be read as a
    // boolean, such as the text "maybe".
    return booleanFromValue(valueOf(entryFor(dict, key))).value_or(defaultValue);
}

template <typename Dict>
float floatFor(const Dict& dict, const QString& key, float defaultValue)
{
    const std::optional<double> number = numberFromValue(valueOf(entryFor(dict, key)));
    return number ? float(*number) : defaultValue;
}

template <typename Dict>
int intFor(const Dict& dict, const QString& key, int defaultValue)
{
    const std::optional<qint64> number = integerFromValue(valueOf(entryFor(dict, key)));
    // Checked while still 64 bits wide, because after narrowing an overflow could no longer be
    // seen.
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return defaultValue;
    return int(*number);
}

template <typename Dict>
unsigned unsignedIntFor(const Dict& dict, const QString& key, unsigned defaultValue)
{
    const std::optional<qint64> number = integerFromValue(valueOf(entryFor(dict, key)));
    // Without the test for negatives, -1 would turn into 4294967295.
    if (!number || *number < 0 || *number > std::numeric_limits<unsigned>::max())
        return defaultValue;
    return unsigned(*number);
}

template <typename Dict>
QRectF rectFor(const Dict& dict, const QString& key, const QRectF& defaultValue)
{
    const QString text = stringFor(dict, key);
    // The default covers a missing or non-string entry; text that is present goes to
    // rectFromString, whatever it holds.
    return text.isNull() ? defaultValue : rectFromString(text);
}

} // namespace KFDictionaryDetail

QByteArray dataForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant* v = KFDictionaryDetail::entryFor(dict, key);
    // The type test matters because toByteArray would also convert a string, and text would then
    // pass for binary data.
    return KFDictionaryDetail::typeOf(v) == QMetaType::QByteArray ? v->toByteArray() : QByteArray();
}

QDateTime dateForKey(const QVariantMap& dict, const QString& key)
{
    const QVariant* v = KFDictionaryDetail::entryFor(dict, key);
    // Likewise keeps toDateTime from parsing a string as a date; a mismatch gives an invalid
    // QDateTime.
    return KFDictionaryDetail::typeOf(v) == QMetaType::QDateTime ? v->toDateTime() : QDateTime();
}

std::optional<float> finiteFloatFromValue(const QVariant& value)
{
    const std::optional<double> number = numberFromValue(value);
    // Applies the same test after narrowing as finiteFloatFor, but to a lenient conversion, so
    // numeric text and booleans are accepted.
    if (!number || !std::isfinite(float(*number)))
        return std::nullopt;
    return float(*number);
}

// Each getter for a map and for a reader.
#define KF_DICTIONARY_GETTER(Result, name, detail)                                                 \
    Result name(const QVariantMap& dict, const QString& key) { return KFDictionaryDetail::detail(dict, key); } \
    Result name(const KFDictionaryReader& dict, const QString& key) { return KFDictionaryDetail::detail(dict, key); }
// For getters with a third argument, which is passed on unchanged; for finiteRealForKey it is the
// limit, not a default.
#define KF_DICTIONARY_READER(Result, name, detail, Default)                                        \
    Result name(const QVariantMap& dict, const QString& key, Default defaultValue)                 \
    {                                                                                              \
        return KFDictionaryDetail::detail(dict, key, defaultValue);                                \
    }                                                                                              \
    Result name(const KFDictionaryReader& dict, const QString& key, Default defaultValue)          \
    {                                                                                              \
        return KFDictionaryDetail::detail(dict, key, defaultValue);                                \
    }

KF_DICTIONARY_GETTER(QString, stringForKey, stringFor)
KF_DICTIONARY_GETTER(const QString*, stringInPlaceForKey, stringInPlaceFor)
KF_DICTIONARY_GETTER(QVariantMap, dictionaryForKey, dictionaryFor)
KF_DICTIONARY_GETTER(QVariantList, arrayForKey, arrayFor)
KF_DICTIONARY_GETTER(std::optional<qint64>, integerForKey, integerFor)
KF_DICTIONARY_GETTER(std::optional<double>, realForKey, realFor)
KF_DICTIONARY_GETTER(std::optional<bool>, booleanForKey, booleanFor)
KF_DICTIONARY_GETTER(bool, isYesForKey, isYesFor)
KF_DICTIONARY_GETTER(std::optional<qint32>, clampedIntForKey, clampedIntFor)
KF_DICTIONARY_GETTER(std::optional<float>, finiteFloatForKey, finiteFloatFor)
KF_DICTIONARY_GETTER(std::optional<QPointF>, finitePointForKey, finitePointFor)
KF_DICTIONARY_GETTER(std::optional<QPointF>, finiteFloatPointForKey, finiteFloatPointFor)
KF_DICTIONARY_GETTER(std::optional<QRectF>, finiteRectForKey, finiteRectFor)
KF_DICTIONARY_READER(std::optional<double>, finiteRealForKey, finiteRealFor, double)
KF_DICTIONARY_READER(bool, boolForKey, boolFor, bool)
KF_DICTIONARY_READER(float, floatForKey, floatFor, float)
KF_DICTIONARY_READER(int, intForKey, intFor, int)
KF_DICTIONARY_READER(unsigned, unsignedIntForKey, unsignedIntFor, unsigned)
KF_DICTIONARY_READER(QRectF, rectForKey, rectFor, const QRectF&)

#undef KF_DICTIONARY_GETTER
#undef KF_DICTIONARY_READER

void setBoolValue(QVariantMap& dict, bool value, const QString& key)
{
    // Stored as text, not as a Bool, so booleanForKey will not find it.
    dict.insert(key, value ? ArchiveYes : ArchiveNo);
}

void setBoolValue(QVariantMap& dict, bool value, const QString& key, bool defaultValue)
{
    // A value equal to the default is left out, and an older entry is removed so that it cannot
    // contradict it. The reader must pass the same default: true written with default true reads
    // as false if the reader's default is false.
    if (value == defaultValue)
        dict.remove(key);
    else
        setBoolValue(dict, value, key);
}

void setIntValue(QVariantMap& dict, qint64 value, const QString& key)
{
    // Stored as a 64-bit integer, the type that integerFromValue reads in place.
    dict.insert(key, value);
}

void setFloatValue(QVariantMap& dict, float value, const QString& key)
{
    // Widening is exact, so narrowing on reading returns the same float, even for 0.1f, which is
    // not exactly 0.1.
    dict.insert(key, double(value));
}

void setFloatValue(QVariantMap& dict, float value, const QString& key, float defaultValue)
{
    // The comparison is exact, so a value that differs from the default by rounding is still
    // stored.
    if (value == defaultValue)
        dict.remove(key);
    else
        setFloatValue(dict, value, key);
}

void setRectValue(QVariantMap& dict, const QRectF& value, const QString& key)
{
    // Stored as text, which rectFor and finiteRectFor parse back.
    dict.insert(key, stringFromRect(value));
}
