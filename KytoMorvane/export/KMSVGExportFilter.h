#pragma once
// The writer of one canvas as SVG.
#include "KytoFoundation/Ref.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class BezierPath;
class Color;
class FillStyleElement;
class Graphic;
class LineEnd;
class LineStyleElement;
class ShadowStyleElement;
class XMLCFXMLTreeSink;
class XMLMaker;
class XMLMakerElement;

extern const QString KMSVGNamespace;
extern const QString KMXLinkNamespace;
extern const QString KMDublinCoreNamespace;


class KMSVGExportFilter {
public:
    KMSVGExportFilter();
    ~KMSVGExportFilter();

    // Starts the document: prolog, the "svg" element sized in points (paper units per point
    // times the rectangle), metadata and the definitions, which a second sink fills from then on.
    void setupForRect(const QRectF& rect, double paperScale, const QDateTime& modificationDate);
    // The finished document; closes it, so it is asked for once.
    QByteArray xmlData();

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
    static void setColorOnAttributes(const std::optional<Color>& color, const QString& colorAttribute,
                                     const QString& opacityAttribute, XMLMakerElement* element);
    // The simplest element for the path, left open for its style; null for no path. Circles,
    // ellipses and rectangles whose dashes must start where the outline starts stay paths.
    static Ref<XMLMakerElement> openElementForPath(const BezierPath& path, bool keepPhase, XMLMaker* parent);

private:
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
