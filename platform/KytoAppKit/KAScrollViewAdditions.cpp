/*
 * Moves a view's vertical scroll bar by a number of its own steps or to an end; a null view is
 * ignored.
 */
#include "KytoAppKit/KAScrollViewAdditions.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

void scrollBy(QAbstractScrollArea* scrollView, qint64 steps, int (QAbstractSlider::*step)() const)
{
    if (!scrollView)
        return;
    QScrollBar* bar = scrollView->verticalScrollBar();
    // In 64 bits and clamped: a huge count must land on an end, not wrap around.
    const qint64 target = qint64(bar->value()) + steps * qint64((bar->*step)());
    bar->setValue(int(std::clamp<qint64>(target, bar->minimum(), bar->maximum())));
}

} // namespace

void scrollDownByLines(QAbstractScrollArea* scrollView, int lines)
{
    scrollBy(scrollView, lines, &QAbstractSlider::singleStep);
}

void scrollDownByPages(QAbstractScrollArea* scrollView, int pages)
{
    scrollBy(scrollView, pages, &QAbstractSlider::pageStep);
}

void scrollToTop(QAbstractScrollArea* scrollView)
{
    if (scrollView)
        scrollView->verticalScrollBar()->setValue(scrollView->verticalScrollBar()->minimum());
}

void scrollToEnd(QAbstractScrollArea* scrollView)
{
    if (scrollView)
        scrollView->verticalScrollBar()->setValue(scrollView->verticalScrollBar()->maximum());
}
