/*
 * Carries a font between pasteboard users as a map of its name and size. writeFont and readFont
 * share the same two keys, and readFont checks the type and range of both values before it asks
 * for a font.
 */
#include "AppKit/FontPasteboard.h"

#include "AppKit/Pasteboard.h"

#include <QVariantMap>

#include <cmath>

namespace FontPasteboardDetail {

const QString kNameKey = QStringLiteral("NSFontNameAttribute");
const QString kSizeKey = QStringLiteral("NSFontSizeAttribute");
constexpr qsizetype kMaxNameLength = 256; // characters; PostScript names are far shorter
constexpr qreal kMaxSize = 10000;         // points

} // namespace FontPasteboardDetail

Pasteboard FontPasteboard::fontPasteboard()
{
    return Pasteboard::pasteboardWithName(Pasteboard::FontPboardName);
}

bool FontPasteboard::writeFont(Pasteboard& pasteboard, const Font& font)
{
    using namespace FontPasteboardDetail;
    // Checked before the types are declared, so a null font leaves the pasteboard's contents
    // alone.
    if (font.isNull())
        return false;
    pasteboard.declareTypes({Pasteboard::FontType});
    return pasteboard.setPropertyList(QVariantMap{{kNameKey, font.fontName()}, {kSizeKey, double(font.pointSize())}},
                                      Pasteboard::FontType);
}

Font FontPasteboard::readFont(const Pasteboard& pasteboard)
{
    using namespace FontPasteboardDetail;
    if (pasteboard.availableTypeFromArray({Pasteboard::FontType}) != Pasteboard::FontType)
        return {};
    // Anything but a map becomes an empty one here, and the type checks below then reject its
    // missing values.
    const QVariantMap font = pasteboard.propertyListForType(Pasteboard::FontType).toMap();
    const QVariant name = font.value(kNameKey);
    const QVariant size = font.value(kSizeKey);
    if (name.typeId() != QMetaType::QString || name.toString().isEmpty() || name.toString().size() > kMaxNameLength)
        return {};
    if (size.typeId() != QMetaType::Double && size.typeId() != QMetaType::LongLong)
        return {};
    const qreal points = size.toDouble();
    // NaN needs the isfinite test, as both comparisons are false for it.
    if (!std::isfinite(points) || points <= 0 || points > kMaxSize)
        return {};
    return Font::fontWithName(name.toString(), points);
}
