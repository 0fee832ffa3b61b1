#pragma once
// The program's widget style: the platform's own, with the few standard icons that Qt would read
// from image files drawn here instead. Reading the first such file makes Qt load every image
// format plug-in on the machine to identify it, which cost a new window tens of milliseconds for
// the chevron of a toolbar's overflow button alone.
//
// A main window's tool bar is drawn by the base style in tiles, each clipped to its own part of
// the bar: the base style draws the bar's lines in translucent colours, one span for each pixel,
// and the raster engine hands every fill of a few dozen spans or more to its worker threads and
// waits for them, which took longer than the pixels themselves. A tile's fills stay on the
// painting thread; every pixel is the one that the whole bar drawn at once gives. (Scroll bars
// are not tiled: drawn tile by tile, some of their lines came out darker.)
#include <QProxyStyle>

class ApplicationStyle : public QProxyStyle {
public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    // The side of a tile, in device pixels: a line across a tile, or a rectangle's outline with a
    // side across the bar, stays below the fill size that the raster engine hands to its worker
    // threads (96 spans in Qt 6).
    static constexpr int kTileSide = 64;
};
