#pragma once
// Keyboard-style scrolling of any scroll view: by lines and pages (negative counts scroll up),
// and to either end. Lines and pages are the vertical scroll bar's single and page steps.
class QAbstractScrollArea;

void scrollDownByLines(QAbstractScrollArea* scrollView, int lines);
void scrollDownByPages(QAbstractScrollArea* scrollView, int pages);
void scrollToTop(QAbstractScrollArea* scrollView);
void scrollToEnd(QAbstractScrollArea* scrollView);
