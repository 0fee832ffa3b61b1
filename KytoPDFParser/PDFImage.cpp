/*
 * Turns an image dictionary and its stream into a QImage in two steps, each tried once: the
 * parameters are read first, then the pixels are decoded when the image is first asked for. The
 * stream is unpacked as far as its filters allow. If a DCT or JPX filter is left, Qt's image
 * reader takes the bytes; otherwise PNG row prediction is undone and the samples fill a bitmap row
 * by row. A failure is recorded by marking the image bad, and each later step checks that mark
 * before it goes on.
 */
#include "PDFImage.h"

#include "PDFArray.h"
#include "PDFColorSpace.h"
#include "PDFColorSpaceIndexed.h"
#include "PDFConstant.h"
#include "PDFDictionary.h"
#include "PDFStream.h"

#include "Graphics/GraphicsContext.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace PDFImageDetail {

// PNG predictors tag each row with its own; the others are TIFF's (2) and none (1).
constexpr int kFirstPNGPredictor = 10;
// With at most 32 colours of 16 bits, this caps a predicted row at 32 × 16 × 2^24 / 8 = 2^30
// bytes.
constexpr int kMaxPredictorColumns = 1 << 24;

bool isEncodedImageFilter(const QString& filter)
{
    return filter == QLatin1String("DCTDecode") || filter == QLatin1String("DCT") || filter == QLatin1String("JPXDecode");
}

int intEntry(PDFDictionary* dictionary, const char* key, int fallback)
{
    // A null dictionary, a missing entry and a value that is not a number all give the fallback,
    // so callers need no checks of their own.
    PDFObject* value = dictionary ? dictionary->resolvedObjectForKey(QString::fromLatin1(key)) : nullptr;
    return value && value->objectType() == PDFObject::NumberKind ? value->intValue() : fallback;
}

// The parameters of the last filter (the one whose output the samples are), when a dictionary.
PDFDictionary* lastDecodeParameters(PDFDictionary* streamDictionary)
{
    // The entry is either one dictionary or an array with an item per filter. The pointer returned
    // is borrowed, not owned.
    PDFObject* parameters = streamDictionary->resolvedObjectForKey(QStringLiteral("DecodeParms"));
    if (parameters && parameters->array() && parameters->array()->count() > 0) {
        const Ref<PDFObject> last = parameters->array()->lastObject();
        return last ? last->dictionary() : nullptr;
    }
    return parameters ? parameters->dictionary() : nullptr;
}

// Undoes PNG row prediction in place of data: each row is a tag byte and rowBytes of data.
// Null when the parameters are unusable.
QByteArray undonePNGPrediction(const QByteArray& data, PDFDictionary* parameters)
{
    const int colors = intEntry(parameters, "Colors", 1);
    const int bits = intEntry(parameters, "BitsPerComponent", 8);
    const int columns = intEntry(parameters, "Columns", 1);
    if (colors < 1 || colors > 32 || bits < 1 || bits > 16 || columns < 1 || columns > kMaxPredictorColumns)
        return {};
    // Rounded up to whole bytes: 10 columns of one 1-bit colour take (10 + 7) / 8 = 2 bytes.
    const qsizetype rowBytes = (qsizetype(colors) * bits * columns + 7) / 8;
    // Distance back to the left neighbour: 3 for 8-bit RGB, and 1 for pixels smaller than a byte,
    // since prediction works on bytes and not on samples.
    const qsizetype pixelBytes = std::max<qsizetype>(1, (qsizetype(colors) * bits + 7) / 8);
    // A last row cut short is undone as far as it goes, as other readers do.
    const qsizetype rows = (data.size() + rowBytes) / (rowBytes + 1);
    // Each row loses its tag. With 4-byte rows, 8 bytes of input make (8 + 4) / 5 = 2 rows and 6
    // bytes of output: one full row and 2 bytes of the next.
    const qsizetype outSize = std::max<qsizetype>(0, data.size() - rows);
    QByteArray out(outSize, Qt::Uninitialized);
    // Zeros stand in for the row above the first one.
    std::vector<uchar> previous(size_t(rowBytes), 0);
    const auto* in = reinterpret_cast<const uchar*>(data.constData());
    auto* row = reinterpret_cast<uchar*>(out.data());
    for (qsizetype r = 0; r < rows; ++r, row += rowBytes) {
        const uchar tag = in[r * (rowBytes + 1)];
        const uchar* source = in + r * (rowBytes + 1) + 1;
        // Shorter than a row only at a cut-off end: in the example above, the second row has 6 - 4
        // = 2 bytes.
        const qsizetype length = std::min(rowBytes, outSize - r * rowBytes);
        for (qsizetype i = 0; i < length; ++i) {
            const int left = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int up = previous[size_t(i)];
            const int upLeft = i >= pixelBytes ? previous[size_t(i - pixelBytes)] : 0;
            int predicted = 0;
            switch (tag) {
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up;
                break;
            case 3:
                predicted = (left + up) / 2;
                break;
            // Picks the neighbour nearest to left + up - upLeft, with ties going to left, then up.
            // For left 50, up 60 and upLeft 50, p is 60 and the distances are 10, 0 and 10, so up
            // is taken.
            case 4: {
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
                break;
            }
            // Tag 0 and unknown tags predict 0, which copies the row as it is.
            default:
                break;
            }
            // The sum wraps at 256, as the predictor requires: 250 + 10 gives 4.
            row[i] = uchar(source[i] + predicted);
        }
        // The next row predicts from the restored bytes, so the output row is kept here and not
        // the source row.
        std::memcpy(previous.data(), row, size_t(length));
    }
    return out;
}

// The bits-per-component value of sample index i of a row, or 0 past the row's available bytes.
inline uint32_t sampleAt(const uchar* row, qint64 available, qint64 index, int bits)
{
    const qint64 bit = index * bits;
    // Compared in bits, so a sample that would run past the last available byte is never read.
    if (bit + bits > available * 8)
        return 0;
    if (bits == 8)
        return row[bit / 8];
    if (bits == 16)
        return (uint32_t(row[bit / 8]) << 8) | row[bit / 8 + 1];
    // Samples are packed from the high bit down. For 2-bit samples, index 1 starts at bit 2 and is
    // shifted by 8 - 2 - 2 = 4, so the byte 10110100 gives 11, or 3.
    const int shift = 8 - int(bit % 8) - bits;
    return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

// A sample scaled to a byte.
inline uchar byteOfSample(uint32_t sample, int bits)
{
    if (bits == 8)
        return uchar(sample);
    if (bits == 16)
        return uchar(sample >> 8);
    // The largest sample maps to 255: a 4-bit 5 becomes 5 × 255 / 15 = 85, and a 1-bit 1 becomes
    // 255.
    return uchar(sample * 255 / ((1u << bits) - 1));
}

} // namespace PDFImageDetail

PDFImage::PDFImage(const QString& name, PDFObject* object) : PDFXObject(name, object)
{
}

PDFImage::PDFImage(const Ref<PDFStream>& stream) : PDFXObject(stream)
{
}

PDFImage::~PDFImage() = default;

Ref<PDFImage> PDFImage::imageFromStream(const Ref<PDFStream>& stream)
{
    return makeRef<PDFImage>(stream);
}

void PDFImage::markBad(const QString& reason)
{
    // Only the first failure is logged, and its reason is kept, so a later failure cannot hide the
    // cause.
    if (!m_isBadImage)
        qWarning().noquote() << QStringLiteral("Image %1: %2").arg(resourceName(), reason);
    m_isBadImage = true;
    if (m_failureReason.isEmpty())
        m_failureReason = reason;
}

void PDFImage::readXObjectDictionary()
{
    if (m_read)
        return;
    // Set before anything can fail, so an image found bad here is not read or logged again.
    m_read = true;
    PDFDictionary* dictionary = xObjectDictionary();
    if (!m_xObjectDataStream) {
        markBad(QStringLiteral("The image has no data stream."));
        return;
    }
    m_width = PDFImageDetail::intEntry(dictionary, "Width", 0);
    m_height = PDFImageDetail::intEntry(dictionary, "Height", 0);
    PDFObject* mask = dictionary->resolvedObjectForKey(QStringLiteral("ImageMask"));
    // Compared by identity with the shared true constant; a missing entry or any other value means
    // this is not a mask.
    m_isImageMask = mask == PDFConstant::trueValue();
    // A mask's samples are one bit each whether or not the file says so.
    m_bitsPerComponent = PDFImageDetail::intEntry(dictionary, "BitsPerComponent", m_isImageMask ? 1 : 0);
    if (m_width == 0 || m_height == 0 || m_bitsPerComponent == 0) {
        markBad(QStringLiteral("The image has no width, height or bits per component."));
        return;
    }
    static constexpr float kDefaultDecode[kDecodeArrayLength] = {0, 1, 0, 1, 0, 1, 0, 1};
    std::copy_n(kDefaultDecode, kDecodeArrayLength, m_decodeFloatArray);
    m_decodeLength = 0;
    if (PDFObject* space = dictionary->objectForKey(QStringLiteral("ColorSpace")); space && !m_isImageMask) {
        m_colorSpace = PDFColorSpace::resourceName(QString(), space);
        if (dynamic_cast<PDFColorSpaceIndexed*>(m_colorSpace.get())) {
            // An indexed sample is a table position, so its default range is 0 to 2^bits - 1,
            // which is 0 to 255 for 8 bits. The clamp keeps the shift defined for absurd bit
            // counts.
            m_decodeLength = 2;
            m_decodeFloatArray[1] = float((qint64(1) << std::clamp(m_bitsPerComponent, 0, 31)) - 1);
        } else if (m_colorSpace) {
            // A minimum and a maximum per component: 6 numbers for a three-component space.
            m_decodeLength = 2 * m_colorSpace->numberOfComponents();
        }
    }
    if (m_isImageMask)
        m_decodeLength = 2;
    if (PDFObject* decode = dictionary->resolvedObjectForKey(QStringLiteral("Decode")); decode && decode->array()) {
        // Only the first eight numbers are held; the length says how many there were.
        PDFArray* numbers = decode->array();
        m_decodeLength = int32_t(std::min<uint32_t>(numbers->count(), INT32_MAX));
        numbers->fillFloatBuffer(m_decodeFloatArray, std::min<uint32_t>(numbers->count(), kDecodeArrayLength));
    }
    PDFObject* interpolate = dictionary->resolvedObjectForKey(QStringLiteral("Interpolate"));
    m_shouldInterpolate = interpolate == PDFConstant::trueValue();
    // The zero test above lets negative sizes through, so they are caught here. An empty Decode
    // array sets the length to 0 and so makes the image bad too, even when it has a colour space.
    if (m_width < 0 || m_height < 0)
        markBad(QStringLiteral("The image has a negative size."));
    else if (m_decodeLength == 0 || (!m_isImageMask && !m_colorSpace))
        markBad(QStringLiteral("The image has no colour space it can be drawn in."));
}

bool PDFImage::isGood()
{
    readXObjectDictionary();
    return !m_isBadImage;
}

QSizeF PDFImage::size()
{
    readXObjectDictionary();
    return QSizeF(m_width, m_height);
}

int PDFImage::samplesPerPixel()
{
    readXObjectDictionary();
    if (m_isImageMask)
        return 1;
    if (!m_colorSpace || dynamic_cast<PDFColorSpaceIndexed*>(m_colorSpace.get()))
        return 1;
    return m_colorSpace->numberOfComponents();
}

qint64 PDFImage::bytesPerRow()
{
    readXObjectDictionary();
    // Computed in 64 bits and rounded up: 5 pixels of three 4-bit samples are 60 bits, or 8 bytes.
    // Negative values count as 0, because this can be called on a bad image.
    return (qint64(std::max(0, m_width)) * samplesPerPixel() * std::max(0, m_bitsPerComponent) + 7) / 8;
}

QByteArray PDFImage::decodedData(bool* encoded)
{
    *encoded = false;
    // The stream must exist: image() calls this only after the parameters were read without
    // marking the image bad, which rules out a missing stream.
    PDFStream& stream = *m_xObjectDataStream;
    stream.unpack();
    const QStringList& remaining = stream.filterArray();
    // Unpacking leaves the filters it did not undo in this list, and the first of them tells what
    // form the data is in now.
    if (!remaining.isEmpty()) {
        if (!PDFImageDetail::isEncodedImageFilter(remaining.first())) {
            QByteArray dictionaryText;
            stream.dictionary()->appendToData(dictionaryText, '\n');
            qWarning().noquote() << QStringLiteral("Can't draw image with dataStream dict %1").arg(QString::fromLatin1(dictionaryText));
            qWarning().noquote() << QStringLiteral("dataStream unpacked filters %1").arg(remaining.join(QStringLiteral(", ")));
            markBad(QStringLiteral("The filter %1 is not decoded.").arg(remaining.first()));
            return {};
        }
        *encoded = true;
        return stream.data();
    }
    QByteArray data = stream.data();
    PDFDictionary* parameters = PDFImageDetail::lastDecodeParameters(stream.dictionary());
    // The predictor number only says that rows carry tags; the tag in each row selects the actual
    // method.
    if (PDFImageDetail::intEntry(parameters, "Predictor", 1) >= PDFImageDetail::kFirstPNGPredictor)
        data = PDFImageDetail::undonePNGPrediction(data, parameters);
    return data;
}

QImage PDFImage::imageFromEncodedData(const QByteArray& data)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before the pixels are decoded, so an oversized claim is refused before
    // its bitmap is allocated. An invalid size passes, and the read below decides.
    const QSize claimed = reader.size();
    if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > kMaxImagePixels) {
        markBad(QStringLiteral("The encoded image of %1 × %2 pixels is larger than %3 pixels.")
                    .arg(claimed.width()).arg(claimed.height()).arg(kMaxImagePixels));
        return {};
    }
    QImage decoded = reader.read();
    if (decoded.isNull())
        markBad(QStringLiteral("The encoded image cannot be read: %1").arg(reader.errorString()));
    return decoded;
}

QImage PDFImage::imageFromSamples(const QByteArray& data)
{
    using namespace PDFImageDetail;
    const int bits = m_bitsPerComponent;
    // With these sizes a sample below 16 bits never straddles two bytes, which the shift in
    // sampleAt relies on.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        markBad(QStringLiteral("%1 bits per component are not a size samples come in.").arg(bits));
        return {};
    }
    // Multiplied in 64 bits, as two 32-bit sizes can overflow an int. At the limit of 2^27 pixels,
    // three bytes each make 402,653,184 bytes, still under 2^29, so the pixel limit is the one
    // reached first.
    const qint64 pixels = qint64(m_width) * m_height;
    if (pixels > kMaxImagePixels || pixels * 3 > kMaxImageBytes) {
        markBad(QStringLiteral("The image of %1 × %2 pixels is larger than %3 pixels.").arg(m_width).arg(m_height).arg(kMaxImagePixels));
        return {};
    }
    // A mask has no colour space, so the cast gives null and the mask is handled as plain
    // one-component samples.
    auto* indexed = dynamic_cast<PDFColorSpaceIndexed*>(m_colorSpace.get());
    if (indexed && (bits > 8 || !indexed->base())) {
        markBad(QStringLiteral("The indexed image has no base space or more than 8 bits per index."));
        return {};
    }
    const int samples = samplesPerPixel();
    if (samples != 1 && samples != 3 && samples != 4) {
        markBad(QStringLiteral("Images of %1 components are not drawn.").arg(samples));
        return {};
    }
    // Grey output for one-component spaces (and Indexed over one), RGB for the rest.
    const int outputComponents = indexed ? (indexed->base()->numberOfComponents() == 1 ? 1 : 3) : (samples == 1 ? 1 : 3);
    QImage image(m_width, m_height, outputComponents == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) {
        markBad(QStringLiteral("No bitmap of %1 × %2 pixels can be made.").arg(m_width).arg(m_height));
        return {};
    }
    const qint64 rowBytes = bytesPerRow();
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());

    // Indexed: one table of output pixels for every sample value. A sample is the index itself,
    // as the PDF standard has it and other readers draw it (an 8-bit image of four colours holds
    // the samples 0 to 3); one past the highest index takes the highest.
    std::vector<std::array<uchar, 3>> palette;
    if (indexed) {
        // One entry for every value a sample can hold, 4 for 2 bits, so the lookup by sample below
        // stays in range.
        palette.resize(size_t(1) << bits);
        for (size_t v = 0; v < palette.size(); ++v) {
            const PDFColor base = indexed->basePDFColorForEntry(std::min(uint32_t(v), indexed->hiValue()));
            const std::optional<Color> color = indexed->base()->colorForPDFColor(base);
            // An entry whose colour cannot be converted is drawn black.
            const QColor rgb = color ? color->toQColor().toRgb() : QColor(Qt::black);
            palette[v] = {uchar(outputComponents == 1 ? qGray(rgb.rgb()) : rgb.red()), uchar(rgb.green()), uchar(rgb.blue())};
        }
    }

    for (int y = 0; y < m_height; ++y) {
        uchar* out = image.scanLine(y);
        const qint64 start = qint64(y) * rowBytes;
        // When the data ends early, the rows it does not reach get less or nothing: of 10 bytes in
        // 4-byte rows, row 2 has 2 and row 3 has 0. The row pointer is clamped as well, so it
        // never passes the end of the data.
        const qint64 available = std::clamp<qint64>(data.size() - start, 0, rowBytes);
        const uchar* row = bytes + std::min<qint64>(start, data.size());
        // A new QImage has uninitialised pixels, so a row that may not be filled completely is
        // cleared first.
        if (available < rowBytes)
            std::memset(out, 0, size_t(image.bytesPerLine()));
        if (indexed) {
            // Missing samples must not be looked up as index 0, since the first palette entry can
            // be any colour.
            for (qint64 x = 0; x < m_width; ++x) {
                if ((x + 1) * bits > available * 8)
                    break; // the rest of the row stays black
                const auto& pixel = palette[sampleAt(row, available, x, bits)];
                std::memcpy(out + x * outputComponents, pixel.data(), size_t(outputComponents));
            }
        } else if (bits == 8 && samples != 4) {
            // The stored bytes already have the bitmap's layout. Rows are copied one at a time
            // because QImage pads its scan lines to 4 bytes, while the file's rows have no such
            // padding.
            std::memcpy(out, row, size_t(available));
        } else if (samples == 4) {
            for (qint64 x = 0; x < m_width; ++x) {
                uchar ink[4];
                for (int i = 0; i < 4; ++i)
                    ink[i] = byteOfSample(sampleAt(row, available, x * 4 + i, bits), bits);
                // Each ink and black darken together: ink 51 with black 51 gives 204 × 204 / 255 =
                // 163. Samples past the end of the data read as 0, no ink, and so come out white.
                for (int i = 0; i < 3; ++i)
                    out[x * 3 + i] = uchar((255 - ink[i]) * (255 - ink[3]) / 255);
            }
        } else {
            // One-bit masks take this path too, with 0 becoming 0 and 1 becoming 255.
            for (qint64 i = 0; i < qint64(m_width) * samples; ++i)
                out[i] = byteOfSample(sampleAt(row, available, i, bits), bits);
        }
    }
    return image;
}

const QImage& PDFImage::image()
{
    if (m_triedImage || m_isBadImage)
        return m_image;
    // Set before decoding, so an attempt that fails is not repeated on every request.
    m_triedImage = true;
    readXObjectDictionary();
    if (m_isBadImage)
        return m_image;
    bool encoded = false;
    const QByteArray data = decodedData(&encoded);
    // The mark is checked rather than the data, because an empty result alone does not show that
    // decoding failed.
    if (m_isBadImage)
        return m_image;
    m_image = encoded ? imageFromEncodedData(data) : imageFromSamples(data);
    return m_image;
}

void PDFImage::executeInState(GraphicsContext& context, bool)
{
    // Painting is the interpreter's; here the image is decoded so that a bad one is marked.
    if (image().isNull())
        drawBadImageRectangle(context);
}

void PDFImage::drawBadImageRectangle(GraphicsContext& context)
{
    QPainter& painter = context.painter();
    painter.save();
    // Drawn under the current transform, so the mark scales with the image's place: in an image
    // 200 units wide it starts 20 in and is 160 wide.
    painter.fillRect(QRectF(0.1, 0.1, 0.8, 0.8), QColor::fromRgbF(0, 0.4f, 0.5f, 1));
    painter.restore();
}
