#pragma once
// Pictures of graphics of one canvas: an image in memory, and export data as TIFF (LZW, with the
// colour profile), PDF, EPS (optionally behind the DOS binary header with a grey TIFF preview),
// PICT, JPEG, GIF, PNG, BMP and Photoshop. Document export, previews, the clipboard and canvas
// images all draw through it, each rendering through a RenderingView made for the job.
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QColor>
#include <QColorSpace>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>

#include <optional>

class PDFImageStandIns;
class GridInfo;
class Graphic;
class KAColorProfile;
class KMError;
class KMModel;
class Pasteboard;
class RenderingView;

extern const QString EPSDataType;  // "EPS Format"
extern const QString PNGDataType;  // "PNG"
extern const QString GIFDataType;  // "GIF Format"
extern const QString JPEGDataType; // "JPEG Format"

class KMGraphic2Image {
public:
    // Code of KMErrorDomain for an export that produced no data.
    static constexpr int kExportFailedCode = 1;
    // The bytes of zeros that precede a picture in a PICT file.
    static constexpr int kPICTFileHeaderSize = 512;
    // Bytes of the DOS binary EPS header.
    static constexpr int kDOSHeaderSize = 32;

    // For display: the graphics' drawing bounds on visible layers. For export: the export
    // region the preferences choose, and the canvas's grid when it prints.
    KMGraphic2Image(const QList<Ref<Graphic>>& graphics, KMModel* canvas, bool forExport = false);
    KMGraphic2Image(const KMGraphic2Image&) = delete;
    KMGraphic2Image& operator=(const KMGraphic2Image&) = delete;
    ~KMGraphic2Image();

    void setBackgroundGraphic(const Ref<Graphic>& graphic) { m_backgroundGraphic = graphic; }
    void setUseDownscaledImages(bool use) { m_useDownscaledImages = use; }
    void setUseOldGradients(bool use) { m_useOldGradients = use; }
    void setUseChitImages(bool use) { m_useChitImages = use; }
    void setCanvasOrigin(QPointF origin) { m_canvasOrigin = origin; }
    // Not retained: the grid belongs to the canvas, which the renderer keeps.
    void setGrid(const GridInfo* grid) { m_grid = grid; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    void setDrawBackground(bool draw) { m_drawBackground = draw; }
    void setScale(double scale) { m_scale = scale; }
    double scale() const { return m_scale; }
    void setBounds(const QRectF& bounds) { m_bounds = bounds; }
    QRectF bounds() const { return m_bounds; }
    void setThinnestPossibleLine(double width) { m_thinnestLine = width; }
    void setAllowCaching(bool allow) { m_allowCaching = allow; }
    // Large images drawn without caches are drawn in horizontal bands, one thread each, the
    // number chosen by the image size and the thread pool; a count set here is used instead of
    // the chosen one (1 draws on the calling thread, with one painter). With caches, one painter.
    void setBandCount(int count) { m_bands = count; }
    void setColorProfile(KAColorProfile* profile);
    void setIgnoreVisibility(bool ignore) { m_ignoreVisibility = ignore; }
    bool ignorePrintableSetting() const { return m_ignorePrintableSetting; }
    void setIgnorePrintableSetting(bool ignore) { m_ignorePrintableSetting = ignore; }
    static bool canSetTIFFResolution() { return true; }

    // Images smaller than this are drawn whole: a band of them would cost more to set up than it saves.
    static constexpr qint64 kMinimumBandedPixels = qint64(1) << 21;
    // Bands are at least this many rows: graphics on a band's edge are drawn by both its bands.
    static constexpr int kMinimumBandRows = 256;
    // PNG, TIFF, GIF and JPEG exports of more pixels than this (or past kMaxImageSide a side) are
    // drawn strip by strip, each strip written as it is drawn, up to the format's own size limit:
    // the whole picture is never held.
    static constexpr qint64 kStreamedExportPixels = qint64(1) << 25;
    // Rows of a strip, at most; fewer for pictures so wide that a strip would pass kMaxStripBytes.
    static constexpr int kStripRows = 2048;
    static constexpr qsizetype kMaxStripBytes = qsizetype(256) << 20;
    // A strip is drawn in tiles of at most this many pixels a side, one thread each.
    static constexpr int kTileColumns = 4096;
    static constexpr int kTileRows = 512;
    // The largest side of an exported picture of the export type: the format's own for PNG, TIFF,
    // GIF and JPEG (libjpeg's), written row by row, else kMaxImageSide.
    static qint64 maxExportSide(const QString& type);

    // The bounds at the scale: ⌊scale × width⌋ by ⌊scale × height⌋ pixels, the bounds then shrunk
    // to whole pixels. Null for empty bounds, and with *error for a size past the image limit.
    QImage image(KMError* error = nullptr);

    // Data of a pasteboard type (TIFF, PNG, PDF, PICT, PostScript) at the current settings;
    // empty for other types or when nothing could be drawn.
    QByteArray representationOfType(const QString& type, KMError* error = nullptr);
    // Export data of an export type name, with the export preferences (scale, resolution,
    // background, EPS preview, JPEG quality).
    QByteArray dataRepresentationOfType(const QString& type, KMError* error = nullptr);
    // The legacy picture at a quarter of the export resolution, for an EPS file's preview.
    QByteArray previewPICT();

    // A PDF of the canvases, one page each the size of its canvas at scale, every canvas drawn
    // whole for export (non-printable layers too when asked). Empty with *error when there is
    // no canvas or the writer fails.
    static QByteArray PDFRepresentationOfModels(const QList<KMModel*>& canvases, bool ignorePrintableSetting,
                                                bool includeBackground, bool downscaleImages, bool oldGradients,
                                                double scale, KMError* error = nullptr);

    // The clipboard's lazy images: rebuilds the copied graphics in a scratch document and draws
    // them for a PDF, EPS, PICT, TIFF or PNG reader, at the zoom and on the background they were
    // copied with (the vector forms without a background). Empty for other types or when
    // nothing was copied.
    static QByteArray pasteboardDataForType(const QVariantMap& graphicFormat, const QString& type);
    // The pasteboard types pasteboardDataForType draws.
    static bool isPasteboardImageType(const QString& type);

    // The EPS text with its first line made the EPSF-3.0 header with the bounding boxes of size
    // (points), and every font subset name written as its plain font name. Empty when the text
    // is not UTF-8.
    static QByteArray finishEPSText(const QByteArray& text, QSizeF size);
    // The DOS binary header (magic, section offsets and lengths, XOR checksum) followed by the
    // EPS, the WMF and the TIFF sections.
    static QByteArray addDOSPreviewToEPS(const QByteArray& eps, const QByteArray& wmf, const QByteArray& tiff);
    // An uncompressed 8-bit grey TIFF of the TIFF's picture (grey = G/2 + B/4 + R/4).
    static QByteArray previewTIFFFromTIFFData(const QByteArray& tiff);

    QByteArray TIFFRepresentation(KMError* error = nullptr);
    QByteArray PDFRepresentation(KMError* error = nullptr);
    QByteArray EPSRepresentation(KMError* error = nullptr);
    QByteArray PICTRepresentationForResolution(double dotsPerInch);

private:
    void configure(RenderingView& view) const;
    // The graphics drawn as PDF, or as EPS (printing, PostScript, old gradients) when pdf is NO.
    // standIns: where a PDF's shadows are painted as stand-ins (none: as images).
    QByteArray vectorRepresentation(bool pdf, KMError* error, PDFImageStandIns* standIns = nullptr);
    QSizeF outputSize() const { return m_bounds.size() * m_scale; }
    QImage encodableImage(KMError* error, bool opaque, double dotsPerInch);
    int bandCountFor(QSize size) const;
    // The picture's size at the scale, ⌊scale × bounds⌋, the bounds then shrunk to whole pixels;
    // none, with *error for a size past maxSide, when there is nothing or too much to draw.
    std::optional<QSize> pixelSize(qint64 maxSide, KMError* error);
    QColorSpace exportColorSpace() const;
    // The picture as data of the reduced type (PNG, TIFF, JPEG…), drawn strip by strip when it
    // is large and the type is written row by row, else whole.
    QByteArray bitmapData(const QString& reducedType, bool opaque, double dotsPerInch, KMError* error);
    // The export picture of the reduced type (PNG, TIFF, GIF or JPEG) drawn and written strip by
    // strip.
    QByteArray streamedImage(const QString& reducedType, bool opaque, double dotsPerInch, KMError* error);
    class TilePictures;
    // Draws into strip the picture's rows from firstRow on (as many as strip has) of the picture
    // of size pixels, tile by tile, over white when opaque. Each tile is drawn margin pixels
    // larger on every inner side, so that a shadow cut by the tile's edge is whole where it is
    // kept. False when memory ran out.
    bool drawRows(QImage& strip, QSize size, int firstRow, bool opaque, int margin, TilePictures& pictures);
    // Pixels a graphic's shadow reaches past the graphic, at most, at the scale.
    int shadowReach() const;
    // Draws with view the graphics that meet area (points) into image, which shows the bounds at
    // the scale.
    void drawInto(QImage& image, const QRectF& area, RenderingView& view) const;

    QList<Ref<Graphic>> m_graphics;
    QColor m_backgroundColor;
    bool m_drawBackground = true;
    QRectF m_bounds;
    double m_thinnestLine = 0;
    double m_scale = 1.0;
    bool m_allowCaching = true;
    int m_bands = 0; // 0: chosen by the image
    bool m_forExport = false;
    Ref<KAColorProfile> m_colorProfile;
    bool m_ignoreVisibility = false;
    bool m_ignorePrintableSetting = false;
    bool m_useChitImages = false;
    bool m_useDownscaledImages = false;
    bool m_useOldGradients = false;
    Ref<Graphic> m_backgroundGraphic;
    const GridInfo* m_grid = nullptr;
    QPointF m_canvasOrigin;
    Ref<KMModel> m_canvasModel;
};
