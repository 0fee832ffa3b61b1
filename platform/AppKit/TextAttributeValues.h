#pragma once
// Typed readings of the values in text attribute dictionaries, shared by everything that draws
// or writes text. A value of the wrong type counts as absent; text that names no font or
// paragraph style gets the platform's defaults (Helvetica 12, the default paragraph style).
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ParagraphStyle.h"
#include "Foundation/AttributedString.h"

#include <QVariant>

#include <optional>

// The font of text without one.
Font defaultTextFont();
Font fontAttribute(const TextAttributes& attributes);
ParagraphStyle paragraphStyleAttribute(const TextAttributes& attributes);
// Colours may be stored as Color or as QColor; an invalid QColor counts as absent.
std::optional<Color> colorAttribute(const QVariant& value);
// Any number-like value except text; non-finite numbers count as absent.
double numberAttribute(const TextAttributes& attributes, const QString& name, double fallback = 0);
