#pragma once
// TIFF reading and writing through libtiff, in memory: the encoder writes 1-bit, 8-bit grey,
// RGB and RGBA pages with a chosen compression; the decoder reads a page back with its header
// facts, within the decoding limits, converting strips and tiles straight into the image.
#include "Foundation/KMError.h"

#include <QByteArray>
#include <QImage>
#include <QList>

struct ImageRowSource;

// TIFF compression codes as stored in the Compression tag.
enum class TIFFCompression : int {
    None = 1,
    CCITTFax3 = 3,
    CCITTFax4 = 4,
    LZW = 5,
    JPEG = 7,
    PackBits = 32773,
};

class TIFFImageCodec {
public:
    // What a decoded page declared about itself.
    struct Page {
        // First row at the top. Bilevel pages are Mono, grey ones Grayscale8/16, RGB ones
        // RGBX8888/RGBX64; pages with alpha (grey or colour) and every other layout (palettes,
        // YCbCr, CMYK…) premultiplied RGBA8888, or RGBA64 for 16-bit samples.
        QImage image;
        int bitsPerSample = 0;
        int samplesPerPixel = 0;
        int compression = 0;     // the Compression tag's code
        bool isFloatingPoint = false;
    };

    // Writes each image as one page. Mono images stay 1 bit per sample, grey images 8-bit grey,
    // others 8-bit RGB, or RGBA (unassociated alpha) when they have an alpha channel. The
    // resolution follows each image's dots per metre, and a colour space the image carries is
    // written as its ICC profile. Only None, LZW and PackBits are offered.
    static QByteArray encode(const QList<QImage>& pages, TIFFCompression compression, KMError* error = nullptr);
    // One page of the source's rows, written strip by strip as they come (8-bit RGB, or RGBA
    // when the source is not opaque), as BigTIFF when its samples could pass 4 GB.
    static QByteArray encodeRows(const ImageRowSource& source, TIFFCompression compression, KMError* error = nullptr);

    // Number of pages (directories); 0 when the data is not a readable TIFF.
    static int pageCount(const QByteArray& data);

    // Decodes page index; an empty page (null image) with an error when it cannot. Pages over
    // ImageSource::maximumImagePixels() are refused before any pixel memory is taken. Floating-
    // point samples are not read here.
    static Page decode(const QByteArray& data, int index = 0, KMError* error = nullptr);
    static bool hasFloatingPointSamples(const QByteArray& data, int index);
};
