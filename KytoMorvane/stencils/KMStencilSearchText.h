#pragma once
// What the local stencil search compares: texts folded so that case and accents do not count,
// the plain text of the RTF a stencil stores its texts and notes in, and the searchable text of
// one native stencil file (its graphics' texts, notes and user data). Pure functions of their
// input: the search runs them on a worker thread.
#include <QString>

namespace KMStencilSearchText {

// The most of one stencil file the search reads; a larger one is matched by its name only.
constexpr qint64 kMaxStencilFileBytes = 64LL << 20;

// The text folded for comparison: canonical decomposition with the combining marks left out, then
// case folding ("Réseau" and "RESEAU" fold alike). Characters such as "*" or "?" stay as they are.
QString fold(const QString& text);

// The text an RTF string shows: control words, destinations ({\fonttbl…}, {\*…}) and braces left
// out, "\'hh" read as Windows-1252, "\uN" as the character N. Never reads past its input.
QString plainTextOfRTF(const QString& rtf);

// The folded texts, notes and user data (keys and values) of the graphics of the native stencil
// at path, a flat file or a package folder, separated by line breaks; empty for a file that
// cannot be read as a stencil.
QString foldedContentsOfStencil(const QString& path);

} // namespace KMStencilSearchText
