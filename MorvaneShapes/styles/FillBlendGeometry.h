#pragma once
// The geometry of one gradient blend image: where each pixel lies along a linear gradient, or how
// far it is from a radial gradient's centre. Computed once per blend and held by the drawing
// call that made it, so that several threads can draw one fill at the same time.
#include <QPointF>
#include <QSizeF>

class FillBlendGeometry {
public:
    // fillType 2 is linear at angle degrees; any other type is radial around center (an offset
    // from the middle in fractions of the size). rotation is the graphic's, in degrees; the
    // image is width × height pixels.
    FillBlendGeometry(qint32 fillType, float angle, QPointF center, float rotation, int width, int height);

    // The blend fraction of pixel (column, row) of a width × height image: 0 at the start of the
    // gradient, 1 at its end. Linear fractions are not clamped; a radial fraction is 0 when the
    // image has no extent.
    float fraction(int column, int row, int width, int height) const;

    // The bounding box of a width × height rectangle turned by angle degrees; its width is the
    // length of the rectangle's projection on the gradient direction.
    static QSizeF linearFillSize(float angle, float width, float height);
    // The distance from center (pixels from the middle) to the farthest corner of a width ×
    // height image, both turned by rotation degrees (which changes no distance).
    static float maxRadiusRotation(QPointF center, float rotation, float width, float height);

    bool isLinear() const { return m_linear; }
    QSizeF linearSize() const { return m_linearSize; }
    QPointF radialCenter() const { return m_radialCenter; }
    float maxRadialRadius() const { return m_maxRadialRadius; }

private:
    bool m_linear;
    // Linear: the gradient direction (cos, sin of the angle) and the projected length.
    double m_cos = 1;
    double m_sin = 0;
    QSizeF m_linearSize;
    // Radial: the centre as an offset from the image's middle, in pixels, and the farthest corner.
    QPointF m_radialCenter;
    float m_maxRadialRadius = 0;
};
