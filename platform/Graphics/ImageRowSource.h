#pragma once
// A picture handed out strip by strip, top to bottom, to writers that encode rows as they come:
// a picture too large to hold at once is never held whole, only the strip being written.
#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <functional>

struct ImageRowSource {
    QSize size;
    // No alpha channel is written: the strips are RGB32 (else premultiplied ARGB32).
    bool opaque = false;
    // Written as the picture's resolution when positive.
    int dotsPerMeter = 0;
    // Written as the picture's profile when valid.
    QColorSpace colorSpace;
    // Rows asked for at a time; the last strip may be shorter.
    int stripRows = 1;
    // Rows [firstRow, firstRow + count) as an image size.width() wide and count high; null when
    // they could not be made, which ends the writing with a failure.
    std::function<QImage(int firstRow, int count)> rows;
};
