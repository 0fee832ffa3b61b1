#pragma once
// The "FontStyle" entry of style dictionaries: the font attributes of each paragraph of a text
// (font, colour, kerning, paragraph settings), stored as a property list of plain dictionaries
// so that reading style data from a file or the clipboard never makes objects of the data's
// choosing. The older form, an archive of the platform's text objects, is still read, through the
// restricted typed-stream reader only.
#include <QByteArray>
#include <QVariantList>
#include <QVariantMap>

namespace FontStyleData {

// Entries beyond this many paragraphs are dropped on reading.
constexpr qsizetype kMaxParagraphs = 100000;

// The data for a list of text-attribute dictionaries (one per paragraph).
QByteArray dataFromAttributes(const QVariantList& paragraphs);
// The text-attribute dictionaries stored in data, in either form; empty when nothing usable.
QVariantList attributesFromData(const QByteArray& data);
// Puts what a style's first paragraph (a text-attribute dictionary) says into a graphic's default
// font information: "Font" and "Size" from its font, "Color" (a colour property list) and, when
// withKern, "NSKern"; each only when present.
void addToDefaultFontInfo(const QVariantMap& attributes, QVariantMap& info, bool withKern);

} // namespace FontStyleData
