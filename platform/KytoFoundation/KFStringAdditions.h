#pragma once
// Small text helpers of the foundation library: identifiers, decimal texts of numbers for
// PDF and SVG output, and lenient number reading.
#include <QByteArray>
#include <QString>

// A new globally unique identifier: 36 characters, upper-case hexadecimal, 8-4-4-4-12.
QString KFGUIDString();

// The decimal text of value without an exponent, with as many digits as round-trip the double
// (PDF reals). Infinities and NaN, which PDF cannot hold, give "0"; so does -0.
QByteArray KFASCIIDecimalStringFromDouble(double value);

// The shortest decimal text of value rounded to precision digits after the point (0 to 15):
// no trailing zeros, no trailing point, no "-0" (SVG numbers).
QByteArray KFShortASCIIDecimalStringFromDouble(double value, int precision);

// True for a null or empty string.
inline bool isEmptyString(const QString& s) { return s.isEmpty(); }

// A one-character string.
inline QString stringWithCharacter(char16_t c) { return QString(QChar(c)); }

// The leading decimal number of the string (after white space and an optional '+'), 0 when
// there is none or it is negative; numbers beyond the range give the largest 32-bit value.
quint32 unsignedIntValue(const QString& s);

// The string without prefix (or suffix) when it starts (ends) with it, else unchanged.
QString stringByRemovingPrefix(const QString& s, const QString& prefix);
QString stringByRemovingSuffix(const QString& s, const QString& suffix);

// The path with a leading "~" (alone or before "/") standing for the home folder expanded;
// any other path unchanged.
QString stringByExpandingTildeInPath(const QString& path);

// Whether path names an existing folder; with traverseLink false a link to a folder is not one.
bool directoryExistsAtPath(const QString& path, bool traverseLink);
