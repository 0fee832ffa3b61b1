#pragma once
// One cell of the shape palette: the picture of a shape and the shape itself (a registry
// prototype or a shape of a document, never a copy). A cell without a picture is disabled and
// drawn as nothing.
#include "KytoFoundation/Ref.h"

#include <QImage>
#include <QString>

class QPainter;
class QPalette;
#include "shapes/Shape.h"

class KMShapeCell {
public:
    Shape* representedObject() const { return m_shape.get(); }
    void setRepresentedObject(Shape* shape);
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }
    const QString& toolTip() const { return m_toolTip; }
    void setToolTip(const QString& toolTip) { m_toolTip = toolTip; }
    bool isEnabled() const { return !m_image.isNull(); }

    // The ground (the selection colour for a highlighted cell with a picture, light grey
    // otherwise), then the picture. focused: the palette is its key window's first responder.
    void drawWithFrame(QPainter& painter, const QRect& frame, bool highlighted, bool focused, const QPalette& palette) const;
    // The picture, its lower left corner 2 points in and 3 up from the frame's lower left;
    // faded to half for a disabled cell.
    void drawInteriorWithFrame(QPainter& painter, const QRect& frame) const;

private:
    Ref<Shape> m_shape;
    QImage m_image;
    QString m_toolTip;
};
