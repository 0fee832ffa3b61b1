#pragma once
// The text form of a value as the platform describes objects: a string as it is, a boolean as 1
// or 0, a number in decimal (doubles with 17 significant digits, so they read back exactly); no
// value at all gives the empty string.
#include <QString>

class QVariant;

QString descriptionOfValue(const QVariant& value);
