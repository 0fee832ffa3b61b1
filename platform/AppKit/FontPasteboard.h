#pragma once
// A font on a pasteboard (the font pasteboard of Copy Font and Paste Font): its name and size as
// a property list, read back strictly, so that anything else there gives no font.
#include "AppKit/Font.h"

class Pasteboard;

namespace FontPasteboard {

// The shared font pasteboard.
Pasteboard fontPasteboard();
// Replaces the pasteboard's contents with font; a null font writes nothing and returns false.
bool writeFont(Pasteboard& pasteboard, const Font& font);
// The font the pasteboard holds; null when it holds none, or a name or size that is not one.
Font readFont(const Pasteboard& pasteboard);

} // namespace FontPasteboard
