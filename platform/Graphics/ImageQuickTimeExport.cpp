#include "Graphics/ImageQuickTimeExport.h"

#include "Graphics/Image.h"
#include "Graphics/PictRecorder.h"

#include <QImage>

#include <cmath>

QuickDraw::PicHandle getPICTForQuickdraw(const QImage& bitmap)
{
    // Coordinates of a picture are 16-bit.
    if (bitmap.isNull() || bitmap.width() > 0x7FFF || bitmap.height() > 0x7FFF)
        return nullptr;
    const QuickDraw::Rect frame{0, 0, int16_t(bitmap.height()), int16_t(bitmap.width())};
    constexpr QuickDraw::Fixed kSeventyTwoDPI = 72 << 16;
    PictRecorder recorder(frame, kSeventyTwoDPI, kSeventyTwoDPI);
    recorder.directBits(frame, bitmap);
    if (!recorder.isWithinLimit())
        return nullptr;
    return new QuickDraw::Picture{frame, recorder.finish()};
}

QuickDraw::PicHandle getPICTForQuickdraw(const Image& image)
{
    const QSizeF size = image.size();
    const QSize pixels(int(std::ceil(size.width())), int(std::ceil(size.height())));
    if (!image.isValid() || pixels.isEmpty())
        return nullptr;
    QImage bitmap = image.renderedBitmap(pixels);
    if (bitmap.isNull())
        return nullptr;
    // Direct pixels have no transparency: what was transparent comes out white, as on paper.
    QImage opaque(bitmap.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter painter(&opaque);
        painter.drawImage(0, 0, bitmap);
    }
    return getPICTForQuickdraw(opaque);
}
