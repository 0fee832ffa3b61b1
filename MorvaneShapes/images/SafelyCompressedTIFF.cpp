/*
 * Decodes the stored bitmap, re-encodes it with each candidate compression and returns the
 * smallest encoding that passes the length test. Data that is empty, incomplete, multi-image, of
 * another type or deeper than 8 bits per sample drops out before encoding, and a failed encoding
 * merely moves on to the next candidate.
 */
#include "images/SafelyCompressedTIFF.h"

#include "Graphics/ImageSource.h"

#include <QImage>

namespace SafelyCompressedTIFFRules {

QList<TIFFCompression> compressionsToTry(int bitsPerSample)
{
    // LZW gains nothing on bilevel images that PackBits would not.
    if (bitsPerSample == 1)
        return {TIFFCompression::PackBits};
    return {TIFFCompression::LZW, TIFFCompression::PackBits};
}

bool acceptsResult(qsizetype resultLength, qsizetype bestLength, qsizetype originalLength)
{
    // An original of 1600 bytes must save more than 100, so 1499 is accepted and 1500 is not.
    return resultLength > kMinimumResultBytes && resultLength < bestLength
        && resultLength < originalLength - originalLength / kRequiredSavingDivisor;
}

} // namespace SafelyCompressedTIFFRules

QByteArray safelyCompressedTIFF(const QByteArray& data, const QString& extension)
{
    using namespace SafelyCompressedTIFFRules;
    // The bytes tell the format (every type read here has a signature); the extension is only a
    // claim and decides nothing.
    Q_UNUSED(extension);
    if (data.isEmpty())
        return {};
    const ImageSource source(data);
    // Only image 0 is encoded below, so an animation or multi-page file would lose its other
    // images.
    if (source.status() != ImageSource::Status::Complete || source.count() != 1)
        return {};
    static const QStringList kCompressible = {QStringLiteral("tiff"), QStringLiteral("gif"), QStringLiteral("bmp"),
                                              QStringLiteral("ico")};
    if (!kCompressible.contains(source.type()))
        return {};
    const QImage image = source.imageAtIndex(0);
    const int bitsPerSample = ImageSource::bitsPerSample(image);
    if (image.isNull() || bitsPerSample < 1 || bitsPerSample > 8 || ImageSource::isFloatingPoint(image))
        return {};

    QByteArray best;
    // Starting from the original's size, each accepted result lowers the bar; on a tie the earlier
    // compression stays.
    qsizetype bestLength = data.size();
    for (const TIFFCompression compression : compressionsToTry(bitsPerSample)) {
        KMError error;
        const QByteArray result = TIFFImageCodec::encode({image}, compression, &error);
        if (!error.isNull() || result.isEmpty() || !acceptsResult(result.size(), bestLength, data.size()))
            continue;
        best = result;
        bestLength = result.size();
    }
    return best;
}
