#pragma once
// The "FontStyle" entry of style dictionaries: the font attributes of each paragraph of a text
// (font, colour, kerning, paragraph settings), stored as a property list of plain dictionaries
// so that reading style data from a file or the clipboard never makes objects of the data's
// choosing. The older form, an archive of the platform's text objects, is still read, through the
// restricted typed-stream reader only.
#include <QByteArray>
#include <QVariantList>

namespace FontStyleData {

// Entries beyond this many paragraphs are dropped on reading.
constexpr qsizetype kMaxParagraphs = 100000;

// The data for a list of text-attribute dictionaries (one per paragraph).
QByteArray dataFromAttributes(const QVariantList& paragraphs);
// The text-attribute dictionaries stored in data, in either form; empty when nothing usable.
QVariantList attributesFromData(const QByteArray& data);

} // namespace FontStyleData
