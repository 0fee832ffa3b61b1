#pragma once
// The image a solid graphic shows inside its outline: the document's shared image reference,
// drawn clipped to the filled area, rotated and mirrored with the graphic, manual (own size times
// a scale, placed by an offset), stretched to the bounds, or tiled. The sizing, scale, offset and
// opacity live in the graphic's style (ImageFillStyleElement); the fill adds undo and redraw.
#include "images/ImageReference.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/KFWeakRef.h"
#include "KytoFoundation/Ref.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QVariantMap>

#include <mutex>

class BezierPath;
class Graphic;
class ImageFillStyleElement;
class KMAbstractDrawingView;
class QPainter;

// Serialises the drawing of PDF images across threads; taken only around that drawing.
extern std::mutex stupidPDFLock;

// What an image fill asks of its graphic beyond a graphic's geometry and filled area
// (`Graphic::solidPath`): the mirroring. The solid graphic implements it; a graphic without it
// is filled unmirrored.
class ImageFillHost {
public:
    virtual ~ImageFillHost() = default;
    // Scale (−1, 1) when flipped horizontally, (1, −1) vertically; identity otherwise.
    virtual QTransform flippednessTransform() const = 0;
};

class ImageFill : public KFObject {
public:
    // A scale this close to 1 leaves the image at its natural size.
    static constexpr qreal kUnitScaleTolerance = 0.01;
    // Neighbouring tiles overlap by this many device pixels, so that no seam shows between them.
    static constexpr qreal kTileOverlapPixels = 0.61;
    // The smallest tile side, in device pixels.
    static constexpr qreal kMinimumTilePixels = 2.0;
    // At most this many tiles are drawn one by one in one draw; a finer tiling (a tiny scale at a
    // high zoom) is painted as one pattern fill instead.
    static constexpr qint64 kMaxTilesPerDraw = 4096;

    // Once per process: registers the EMF slot with the image registry. Called by the
    // constructor; safe to call again.
    static void initialize();

    ImageFill();
    ~ImageFill() override;
    ImageFill(const ImageFill&) = delete;
    ImageFill& operator=(const ImageFill&) = delete;

    // The graphic that owns this fill (not owned).
    void setSolidGraphic(Graphic* graphic);
    Graphic* solidGraphic() const;
    // The element values of the class defaults, without undo (nothing without a graphic).
    void initDefaults();

    // Holds reference and redraws when it announces a change. No undo.
    void setImageReference(const Ref<ImageReference>& reference);
    ImageReference* imageReference() const { return m_imageReference.get(); }
    Ref<Image> image() const;
    Ref<Image> cachedImage() const;

    // The image-fill element of the graphic's style; null without a graphic.
    ImageFillStyleElement* imageFillStyle() const;
    qint32 imageSizing() const;
    float imageOpacity() const;
    QPointF imageOffset() const;
    float imageScale() const;
    // Undoable; unchanged values do nothing.
    void setImageSizing(qint32 sizing);
    void setImageOpacity(float opacity);
    void setImageOffset(QPointF offset);
    void setImageScale(float scale);

    bool isSimilarToImageFill(const ImageFill* other) const;

    // The entries merged into the graphic's own dictionary.
    QVariantMap propertyListRepresentation() const;
    // The same plus "Image", the reference's image dictionary (for style transfer).
    QVariantMap propertyListRepresentationWithFullImage() const;
    void loadPropertyListRepresentation(const QVariantMap& dictionary);

    // Image coordinates to canvas coordinates.
    QTransform imageTransformForView(const KMAbstractDrawingView* view) const;
    // Draws into the view's painter (nothing without a view or painter).
    void drawInView(KMAbstractDrawingView* view);
    // Draws into painter; view (may be null: plain drawing) supplies the pixel scale and the
    // preview choice.
    void drawWithPainter(QPainter& painter, KMAbstractDrawingView* view);

    // ---- Placement (shared by drawing and the transform) ------------------------------------
    // The natural size times the scale, unless the scale is within kUnitScaleTolerance of 1.
    static QSizeF scaledImageSize(const QSizeF& natural, float scale);
    // The manual placement of an image of size in bounds; offset (0, 0) centres it.
    static QPointF manualOrigin(const QRectF& bounds, const QSizeF& size, QPointF offset);
    // Rounds half to even, as the platform rounds to whole points.
    static QPointF wholePoints(QPointF point);
    struct TileGrid {
        QSizeF tileSize;
        qreal overlap = 0;
        qint64 columns = 0;
        qint64 rows = 0;
        QRectF bounds;
        qint64 count() const { return columns * rows; }
        // Tile (column, row): from the bounds' left and bottom edges, going right and up.
        QRectF tile(qint64 column, qint64 row) const;
    };
    static TileGrid tileGrid(const QRectF& bounds, const QSizeF& imageSize, qreal pixelsPerPoint);

private:
    void imageReferenceDidChange();
    void reportChange() const;
    template <typename Value>
    void setUndoably(Value newValue, Value oldValue, void (ImageFill::*setter)(Value),
                     void (ImageFillStyleElement::*store)(Value));
    // The placement rectangle of the manual and stretched sizings.
    QRectF placementRect(const QRectF& bounds, const QSizeF& natural, qreal pixelsPerPoint) const;
    void drawTiles(QPainter& painter, const Image& image, const QSizeF& natural, qreal pixelsPerPoint) const;

    Ref<ImageReference> m_imageReference;
    KFWeakRef<Graphic> m_graphic;
};
