#pragma once
// The small picture of a graphic in the outline and list views, kept until the graphic's drawing
// or shadow changes: the sum of those two change counters at the last drawing says whether the
// picture is still current. Solid graphics and lines keep one each.
#include "graphics/Graphic.h"

#include <QImage>

class OutlineImageChit {
public:
    bool needsUpdate(const Graphic& graphic) const { return m_image.isNull() || stamp(graphic) != m_stamp; }
    // The picture, drawn again by draw (a callable answering a QImage) when it is not current.
    template <typename Draw>
    QImage image(const Graphic& graphic, Draw&& draw)
    {
        if (needsUpdate(graphic)) {
            m_stamp = stamp(graphic);
            m_image = draw();
        }
        return m_image;
    }

private:
    static qint32 stamp(const Graphic& graphic) { return graphic.drawingChangeCount() + graphic.shadowChangeCount(); }

    QImage m_image;
    qint32 m_stamp = 0;
};
