/*
 * Finds the width that laid-out text needs. measure() passes the used rectangle of each line
 * fragment to addLine(), which keeps a running maximum and a flag for centred lines. Both judge
 * lines against the caller's reference width, not the widest line found.
 */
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
    // With referenceWidth 200 and width 40, x 80 puts the middle at 100, so the line is centred; x
    // 20 makes the right edge, 60, count.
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
    // The lines that start in one run of attributes share its paragraph style: read once a run.
    NSRange run{0, 0};
    bool centredRun = false;
    manager.enumerateLineFragmentsForGlyphRange(glyphRange, [&](const QRectF&, const QRectF& used, NSRange glyphs, bool*) {
        const qsizetype first = manager.characterIndexForGlyphAtIndex(glyphs.location);
        bool centredParagraph = false;
        if (first >= 0 && first < length) {
            // The run starts empty, so the first line looks up its style.
            if (first < run.location || first >= run.end())
                centredRun = paragraphStyleAttribute(text.attributesAtIndex(first, &run)).alignment() == NSCenterTextAlignment;
            centredParagraph = centredRun;
        }
        result.addLine(used.x(), used.width(), centredParagraph, referenceWidth);
    });
    return result;
}
