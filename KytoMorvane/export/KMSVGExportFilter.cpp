/*
 * Builds an SVG 1.1 document as a tree of XML sinks and hands out references to definitions shared
 * by its graphics. setupForRect has to come first: it opens the root and leaves m_defs as a second
 * sink on the definitions element, so that filters, gradients and markers can be added while the
 * drawing goes on. Shadows, generic gradients and arrowheads are looked up among those already
 * written and added only when none matches, with identifiers drawn from one common set. The path
 * functions pick the plainest element that can show an outline. xmlData closes the sinks and
 * yields the text, so it comes last.
 */
#include "export/KMSVGExportFilter.h"

#include "export/KMSVGSupport.h"
#include "export/XMLCFXMLTreeSink.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "geometry/SimpleShape.h"
#include "graphics/Graphic.h"
#include "shapes/LineEnd.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/ShadowStyleElement.h"

#include <QCoreApplication>
#include <QTransform>
#include <QUrl>

#include <cmath>

// XML compares namespace names as plain text, so these three must stay letter for letter as they
// are, the http scheme and the trailing slash included.
const QString KMSVGNamespace = QStringLiteral("http://www.w3.org/2000/svg");
const QString KMXLinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");
const QString KMDublinCoreNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");

namespace {

// A Gaussian's standard deviation that spreads like a blur of this radius.
constexpr double kStandardDeviationPerFuzziness = 0.436;
// The shadow test of similarity: drawing flag, colour, blur, offset and placement.
constexpr quint32 kShadowSimilarityMask = 4;
// Handed to KMStringForSVGLength as the unit of the root's width and height.
constexpr unsigned kPointsUnitCode = 9;
// Marker scales this close to 1 leave the outline as it is.
constexpr double kMarkerScaleTolerance = 0.001;
// The fill test of similarity: type and colours.
constexpr quint32 kFillSimilarityMask = 1;

} // namespace

// The last outline openElementForOutline was given, with what was worked out for it. A fresh one
// holds an empty path; empty paths are turned away before the comparison, so the first real
// outline differs from it and gets examined.
struct KMSVGExportFilter::WrittenOutline {
    BezierPath path;
    bool simple = false;
    KMSimpleShape shape;
    std::optional<std::string> data; // its "d" attribute, made when first written whole
};

KMSVGExportFilter::KMSVGExportFilter() = default;

KMSVGExportFilter::~KMSVGExportFilter()
{
    // Closing breaks the holds between the sinks and their open elements.
    if (m_defs)
        m_defs->close();
    // Both sinks are null when setupForRect was never called. After xmlData they have been closed
    // already, and close is called on them once more here.
    if (m_svgDocument)
        m_svgDocument->close();
}

// The view box keeps canvas units while width and height carry the paper scale: a rectangle of 200
// by 100 at scale 0.5 gets a view box 200 by 100 and a size of 100 by 50, so the drawing itself
// needs no scaling.
void KMSVGExportFilter::setupForRect(const QRectF& rect, double paperScale, const QDateTime& modificationDate)
{
    m_svgDocument = makeRef<XMLCFXMLTreeSink>();
    m_svgDocument->addXMLDeclaration();
    m_svgDocument->addDoctype(QStringLiteral("svg"), QStringLiteral("-//W3C//DTD SVG 1.1//EN"),
                              QStringLiteral("http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd"));
    m_svgElement = m_svgDocument->openElement(QStringLiteral("svg"), KMSVGNamespace, KMSVGNamespace);
    // Called for its effect, not its result: it ties the prefix to the namespace on the root,
    // above the definitions whose href attributes use it.
    m_svgElement->prefixForNamespace(KMXLinkNamespace, QStringLiteral("xl"));
    m_svgElement->addAttribute("version", "1.1");
    setViewBox(m_svgElement.get(), float(rect.x()), float(rect.y()), float(rect.width()), float(rect.height()));
    m_svgElement->addAttribute("width", KMStringForSVGLength(paperScale * rect.width(), kPointsUnitCode));
    m_svgElement->addAttribute("height", KMStringForSVGLength(paperScale * rect.height(), kPointsUnitCode));

    auto metadata = m_svgElement->openElement(QStringLiteral("metadata"));
    metadata->prefixForNamespace(KMDublinCoreNamespace, QStringLiteral("dc"));
    // An invalid date falls back to the present moment. The change to UTC is what makes the Z
    // appended below true: 14:30 at two hours ahead is written as 12:30Z.
    const QDateTime date = (modificationDate.isValid() ? modificationDate : QDateTime::currentDateTimeUtc()).toUTC();
    metadata->openElement(QStringLiteral("date"), KMDublinCoreNamespace)
        ->addString(date.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char('Z'));
    // Closes the date element, which the chained call above opened without keeping it in a
    // variable.
    metadata->openChild()->close();
    metadata->addComment(QStringLiteral(" Produced by %1 %2 ")
                             .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
    metadata->close();

    auto defs = m_svgElement->openElement(QStringLiteral("defs"));
    defs->addString(QString());
    defs->close();
    // The definitions element just closed is the last node of the "svg" element.
    XMLTreeNode* svgNode = m_svgDocument->currentTreeNode();
    // The sink works on a node inside the document's own tree, so a definition added at any later
    // time still lands here, ahead of the drawing. The definitions element had to be closed first,
    // or the current node would not be the root.
    m_defs = makeRef<XMLCFXMLTreeSink>(svgNode->sharedChild(svgNode->lastChild()));
    // This sink starts below the root, so it has to learn the prefixes declared above it before it
    // writes names in those namespaces.
    m_defs->learnAncestralNamespaces();
}

QByteArray KMSVGExportFilter::xmlData()
{
    if (!m_svgDocument)
        return QByteArray();
    // The order goes from the inside out: the open model, the resources wrapper, the definitions,
    // the root, then the document. The end of line is added between root and document so that it
    // follows the root's end tag.
    endModel();
    m_resourcesWrapper = nullptr;
    m_defs->close();
    m_svgElement->close();
    m_svgDocument->addEOL();
    m_svgDocument->close();
    return m_svgDocument->xmlData();
}

// Joins item and kind with an underscore and numbers repeats from 2, the bare name being the
// first. Obj with Gradient gives Obj_Gradient, then Obj_Gradient_2; no item with Shadow gives
// Shadow, then Shadow_2. The set of used names spans all kinds, as an id must be unique in the
// whole document.
QString KMSVGExportFilter::allocateIdentifierForItem(const QString& item, const QString& kind)
{
    QString base;
    if (item.isEmpty())
        base = kind.isEmpty() ? QStringLiteral("i") : kind;
    else
        base = kind.isEmpty() ? item : item + QLatin1Char('_') + kind;
    QString name = base;
    for (int suffix = 2; m_fragmentIdentifiers.contains(name); ++suffix)
        name = base + QStringLiteral("_%1").arg(suffix);
    m_fragmentIdentifiers.insert(name);
    return name;
}

// Chains blur, offset, colour and merge, with current naming the input of the next step. A step is
// written only when needed and names its result only if another follows. Opaque black with
// fuzziness 5, offset (2, 3) and not beneath gives a blur of deviation 2.18 named blur, then an
// unnamed offset reading it. The answer is #id without url(), or an empty string when no shadow is
// drawn.
QString KMSVGExportFilter::referenceToShadowFilter(const ShadowStyleElement* shadow)
{
    if (!shadow || !shadow->draws())
        return QString();
    for (qsizetype i = 0; i < m_definedShadows.size(); ++i)
        if (m_definedShadows.at(i)->isSimilarToStyleElement(shadow, kShadowSimilarityMask))
            return m_definedShadowNames.at(i);

    const QPointF offset = shadow->shadowVector();
    const bool moved = !offset.isNull();
    // Opaque black in any colour space: the blurred alpha is already black.
    const std::optional<Color> rgb = shadow->color().calibratedRGBColor();
    // A colour that cannot be turned into RGB counts as coloured, and so does translucent black,
    // since its alpha can only be applied through the flood's opacity.
    const bool coloured = !rgb || rgb->redComponent() != 0 || rgb->greenComponent() != 0 || rgb->blueComponent() != 0
                          || rgb->alphaComponent() != 1;
    const bool beneath = shadow->drawImmediatelyBeneath();
    const QString id = allocateIdentifierForItem(QString(), QStringLiteral("Shadow"));
    auto filter = m_defs->openElement(QStringLiteral("filter"), KMSVGNamespace, KMSVGNamespace);
    filter->addAttribute("id", id);
    // With the default units the filter region would follow the shape's bounding box, cutting off
    // shadows that fall far from it and failing for a box without height, such as that of a level
    // line.
    filter->addAttribute("filterUnits", "userSpaceOnUse");
    QString current = QStringLiteral("SourceAlpha");
    if (shadow->fuzziness() > 0) {
        auto blur = filter->openElement(QStringLiteral("feGaussianBlur"));
        blur->addAttribute("in", "SourceAlpha");
        if (moved || coloured || beneath)
            blur->addAttribute("result", "blur");
        setAttributeFromNumber(blur.get(), "stdDeviation",
                               float(shadow->fuzziness() * kStandardDeviationPerFuzziness));
        blur->close();
        current = QStringLiteral("blur");
    }
    if (moved) {
        auto feOffset = filter->openElement(QStringLiteral("feOffset"));
        feOffset->addAttribute("in", current);
        if (coloured || beneath)
            feOffset->addAttribute("result", "offset");
        setAttributesFromPoint(feOffset.get(), "dx", "dy", float(offset.x()), float(offset.y()));
        feOffset->close();
        current = QStringLiteral("offset");
    }
    if (coloured) {
        auto flood = filter->openElement(QStringLiteral("feFlood"));
        setColorOnAttributes(shadow->color(), "flood-color", "flood-opacity", flood.get());
        flood->addAttribute("result", "flood");
        flood->close();
        // The operator in keeps the flood where the shadow has alpha and in proportion to it, so a
        // blurred edge of half alpha takes half the flood's opacity.
        auto composite = filter->openElement(QStringLiteral("feComposite"));
        composite->addAttribute("in", "flood");
        composite->addAttribute("in2", current);
        composite->addAttribute("operator", "in");
        if (beneath)
            composite->addAttribute("result", "color");
        composite->close();
        current = QStringLiteral("color");
    }
    // Later merge nodes are painted over earlier ones, so the graphic must come second. Without
    // this step the filter yields the shadow alone.
    if (beneath) {
        auto merge = filter->openElement(QStringLiteral("feMerge"));
        merge->openElement(QStringLiteral("feMergeNode"))->addAttribute("in", current);
        merge->openChild()->close();
        merge->openElement(QStringLiteral("feMergeNode"))->addAttribute("in", "SourceGraphic");
        merge->openChild()->close();
        merge->close();
    }
    filter->close();
    const QString reference = QLatin1Char('#') + id;
    // The two lists grow together because an index found in the first is used in the second. The
    // reference held here keeps the style alive for later comparisons.
    m_definedShadows.append(Ref<const ShadowStyleElement>(shadow));
    m_definedShadowNames.append(reference);
    return reference;
}

void KMSVGExportFilter::setColorOnAttributes(const std::optional<Color>& color, QAnyStringView colorAttribute,
                                             QAnyStringView opacityAttribute, XMLMakerElement* element)
{
    // A missing colour and one that CSS cannot express both become none, and no opacity is written
    // for them.
    if (!color || !addCSS2Representation(element, colorAttribute, *color)) {
        element->addAttribute(colorAttribute, QStringLiteral("none"));
        return;
    }
    // An alpha of 1 is left out because it is SVG's default. An empty attribute name means that
    // the caller does not want the alpha written.
    if (!opacityAttribute.isEmpty() && color->alphaComponent() != 1.0)
        element->addAttribute(opacityAttribute, KMCreateStringForSVGCoordinate(float(color->alphaComponent())));
}

namespace {

// The path data as the start tag holds its attribute: ASCII that needs no escaping.
std::string pathDataAttribute(const BezierPath& path)
{
    // The leading space parts the attribute from whatever stands before it in the start tag.
    return " d=\"" + svgPathData(path) + '"';
}

// The element for a path found simple (shape) or not; pathData gives its "d" attribute when it is
// written whole.
template <class PathData>
Ref<XMLMakerElement> openElementOfForm(bool simple, const KMSimpleShape& shape, bool keepPhase, XMLMaker* parent,
                                       PathData&& pathData)
{
    // The meaning of the points depends on the kind: two ends for a line, the centre for a circle
    // or ellipse, two opposite corners for a rectangle. With keepPhase those closed kinds are
    // written as paths, because their SVG elements fix their own starting point and direction,
    // which would shift a dash pattern. A line keeps its ends in order and needs no such care.
    const QPointF* p = shape.points;
    if (simple && shape.kind == KMSimpleShape::Line) {
        auto element = parent->openElement(QStringLiteral("line"));
        setAttributesFromPoint(element.get(), "x1", "y1", float(p[0].x()), float(p[0].y()));
        setAttributesFromPoint(element.get(), "x2", "y2", float(p[1].x()), float(p[1].y()));
        return element;
    }
    if (simple && !keepPhase && shape.kind == KMSimpleShape::Circle) {
        auto element = parent->openElement(QStringLiteral("circle"));
        setAttributesFromPoint(element.get(), "cx", "cy", float(p[0].x()), float(p[0].y()));
        setAttributeFromNumber(element.get(), "r", float(shape.radius1));
        return element;
    }
    if (simple && !keepPhase && shape.kind == KMSimpleShape::Ellipse) {
        auto element = parent->openElement(QStringLiteral("ellipse"));
        setAttributesFromPoint(element.get(), "cx", "cy", float(p[0].x()), float(p[0].y()));
        setAttributeFromNumber(element.get(), "rx", float(shape.radius1));
        setAttributeFromNumber(element.get(), "ry", float(shape.radius2));
        return element;
    }
    if (simple && !keepPhase && shape.kind == KMSimpleShape::Rectangle) {
        auto element = parent->openElement(QStringLiteral("rect"));
        // The corners may come in any order, while SVG wants the upper left one and sizes that are
        // not negative: (30, 40) and (10, 20) give x 10, y 20, width 20 and height 20.
        setAttributesFromPoint(element.get(), "x", "y", float(std::min(p[0].x(), p[1].x())),
                               float(std::min(p[0].y(), p[1].y())));
        setAttributeFromNumber(element.get(), "width", float(std::abs(p[1].x() - p[0].x())));
        setAttributeFromNumber(element.get(), "height", float(std::abs(p[1].y() - p[0].y())));
        return element;
    }
    auto element = parent->openElement(QStringLiteral("path"));
    // The only place that calls pathData, so the path text is never made for an outline written in
    // a simpler form.
    element->addWrittenAttributes(pathData());
    return element;
}

} // namespace

Ref<XMLMakerElement> KMSVGExportFilter::openElementForPath(const BezierPath& path, bool keepPhase, XMLMaker* parent)
{
    // An empty path yields a null element, so callers have to test the result. They also have to
    // close the element they get.
    if (path.isEmpty())
        return {};
    KMSimpleShape shape;
    const bool simple = isSimpleShape(path, &shape);
    // Lives outside the lambda because the lambda returns a reference to it, which must outlast
    // the call.
    std::string data;
    return openElementOfForm(simple, shape, keepPhase, parent, [&]() -> const std::string& {
        data = pathDataAttribute(path);
        return data;
    });
}

// Works like openElementForPath but remembers the last outline, so a graphic that writes the same
// path several times in a row has it examined and turned into text once. Another path in between
// replaces what is remembered.
Ref<XMLMakerElement> KMSVGExportFilter::openElementForOutline(const BezierPath& path, bool keepPhase, XMLMaker* parent)
{
    if (path.isEmpty())
        return {};
    // Equal paths hold the same elements and points, which is all that the form and the path
    // data are made of.
    if (!m_lastOutline)
        m_lastOutline = std::make_unique<WrittenOutline>();
    WrittenOutline& outline = *m_lastOutline;
    if (!(outline.path == path)) {
        outline.path = path;
        outline.shape = KMSimpleShape();
        outline.simple = isSimpleShape(path, &outline.shape);
        // The text belongs to the former path; kept, it would be written as the data of the new
        // one.
        outline.data.reset();
    }
    return openElementOfForm(outline.simple, outline.shape, keepPhase, parent, [&]() -> const std::string& {
        // Filled on first need. A rectangle first written as a rect leaves it empty, and a later
        // call for the same path with keepPhase makes it then.
        if (!outline.data)
            outline.data = pathDataAttribute(path);
        return *outline.data;
    });
}

// Writes the colours of a fill on a unit scale, linear from x 0 to 1 or radial with radius 1 about
// the origin, so that graphics of any size or angle can share them. referenceToGradient supplies
// the placement.
QString KMSVGExportFilter::referenceToGenericGradient(const FillStyleElement* fill)
{
    for (qsizetype i = 0; i < m_definedGradients.size(); ++i)
        if (m_definedGradients.at(i)->isSimilarToStyleElement(fill, kFillSimilarityMask))
            return m_definedGradientNames.at(i);
    if (fill->fillType() != FillStyleElement::LinearFill && fill->fillType() != FillStyleElement::RadialFill)
        return QStringLiteral("none");
    const QString id = allocateIdentifierForItem(QString(), QStringLiteral("Gradient"));
    Ref<XMLMakerElement> gradient;
    if (fill->fillType() == FillStyleElement::RadialFill) {
        gradient = m_defs->openElement(QStringLiteral("radialGradient"), KMSVGNamespace, KMSVGNamespace);
        gradient->addAttribute("cx", "0");
        gradient->addAttribute("cy", "0");
        gradient->addAttribute("r", "1");
    } else {
        gradient = m_defs->openElement(QStringLiteral("linearGradient"), KMSVGNamespace, KMSVGNamespace);
        // y1 and y2 are left to their default of 0, which makes the gradient run level.
        gradient->addAttribute("x1", "0");
        gradient->addAttribute("x2", "1");
    }
    gradient->addAttribute("id", id);
    gradient->addAttribute("gradientUnits", "userSpaceOnUse");
    const auto addStop = [&](float offset, const Color& color) {
        auto stop = gradient->openElement(QStringLiteral("stop"));
        setAttributeFromNumber(stop.get(), "offset", offset);
        setColorOnAttributes(color, "stop-color", "stop-opacity", stop.get());
        stop->close();
    };
    // The stops go out in rising order of offset, as SVG expects, with the middle colour between
    // the two ends.
    addStop(0, fill->color());
    if (fill->tripleBlend())
        addStop(fill->middleFraction(), fill->middleColor());
    addStop(1, fill->gradientColor());
    gradient->close();
    const QString reference = QLatin1Char('#') + id;
    m_definedGradients.append(Ref<const FillStyleElement>(fill));
    m_definedGradientNames.append(reference);
    return reference;
}

// Writes a new gradient on each call, since the transform depends on the graphic's bounds and
// rotation, and takes the stops from the shared one through href. The fill is expected to be
// linear or radial. A transform added later acts on points earlier. For bounds 200 by 100 at (100,
// 50) without angles, 0 and 1 of a linear gradient land on x 100 and 300, the left and right
// edges.
QString KMSVGExportFilter::referenceToGradient(const FillStyleElement* fill, const Graphic* graphic)
{
    const QString generic = referenceToGenericGradient(fill);
    const QRectF bounds = graphic->bounds();
    const bool linear = fill->fillType() == FillStyleElement::LinearFill;
    double width = bounds.width(), height = bounds.height();
    // A turned gradient has to span the shape along its own direction, so the size is that of the
    // turned rectangle's bounding box: at 90 degrees, 200 by 100 becomes 100 by 200 and the run is
    // 100 long.
    if (linear && fill->gradientAngle() != 0) {
        const QRectF turned = QTransform().rotate(fill->gradientAngle()).mapRect(QRectF(0, 0, width, height));
        width = turned.width();
        height = turned.height();
    }
    QTransform transform;
    transform.translate(bounds.center().x(), bounds.center().y());
    transform.rotate(graphic->rotation() + (linear ? fill->gradientAngle() : 0));
    if (linear) {
        transform.scale(width, width);
        // Acts before the scaling, so it is half of the gradient's unit length and puts the middle
        // of the run on the centre of the bounds.
        transform.translate(-0.5, 0);
    } else {
        const QPointF centre = fill->gradientCenter();
        transform.translate(width * centre.x(), height * centre.y());
        // With the centre in the middle, a box of 200 by 100 gets hypot(100, 50), about 111.8,
        // which just reaches the corners. Moving the centre off the middle enlarges the radius:
        // 0.5 across gives hypot(150, 50), about 158.1.
        const double scale = std::hypot((std::abs(centre.x()) + 1) * width * 0.5, (std::abs(centre.y()) + 1) * height * 0.5);
        transform.scale(scale, scale);
    }
    const QString id = allocateIdentifierForItem(QStringLiteral("Obj"), QStringLiteral("Gradient"));
    auto gradient = m_defs->openElement(linear ? QStringLiteral("linearGradient") : QStringLiteral("radialGradient"),
                                        KMSVGNamespace, KMSVGNamespace);
    gradient->addAttribute("id", id);
    gradient->addAttribute("href", KMXLinkNamespace, generic);
    gradient->addAttribute("gradientTransform", svgRepresentation(transform));
    gradient->close();
    return QStringLiteral("url(#%1)").arg(id);
}

// Gives the url() of a marker for one end of a line, or an empty string when there is no end, no
// drawn line, no outline or a colour that CSS cannot express. The outline is first brought into
// marker space, and its final form then decides whether an earlier marker can serve.
QString KMSVGExportFilter::referenceToArrow(const LineEnd* lineEnd, bool head, const LineStyleElement* style)
{
    if (!lineEnd || !style || !style->draws())
        return QString();
    const QString colorText = css2Representation(style->color());
    if (colorText.isNull())
        return QString();
    const std::shared_ptr<const BezierPath> definition = lineEnd->lineEndPath();
    if (!definition || definition->isEmpty())
        return QString();
    const bool scales = lineEnd->scalesWithLineWidth();
    // A line of width 0 has nothing to scale by: the outline keeps its own size.
    double factor = 1;
    if (scales && style->lineWidth() > 0) {
        // The size the end has on a line of the style's width.
        Ref<LineEnd> placed = lineEnd->copy();
        placed->setArrowScale(lineEnd->arrowScale());
        placed->setLineWidthAndGapWidth(style->lineWidth(), 0);
        // The reader multiplies a strokeWidth marker by the line width, so that width is divided
        // out here: a scale of 6 on a line of width 2 gives 3, which becomes 6 again when drawn.
        // The setters work on a copy to leave the caller's line end unchanged.
        factor = double(placed->scale()) / style->lineWidth();
    }
    BezierPath outline = *definition;
    // Moves the point at x = unscaledWidth to the origin, which is a marker's default reference
    // point and is placed on the end of the line. This has to precede the turn and the scaling,
    // both of which leave the origin where it is.
    outline.transformUsingAffineTransform(QTransform::fromTranslate(-lineEnd->unscaledWidth(), 0));
    // A marker with automatic orientation follows the direction of the path at both ends, so one
    // of the two ends needs half a turn beforehand.
    if (head)
        outline.transformUsingAffineTransform(QTransform::fromScale(-1, -1));
    if (std::abs(factor - 1) > kMarkerScaleTolerance)
        outline.transformUsingAffineTransform(QTransform::fromScale(factor, factor));
    if (outline.isEmpty())
        return QString();
    const QString units = scales ? QStringLiteral("strokeWidth") : QStringLiteral("userSpaceOnUse");
    // In strokeWidth units a width of 1 comes out as the width of the line itself; otherwise the
    // outline's own width is used as it is.
    const float markerLineWidth = scales ? 1.0f : outline.lineWidth();
    const double alpha = style->color().alphaComponent();
    // Holds what shapes the marker apart from its name, so two line ends of equal form and colour
    // share one marker under the name of the first. Head and tail differ through the turned
    // outline.
    const QStringList key{units, KMCreateStringForSVGCoordinate(markerLineWidth), svgRepresentation(outline),
                          lineEnd->isFilled() ? QStringLiteral("1") : QStringLiteral("0"), colorText,
                          KMCreateStringForSVGCoordinate(alpha)};
    const auto known = m_definedArrowheads.constFind(key);
    if (known != m_definedArrowheads.constEnd())
        return QStringLiteral("url(#%1)").arg(known.value());

    const QString id = allocateIdentifierForItem(
        QString::fromUtf8(QUrl::toPercentEncoding(lineEnd->lineEndName())), QStringLiteral("Marker"));
    // Grown by 1 on each side for the stroke, then widened to whole numbers: bounds of 9.5 by 8 at
    // (-9.5, -4) give a box of 12 by 10 at (-11, -5). The view box and the marker size are equal,
    // so the marker is not scaled a second time.
    const QRect box = outline.bounds().adjusted(-1, -1, 1, 1).toAlignedRect();
    auto marker = m_defs->openElement(QStringLiteral("marker"), KMSVGNamespace, KMSVGNamespace);
    marker->addAttribute("orient", "auto");
    marker->addAttribute("overflow", "visible");
    marker->addAttribute("markerUnits", units);
    marker->addAttribute("id", id);
    setViewBox(marker.get(), box.x(), box.y(), box.width(), box.height());
    setAttributeFromNumber(marker.get(), "markerWidth", box.width());
    setAttributeFromNumber(marker.get(), "markerHeight", box.height());
    // Set on the marker and picked up below through currentColor. The opacity applies to the
    // marker as a whole, so the overlap of fill and stroke does not turn out denser.
    setColorOnAttributes(style->color(), "color", "opacity", marker.get());
    auto group = marker->openElement(QStringLiteral("g"));
    // Uses the function that remembers nothing, so the outline kept for the graphic being drawn is
    // not pushed out by its arrowhead.
    if (auto element = openElementForPath(outline, false, group.get())) {
        element->addAttribute("fill", lineEnd->isFilled() ? QStringLiteral("currentColor") : QStringLiteral("none"));
        element->addAttribute("stroke", "currentColor");
        setAttributeFromNumber(element.get(), "stroke-width", markerLineWidth);
        element->close();
    }
    group->close();
    marker->close();
    m_definedArrowheads.insert(key, id);
    return QStringLiteral("url(#%1)").arg(id);
}
