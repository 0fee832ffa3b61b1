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

// An image of size and format whose pixels are zeroed pages of their own when it is at least
// kMappedThreshold bytes (an ordinary, uninitialised image below); null when it cannot be made.
QImage create(QSize size, QImage::Format format);

// A copy of the part rect of source (clipped to it), as QImage::copy makes, on pages of its own
// when it is large.
QImage copy(const QImage& source, const QRect& rect);

// Rooms: the pages of a large image that went are kept, faulted in, for the next image that fits
// in them (a screenful kept again and again then costs the copy of its bytes, not fresh pages
// cleared by the system first). At most kKeptRooms of them and kKeptRoomBytes in all; an image
// takes a room of less than twice its own size.
constexpr int kKeptRooms = 4;
constexpr qsizetype kKeptRoomBytes = qsizetype(96) << 20;

// Sees that count rooms for images of size and format are kept or on their way: those missing are
// made and faulted in on a worker thread, so that a frame that would fault in a screenful of fresh
// pages asks ahead of it, outside its own time. Returns at once; below kMappedThreshold nothing.
void prepareRooms(QSize size, QImage::Format format, int count);
// How many rooms are kept now, and waits for those asked for to be made (tests).
int keptRooms();
void waitForPreparedRooms();
// Lets every kept room go.
void releaseRooms();

} // namespace MappedImage
