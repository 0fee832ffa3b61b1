#include "drawing/KMKeptFrames.h"


#include <QPainter>

#include <utility>

bool KMKeptFrames::draw(QPainter& painter, const Key& key, const QRect& area, const QRect& reach)
{
    const QRect part = area.intersected(reach);
    if (part.isEmpty())
        return false;
    for (qsizetype i = 0; i < m_frames.size(); ++i) {
        if (!(m_frames.at(i).key == key))
            continue;
        if (!m_frames.at(i).area.contains(part))
            return false;
        if (i > 0)
            m_frames.move(i, 0);
        const Frame& frame = m_frames.first();
        const QRect source(part.topLeft() - frame.area.topLeft(), part.size());
        painter.save();
        painter.resetTransform();
        // The pixels as they were, not blended over what the device holds now.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(part.topLeft(), frame.pixels, source);
        painter.restore();
        ++m_copies;
        return true;
    }
    return false;
}

void KMKeptFrames::store(const Key& key, const QRect& area, const QImage& device, QPoint origin)
{
    const QRect kept = area.intersected(device.rect().translated(-origin));
    if (kept.isEmpty())
        return;
    const QRect source = kept.translated(origin);
    // The frame this one replaces, or the one it pushes out, goes first: its pages are then the
    // room the copy is written into.
    for (qsizetype i = 0; i < m_frames.size(); ++i)
        if (m_frames.at(i).key == key) {
            m_frames.removeAt(i);
            break;
        }
    while (m_frames.size() >= kKeptGeometries)
        m_frames.removeLast();
    QImage pixels = device.copy(source);
    pixels.setDevicePixelRatio(1); // device pixels are widget pixels here
    m_frames.prepend(Frame{key, kept, std::move(pixels)});
}

bool KMKeptFrames::holds(const Key& key) const
{
    for (const Frame& frame : m_frames)
        if (frame.key == key)
            return true;
    return false;
}
