#pragma once
// Decimal text for 32-bit floats that archives store as strings.
#include <QString>

// The shortest general decimal form that reads back as the same 32-bit float, written as %g
// writes it (an exponent only below 1e-4 or from 1e6 on, or past the digits needed): "12.5",
// "0.1", "70", "870", "1234567", "3.4e+38", "1e-05", "0" for either zero.
QString KFShortestFloatString(float value);

// Reads a decimal number that fits a finite 32-bit float into *value; false (value untouched) for
// text that is no number, not finite, or beyond the float range.
bool KFFloatFromString(QStringView text, float* value);
