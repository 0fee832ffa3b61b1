#pragma once
// The program's widget style: the platform's own, with the few standard icons that Qt would read
// from image files drawn here instead. Reading the first such file makes Qt load every image
// format plug-in on the machine to identify it, which cost a new window tens of milliseconds for
// the chevron of a toolbar's overflow button alone.
//
// A main window's tool bar, and the parts of a scroll bar over its groove, are drawn by the base
// style in tiles, each clipped to its own part of the bar: the base style draws their lines and
// gradients in translucent colours, a line one span for each pixel, and the raster engine hands
// every fill of a few dozen spans or more to its worker threads and waits for them, which took
// longer than the pixels themselves. A tile's fills stay on the painting thread; every pixel is
// the one that the whole bar drawn at once gives. (A scroll bar's groove is drawn whole: the base
// style sets a clip of its own in it, which would undo a tile's and draw its edge once a tile.)
#include <QProxyStyle>

class ApplicationStyle : public QProxyStyle {
public:
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // The side of a tile, in device pixels: a line across a tile, or a rectangle's outline with a
    // side across the bar, stays below the fill size that the raster engine hands to its worker
    // threads (96 spans in Qt 6).
    static constexpr int kTileSide = 64;
};
