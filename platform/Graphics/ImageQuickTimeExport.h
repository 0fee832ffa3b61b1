#pragma once
// Image encoders chosen by name, as the export panel offers them: "Photoshop", "PICT" and every
// format Qt's image writers offer, each with its file extension; an image's bitmap exported
// through one of them at a resolution the file records. And an image as a legacy QuickDraw
// picture, for placing pixels into picture output: the image's bitmap at one pixel a point as
// one picture of direct pixels, framed at the origin.
#include "Foundation/KMError.h"
#include "Graphics/QuickDraw.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

class Image;
class QImage;

// The picture of the image's bitmap (rendered at its size in points when it holds vector
// content); null when the image has nothing to render or is too large for a picture. The caller
// disposes of it (KillPicture).
QuickDraw::PicHandle getPICTForQuickdraw(const Image& image);
// The same for pixels already at hand.
QuickDraw::PicHandle getPICTForQuickdraw(const QImage& bitmap);

// A bitmap as an encoder takes it: interleaved 8-bit samples, rows of bytesPerRow bytes.
struct ExportBitmap {
    int width = 0;
    int height = 0;
    int samplesPerPixel = 0;
    bool hasAlpha = false;
    bool alphaFirst = false;
    bool premultiplied = false;
    bool reportsFormat = true; // false: alpha counts as premultiplied last
    int bytesPerRow = 0;
    QByteArray samples;

    // The pixels of an image (32-bit RGB, alpha first in memory order of the host).
    static ExportBitmap fromQImage(const QImage& image);
};

// How an encoder reads an export bitmap's samples.
struct ExportBitmapLayout {
    enum class ColorSpace { DeviceRGB, DeviceCMYK };
    enum class Alpha { None, PremultipliedLast, PremultipliedFirst, Last, First };
    ColorSpace colorSpace = ColorSpace::DeviceRGB;
    Alpha alpha = Alpha::None;
    int bitsPerSample = 8;
    int bitsPerPixel = 0;
    friend bool operator==(const ExportBitmapLayout&, const ExportBitmapLayout&) = default;
};

namespace ImageQuickTimeExport {

constexpr int kPICTFileHeaderSize = 512; // bytes before the picture in a picture file

// Encoder name → lower-case file extension, made on first use.
const QMap<QString, QString>& availableExportTypes();

// The layout of the bitmap's samples: CMYK for four samples without alpha or five with it;
// none when the samples do not fill the rows the bitmap claims.
std::optional<ExportBitmapLayout> layoutOfBitmap(const ExportBitmap& bitmap);

// The bitmap encoded by the named encoder with the resolution recorded in the file; empty with
// the reason in error when the name is unknown, the bitmap unusable, or the encoder fails or
// writes nothing.
QByteArray quickTimeExportAsType(const ExportBitmap& bitmap, const QString& name, double dotsPerInch, KMError* error = nullptr);
// The image's bitmap (vector content through its TIFF form) encoded so.
QByteArray quickTimeExportAsType(const Image& image, const QString& name, double dotsPerInch, KMError* error = nullptr);

// A picture file without its header: what follows the first 512 bytes; empty for a file of
// 512 bytes or fewer.
QByteArray pictureWithoutFileHeader(const QByteArray& pictureFile);

} // namespace ImageQuickTimeExport
