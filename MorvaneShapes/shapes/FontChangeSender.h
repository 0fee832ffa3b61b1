#pragma once
// The sender of the font commands (the font panel and the font menu): it turns a font into the
// one the user chose, knows the font it shows, and turns text attributes the same way.
#include "AppKit/Font.h"

#include <QVariantMap>

class FontChangeSender {
public:
    virtual ~FontChangeSender() = default;
    virtual Font convertFont(const Font& font) const = 0;
    virtual Font selectedFont() const = 0; // null when none is shown
    virtual QVariantMap convertAttributes(const QVariantMap& attributes) const = 0;
};
