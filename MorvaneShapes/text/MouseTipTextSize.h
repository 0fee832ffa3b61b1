#pragma once
// The size of the mouse tips' text by the widest-line rule of text areas, put in place of the
// tip's own measurement when this library loads.
#include <QSizeF>
#include <QString>

class QFont;

namespace MouseTipTextSize {

// Room around the text of a tip: the sum of both sides, in points.
constexpr qreal kHorizontalMargin = 14;
constexpr qreal kVerticalMargin = 6;

// The tip's size for its widest line and the height of its laid-out lines.
QSizeF tipSize(qreal widestLine, qreal linesHeight);
// The tip's size for title laid out in font.
QSizeF sizeOfText(const QString& title, const QFont& font);

} // namespace MouseTipTextSize
