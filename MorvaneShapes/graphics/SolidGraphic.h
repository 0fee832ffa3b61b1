#pragma once
// The filled, text-bearing graphic of a canvas and the base of every box-like shape: it owns a
// text area placed inside its bounds, an optional image drawn inside its outline, an optional
// label connection that makes it the label of a line, and the thumbnail of the outline views.
// Shaped and connected graphics derive from it; a plain solid graphic paints a canvas's
// background.
#include "graphics/KMMagneticGraphic.h"
#include "graphics/OutlineImageChit.h"
#include "images/ImageFill.h"

#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QVariantMap>

#include <memory>
#include <optional>

class AttributedString;
class ImageReference;
class KMLabelConnection;
class TextArea;

class SolidGraphic : public KMMagneticGraphic, public ImageFillHost {
public:
    // Autosizing codes: one number for text flow and word wrap together.
    enum Autosizing : qint32 {
        AutosizingFixed = 0,         // flow 0 (overflow), wrapping
        AutosizingFitOneLine = 1,    // flow 2, no wrap: the shape fits one line per paragraph
        AutosizingFitVertically = 2, // flow 2, wrapping: the height follows the text
        AutosizingClip = 3,          // flow 1, wrapping: the text is clipped to the shape
    };
    // Highlight styles answered by highlightStyleForPoint.
    enum : int { HighlightShape = 1, HighlightStroke = 8, HighlightText = 16, HighlightTextBorder = 32 };
    // The fixed pulse of a magnet target's highlight.
    static constexpr float kMagnetTargetThrob = 0.3333f;
    // The requested height of a plain click of a creation tool.
    static constexpr qreal kClickHeight = Graphic::kMinimumTopLevelSide; // points

    SolidGraphic();
    ~SolidGraphic() override;

    QString graphicType() const override;

    // ---- Style --------------------------------------------------------------------------------
    // Shadow, stroke, fill, image fill and text position, shared by every solid graphic class.
    Ref<MorvaneStyle> createDefaultStyle() override;
    // A new style with the elements a solid graphic draws with: shadow, stroke, fill, image fill
    // and text position, each at its defaults.
    static Ref<MorvaneStyle> makeDefaultStyle();
    MorvaneStyle* defaultStyle() const override;

    // ---- Life cycle and state -----------------------------------------------------------------
    void setLayer(KMLayer* layer) override;
    void deleteGraphic() override;
    void flipHorizontally() override;
    void flipVertically() override;
    // A stretched group's member that fits its text and holds some stops fitting it (keeping its
    // wrap), so that the stretched size sticks instead of snapping back to the text.
    void groupTranslateScale(Graphic* group, QPointF delta, QSizeF scale) override;
    // Mirrors x when flipped horizontally, then y when flipped vertically.
    QTransform flippednessTransform() const override;
    void lineStyleChanged() override;
    void convertFromColorProfile(const KAColorProfile* from, const KAColorProfile* to) override;
    bool shouldCache() const override;
    QRectF computeDrawingBoundsWithoutShadow() override;
    bool computeDrawingReachWithoutShadow(QRectF* reach, QRectF* core, ReachBound bound, bool* onLargerCanvas) override;

    // ---- Paths (the shaped graphic gives its shape's outline) ---------------------------------
    BezierPath* solidPath() override;
    virtual BezierPath* outlinePath();
    const BezierPath* bezierPath() const override;
    BezierPath* pathForStroke() override { return outlinePath(); }
    void fillPaths(QPainter& painter, const QBrush& paint) override;
    bool clipPaths(QPainter& painter) override;
    void quickdrawStrokePaths() override;
    void resetPath() override;

    // ---- Thumbnail of the outline views ---------------------------------------------------------
    bool outlineImageChitNeedsUpdate() const override;
    // Redraws the thumbnail when the drawing or shadow counters moved since it was drawn.
    QImage outlineImageChit();
    // Draws the thumbnail; the canvas view part installs the drawing (none: an empty image).
    using ImageChitDrawer = QImage (*)(SolidGraphic* graphic);
    static void setImageChitDrawer(ImageChitDrawer drawer);

    // ---- Drawing --------------------------------------------------------------------------------
    void drawInView(KMAbstractDrawingView* view) override;
    virtual void drawTextInView(KMAbstractDrawingView* view);
    void drawShadowInView(KMAbstractDrawingView* view) override;
    // While a line end or dragged item hovers: magnet n (1-based) or the whole outline, in
    // highlight mode; throb is the view's pulse.
    void drawTargetHighlightInView(KMAbstractDrawingView* view, int targetInfo, int mode, float throb);
    // PICT output: what QuickDraw cannot show is rastered over the background image.
    void drawQuickdrawWithBackgroundImage(const QImage& background, const QRectF& backgroundRect) override;
    // What the PICT output rasters for the current settings (exposed for the picture writer).
    struct QuickdrawRaster {
        bool shadow = false;
        bool fill = false;
        bool text = false;
        bool any() const { return shadow || fill || text; }
    };
    QuickdrawRaster quickdrawRaster() const;
    // The largest side of the rastered part of a picture: picture coordinates are 16-bit.
    static constexpr int kMaxQuickdrawRasterSide = 0x7FFF; // pixels

    // ---- Hit testing ----------------------------------------------------------------------------
    bool isHitByPoint(QPointF point, qreal padding) const override;
    bool intersectsRect(const QRectF& rect) override;
    int highlightStyleForPoint(QPointF point, KMAbstractDrawingView* view) const override;
    bool hasSolidFill() const override;

    // ---- Text placement ---------------------------------------------------------------------------
    TextArea* textArea() const { return m_text.get(); }
    QRectF textBoundsForGraphicBounds(const QRectF& bounds) const;
    QRectF boundsForTextRect(const QRectF& textRect) const;
    QRectF textRect() const { return textBoundsForGraphicBounds(bounds()); }
    void setTextBounds() override;
    QRectF textFrame() const;
    bool sizesToFitText() const override;
    bool hasNaturalSize() const override { return !sizesToFitText(); }
    void sizeToFitText();
    void textAreaDidChangeSize(TextArea* text) override;
    QSizeF minimumSize() const override;
    QSizeF naturalSizeIfFree() const override;
    void textIsEmpty(TextArea* text) override;
    virtual QRectF defaultTextScale() const { return {0, 0, 1, 1}; }

    qint32 autosizing() const;
    static qint32 autosizingForFlow(qint32 flow, bool wrap);
    void setAutosizing(qint32 code);
    QRectF textScale() const;
    bool textUseDefaultScale() const { return m_textUseDefaultScale; }
    qint32 textPlacement() const;
    qint32 textFlow() const;
    bool autoWrap() const;
    float textRotation() const;
    bool textUseRelativeRotation() const;
    void setTextPlacement(qint32 placement);
    void setTextFlowAutoWrap(qint32 flow, bool wrap);
    void setTextFlow(qint32 flow);
    void setAutoWrap(bool wrap);
    void setTextScale(const QRectF& unitRect);
    // Whether setTextScale(unitRect) would change no setting: a graphic off a canvas that keeps
    // the default scale while its default style is unmade. Such a call only places the text and
    // tells of a change.
    bool textScaleStaysDefault(const QRectF& unitRect) const;
    void setTextUseDefaultTextScale(bool flag);
    void setTextRotation(float degrees);
    void setTextUseRelativeRotation(bool relative);

    void setTextContents(const AttributedString& contents);
    qint32 horizontalAlignment() const;
    bool isEditable() const override { return !isLocked(); }
    void addText(QList<TextArea*>& texts) override;
    void addEditableText(QList<TextArea*>& texts) override;
    void updateDisplayContentsForModel(KMModel* model) override;
    // A text is quiet when it was last found holding no variable tag and no display copy, and its
    // characters have not changed since (then it has none still, and none to make). A canvas view
    // asks each shape it shows to bring its text's display up to date and whether its text lets
    // it be cached; reading the text area of each of thousands for that waits for memory every
    // time, so the answer is noted (textKnownQuiet) and any change of characters clears it.
    void textCharactersDidChange() override { setTextKnownQuiet(false); }
    // Looks whether the text is quiet and notes it if so; true when it is. Reading a document
    // asks it of each graphic as it is built, while its text is at hand on the building thread,
    // so that placing and showing thousands of them need not visit their texts again.
    bool noteWhetherTextIsQuiet();

    // ---- Line labels ------------------------------------------------------------------------------
    KMLabelConnection* labelConnection() const { return m_labelConnection.get(); }
    // A label turned by hand keeps the rotation it was given (rotation type 4).
    bool rotateKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;
    bool isLineLabel() const override { return bool(m_labelConnection); }
    Graphic* labelConnectionLine() const override;
    void setLabelConnection(const Ref<KMLabelConnection>& connection);
    void computeLabelLocation();
    // The label menu's actions, each through the connection's undoable setters: back to the
    // middle of the line, to the middle of the current segment, and the rotation type (the
    // menu item's tag: 0 horizontal, 1 vertical, 2 parallel, 3 perpendicular).
    void contextLabelCenter();
    void contextLabelCenterSegment();
    void contextLabelOrientation(qint32 rotationType);
    void connectionDidMove(Connection* connection) override;
    void connectionDidDelete(Connection* connection) override;
    bool canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const override;
    // The label's new segment position when centred on its current segment of a path with
    // elementCount elements; a path of fewer than two elements has one segment (centre 0.5).
    static float centeredSegmentPosition(float segmentPosition, qsizetype elementCount);

    // ---- Archive ----------------------------------------------------------------------------------
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;
    void restoreFromArchiveWithContext(KMImportContext* context) override;
    // The seven text position keys ("FitText", "Wrap", "Flow", "TextPlacement",
    // "AbsoluteRotation", "TextRotation", "TextRelativeArea").
    void addTextPositionAttributesToDictionary(QVariantMap& dictionary) const;
    void loadTextPositionAttributesFromDictionary(const QVariantMap& dictionary);
    void loadTextPositionAttributesFromReader(const KFDictionaryReader& dictionary);

    // ---- Styles -----------------------------------------------------------------------------------
    bool canApplyStyle(const QVariantMap& styleDictionary) const override;
    void applyStyle(const QVariantMap& styleDictionary) override;
    void addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const override;
    // The "FontStyle" data of the text's paragraph fonts; none when the text has none.
    std::optional<QByteArray> fontStyleData() const;
    bool isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const override;
    bool hasEquivalentPrototypeAsGraphic(const Graphic* other) const override;

    // ---- Images -----------------------------------------------------------------------------------
    ImageFill* imageFill() const { return m_imageFill.get(); }
    Ref<Image> image() const;
    bool hasImageSize() const override { return bool(m_imageFill); }
    void setImageReference(const Ref<ImageReference>& reference);
    void setImageFillUndoable(const Ref<ImageFill>& fill);
    void sizeToFitImage() override;
    void makeNaturalSize() override;
    // The size makeNaturalSize gives: the image's aspect ratio, or a square without an image.
    static QSizeF naturalSizeForImage(const QSizeF& size, const QSizeF& imageSize);
    bool hasLinkBack() const override;
    bool doubleClick(QPointF point, KMAbstractDrawingView* view) override;

    // ---- Contextual actions -----------------------------------------------------------------------
    // Opens the linked image's file: image and document types at once, anything else only once
    // the workspace's confirmation agrees.
    bool contextAliasOpen();
    void contextAliasReveal();
    void contextAliasEmbed();
    // The label's position and orientation submenus, and the linked image's submenu, each
    // present only when the graphic is a label or holds a linked image.
    void addContextualItemsToMenu(QMenu* menu, QPointF point) override;

protected:
    void loadPropertyListFromReader(const KFDictionaryReader& dict, KMImportContext* context);
    // The step of init that needs the style: the text area is made and placed.
    void didFinishInit() override;
    void prepareDeferredStyle(MorvaneStyle& style) const override;
    // The text area this graphic owns, made once by init.
    virtual Ref<TextArea> makeTextArea();
    bool isBackgroundOfSubgraph() const;
    // The text-position element, never null for a graphic made with its default style.
    TextPositionStyleElement* textElement() const;
    // Applies the canvas alignment rule to a new size and sets the bounds.
    void setSizeKeepingAlignment(const QSizeF& size);

private:
    // The background's matching part with the rastered shadow, fill, image and text over it, placed
    // into the picture being recorded at the graphic's integral drawing bounds.
    void drawQuickdrawRaster(const QuickdrawRaster& raster, const QImage& background, const QRectF& backgroundRect);
    // Links the reference's image to the file at path, or embeds it for an empty path; undoable.
    void setLinkedImagePath(ImageReference* reference, const QString& path);
    bool drawsAsDegenerate(KMAbstractDrawingView* view) const;

    Ref<KMLabelConnection> m_labelConnection;
    Ref<TextArea> m_text;
    Ref<ImageFill> m_imageFill;
    bool m_textUseDefaultScale = true;
    OutlineImageChit m_outlineImageChit;
    std::unique_ptr<BezierPath> m_rectPath; // the bounds as a path, rebuilt by resetPath
};
