#pragma once
// Entries of a stored property list (the stencil browser's saved state, an inspector workspace)
// are read only when they have the kind they are written as; anything else counts as absent, so
// that a garbled defaults file changes nothing.
#include "Foundation/GeometryStrings.h"

#include <QRectF>
#include <QVariantMap>

#include <cmath>
#include <optional>

namespace KMStoredEntries {

// A stored rectangle is used only when it could be a window's or a pane's: finite, not absurdly
// far off or large (points), and of no negative size.
constexpr qreal kLargestCoordinate = 1e6;

// Booleans are written as booleans or numbers.
inline std::optional<bool> boolean(const QVariantMap& entries, const QString& key)
{
    const QVariant value = entries.value(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        return std::nullopt;
    }
}

// A rectangle in its text form.
inline std::optional<QRectF> rectangle(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QRectF rect = rectFromString(value.toString());
    for (qreal number : {rect.x(), rect.y(), rect.width(), rect.height()})
        if (!std::isfinite(number) || std::abs(number) > kLargestCoordinate)
            return std::nullopt;
    if (rect.width() < 0 || rect.height() < 0)
        return std::nullopt;
    return rect;
}

} // namespace KMStoredEntries
