#pragma once
// Decimal text for 32-bit floats that archives store as strings.
#include <QString>

// The shortest general decimal form (as %g writes it, exponent included) that reads back as the
// same 32-bit float: "12.5", "0.1", "3.4e+38", "0" for either zero.
QString KFShortestFloatString(float value);
