#pragma once
// An image: a natural size in points and an ordered list of representations (bitmaps, PDF,
// PostScript, metafiles). It draws upright into the y-down views of the canvas, with a
// compositing mode and an opacity, and can keep a bitmap rendering of vector content.
#include "Graphics/ImageRep.h"
#include "Graphics/TIFFImageCodec.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <mutex>

class Image : public KFObject {
public:
    // When a rendering of the representation is kept for drawing: the platform's cache modes.
    enum class CacheMode { Default = 0, Always = 1, BySize = 2, Never = 3 };

    Image() = default;
    // An empty image of the given size, to receive representations.
    explicit Image(const QSizeF& size);

    // Decodes data (typeHint: a file extension or type, may be empty); empty with an error when
    // no representation could be made.
    static Ref<Image> imageWithData(const QByteArray& data, const QString& typeHint = {}, KMError* error = nullptr);
    static Ref<Image> imageWithContentsOfFile(const QString& path, KMError* error = nullptr);
    // An image of one bitmap representation holding pixels, with the given size in points (the
    // bitmap's own size when empty).
    static Ref<Image> imageWithBitmap(const QImage& pixels, const QSizeF& size = {});

    // The size set, else the first representation's.
    QSizeF size() const;
    void setSize(const QSizeF& size);
    bool isValid() const { return !m_representations.isEmpty() && !size().isEmpty(); }

    const QList<Ref<ImageRep>>& representations() const { return m_representations; }
    void addRepresentation(const Ref<ImageRep>& rep);
    void addRepresentations(const QList<Ref<ImageRep>>& reps);
    void removeRepresentation(const ImageRep* rep);
    // The first representation of class T, or null.
    template <typename T>
    T* imageRepOfClass() const
    {
        for (const Ref<ImageRep>& rep : m_representations) {
            if (auto* match = dynamic_cast<T*>(rep.get()))
                return match;
        }
        return nullptr;
    }

    CacheMode cacheMode() const { return m_cacheMode; }
    void setCacheMode(CacheMode mode);

    // Draws the image into rect of a y-down view, upright (first row at the top).
    void drawFlippedInRect(QPainter& painter, const QRectF& rect,
                           QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver,
                           qreal fraction = 1.0) const;
    // Draws the part fromRect (image points, y down; empty for all) into rect. In a y-up
    // coordinate system (a painter flipped by the caller) the image comes out upright, as the
    // platform draws into unflipped views; in a y-down painter it is mirrored vertically.
    void drawInRect(QPainter& painter, const QRectF& rect, const QRectF& fromRect = {},
                    QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver,
                    qreal fraction = 1.0) const;

    // Representations drawn in the background (PDF, PostScript): whether any is still being
    // made, and waiting until none is. Drawing into a widget never waits (a placeholder shows
    // until ImageRep::RenderingDidFinishNotification); other drawing waits.
    bool isRenderingPending() const;
    void finishRendering() const;

    // The image rendered into a bitmap of pixelSize (premultiplied ARGB, transparent ground).
    QImage renderedBitmap(const QSize& pixelSize) const;

    // TIFF data: every bitmap representation as a page; vector content rendered at 72 dpi.
    QByteArray TIFFRepresentation(KMError* error = nullptr) const;
    QByteArray TIFFRepresentationUsingCompression(TIFFCompression compression, float factor = 0,
                                                  KMError* error = nullptr) const;

private:
    // The representation that best serves a device area of pixelSize.
    const ImageRep* bestRepresentation(const QSizeF& devicePixels) const;
    void drawUpright(QPainter& painter, const QRectF& rect, const QRectF& fromRect,
                     QPainter::CompositionMode operation, qreal fraction) const;
    QImage cachedRendering(const ImageRep& rep, const QSize& pixelSize) const;

    QSizeF m_size;
    QList<Ref<ImageRep>> m_representations;
    CacheMode m_cacheMode = CacheMode::Default;
    mutable std::mutex m_cacheMutex;
    mutable QImage m_cache; // the last rendering kept for CacheMode::Always
};
