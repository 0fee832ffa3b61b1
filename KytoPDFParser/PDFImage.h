#pragma once
// A sampled image: an image external object, a page's thumbnail or an inline image. Its
// parameters are read once; its pixels are decoded on first request, by the platform's image
// readers for encoded data (DCT) or by filling a bitmap from the samples.
#include "PDFXObject.h"

#include <QImage>
#include <QSizeF>

class PDFColorSpace;
class PDFStream;

class PDFImage final : public PDFXObject {
public:
    // Images larger than this are refused (marked bad): a file can claim any size.
    static constexpr qint64 kMaxImagePixels = qint64(1) << 27;       // 128 million pixels
    static constexpr qint64 kMaxImageBytes = qint64(1) << 29;        // of the decoded bitmap
    static constexpr int kMaxBitsPerComponent = 16;
    static constexpr int kDecodeArrayLength = 8;

    PDFImage(const QString& name, PDFObject* object);
    // An inline image, which has no name.
    explicit PDFImage(const Ref<PDFStream>& stream);
    ~PDFImage() override;
    static Ref<PDFImage> imageFromStream(const Ref<PDFStream>& stream);

    // Reads the parameters once; marks the image bad when they cannot describe an image.
    void readXObjectDictionary();
    bool isGood();
    // The decoded image, made on first request; null for a bad image (which it then is).
    const QImage& image();
    QSizeF size();

    // The drawing step: decodes the stream and takes encoded data through the platform's
    // readers; data they refuse marks the image bad, and a bad image is marked with the
    // bad-image rectangle on the context.
    void executeInState(GraphicsContext& context, bool isInline);
    // Fills the image's unit square, inset by a tenth, with the bad-image colour.
    static void drawBadImageRectangle(GraphicsContext& context);

    int32_t width() { return readAndReturn(m_width); }
    int32_t height() { return readAndReturn(m_height); }
    int32_t bitsPerComponent() { return readAndReturn(m_bitsPerComponent); }
    const float* decodeFloatArray() { readXObjectDictionary(); return m_decodeFloatArray; }
    int32_t decodeLength() { return readAndReturn(m_decodeLength); }
    PDFColorSpace* colorSpace() { readXObjectDictionary(); return m_colorSpace.get(); }
    bool shouldInterpolate() { return readAndReturn(m_shouldInterpolate); }
    bool isImageMask() { return readAndReturn(m_isImageMask); }
    bool isBadImage() const { return m_isBadImage; }
    // Samples per pixel as stored: the space's components (an Indexed space's one), 1 for a mask.
    int samplesPerPixel();
    // Bytes of one row of samples: rows start on byte boundaries.
    qint64 bytesPerRow();
    // Why the image is bad, for the log and the tests.
    const QString& failureReason() const { return m_failureReason; }

private:
    template <typename T>
    T readAndReturn(const T& field)
    {
        readXObjectDictionary();
        return field;
    }
    void markBad(const QString& reason);
    // The stream's data once decoded; whether an encoded-image filter (DCT, JPX) remains.
    QByteArray decodedData(bool* encoded);
    QImage imageFromEncodedData(const QByteArray& data);
    QImage imageFromSamples(const QByteArray& data);

    bool m_read = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bitsPerComponent = 0;
    float m_decodeFloatArray[kDecodeArrayLength] = {0, 1, 0, 1, 0, 1, 0, 1};
    int32_t m_decodeLength = 0;
    Ref<PDFColorSpace> m_colorSpace;
    bool m_shouldInterpolate = false;
    bool m_isImageMask = false;
    bool m_isBadImage = false;
    bool m_triedImage = false;
    QImage m_image;
    QString m_failureReason;
};
