#pragma once
// The Mac Roman character set of legacy pictures and font names: ASCII below 0x80 and one fixed
// character for each byte from 0x80 up.
#include <QByteArray>
#include <QString>

// The bytes of string in Mac Roman. Characters the set lacks become their base letter when
// that is in the set (accents dropped) and are dropped otherwise.
QByteArray macRomanFromString(const QString& string);
// The characters of Mac Roman bytes; every byte has one.
QString stringFromMacRoman(const QByteArray& bytes);
