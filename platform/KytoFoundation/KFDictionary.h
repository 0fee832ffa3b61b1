#pragma once
// Typed access to property-list dictionaries. The strict getters answer a value only when it is
// stored with that type (a value of the wrong type is absent); the readers with defaults are
// lenient the way archives need: booleans are the strings "YES"/"NO" or numbers, and numbers may
// be stored as text.
#include <QByteArray>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <limits>
#include <optional>

class KFDictionaryReader;

// Lenient conversions of one stored value; nullopt when it has no such reading.
// Booleans: true/false, numbers (non-zero is true), and text starting (after white space and a
// sign) with Y, y, T, t or a digit 1-9 (true) or with N, n, F, f or 0 (false).
std::optional<bool> booleanFromValue(const QVariant& value);
// Numbers: integers, reals, booleans (0 or 1) and decimal text.
std::optional<double> numberFromValue(const QVariant& value);
std::optional<qint64> integerFromValue(const QVariant& value);
// The integer a text begins with, as the platform reads the integer value of a string: leading
// white space, an optional sign, then decimal digits; 0 when there are none; saturated at the
// 64-bit range.
qint64 leadingIntegerOfText(QStringView text);

// Strict getters.
QString stringForKey(const QVariantMap& dict, const QString& key);           // null when absent
// The string under key where it is one, not copied (valid while the dictionary lives); null when
// absent or not a string.
const QString* stringInPlaceForKey(const QVariantMap& dict, const QString& key);
QVariantMap dictionaryForKey(const QVariantMap& dict, const QString& key);   // empty when absent
QVariantList arrayForKey(const QVariantMap& dict, const QString& key);       // empty when absent
QByteArray dataForKey(const QVariantMap& dict, const QString& key);          // null when absent
QDateTime dateForKey(const QVariantMap& dict, const QString& key);           // invalid when absent
std::optional<qint64> integerForKey(const QVariantMap& dict, const QString& key);
std::optional<double> realForKey(const QVariantMap& dict, const QString& key); // integers too
std::optional<bool> booleanForKey(const QVariantMap& dict, const QString& key);
// The texts archives store booleans as.
extern const QString ArchiveYes; // "YES"
extern const QString ArchiveNo;  // "NO"

// The flags archives write only when set: true for the text "YES" alone; any other value ("yes",
// "1", a boolean or a number) and a missing key are false.
bool isYesForKey(const QVariantMap& dict, const QString& key);
// An integer clamped into 32 bits, so a damaged count or code never wraps.
std::optional<qint32> clampedIntForKey(const QVariantMap& dict, const QString& key);

// Finite readers: nullopt when the key is missing, the value has the wrong type, or is not finite,
// so that NaN and infinity from a damaged file never reach geometry or drawing.
// A real (integers too) no larger in magnitude than limit.
std::optional<double> finiteRealForKey(const QVariantMap& dict, const QString& key,
                                       double limit = std::numeric_limits<double>::infinity());
// A real (integers too) that stays finite once narrowed to the float an archive keeps.
std::optional<float> finiteFloatForKey(const QVariantMap& dict, const QString& key);
// The lenient reading of numberFromValue, finite once narrowed to a float.
std::optional<float> finiteFloatFromValue(const QVariant& value);
// Present under key: point or rectangle text whose numbers are all finite (a value that is not
// text reads as the zero point or rectangle, as empty text does). The Float form asks that the
// coordinates stay finite as floats too.
std::optional<QPointF> finitePointForKey(const QVariantMap& dict, const QString& key);
std::optional<QPointF> finiteFloatPointForKey(const QVariantMap& dict, const QString& key);
std::optional<QRectF> finiteRectForKey(const QVariantMap& dict, const QString& key);

// Readers with defaults: the stored value, or defaultValue when the key is missing or its value
// has no reading of that type (or lies outside the result's range).
bool boolForKey(const QVariantMap& dict, const QString& key, bool defaultValue);
float floatForKey(const QVariantMap& dict, const QString& key, float defaultValue);
int intForKey(const QVariantMap& dict, const QString& key, int defaultValue);
unsigned unsignedIntForKey(const QVariantMap& dict, const QString& key, unsigned defaultValue);
QRectF rectForKey(const QVariantMap& dict, const QString& key, const QRectF& defaultValue = {});

// The same readers over a reader of one dictionary (KFDictionaryReader.h), for loaders that ask one
// dictionary for many keys.
QString stringForKey(const KFDictionaryReader& dict, const QString& key);
const QString* stringInPlaceForKey(const KFDictionaryReader& dict, const QString& key);
QVariantMap dictionaryForKey(const KFDictionaryReader& dict, const QString& key);
QVariantList arrayForKey(const KFDictionaryReader& dict, const QString& key);
std::optional<qint64> integerForKey(const KFDictionaryReader& dict, const QString& key);
std::optional<double> realForKey(const KFDictionaryReader& dict, const QString& key);
std::optional<bool> booleanForKey(const KFDictionaryReader& dict, const QString& key);
bool isYesForKey(const KFDictionaryReader& dict, const QString& key);
std::optional<qint32> clampedIntForKey(const KFDictionaryReader& dict, const QString& key);
std::optional<double> finiteRealForKey(const KFDictionaryReader& dict, const QString& key,
                                       double limit = std::numeric_limits<double>::infinity());
std::optional<float> finiteFloatForKey(const KFDictionaryReader& dict, const QString& key);
std::optional<QPointF> finitePointForKey(const KFDictionaryReader& dict, const QString& key);
std::optional<QPointF> finiteFloatPointForKey(const KFDictionaryReader& dict, const QString& key);
std::optional<QRectF> finiteRectForKey(const KFDictionaryReader& dict, const QString& key);
bool boolForKey(const KFDictionaryReader& dict, const QString& key, bool defaultValue);
float floatForKey(const KFDictionaryReader& dict, const QString& key, float defaultValue);
int intForKey(const KFDictionaryReader& dict, const QString& key, int defaultValue);
unsigned unsignedIntForKey(const KFDictionaryReader& dict, const QString& key, unsigned defaultValue);
QRectF rectForKey(const KFDictionaryReader& dict, const QString& key, const QRectF& defaultValue = {});

// Setters whose values the readers above read back unchanged. Booleans are stored as "YES"/"NO";
// with a default, a value equal to it is left out (and a stored one removed).
void setBoolValue(QVariantMap& dict, bool value, const QString& key);
void setBoolValue(QVariantMap& dict, bool value, const QString& key, bool defaultValue);
void setIntValue(QVariantMap& dict, qint64 value, const QString& key);
void setFloatValue(QVariantMap& dict, float value, const QString& key);
void setFloatValue(QVariantMap& dict, float value, const QString& key, float defaultValue);
void setRectValue(QVariantMap& dict, const QRectF& value, const QString& key);
