#include "canvas/KMKeptFrames.h"

#include "Graphics/MappedImage.h"

#include <QPainter>

#include <utility>

namespace {

// The pixels of frames that went, whose room a store writes into when it fits: a view redrawn
// after every change, or a window opened after another closed, keeps a screenful again and
// again, and fresh pages for each cost as much as the copy (or tens of milliseconds more where
// the system compacts memory to grant them). At most kKeptGeometries, latest first; painters
// belong to one thread, and so does each thread's room.
thread_local QList<QImage> t_spareRooms;

void keepRoom(QImage pixels)
{
    if (pixels.isNull())
        return;
    t_spareRooms.prepend(std::move(pixels));
    while (t_spareRooms.size() > KMKeptFrames::kKeptGeometries)
        t_spareRooms.removeLast();
}

} // namespace

KMKeptFrames::~KMKeptFrames() { clear(); }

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
    // The frame this one replaces, or the one it pushes out, leaves its room as a spare.
    for (qsizetype i = 0; i < m_frames.size(); ++i)
        if (m_frames.at(i).key == key) {
            keepRoom(std::move(m_frames[i].pixels));
            m_frames.removeAt(i);
            break;
        }
    while (m_frames.size() >= kKeptGeometries) {
        keepRoom(std::move(m_frames.last().pixels));
        m_frames.removeLast();
    }
    QImage room;
    for (qsizetype i = 0; i < t_spareRooms.size(); ++i)
        if (MappedImage::canCopyInto(t_spareRooms.at(i), device, source)) {
            room = t_spareRooms.takeAt(i);
            break;
        }
    // A screenful is megabytes: made of fresh small pages it costs a frame tens of milliseconds
    // of page faults.
    QImage pixels = MappedImage::copy(device, source, std::move(room));
    pixels.setDevicePixelRatio(1); // device pixels are widget pixels here
    m_frames.prepend(Frame{key, kept, std::move(pixels)});
}

void KMKeptFrames::clear()
{
    for (Frame& frame : m_frames)
        keepRoom(std::move(frame.pixels));
    m_frames.clear();
}

bool KMKeptFrames::holds(const Key& key) const
{
    for (const Frame& frame : m_frames)
        if (frame.key == key)
            return true;
    return false;
}
