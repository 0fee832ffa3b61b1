#pragma once
// One magnet of a magnetic graphic: a fixed attachment point in the graphic's unit space
// (offsets from the centre in units of width and height, before flips and rotation; (±0.5, ±0.5)
// are the corners) and the canvas position the graphic computes for it.
#include "KytoFoundation/KFObject.h"

#include <QPointF>

class ConnectionMagnet : public KFObject {
public:
    // Unit locations closer than this on both axes name the same magnet.
    static constexpr qreal kEqualityTolerance = 0.01; // units of width and height

    ConnectionMagnet() = default;
    explicit ConnectionMagnet(QPointF magnetLocation) : m_magnetLocation(magnetLocation) {}

    QPointF magnetLocation() const { return m_magnetLocation; }
    void setMagnetLocation(QPointF location) { m_magnetLocation = location; }
    // Canvas position, set by the owner.
    QPointF actualLocation() const { return m_actualLocation; }
    void setActualLocation(QPointF location) { m_actualLocation = location; }
    // Whether the position had to be pulled onto the owner's outline.
    bool atEdge() const { return m_atEdge; }
    void setAtEdge(bool atEdge) { m_atEdge = atEdge; }

    // Compares the unit locations only.
    bool isEqual(const ConnectionMagnet* other) const;

private:
    QPointF m_magnetLocation;
    QPointF m_actualLocation;
    bool m_atEdge = false;
};
