#pragma once
// The ordinary shape of a diagram (box, circle, stencil shape, text-only shape): a solid graphic
// whose outline, fill area, text rectangle and connection centre come from a shape of the shape
// registry, "Rectangle" by default. Editable shapes (Bézier shapes) expose their points as knobs
// 11 and up; a shape that fits its text follows the text when resized.
#include "graphics/SolidGraphic.h"
#include "shapes/ShapeHost.h"

class Shape;

class ShapedGraphic : public SolidGraphic, public ShapeHost {
public:
    // The shape a new graphic and an unknown class of shape start with.
    static const QString kDefaultShapeName; // "Rectangle"
    // The corner radius that the old "RoundedRectangle" shape name stands for.
    static constexpr float kLegacyRoundedRectangleRadius = 5; // points
    // Only knobs 2 and 6 (the middle of the left and right sides) resize a shape that fits its
    // text.
    static constexpr quint32 kFitTextKnobMask = 0x44;
    // Outlines with more elements than this are highlighted from a cached image.
    static constexpr int kCachedHighlightElementCount = 20;

    ShapedGraphic();
    ~ShapedGraphic() override;

    QString graphicType() const override;

    // ---- Shape -------------------------------------------------------------------------------
    Shape* shape() const { return m_shape.get(); }
    // Undoable; null is ignored.
    void setShape(const Ref<Shape>& shape);
    QRectF defaultTextScale() const override;

    // ---- Paths and geometry ------------------------------------------------------------------
    BezierPath* outlinePath() override;
    BezierPath* solidPath() override;
    QPointF connectionCenter() const override;
    void resetPath() override;
    bool shouldCacheHighlight() const override;
    QString shortHumanReadableDescription() const override;
    void setLayer(KMLayer* layer) override;
    void reallySetBounds(const QRectF& bounds) override;
    quint32 knobMask() const override;
    // The bounds for a requested rectangle under the rules of shapes that fit their text.
    QRectF boundsForRequestedBounds(const QRectF& requested);

    // ---- Editable shapes -----------------------------------------------------------------------
    bool isEditableShape() const;
    QPointF knobLocation(int knob) const;
    void moveKnob(int knob, QPointF offset);
    void deleteKnob(int knob);
    bool doubleClick(QPointF point, KMAbstractDrawingView* view) override;

    // ---- Handles and tracking (ShapedGraphicTracking.cpp) ----------------------------------------
    // With Command and Option held the shape's own knobs win over the frame handles; while the
    // view has knobs of the shape selected only the shape's knobs count.
    int knobUnderPoint(QPointF point, float knobScale, int* knobType, KMAbstractDrawingView* view) const override;
    void drawHandlesInView(KMAbstractDrawingView* view) override;
    // Knobs above 10 are the shape's, dragged in one bounds manipulation.
    void trackKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;
    // A shape that fits its text wraps it when the creation drag made it wider than it began.
    bool createWithEvent(const Event& event, KMAbstractDrawingView* view) override;
    // A text shape being created spans the drag horizontally, centred on the pointer vertically.
    void updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view) override;
    // A shape that fits its text is centred in the icon.
    QTransform toolbarImageTransform(QSizeF size) const override;
    bool areKnobsOverlapping(float knobScale) const override { return SolidGraphic::areKnobsOverlapping(knobScale); }
    bool shouldHighlightKnob(KMAbstractDrawingView* view, int knob) const override;

    // ---- Drawing ----------------------------------------------------------------------------------
    // While a shape is being created its text area is framed (so an empty text shape shows where
    // typing will go) and the drawing kept to the frame; a one-line text is left to the editor.
    virtual bool drawTextCreationBox() const { return true; }
    void drawInView(KMAbstractDrawingView* view) override;
    void drawTextInView(KMAbstractDrawingView* view) override;
    static constexpr qreal kCreationBoxMargin = 1; // points
    void contextMakeEditable();
    void contextMakeCustom();

    // ---- Styles and archive --------------------------------------------------------------------
    bool canApplyStyle(const QVariantMap& styleDictionary) const override;
    void applyStyle(const QVariantMap& styleDictionary) override;
    void addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const override;
    bool isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const override;
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;
    void loadPropertyListWithReader(const KFDictionaryReader& dictionary, KMImportContext* context) override;

    // ---- What the shape asks of its graphic ----------------------------------------------------
    QTransform transform() const override { return SolidGraphic::transform(); }
    QTransform flippednessTransform() const override { return SolidGraphic::flippednessTransform(); }
    float cornerRadius() const override;
    int strokeLineWidth() const override { return SolidGraphic::strokeLineWidth(); }
    QRectF bounds() const override { return SolidGraphic::bounds(); }
    float rotation() const override { return SolidGraphic::rotation(); }
    bool isFlippedHorizontally() const override { return SolidGraphic::isFlippedHorizontally(); }
    bool isFlippedVertically() const override { return SolidGraphic::isFlippedVertically(); }
    bool hasModel() const override { return model() != nullptr; }
    UndoManager* undoManager() const override { return SolidGraphic::undoManager(); }
    void prepareUndoToDisplayTheActiveDocument() override;
    void willChange() override { SolidGraphic::willChange(); }
    void didChange(qint32 bits) override { SolidGraphic::didChange(bits); }
    void containedGraphicDidChangeBounds() override;
    void resetConnections() override { SolidGraphic::resetConnections(); }
    void deleteGraphic() override { SolidGraphic::deleteGraphic(); }
    void updateBoundsFromShape(const QRectF& bounds) override;
    bool sizesToFitText() const override { return SolidGraphic::sizesToFitText(); }
    void setTextFlow(qint32 flow) override { SolidGraphic::setTextFlow(flow); }
    bool textUseDefaultScale() const override { return SolidGraphic::textUseDefaultScale(); }
    TextPositionStyleElement* textPositionStyle() const override { return SolidGraphic::textPositionStyle(); }
    void setTextBounds() override { SolidGraphic::setTextBounds(); }

protected:
    void didFinishInit() override;

private:
    void installShape(const Ref<Shape>& shape);
    // The shape with its outline built for the current geometry (built here if it was dropped).
    Shape* shapeWithOutline() const;

    Ref<Shape> m_shape;
    float m_creationWidth = 0;
    // While a graphic is set up or read, its geometry, shape and style change many times: the
    // outline is dropped instead of rebuilt, and built once when the graphic is put on a layer
    // or by its first reader.
    bool m_outlineDeferred = false;
};
