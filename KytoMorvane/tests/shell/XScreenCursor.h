#pragma once
// The pointer's cursor as an X server shows it now, read through the server's cursor-image
// extension (XFixes): what the user sees, whichever program set it. Kept apart from the tests so
// that the X headers' macros meet no other header.
#include <QByteArray>
#include <QString>

#include <optional>

struct XScreenCursor {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    QByteArray pixels; // ARGB, row by row
    QString name;      // the theme's name for it, when the server knows one

    bool operator==(const XScreenCursor& other) const
    {
        return width == other.width && height == other.height && hotX == other.hotX && hotY == other.hotY
               && pixels == other.pixels;
    }
    bool operator!=(const XScreenCursor& other) const { return !(*this == other); }
};

// None when the display cannot be reached or lacks the extension.
std::optional<XScreenCursor> readXScreenCursor(const QString& display);
