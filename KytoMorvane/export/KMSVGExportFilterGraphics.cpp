// The drawing of a canvas: its group, layers, shadows beneath them, graphics with their fills,
// images, strokes and links, and the anchors and ids other canvases' links lead to.
#include "export/KMSVGExportFilter.h"

#include "export/KMSVGExportWrapper.h"
#include "export/KMSVGSupport.h"
#include "export/XMLCFXMLTreeSink.h"
#include "export/XMLEscaping.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "Graphics/Image.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/DocumentJump.h"
#include "graphics/Graphic.h"
#include "graphics/Link.h"
#include "graphics/SolidGraphic.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"
#include "lines/LineGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/ImageFillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include <QTransform>
#include <QUrl>

#include <string_view>

namespace {

// The view-point anchor: a hidden square this wide, centred on the point.
constexpr double kAnchorSide = 0.2; // points

// Accepts null, so the result of shadowOf can be passed straight in; a true answer also tells the
// caller that the pointer may be dereferenced.
bool shadowDraws(const ShadowStyleElement* shadow)
{
    return shadow && shadow->draws();
}

// Null both for a graphic without a style and for a style without a shadow, so callers need only
// one test.
const ShadowStyleElement* shadowOf(const Graphic* graphic)
{
    const MorvaneStyle* style = graphic->styleForReading();
    return style ? style->shadowStyle() : nullptr;
}

} // namespace

void KMSVGExportFilter::setupForRect(const QRectF& rect, const KMModel* canvas, const GraphDocument* document)
{
    // Without a canvas or a display scale the factor is 1, so a rectangle 600 wide gives a
    // document 600 points wide. Without a document the date passed on is a null QDateTime.
    const double paperScale = canvas && canvas->displayScale() ? canvas->displayScale()->paperNumber() : 1.0;
    setupForRect(rect, paperScale, document ? document->lastModificationDate() : QDateTime());
}

// Needs setupForRect first, since the group is opened inside the "svg" element; without that
// element, or without a canvas, nothing is opened and writeGraphics then writes nothing. The group
// stays open on return, and the graphics are written into it until endModel.
void KMSVGExportFilter::beginModel(KMModel* canvas)
{
    if (!m_svgElement || !canvas)
        return;
    m_nonretainedCurrentModel = canvas;
    m_modelContainerElement = m_svgElement->openElement(QStringLiteral("g"));
    XMLMakerElement* group = m_modelContainerElement.get();
    // These values are inherited by everything in the canvas. SVG's own default fill is black, so
    // with "none" here a shape written only for its stroke, or only to serve as a clip, stays
    // unfilled. Code further down relies on this and simply leaves out the attributes it has no
    // value for.
    group->addAttribute("stroke", "none");
    group->addAttribute("stroke-opacity", "1");
    group->addAttribute("stroke-dasharray", "none");
    group->addAttribute("fill", "none");
    group->addAttribute("fill-opacity", "1");
    const QString title = canvas->sheetTitle();
    if (!title.isEmpty()) {
        group->openElement(QStringLiteral("title"))->addString(title);
        // The title element is still open after its text is added; it has to be closed through the
        // group before the next sibling is opened.
        group->openChild()->close();
    }
    const QColor colour = canvas->canvasColor();
    // The canvas colour is a QColor, while the attribute helpers take the application's Color, so
    // it is converted component by component with its alpha kept.
    const Color background = Color::colorWithCalibratedRed(colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF());
    // A colour with no CSS text has nothing to paint, so no rectangle is written for it, just as
    // when backgrounds are switched off.
    if (m_includeBackgrounds && !css2Representation(background).isNull()) {
        auto rect = group->openElement(QStringLiteral("rect"));
        // A see-through canvas colour stays see-through.
        setColorOnAttributes(background, "fill", "fill-opacity", rect.get());
        const QPointF origin = canvas->canvasOrigin();
        // An origin of 0,0 is left out because SVG takes missing x and y as 0.
        if (!origin.isNull())
            setAttributesFromPoint(rect.get(), "x", "y", float(origin.x()), float(origin.y()));
        setAttributeFromNumber(rect.get(), "width", float(canvas->canvasSize().width()));
        setAttributeFromNumber(rect.get(), "height", float(canvas->canvasSize().height()));
        rect->close();
    }
}

void KMSVGExportFilter::endModel()
{
    if (m_modelContainerElement)
        m_modelContainerElement->close();
    // Dropping the group makes a later writeGraphics do nothing until beginModel is called again.
    // The canvas pointer is not owned, so it is cleared here too.
    m_modelContainerElement = {};
    m_nonretainedCurrentModel = nullptr;
}

// Ask before the graphic is written: writeGraphic looks in m_graphicNames when it starts on a
// graphic, and an id reserved after that moment would stand on no element. Asking again returns
// the same id.
QString KMSVGExportFilter::forwardReferenceToGraphic(const Graphic* graphic)
{
    if (!graphic)
        return QString();
    const auto known = m_graphicNames.constFind(graphic);
    if (known != m_graphicNames.constEnd())
        return known.value();
    // A graphic with unique id 12 becomes "id12_Graphic", or "id12_Graphic_2" if that is taken.
    // With a unique id of 0 or less the item is empty and the name is built from "Graphic" alone.
    const QString item = graphic->uniqueID() > 0 ? QLatin1StringView("id") + QString::number(graphic->uniqueID()) : QString();
    const QString id = allocateIdentifierForItem(item, QStringLiteral("Graphic"));
    m_graphicNames.insert(graphic, id);
    return id;
}

QString KMSVGExportFilter::willReferenceViewPoint(QPointF point)
{
    // The key is made of the coordinates as SVG text, not of the raw doubles, so two points that
    // are written the same way share one anchor.
    const QString key = KMCreateStringForSVGCoordinate(point.x()) + QLatin1Char(',') + KMCreateStringForSVGCoordinate(point.y());
    const auto known = m_declaredViewPoints.constFind(key);
    if (known != m_declaredViewPoints.constEnd())
        return known.value();
    const QString id = allocateIdentifierForItem(QString(), QStringLiteral("Anchor"));
    m_declaredViewPoints.insert(key, id);
    if (m_modelContainerElement && !m_modelContainerElement->openChild()) {
        auto anchor = m_modelContainerElement->openElement(QStringLiteral("rect"));
        anchor->addAttribute("visibility", "hidden");
        setAttributeFromNumber(anchor.get(), "width", float(kAnchorSide));
        setAttributeFromNumber(anchor.get(), "height", float(kAnchorSide));
        // x and y name the square's corner, so half its side is taken off to centre it: a point at
        // 100,50 gives x 99.9 and y 49.9.
        setAttributesFromPoint(anchor.get(), "x", "y", float(point.x() - kAnchorSide / 2),
                               float(point.y() - kAnchorSide / 2));
        anchor->addAttribute("id", id);
        anchor->close();
    }
    return id;
}

QString KMSVGExportFilter::referenceToViewPoint(QPointF point)
{
    return willReferenceViewPoint(point);
}

// The ids go into the filter of the canvas jumped to, which may be another one than this. So this
// pass has to run for the canvases that hold links before the canvases they lead to are written,
// or the targets would be written without their ids.
void KMSVGExportFilter::declareJumpTargetsForGraphics(const QList<Graphic*>& graphics, KMModel* canvas)
{
    if (!m_resourcesWrapper)
        return;
    for (Graphic* graphic : graphics) {
        if (!graphic)
            continue;
        // Links can sit on graphics nested in groups, so the members are visited as well, at any
        // depth, with the same canvas as the starting point for resolving their jumps.
        declareJumpTargetsForGraphics(graphic->memberGraphics(), canvas);
        const Link* link = graphic->link();
        const DocumentJump* jump = link && link->linkType() == Link::DocumentJumpType ? link->documentJump() : nullptr;
        if (!jump)
            continue;
        KMSVGExportFilter* target = m_resourcesWrapper->filterForModel(m_resourcesWrapper->modelForJump(jump, canvas));
        if (!target)
            continue;
        if (jump->type() == DocumentJump::SelectGraphic && jump->graphic())
            target->forwardReferenceToGraphic(jump->graphic());
        else if (jump->type() == DocumentJump::ViewPoint)
            target->willReferenceViewPoint(jump->centerPoint());
    }
}

// Runs on the filter of the target canvas, not on that of the canvas holding the link, because the
// ids in the fragment must be those of the target document. Asking for a graphic or a view point
// reserves its id if none exists yet.
QString KMSVGExportFilter::referenceToDocumentView(const DocumentJump* jump)
{
    switch (jump ? jump->type() : 0) {
    case DocumentJump::SelectGraphic:
        if (!jump->graphic())
            return QString();
        return QStringLiteral("#svgView(viewTarget(%1))").arg(forwardReferenceToGraphic(jump->graphic()));
    case DocumentJump::ViewPoint:
        return QStringLiteral("#svgView(viewTarget(%1))").arg(referenceToViewPoint(jump->centerPoint()));
    case DocumentJump::ZoomRect: {
        const QRectF rect = jump->zoomRect();
        // The rectangle goes in as x,y,width,height, so one at 10,20 sized 300 by 200 gives
        // "viewBox(10,20,300,200)".
        return QStringLiteral("#svgView(viewBox(%1);preserveAspectRatio(xMidYMid);zoomAndPan(magnify))")
            .arg(retainedAttributeStringFromCoordinates(QStringLiteral(","), {rect.x(), rect.y(), rect.width(), rect.height()}));
    }
    default:
        return QString(QLatin1String(""));
    }
}

// Null means there is nothing to link to, and writeGraphic then leaves out the "a" element. Jumps
// are resolved from the current canvas, so this belongs between beginModel and endModel.
QString KMSVGExportFilter::referenceForLink(const Graphic* graphic)
{
    const Link* link = graphic->link();
    if (!link)
        return QString();
    switch (link->linkType()) {
    case Link::URL:
    case Link::FileReferenceType: {
        const QString url = link->url();
        // An empty address is turned into null, since the caller tests for null and would
        // otherwise write a link with an empty target.
        return url.isEmpty() ? QString() : url;
    }
    case Link::DocumentJumpType: {
        const DocumentJump* jump = link->documentJump();
        if (!jump || !m_resourcesWrapper)
            return QString();
        KMModel* target = m_resourcesWrapper->modelForJump(jump, m_nonretainedCurrentModel);
        const QString file = m_resourcesWrapper->referenceToModel(target, m_nonretainedCurrentModel);
        KMSVGExportFilter* targetFilter = m_resourcesWrapper->filterForModel(target);
        // Only a null file name ends the link here; an empty one that is not null passes, and the
        // reference is then just the fragment.
        if (file.isNull() || !targetFilter)
            return QString();
        return file + targetFilter->referenceToDocumentView(jump);
    }
    default:
        return QString();
    }
}

// A graphic without a layer is written in every case. Ignoring the printable setting brings back
// non-printing layers only; a hidden layer stays out regardless.
bool KMSVGExportFilter::isWritten(const Graphic* graphic) const
{
    const KMLayer* layer = graphic->layer();
    if (!layer)
        return true;
    return layer->isVisible() && (m_ignorePrintableSetting || layer->isPrintable());
}

void KMSVGExportFilter::writeGraphics(const QList<Graphic*>& graphics)
{
    if (!m_modelContainerElement)
        return;
    Ref<XMLMakerElement> layerGroup;
    const KMLayer* currentLayer = nullptr;
    // The list has the front graphic first, while SVG paints later elements over earlier ones,
    // hence the walk from the end. The index is signed, so an empty list starts at -1 and the loop
    // does not run.
    for (qsizetype index = graphics.size() - 1; index >= 0; --index) {
        Graphic* graphic = graphics.at(index);
        if (!graphic || !isWritten(graphic))
            continue;
        const KMLayer* layer = graphic->layer();
        // A run of graphics on the same layer shares one group, so layers A, A, B give two groups.
        // The test for a missing group is needed for a first graphic without a layer, because its
        // null layer equals the starting value of currentLayer.
        if (!layerGroup || layer != currentLayer) {
            if (layerGroup)
                layerGroup->close();
            currentLayer = layer;
            layerGroup = m_modelContainerElement->openElement(QStringLiteral("g"));
            const QString name = layer ? layer->name() : QString();
            if (!name.isEmpty()) {
                layerGroup->openElement(QStringLiteral("title"))->addString(name);
                layerGroup->openChild()->close();
            }
            // Done once as the layer's group opens, ahead of its graphics, for two reasons: the
            // shadows must lie beneath all of them, and the ids the shadows refer to must be
            // reserved before writeGraphic looks for them.
            writeShadowsOfGraphics(graphics, layer, layerGroup.get());
        }
        writeGraphic(graphic, layerGroup.get());
    }
    if (layerGroup)
        layerGroup->close();
}

// Handles the shadows that fall beneath the whole layer; those drawn immediately beneath their own
// graphic are left to writeGraphic. Each shadow is a "use" of the graphic, which comes later in
// the document, drawn through a filter.
void KMSVGExportFilter::writeShadowsOfGraphics(const QList<Graphic*>& graphics, const KMLayer* layer, XMLMaker* element)
{
    QList<Graphic*> shadowed;
    for (qsizetype index = graphics.size() - 1; index >= 0; --index) {
        Graphic* graphic = graphics.at(index);
        if (!graphic || graphic->layer() != layer || !isWritten(graphic))
            continue;
        // The graphics are collected first so that a layer with no such shadow gets no empty
        // group.
        const ShadowStyleElement* shadow = shadowOf(graphic);
        if (shadowDraws(shadow) && !shadow->drawImmediatelyBeneath())
            shadowed.append(graphic);
    }
    if (shadowed.isEmpty())
        return;
    auto group = element->openElement(QStringLiteral("g"));
    // Every use takes its link in the group's prefix, and most of them one filter: their attributes
    // are written as the start tags hold them, the filter's once for the graphics that share it.
    std::string href;
    appendXMLUtf8(href, group->prefixForNamespace(KMXLinkNamespace, QStringLiteral("xl")));
    href += ":href";
    QString lastFilter;
    std::string filterAttribute;
    std::string value;
    std::string attributes;
    for (Graphic* graphic : std::as_const(shadowed)) {
        const QString filter = referenceToShadowFilter(shadowOf(graphic));
        if (filter.isNull())
            continue;
        // The filter attribute is rebuilt only when the filter differs from the previous one: ten
        // graphics in a row with one shared shadow build it once. The filter text already begins
        // with "#", so only "url(" and ")" are put around it.
        if (filterAttribute.empty() || filter != lastFilter) {
            lastFilter = filter;
            filterAttribute.clear();
            value.clear();
            value.append("url(", 4);
            appendXMLUtf8(value, filter);
            value += ')';
            XMLEscaping::appendAttribute(filterAttribute, "filter", value);
        }
        attributes.clear();
        // The value buffer is shared with the filter attribute above, so it must be emptied here;
        // filterAttribute holds its own copy of the text and survives for the next graphic.
        value.clear();
        value.push_back('#');
        appendXMLUtf8(value, forwardReferenceToGraphic(graphic));
        XMLEscaping::appendAttribute(attributes, href, value);
        attributes += filterAttribute;
        auto use = group->openElement(QStringLiteral("use"));
        use->addWrittenAttributes(attributes);
        use->close();
    }
    group->close();
}

// Nests up to two wrappers around the drawing: a group for the id and the immediate shadow, and
// inside it an "a" for the link. Each is opened only when needed, and container moves inward to
// the innermost one. For a group graphic the method calls itself for the members.
void KMSVGExportFilter::writeGraphic(Graphic* graphic, XMLMaker* element)
{
    Ref<XMLMakerElement> group;
    const auto named = m_graphicNames.constFind(graphic);
    if (named != m_graphicNames.constEnd()) {
        group = element->openElement(QStringLiteral("g"));
        // The id is taken from the map entry at once, before the calls below, some of which can
        // add names to the map and so invalidate the iterator.
        group->addAttribute("id", named.value());
    }
    const MorvaneStyle* style = graphic->styleForReading();
    const ShadowStyleElement* shadow = style ? style->shadowStyle() : nullptr;
    if (shadowDraws(shadow) && shadow->drawImmediatelyBeneath()) {
        const QString filter = referenceToShadowFilter(shadow);
        if (!filter.isNull()) {
            if (!group)
                group = element->openElement(QStringLiteral("g"));
            // The filter sits on the group rather than on one shape, so fill, stroke, text and any
            // members cast a single shadow together. The group that carries the id is reused if
            // there is one.
            group->addAttribute("filter", QLatin1StringView("url(") + filter + QLatin1Char(')'));
        }
    }
    XMLMaker* container = group ? static_cast<XMLMaker*>(group.get()) : element;

    Ref<XMLMakerElement> anchor;
    const QString reference = referenceForLink(graphic);
    if (!reference.isNull()) {
        anchor = container->openElement(QStringLiteral("a"));
        anchor->addAttribute("href", KMXLinkNamespace, reference);
        container = anchor.get();
    }

    if (auto* line = dynamic_cast<LineGraphic*>(graphic)) {
        doStroke(style ? style->strokeStyle() : nullptr, line->bezierPathForDisplay(), container);
    } else if (graphic->asGroup()) {
        // Members are also listed front first and are written from the end. They go into the
        // container, so the group's link and shadow cover them; the layer test was made for the
        // group as a whole.
        const QList<Graphic*> members = graphic->memberGraphics();
        for (qsizetype index = members.size() - 1; index >= 0; --index)
            if (members.at(index))
                writeGraphic(members.at(index), container);
    } else if (auto* solid = dynamic_cast<SolidGraphic*>(graphic)) {
        // The order is the painting order: the stroke covers the edge of the fill and image, and
        // the text lies over both. The outline for the stroke right after that of the fill is what
        // lets openElementForOutline reuse its last result.
        doFill(style ? style->fillStyle() : nullptr, solid->imageFill(), solid, container);
        doStroke(style ? style->strokeStyle() : nullptr, solid->outlinePath(), container);
        doTextArea(solid->textArea(), solid, container);
    }

    if (anchor)
        anchor->close();
    if (group)
        group->close();
}

void KMSVGExportFilter::doStroke(const StrokeStyleElement* stroke, const BezierPath* path, XMLMaker* element)
{
    if (!stroke || !stroke->draws() || !path || path->isEmpty())
        return;
    // A dashed line keeps its phase, meaning the outline is written so that the dashes start where
    // the path does. Pattern 0 has no dashes, so the simplest element will do.
    auto shape = openElementForOutline(*path, stroke->linePattern() != 0, element);
    if (!shape)
        return;
    setStrokeStyle(stroke, shape.get());
    shape->close();
}

// Only line styles have arrowheads, which become markers at the ends of the path: the head at its
// end, the tail at its start. The marker references come back as complete "url(#id)" values, and
// null leaves the attribute out.
void KMSVGExportFilter::setStrokeStyle(const StrokeStyleElement* stroke, XMLMakerElement* element)
{
    if (const auto* line = dynamic_cast<const LineStyleElement*>(stroke)) {
        const QString head = referenceToArrow(line->headArrow(), true, line);
        if (!head.isNull())
            element->addAttribute("marker-end", head);
        const QString tail = referenceToArrow(line->tailArrow(), false, line);
        if (!tail.isNull())
            element->addAttribute("marker-start", tail);
    }
    setColorOnAttributes(stroke->color(), "stroke", "stroke-opacity", element);
    // Written as the start tag holds them: every stroke has them.
    static constexpr std::string_view kCaps[] = {R"( stroke-linecap="butt")", R"( stroke-linecap="round")",
                                                 R"( stroke-linecap="square")"};
    // Like the caps above, these are picked by position, so the order of each table must match the
    // numbers the style returns: a join of 1 writes "round". A number of 3 or more writes nothing.
    static constexpr std::string_view kJoins[] = {R"( stroke-linejoin="miter")", R"( stroke-linejoin="round")",
                                                  R"( stroke-linejoin="bevel")"};
    if (stroke->lineCap() < 3)
        element->addWrittenAttributes(kCaps[stroke->lineCap()]);
    if (stroke->lineJoin() < 3)
        element->addWrittenAttributes(kJoins[stroke->lineJoin()]);
    setAttributeFromNumber(element, "stroke-width", stroke->lineWidth());
    const qint32 pattern = stroke->linePattern();
    // The range is checked before the table is read. Pattern 0 and patterns without lengths add no
    // attribute, so the "none" inherited from the canvas group keeps the line solid.
    if (pattern > 0 && pattern < KMStrokeDashCount && KMStrokeDashes[pattern].count > 0) {
        const KMStrokeDash& dash = KMStrokeDashes[pattern];
        QStringList lengths;
        // Bounded by the entry's own count and by the size of its array. The lengths go out as the
        // table holds them, not multiplied by the line width; an entry of 4 and 2 would give
        // "4,2".
        for (qint32 index = 0; index < dash.count && index < qint32(std::size(dash.lengths)); ++index)
            lengths.append(KMCreateStringForSVGCoordinate(dash.lengths[index]));
        element->addAttribute("stroke-dasharray", lengths.join(QLatin1Char(',')));
    }
}

void KMSVGExportFilter::setFillStyle(const FillStyleElement* fill, const Graphic* graphic, XMLMakerElement* element)
{
    // With no fill attribute the shape takes "none" from the canvas group, so a shape without a
    // drawing fill is invisible but can still be used as a clip.
    if (!fill || !fill->draws())
        return;
    switch (fill->fillType()) {
    case FillStyleElement::SolidFill:
        setColorOnAttributes(fill->color(), "fill", "fill-opacity", element);
        break;
    case FillStyleElement::LinearFill:
    case FillStyleElement::RadialFill:
        element->addAttribute("fill", referenceToGradient(fill, graphic));
        break;
    default:
        break;
    }
}

// Writes the colour or gradient first and the image over it. A tiled image is a second copy of the
// outline filled with a pattern; an image in another sizing is one "image" element clipped to the
// outline. Without a drawing fill and without a loaded picture nothing is written.
void KMSVGExportFilter::doFill(const FillStyleElement* fill, ImageFill* imageFill, SolidGraphic* graphic, XMLMaker* element)
{
    const bool fillDraws = fill && fill->draws();
    ImageReference* image = imageFill ? imageFill->imageReference() : nullptr;
    const Ref<Image> picture = image ? imageFill->image() : Ref<Image>();
    if (!fillDraws && !picture)
        return;
    QTransform imageTransform;
    QString pattern;
    bool needsClip = false;
    if (picture) {
        imageTransform = imageFill->imageTransformForView(nullptr);
        // A tiled image needs no clip because the pattern fills just the outline; a single image
        // may reach beyond the outline and has to be cut to it.
        if (imageFill->imageSizing() == ImageFillStyleElement::TiledSizing)
            pattern = tilePatternForImage(image, element);
        else
            needsClip = true;
    }
    BezierPath* outline = graphic->solidPath();
    QString outlineID;
    // The outline is also written when only the clip needs it. It then has no fill of its own,
    // which does not matter, since clipping goes by geometry and not by paint.
    if ((fillDraws || needsClip) && outline) {
        if (auto shape = openElementForOutline(*outline, false, element)) {
            setFillStyle(fill, graphic, shape.get());
            if (needsClip) {
                outlineID = allocateIdentifierForItem(QString(), QStringLiteral("path"));
                shape->addAttribute("id", outlineID);
            }
            shape->close();
        }
    }
    if (!picture)
        return;
    const QSizeF natural = picture->size();
    if (!pattern.isNull()) {
        // The tiles are laid out in the image's own space, which takes the inverse of the
        // transform; with none, no tiles are drawn.
        if (!outline || !imageTransform.isInvertible())
            return;
        BezierPath inImageSpace = *outline;
        // The outline is taken into image space and the element's transform brings it back, so the
        // shape stays put while the tiles are scaled with the image. At a scale of 2, an outline
        // 100 wide is written 50 wide; a tile 10 wide fits five times and shows as 20.
        inImageSpace.transformUsingAffineTransform(imageTransform.inverted());
        if (auto tiles = openElementForPath(inImageSpace, false, element)) {
            tiles->addAttribute("transform", svgRepresentation(imageTransform));
            tiles->addAttribute("fill", QStringLiteral("url(#%1)").arg(pattern));
            setAttributeFromNumber(tiles.get(), "fill-opacity", imageFill->imageOpacity());
            tiles->close();
        }
        return;
    }
    const QString file = m_resourcesWrapper ? m_resourcesWrapper->referenceToImage(image) : QString();
    XMLMaker* container = element;
    Ref<XMLMakerElement> clipped;
    if (!outlineID.isNull()) {
        // The clip refers to the outline just written instead of repeating its data. The first
        // clipped image in a document gets ids like "path" and "clip_path", the next ones "path_2"
        // and "clip_path_2".
        const QString clipID = allocateIdentifierForItem(QStringLiteral("clip"), QStringLiteral("path"));
        auto clip = element->openElement(QStringLiteral("clipPath"));
        clip->addAttribute("id", clipID);
        auto use = clip->openElement(QStringLiteral("use"));
        use->addAttribute("href", KMXLinkNamespace, QLatin1Char('#') + outlineID);
        use->close();
        clip->close();
        // The clip is put on a surrounding group, not on the image: the image has its own
        // transform, which would also apply to a clip set on it and move it away from the outline.
        clipped = element->openElement(QStringLiteral("g"));
        clipped->addAttribute("clip-path", QStringLiteral("url(#%1)").arg(clipID));
        container = clipped.get();
    }
    auto picturedImage = container->openElement(QStringLiteral("image"));
    if (!file.isNull())
        picturedImage->addAttribute("href", KMXLinkNamespace, file);
    // The image is written at its natural size, and its placement and scale come only from the
    // transform below.
    setAttributeFromNumber(picturedImage.get(), "width", float(natural.width()));
    setAttributeFromNumber(picturedImage.get(), "height", float(natural.height()));
    if (imageFill->imageOpacity() != 1.0f)
        setAttributeFromNumber(picturedImage.get(), "opacity", imageFill->imageOpacity());
    const QString transform = svgRepresentation(imageTransform);
    if (!transform.isEmpty())
        picturedImage->addAttribute("transform", transform);
    picturedImage->close();
    if (clipped)
        clipped->close();
}

QString KMSVGExportFilter::tilePatternForImage(ImageReference* image, XMLMaker* element)
{
    const QString file = m_resourcesWrapper && image ? m_resourcesWrapper->referenceToImage(image) : QString();
    if (file.isNull())
        return QString();
    // The key is the file and not the image object, so two image references that lead to the same
    // file share one pattern.
    const auto known = m_definedImageTilings.constFind(file);
    if (known != m_definedImageTilings.constEnd())
        return known.value();
    const Ref<Image> picture = image->image();
    // The loaded picture gives the size; if it can't be had, the size recorded in the reference is
    // used.
    const QSizeF natural = picture ? picture->size() : image->originalSize();
    const QString id = allocateIdentifierForItem(QString(), QStringLiteral("tile"));
    // A pattern is never painted where it stands, so it may lie among the drawn elements, and
    // shapes elsewhere in the document can refer to it by id.
    auto pattern = element ? element->openElement(QStringLiteral("pattern"))
                           : m_defs->openElement(QStringLiteral("pattern"), KMSVGNamespace, KMSVGNamespace);
    // User space units make the tile as large as the image itself, whatever the size of the shape
    // it fills. The units are those of the shape that uses the pattern, so its transform scales
    // the tiles too.
    pattern->addAttribute("patternUnits", "userSpaceOnUse");
    pattern->addAttribute("patternContentUnits", "userSpaceOnUse");
    pattern->addAttribute("id", id);
    setAttributeFromNumber(pattern.get(), "width", float(natural.width()));
    setAttributeFromNumber(pattern.get(), "height", float(natural.height()));
    setViewBox(pattern.get(), 0, 0, float(natural.width()), float(natural.height()));
    auto tile = pattern->openElement(QStringLiteral("image"));
    tile->addAttribute("href", KMXLinkNamespace, file);
    setAttributeFromNumber(tile.get(), "width", float(natural.width()));
    setAttributeFromNumber(tile.get(), "height", float(natural.height()));
    tile->close();
    pattern->close();
    m_definedImageTilings.insert(file, id);
    return id;
}
