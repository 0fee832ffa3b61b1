#pragma once
// Images of many megabytes on pages of their own, asked for in huge pages where the system grants
// them. On a virtual machine every first touch of a 4 KiB page is a fault costing tens of
// microseconds: a screen-sized picture made afresh in ordinary memory costs tens of milliseconds
// of faults alone, one made here a few hundred microseconds.
#include <QImage>

class QRect;

namespace MappedImage {

// Below this many bytes an ordinary image is as quick.
constexpr qsizetype kMappedThreshold = qsizetype(4) << 20;

// An image of size and format whose pixels are fresh zeroed pages when it is at least
// kMappedThreshold bytes (an ordinary, uninitialised image below); null when it cannot be made.
QImage create(QSize size, QImage::Format format);

// A copy of the part rect of source (clipped to it), as QImage::copy makes, on pages of its own
// when it is large.
QImage copy(const QImage& source, const QRect& rect);

// The same copy written into the pixels of spare, when spare is an image of the part's size and
// format that no other image shares (and neither carries texts): a screenful kept again and
// again then costs the copy of its bytes, not fresh pages to be faulted in and cleared first.
// Otherwise as copy above; spare is let go of either way.
QImage copy(const QImage& source, const QRect& rect, QImage spare);
// Whether copy above writes into spare.
bool canCopyInto(const QImage& spare, const QImage& source, const QRect& rect);

} // namespace MappedImage
