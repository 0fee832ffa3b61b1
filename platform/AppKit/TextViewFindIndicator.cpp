// The find indicator of a text view: a match just found is marked in bright yellow behind its
// characters for a moment.
#include "AppKit/TextView.h"

#include "AppKit/TextLayoutManager.h"
#include "AppKit/TextStorage.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace TextViewFindIndicatorDetail {

constexpr int kFindIndicatorDuration = 1500;   // milliseconds the mark stays
constexpr qreal kFindIndicatorOutset = 2;      // editor units round the characters
constexpr qreal kFindIndicatorCornerRadius = 3;
constexpr QRgb kFindIndicatorFill = 0xFFFFE83A;
constexpr QRgb kFindIndicatorEdge = 0xFFC9A800;

} // namespace TextViewFindIndicatorDetail

void TextView::showFindIndicatorForRange(NSRange range)
{
    using namespace TextViewFindIndicatorDetail;
    // A range that clamps to nothing removes the mark already showing instead of leaving the old
    // match marked.
    const NSRange clamped = clampedRange(range);
    if (clamped.length == 0) {
        hideFindIndicator();
        return;
    }
    m_findIndicatorRange = clamped;
    // The timer is made on first use with the view as its parent, so Qt deletes it with the view.
    if (!m_findIndicatorTimer) {
        m_findIndicatorTimer = new QTimer(this);
        m_findIndicatorTimer->setSingleShot(true);
        QObject::connect(m_findIndicatorTimer, &QTimer::timeout, this, [this] { hideFindIndicator(); });
    }
    // Starting a running timer restarts it, so a second match found after 1000 ms still gets its
    // full 1500 ms.
    m_findIndicatorTimer->start(kFindIndicatorDuration);
    setNeedsDisplay();
}

void TextView::hideFindIndicator()
{
    // A location of NSNotFound means no mark; returning here saves a repaint when nothing is
    // shown.
    if (m_findIndicatorRange.location == NSNotFound)
        return;
    m_findIndicatorRange = {NSNotFound, 0};
    if (m_findIndicatorTimer)
        m_findIndicatorTimer->stop();
    setNeedsDisplay();
}

void TextView::drawFindIndicator(QPainter& painter, QPointF origin)
{
    using namespace TextViewFindIndicatorDetail;
    TextStorage* text = textStorage();
    // The text may have shrunk since the range was stored: {8, 4} is drawn in a text of 12
    // characters and skipped in one of 11.
    if (m_findIndicatorRange.location == NSNotFound || !text || m_findIndicatorRange.end() > text->length())
        return;
    QPainterPath marks;
    for (const QRectF& r : m_layoutManager->rectsForCharacterRange(m_findIndicatorRange)) {
        const QRectF mark = r.translated(origin).adjusted(-kFindIndicatorOutset, -kFindIndicatorOutset,
                                                          kFindIndicatorOutset, kFindIndicatorOutset);
        marks.addRoundedRect(mark, kFindIndicatorCornerRadius, kFindIndicatorCornerRadius);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor::fromRgba(kFindIndicatorEdge), 0));
    painter.setBrush(QColor::fromRgba(kFindIndicatorFill));
    // The outset makes the rectangles of neighbouring lines overlap; simplified() merges them so
    // that no edge runs through the inside of the mark.
    painter.drawPath(marks.simplified());
    painter.restore();
}
