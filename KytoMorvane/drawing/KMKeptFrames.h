#pragma once
// What the lower part of a canvas view's drawing pass (paper, grid, layers and badges: everything
// under the handles) left on the device, kept for the last few geometries the view was drawn at.
// A frame at a geometry seen before, with nothing changed since, copies those pixels back instead
// of drawing thousands of graphics again: the copy is the very pixels the pass drew, so what the
// user sees is the same.
//
// Pixels are kept only as long as what they show: any change the view is asked to redraw drops
// them all, and what the pass reads beyond its geometry is folded into the key.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QTransform>

class QPainter;

class KMKeptFrames {
public:
    // Geometries (zooms) whose frames are kept; the least recently drawn goes first.
    static constexpr int kKeptGeometries = 2;

    // Where a pass lays its pixels and what else it reads: pixels kept under one key are only
    // ever shown under an equal one.
    struct Key {
        QTransform viewToWidget;  // view units to widget pixels
        QSize widgetSize;
        QPointF antialiasShift;   // view units
        QImage::Format format = QImage::Format_Invalid; // the device's
        QRegion systemClip;       // what the window lets the view paint, widget pixels
        quint64 state = 0;        // a digest of the drawing state beyond the geometry
        bool operator==(const Key&) const = default;
    };

    // Frames are kept of devices whose pixels are the widget's pixels moved by a whole number of
    // pixels (no other scale: a copy then lands on exactly the pixels the pass would draw).
    //
    // Copies the kept pixels of area (widget pixels) onto painter, whose world transform is reset
    // to widget pixels for the copy, and whose device shows only the widget pixels of reach.
    // False when no frame is kept for key or it misses part of area within reach.
    bool draw(QPainter& painter, const Key& key, const QRect& area, const QRect& reach);
    // Keeps the pixels of area (widget pixels) from device, whose pixel origin shows widget
    // pixel origin.
    void store(const Key& key, const QRect& area, const QImage& device, QPoint origin);
    // Whether pixels are kept for key.
    bool holds(const Key& key) const;
    // What is shown changed: every kept frame goes.
    void clear() { m_frames.clear(); }
    qsizetype count() const { return m_frames.size(); }
    // How many times kept pixels were copied back.
    quint64 copies() const { return m_copies; }

private:
    struct Frame {
        Key key;
        QRect area;    // widget pixels
        QImage pixels; // of area
    };
    QList<Frame> m_frames; // most recently used first
    quint64 m_copies = 0;
};
