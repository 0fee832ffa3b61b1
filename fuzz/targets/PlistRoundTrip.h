#pragma once
// The property-list property shared by the three plist targets: whatever reads must write as XML
// and read back equal.
#include "Foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>

// b is what a written as XML reads back as: equal trees, with the XML form's tolerances. NaN
// equals NaN, dates are compared in whole seconds (the form's precision), and controls in a's
// strings and keys stand as U+FFFD in b's.
bool plistEquivalent(const QVariant& a, const QVariant& b);

// Reads data and checks the round trip; -1 when data is in a form other than expected.
int fuzzPropertyListRoundTrip(const uint8_t* data, size_t size, PropertyList::Format expected);
