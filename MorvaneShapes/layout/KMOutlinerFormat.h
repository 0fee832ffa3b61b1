#pragma once
// The names of the outliner document format, version 3: what the outliner export writes and
// what the outliner import and the outline sidebar's paste read, so that both sides agree.

namespace KMOutlinerFormat {

inline constexpr char KMOutlinerNamespace[] = "http://morvane.org/xmlns/kyto-outliner/3";
inline constexpr char KMOutlinerDTDPublicIdentifier[] = "-//Morvane//DTD KytoOutliner 3//EN";
inline constexpr char KMOutlinerDTDSystemIdentifier[] = "http://morvane.org/dtd/kyto-outliner-3.dtd";

// The root element; the document type declaration names it.
inline constexpr char RootElement[] = "outline";
// The element holding the text as it stands, white space included.
inline constexpr char LiteralElement[] = "lit";
// The colour element and its attributes: "space" is "rgb" (calibrated red, green, blue) or
// "gray" (white); components and alpha are reals from 0 to 1.
inline constexpr char ColorElement[] = "color";

} // namespace KMOutlinerFormat
