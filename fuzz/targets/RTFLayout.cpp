// RTF read and then laid out, hit-tested and drawn as a text box would: the layout must cover
// every character with finite geometry.
#include "FuzzCheck.h"
#include "FuzzTargets.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/RTFReader.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextStorage.h"

#include <QImage>
#include <QPainter>

namespace RTFLayoutDetail {

// Layout with many fonts and long lines is slow under the sanitizers; longer text finds nothing
// that shorter text does not.
constexpr qsizetype kMaxLaidOutCharacters = 4096;

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

} // namespace RTFLayoutDetail

int fuzzRTFLayout(const uint8_t* data, size_t size)
{
    using namespace RTFLayoutDetail;
    const std::optional<AttributedString> text = attributedStringFromRTF(fuzzBytes(data, size));
    if (!text || text->length() > kMaxLaidOutCharacters)
        return 0;
    Ref<TextStorage> storage = makeRef<TextStorage>(*text);
    Ref<TextLayoutManager> manager = makeRef<TextLayoutManager>();
    Ref<TextContainer> container = makeRef<TextContainer>(QSizeF(200, kTextContainerUnlimitedSize));
    manager->addTextContainer(container);
    storage->addLayoutManager(manager.get());

    const QRectF used = manager->usedRectForTextContainer(container.get());
    FUZZ_CHECK(isFinite(used), "the used rectangle is finite");
    const NSRange glyphs = manager->glyphRangeForTextContainer(container.get());
    FUZZ_CHECK(glyphs.location == 0 && glyphs.length == manager->numberOfGlyphs(),
               "an unlimited container holds every glyph");
    for (const QRectF& r : manager->rectsForCharacterRange(NSMakeRange(0, storage->length())))
        FUZZ_CHECK(isFinite(r), "selection rectangles are finite");
    const qsizetype hit = manager->characterIndexForInsertionAtPoint(used.center(), container.get());
    FUZZ_CHECK(hit >= 0 && hit <= storage->length(), "a hit lands inside the text");

    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    manager->drawBackgroundForGlyphRange(glyphs, QPointF(), &painter);
    manager->drawGlyphsForGlyphRange(glyphs, QPointF(), &painter);
    painter.end();
    storage->removeLayoutManager(manager.get());
    return 0;
}
