#pragma once
// The sender of the font commands (the font panel and the font menu): it turns a font into the
// one the user chose, knows the font it shows, turns text attributes the same way, and, for the
// menu items and buttons that show a setting (underline, outline), tells whether it shows it on.
#include "AppKit/Font.h"

#include <QVariantMap>

class FontChangeSender {
public:
    // The state a menu item or button shows.
    enum class State { Off, On, Mixed };

    virtual ~FontChangeSender() = default;
    virtual Font convertFont(const Font& font) const = 0;
    virtual Font selectedFont() const = 0; // null when none is shown
    virtual QVariantMap convertAttributes(const QVariantMap& attributes) const = 0;
    virtual State state() const = 0;
};
