#include "text/WidestLine.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/ParagraphStyle.h"
#include "AppKit/TextAttributeNames.h"
#include "AppKit/TextAttributeValues.h"
#include "AppKit/TextStorage.h"

#include <QRectF>

#include <cmath>

void WidestLine::addLine(qreal x, qreal width, bool centredParagraph, qreal referenceWidth)
{
    widest = std::max(widest, width);
    if (centredParagraph) {
        centred = true;
        return;
    }
    if (std::abs(x + width / 2 - referenceWidth / 2) < kCentredTolerance)
        centred = true;
    else if (referenceWidth > std::ceil(x + width) && x != 0)
        widest = std::max(widest, x + width);
}

WidestLine WidestLine::measure(TextLayoutManager& manager, const TextStorage& text, NSRange glyphRange,
                               qreal referenceWidth)
{
    WidestLine result;
    const qsizetype length = text.length();
    manager.enumerateLineFragmentsForGlyphRange(glyphRange, [&](const QRectF&, const QRectF& used, NSRange glyphs, bool*) {
        const qsizetype first = manager.characterIndexForGlyphAtIndex(glyphs.location);
        bool centredParagraph = false;
        if (first >= 0 && first < length) {
            centredParagraph = paragraphStyleAttribute(text.attributesAtIndex(first)).alignment() == NSCenterTextAlignment;
        }
        result.addLine(used.x(), used.width(), centredParagraph, referenceWidth);
    });
    return result;
}
