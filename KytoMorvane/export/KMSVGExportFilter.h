#pragma once
// The writer of one canvas as SVG.
#include "AppKit/Font.h"
#include "KytoFoundation/Ref.h"

#include <QAnyStringView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BezierPath;
class Color;
class DocumentJump;
class FillStyleElement;
class GraphDocument;
class Graphic;
class ImageFill;
class ImageReference;
class KMLayer;
class KMModel;
class KMSVGExportWrapper;
class LineEnd;
class LineStyleElement;
class ShadowStyleElement;
class SolidGraphic;
class StrokeStyleElement;
class TextArea;
class XMLCFXMLTreeSink;
class XMLMaker;
class XMLMakerElement;

extern const QString KMSVGNamespace;
extern const QString KMXLinkNamespace;
extern const QString KMDublinCoreNamespace;

// Writes one canvas, whole or some of its graphics, as one SVG 1.1 document. The package writer
// drives it: setup, beginModel, jump targets, writeGraphics, endModel, then xmlData once.
class KMSVGExportFilter {
public:
    KMSVGExportFilter();
    ~KMSVGExportFilter();

    // Background rectangle on by default; graphics of non-printing layers off by default.
    void setDrawBackground(bool draw) { m_includeBackgrounds = draw; }
    bool ignorePrintableSetting() const { return m_ignorePrintableSetting; }
    void setIgnorePrintableSetting(bool ignore) { m_ignorePrintableSetting = ignore; }
    // The package writer (not owned), asked for other canvases' files and for image files.
    void setResourceWrapper(KMSVGExportWrapper* wrapper) { m_resourcesWrapper = wrapper; }

    // Starts the document: prolog, the "svg" element sized in points (paper units per point
    // times the rectangle), metadata and the definitions, which a second sink fills from then on.
    void setupForRect(const QRectF& rect, double paperScale, const QDateTime& modificationDate);
    // The same with the canvas's drawing scale and the document's modification date.
    void setupForRect(const QRectF& rect, const KMModel* canvas, const GraphDocument* document);
    // The finished document; closes it, so it is asked for once.
    QByteArray xmlData();

    // Opens the canvas group with its title and background; endModel closes it.
    void beginModel(KMModel* canvas);
    void endModel();
    // Before anything is written: reserves, in the filters of the canvases these graphics' jumps
    // lead to, the ids of the graphics and the anchors of the view points they jump to.
    void declareJumpTargetsForGraphics(const QList<Graphic*>& graphics, KMModel* canvas);
    // The graphic's id, reserved on first request; its content is then grouped under that id.
    QString forwardReferenceToGraphic(const Graphic* graphic);
    // Writes the graphics (front first, as the canvas lists them) back to front, by layer.
    void writeGraphics(const QList<Graphic*>& graphics);
    // The fragment that shows the jump's target view in this document ("" for the file itself).
    QString referenceToDocumentView(const DocumentJump* jump);
    // The anchor at a point, declared now when it has none; its id.
    QString willReferenceViewPoint(QPointF point);

    // An id unused in this document: item, kind or both joined by "_", with "_2", "_3" ... when taken.
    QString allocateIdentifierForItem(const QString& item, const QString& kind);
    // "#" and the id of a filter that draws the shadow (and, for a shadow drawn beneath its
    // graphic, the graphic over it); similar shadows share one. Null for no drawing shadow.
    QString referenceToShadowFilter(const ShadowStyleElement* shadow);
    // "#" and the id of the colour stops of a gradient fill; similar fills share them.
    QString referenceToGenericGradient(const FillStyleElement* fill);
    // "url(#id)" of a gradient that places the generic one over the graphic's bounds.
    QString referenceToGradient(const FillStyleElement* fill, const Graphic* graphic);

    // "url(#id)" of a marker drawing the line end in the stroke's colour; like arrowheads share
    // one. Null without a line end, a stroke colour or an outline.
    QString referenceToArrow(const LineEnd* lineEnd, bool head, const LineStyleElement* style);

    // The colour attribute gets the colour's text, "none" when it has none; the opacity
    // attribute (when named) gets the alpha unless it is exactly 1.
    static void setColorOnAttributes(const std::optional<Color>& color, QAnyStringView colorAttribute,
                                     QAnyStringView opacityAttribute, XMLMakerElement* element);
    // The simplest element for the path, left open for its style; null for no path. Circles,
    // ellipses and rectangles whose dashes must start where the outline starts stay paths.
    static Ref<XMLMakerElement> openElementForPath(const BezierPath& path, bool keepPhase, XMLMaker* parent);

    // The id of a pattern that tiles the image at its natural size, made once per image and
    // written into element (null: the definitions). Null when the image has no file reference.
    QString tilePatternForImage(ImageReference* image, XMLMaker* element);
    // Describes the font once per document as a "font-face" definition.
    void useFont(const Font& font);
    // The font's remembered text attributes (family, size, style, variant, weight, stretch).
    void setFontAttributes(const Font& font, XMLMakerElement* element);

private:
    void writeGraphic(Graphic* graphic, XMLMaker* element);
    void writeShadowsOfGraphics(const QList<Graphic*>& graphics, const KMLayer* layer, XMLMaker* element);
    QString referenceForLink(const Graphic* graphic);
    QString referenceToViewPoint(QPointF point);
    void doStroke(const StrokeStyleElement* stroke, const BezierPath* path, XMLMaker* element);
    void setStrokeStyle(const StrokeStyleElement* stroke, XMLMakerElement* element);
    void setFillStyle(const FillStyleElement* fill, const Graphic* graphic, XMLMakerElement* element);
    void doFill(const FillStyleElement* fill, ImageFill* image, SolidGraphic* graphic, XMLMaker* element);
    void doTextArea(TextArea* text, SolidGraphic* graphic, XMLMaker* element);
    bool isWritten(const Graphic* graphic) const;
    // openElementForPath for the outlines of the graphics written: a shape's stroke mostly
    // follows the outline its fill just took, which is then written as that was, without being
    // examined and turned into path data again.
    Ref<XMLMakerElement> openElementForOutline(const BezierPath& path, bool keepPhase, XMLMaker* parent);

    bool m_includeBackgrounds = true;
    bool m_ignorePrintableSetting = false;
    Ref<XMLMakerElement> m_modelContainerElement;
    QHash<const Graphic*, QString> m_graphicNames;
    // A point's text ("x,y") to the id of its anchor.
    QHash<QString, QString> m_declaredViewPoints;
    KMSVGExportWrapper* m_resourcesWrapper = nullptr;
    // An image's file reference to its tile pattern's id.
    QHash<QString, QString> m_definedImageTilings;
    // A font (its name at its size) to its text attributes: name, value, name, value ...
    QHash<Font, QStringList> m_describedFonts;
    // The font whose attributes were written last, and they, as a start tag holds them.
    std::optional<Font> m_lastDescribedFont;
    std::string m_lastDescribedFontAttributes;
    KMModel* m_nonretainedCurrentModel = nullptr;
    // The last outline openElementForOutline wrote and what it found it to be.
    struct WrittenOutline;
    std::unique_ptr<WrittenOutline> m_lastOutline;

    Ref<XMLCFXMLTreeSink> m_svgDocument;
    Ref<XMLMakerElement> m_svgElement;
    Ref<XMLCFXMLTreeSink> m_defs;
    QSet<QString> m_fragmentIdentifiers;
    QList<Ref<const ShadowStyleElement>> m_definedShadows;
    QStringList m_definedShadowNames;
    QList<Ref<const FillStyleElement>> m_definedGradients;
    QStringList m_definedGradientNames;
    // Marker key (units, line width, outline, filled, colour) to the marker's id.
    QHash<QStringList, QString> m_definedArrowheads;
};
