#pragma once
// The colour operations the application library adds to Color: the archive dictionary,
// similarity, the nearest name from the shipped colour lists and conversion between profiles.
#include "AppKit/Color.h"

#include <QVariantMap>
#include <optional>

class KAColorProfile;

namespace KAColor {

// Dictionary keys of the archive form.
extern const QString ColorSpaceKey;   // "space": one of the names below
extern const QString RedKey;          // "r"
extern const QString GreenKey;        // "g"
extern const QString BlueKey;         // "b"
extern const QString WhiteKey;        // "w"
extern const QString CyanKey;         // "c"
extern const QString MagentaKey;      // "m"
extern const QString YellowKey;       // "y"
extern const QString BlackKey;        // "k"
extern const QString AlphaKey;        // "a"
extern const QString ColorListKey;    // "list": the colour list of a named colour
extern const QString ColorNameKey;    // "name": the entry of a named colour
extern const QString PatternImageKey; // "png": the pattern image as PNG data

// Largest pattern image read back from an archive.
constexpr int kMaxPatternImageSide = 8192;          // pixels
constexpr qint64 kMaxPatternImageBytes = 64 << 20; // bytes of PNG data

// The colour as a property list: the space name, its components and alpha as reals, so the
// colour read back is equal to this one. A named colour also keeps its RGB components.
QVariantMap propertyListRepresentation(const Color& color);
// The colour of such a dictionary; none when it is not one (unknown space, a missing or
// non-numeric component, an unreadable or oversized pattern). Components are clamped to 0..1.
std::optional<Color> colorFromPropertyListRepresentation(const QVariant& plist);

// Largest difference of a calibrated-RGB component (or alpha) that still counts as similar:
// one step of an 8-bit channel, so that colours that differ only by rounding are similar.
constexpr qreal kSimilarComponentTolerance = 1.0 / 255.0;
// YES for colours that look the same: equal ones, and ones whose calibrated-RGB components and
// alpha differ by at most the tolerance; patterns only when their pixels are equal.
bool isSimilarToColor(const Color& color, const Color& other);

// The name of the nearest entry (RGB and alpha distance) of the shipped colour lists, the first
// list in name order winning ties; a named colour gives its own entry and a pattern "Pattern".
QString similarColorNameFromColorLists(const Color& color);

// The colour converted from one colour profile to another (KAColorProfile::convertColor): same
// space and alpha; unchanged when either profile is missing or they are equal.
Color convertFromProfile(const Color& color, const KAColorProfile* from, const KAColorProfile* to);

} // namespace KAColor
