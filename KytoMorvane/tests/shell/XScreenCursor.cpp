/*
 * Reads the cursor over a connection of its own to the named X server and copies it into a plain
 * value, since the image and the connection are released on return. A display that cannot be
 * opened, a missing extension or a null image gives none.
 */
#include "XScreenCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <memory>

std::optional<XScreenCursor> readXScreenCursor(const QString& display)
{
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display.toLocal8Bit().constData()), XCloseDisplay);
    if (!connection)
        return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(connection.get(), &eventBase, &errorBase))
        return std::nullopt;
    const std::unique_ptr<XFixesCursorImage, int (*)(void*)> image(XFixesGetCursorImage(connection.get()), XFree);
    if (!image)
        return std::nullopt;
    XScreenCursor cursor;
    cursor.width = image->width;
    cursor.height = image->height;
    cursor.hotX = image->xhot;
    cursor.hotY = image->yhot;
    // Each pixel comes in an unsigned long of which the low 32 bits hold it.
    const std::size_t count = std::size_t(image->width) * image->height;
    cursor.pixels.reserve(qsizetype(count * sizeof(std::uint32_t)));
    for (std::size_t i = 0; i < count; ++i) {
        // Where unsigned long has eight bytes, copying the array whole would mix in padding;
        // narrowed, a 32 × 32 cursor gives 4096 bytes.
        const auto pixel = std::uint32_t(image->pixels[i]);
        cursor.pixels.append(reinterpret_cast<const char*>(&pixel), sizeof pixel);
    }
    if (image->name)
        cursor.name = QString::fromLatin1(image->name);
    return cursor;
}
