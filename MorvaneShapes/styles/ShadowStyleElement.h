#pragma once
// The drop shadow of a style: a blurred silhouette of the graphic in the shadow colour, offset by
// a vector. Its colour and draws flag report the shadow change bit. The graphic is rendered into
// an image, whose alpha is blurred and tinted (ShadowTentBlur) and drawn at the offset; the canvas
// caches call the rendering steps from worker threads with their own images, and the element
// draws itself directly where nothing is cached.
#include "styles/ColorStyleElement.h"

#include <QPointF>
#include <QRectF>

class GraphicCacheDrawing;
class QImage;
struct RenderedShadow;

extern const QString ShadowVectorKey; // "ShadowVector"
extern const QString FuzzinessKey;    // "Fuzziness"
extern const QString BeneathKey;      // "Beneath"

class ShadowStyleElement : public ColorStyleElement {
public:
    // Each coordinate of the vector is kept within this, in points.
    static constexpr float kMaxShadowVector = 10000.0f; // points
    // The blur radius is kept within this: beyond a few dozen points the 64-tap blur widens no
    // further, and a larger radius would only grow the image.
    static constexpr float kMaxFuzziness = 1000.0f; // points
    // Direct drawing is skipped in views showing less than this.
    static constexpr double kMinDirectPixelsPerPoint = 0.25;
    // A shadow image is rendered at a lower resolution rather than beyond these.
    static constexpr qint64 kMaxShadowImagePixels = qint64(1) << 26; // pixels
    static constexpr int kMaxShadowImageSide = 32768;                // pixels

    ShadowStyleElement();
    ~ShadowStyleElement() override;
    MORVANE_STYLE_ELEMENT_FACTORY(ShadowStyleElement)

    Color defaultColor() const override { return Color::colorWithCalibratedWhite(0, 0.75); }
    qint32 changeType() const override { return 0x4; }
    virtual QPointF defaultShadowVector() const { return {0, 4}; }
    virtual float defaultFuzziness() const { return 8.0f; }

    QPointF shadowVector() const { return m_vector; } // points, y down
    float fuzziness() const { return m_fuzziness; }   // blur radius in points
    bool drawImmediatelyBeneath() const { return m_beneath; }
    // Undoable, announced with willChange; none propagates to dependent canvases. The vector's
    // coordinates are clamped to ±kMaxShadowVector (reporting 0x8), the fuzziness to
    // 0..kMaxFuzziness (reporting 0x4).
    void setShadowVector(QPointF vector);
    void setFuzziness(float fuzziness);
    void setDrawImmediatelyBeneath(bool beneath);
    // Reports the shadow change before the colour element's own setter runs.
    void setDraws(bool draws) override;

    bool isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const override;
    QString shortHumanReadableDescription(quint32 filterMask) const override;
    void addStyle(quint32 filterMask, QVariantMap& dictionary) const override;
    QVariantMap propertyListRepresentation(KMStyleExportContext* context,
                                           const StyleElement* defaultElement) const override;
    // Missing keys give the class defaults, not the values held before; values are clamped as
    // the setters clamp them. Nothing is registered for undo or reported.
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context) override;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QString& key, const QVariant& value) override;

    // The area the shadow image covers before the vector moves it: the graphic's drawing bounds
    // without shadow grown by fuzziness + 1 on every side, its size rounded up to whole points.
    QRectF shadowFrameWithoutVector() const;
    // Renders the shadow into image (made premultiplied ARGB of the frame's size at
    // pixelsPerPoint, or less where that would be too large): the graphic drawn through
    // graphicCache when given, else directly for view; its alpha blurred and tinted, or only
    // tinted when the blur fails. Runs on drawing threads; touches only image and the graphic.
    void drawWithoutVectorIntoImage(QImage& image, float pixelsPerPoint, KMAbstractDrawingView* view,
                                    GraphicCacheDrawing* graphicCache) const;
    // Draws a rendered image at its place, the frame moved by the vector.
    void drawShadowImage(const QImage& image, KMAbstractDrawingView* view) const;
    // Renders and draws the shadow for view, without caches: only the part of the frame the
    // view's painter can show (with the blur's reach around it) is rendered.
    void drawInView(KMAbstractDrawingView* view) override;

protected:
    void copySettingsTo(StyleElement& copy) const override;

private:
    // The steps of the undoable setters: announce, register the inverse, store, report bits.
    template <typename Value>
    void changeAnnounced(Value& field, Value value, void (ShadowStyleElement::*setter)(Value), qint32 bits,
                         const char* setting);

    // The shadow of the frame rendered at pixelsPerPoint (or less, within the image limits): its
    // blurred coverage, or the unblurred silhouette tinted where the blur fails; none when empty.
    // The silhouette may be painted in reusable (whose pixels are then undefined).
    RenderedShadow renderFrame(const QRectF& frame, float pixelsPerPoint, KMAbstractDrawingView* view,
                               GraphicCacheDrawing* graphicCache, QImage* reusable) const;
    // A shadow handed to view's sink, or else painted with view's painter, into destination.
    void drawInFrame(const RenderedShadow& shadow, const QRectF& destination, KMAbstractDrawingView* view) const;
    // The part of frame whose shadow view's painter can show, blur margin included; the whole
    // frame when the painter does not tell, empty when nothing shows.
    QRectF shownPartOfFrame(const QRectF& frame, KMAbstractDrawingView* view) const;

    QPointF m_vector{0, 4};
    float m_fuzziness = 8.0f;
    bool m_beneath = false;
};
