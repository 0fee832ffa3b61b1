#pragma once
// Character ranges as the text system counts them: a location and a length in UTF-16 code
// units. Signed, so that arithmetic on hostile values cannot wrap.
#include <QtGlobal>

#include <algorithm>

// The "not found" location of the text system (and the location of an empty answer range).
constexpr qsizetype NSNotFound = 0x7FFFFFFF;

struct NSRange {
    qsizetype location = 0;
    qsizetype length = 0;

    constexpr qsizetype end() const { return location + length; }
    constexpr bool contains(qsizetype index) const { return index >= location && index < end(); }
    friend constexpr bool operator==(const NSRange&, const NSRange&) = default;
};

constexpr NSRange NSMakeRange(qsizetype location, qsizetype length) { return {location, length}; }
constexpr qsizetype NSMaxRange(NSRange r) { return r.end(); }
constexpr bool NSLocationInRange(qsizetype index, NSRange r) { return r.contains(index); }

// The overlap of two ranges; empty (at location 0) when they do not meet.
constexpr NSRange NSIntersectionRange(NSRange a, NSRange b)
{
    const qsizetype lo = std::max(a.location, b.location);
    const qsizetype hi = std::min(a.end(), b.end());
    return hi > lo ? NSRange{lo, hi - lo} : NSRange{};
}

constexpr NSRange NSUnionRange(NSRange a, NSRange b)
{
    const qsizetype lo = std::min(a.location, b.location);
    return {lo, std::max(a.end(), b.end()) - lo};
}
