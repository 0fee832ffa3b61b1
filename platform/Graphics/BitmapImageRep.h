#pragma once
// A bitmap representation: decoded pixels held in a QImage, read from PNG, JPEG, GIF, BMP, ICO,
// TIFF or WebP data within the decoding limits, and written as TIFF (with compression), PNG,
// JPEG or BMP.
#include "Graphics/ImageRep.h"
#include "Graphics/TIFFImageCodec.h"

#include <QColor>
#include <QImage>
#include <optional>

// Writer settings of a bitmap: the TIFF compression, and the JPEG quality from 0 (smallest) to
// 1 (best); Qt's default quality when absent.
struct BitmapWriteProperties {
    TIFFCompression compression = TIFFCompression::None;
    std::optional<float> compressionFactor;
};

class BitmapImageRep : public ImageRep {
public:
    // The file formats a bitmap can be written in.
    enum class FileType { TIFF, BMP, GIF, JPEG, PNG };

    // fileType names the format the pixels came from ("tiff" for pixels made in memory).
    explicit BitmapImageRep(const QImage& image, const QString& fileType = QStringLiteral("tiff"));

    // One kind per bitmap format, for the registry.
    static QList<ImageRepKind> imageRepKinds();
    // Decodes every page of a TIFF and every size of an icon, the first frame of other formats.
    static QList<Ref<ImageRep>> imageRepsWithData(const QByteArray& data, KMError* error = nullptr);
    static Ref<BitmapImageRep> imageRepWithData(const QByteArray& data, KMError* error = nullptr);

    const QImage& image() const { return m_image; }
    int pixelsWide() const override { return m_image.width(); }
    int pixelsHigh() const override { return m_image.height(); }
    int bitsPerSample() const override;
    int samplesPerPixel() const;
    bool isFloatingPoint() const;
    bool hasAlpha() const override { return m_image.hasAlphaChannel(); }
    QString fileType() const override { return m_fileType; }
    // The colour of a pixel, (0, 0) the top left; invalid outside the bitmap.
    QColor colorAt(int x, int y) const;

    bool drawInRect(QPainter& painter, const QRectF& rect) const override;

    QByteArray representationUsingType(FileType type, const BitmapWriteProperties& properties = {}, KMError* error = nullptr) const;
    QByteArray TIFFRepresentation(KMError* error = nullptr) const;
    QByteArray TIFFRepresentationUsingCompression(TIFFCompression compression, float factor = 0,
                                                  KMError* error = nullptr) const;
    // BMP has no alpha: the bitmap is composed over the background colour first.
    QByteArray bmpDataWithBackgroundColor(const QColor& background, KMError* error = nullptr) const;

    // A representation's natural size in points from its pixels and dots per metre (72 dpi when
    // the file gave no usable resolution).
    static QSizeF sizeForImage(const QImage& image);

private:
    QImage m_image;
    QString m_fileType;
};
