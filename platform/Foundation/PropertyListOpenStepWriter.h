#pragma once
// The old ASCII (OpenStep) text of a property list, as the platform describes a dictionary:
// "{ key = value; }", "( a, b )", strings bare when they can be and quoted otherwise (characters
// outside ASCII as \U escapes), data as "<hex>", every other scalar as its text. The reader of
// that form gives back the same tree with every scalar a string.
#include <QString>

class QVariant;

namespace PropertyList {

QString openStepText(const QVariant& plist);

} // namespace PropertyList
