#pragma once
// The widest-line rule by which text is sized: a line of a centred paragraph counts its own
// width; any other line counts its width and, when it starts right of the left edge (indented,
// or pushed right by its alignment) without standing in the middle of the reference width,
// also its right edge. Text areas and the mouse tips size their text by it.
#include "Foundation/NSRange.h"

class TextLayoutManager;
class TextStorage;

struct WidestLine {
    qreal widest = 0;
    // Some line stood in the middle of the reference width (or belonged to a centred paragraph).
    bool centred = false;

    // A line whose used rectangle starts at x and is width wide; referenceWidth is the width
    // that the middle and the right edge are judged against.
    void addLine(qreal x, qreal width, bool centredParagraph, qreal referenceWidth);

    // Walks the line fragments of glyphRange laid out by manager over text.
    static WidestLine measure(TextLayoutManager& manager, const TextStorage& text, NSRange glyphRange,
                              qreal referenceWidth);

    // How far from the middle a line's middle may lie and still count as centred.
    static constexpr qreal kCentredTolerance = 1.0; // points
};
