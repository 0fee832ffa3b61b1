/*
 * Builds an HTML image map for exported graphics, either alone or followed by the picture that
 * uses it. Both forms come from _imageMapRepresentationOfGraphics(), which sets up the transform
 * from canvas points to image pixels and hands each graphic to a recursive walk. The walk passes
 * links down from groups and lines to the graphics inside them and writes a rectangle, circle or
 * polygon for a linked graphic. The address is the link's URL or, for a jump, the page name
 * hrefForModel() makes from the target canvas.
 */
#include "export/KMImageMapFilter.h"

#include "AppKit/BezierPath.h"
#include "KytoFoundation/KFStringAdditions.h"
#include "KytoFoundation/KFURLEncoding.h"
#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Graphic.h"
#include "graphics/Link.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "shell/KMPreferences.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KMImageMapFilterDetail {

const QString kMapName = QStringLiteral("MorvaneExport");

// A pixel coordinate truncated toward zero; a coordinate no int can hold is pinned to the
// nearest one that can (an absurd graphic never makes the conversion undefined).
int truncated(qreal value)
{
    // Infinities become 0 as well as NaN, which clamp() would pass through to the cast. Otherwise
    // 10.9 gives 10 and -10.9 gives -10.
    if (!std::isfinite(value))
        return 0;
    // A double holds both int limits exactly, so a clamped value still fits.
    constexpr qreal kMax = std::numeric_limits<int>::max();
    constexpr qreal kMin = std::numeric_limits<int>::min();
    return int(std::trunc(std::clamp(value, kMin, kMax)));
}

// An attribute value: whatever the address holds cannot end the attribute or start markup.
QString escapedAttribute(const QString& value)
{
    // Goes through the characters once, so an ampersand written by one replacement is not replaced
    // again.
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&': escaped += QLatin1String("&amp;"); break;
        case u'<': escaped += QLatin1String("&lt;"); break;
        case u'>': escaped += QLatin1String("&gt;"); break;
        case u'"': escaped += QLatin1String("&quot;"); break;
        case u'\'': escaped += QLatin1String("&#39;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A URL link (a file link gives its path relative to the document) or a still-valid jump.
bool isMapLink(const Link* link)
{
    if (!link)
        return false;
    // A link that passes here but fails hasURL() has a jump, which is why appendToImageMapString()
    // can use documentJump() without a null check.
    return link->linkType() == Link::URL || link->linkType() == Link::FileReferenceType || link->documentJump() != nullptr;
}

bool hasURL(const Link* link) { return link->linkType() == Link::URL || link->linkType() == Link::FileReferenceType; }

// The canvas a jump leads to; null when there is none (next from the last canvas, previous from
// the first).
KMModel* jumpTarget(const DocumentJump* jump, KMModel* canvas)
{
    // A canvas named by the jump wins over its type. Without one, a type other than next or
    // previous leads to the canvas itself.
    if (KMModel* named = jump->model())
        return named;
    const qint32 type = jump->type();
    if (type != DocumentJump::NextModel && type != DocumentJump::PreviousModel)
        return canvas;
    GraphDocument* document = canvas ? canvas->document() : nullptr;
    if (!document)
        return nullptr;
    const QList<Ref<KMModel>>& canvases = document->models();
    qsizetype index = -1;
    for (qsizetype i = 0; i < canvases.size(); ++i)
        if (canvases.at(i).get() == canvas)
            index = i;
    // The canvas is not in its document's list, so it has no neighbours.
    if (index < 0)
        return nullptr;
    // With three canvases, next from index 1 gives 2. Next from 2 gives 3 and previous from 0
    // gives -1; both fall outside the list and yield null. The index type is signed, so -1 is an
    // ordinary value.
    const qsizetype target = type == DocumentJump::NextModel ? index + 1 : index - 1;
    return target >= 0 && target < canvases.size() ? canvases.at(target).get() : nullptr;
}

// The coordinates of a polygon over the path: every element's end point, a close-path going
// back to the path's first point, each point left out when it maps onto the one written before.
QString polygonCoordinates(const BezierPath& path, const QTransform& transform)
{
    QString coords;
    bool havePrevious = false;
    QPoint previous;
    QPointF first;
    bool haveFirst = false;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        // Room for a curve, which fills three points: two control points and then its end. The
        // polygon uses the end alone, so a curve becomes a straight side.
        QPointF points[3];
        const NSBezierPathElement element = path.elementAtIndex(i, points);
        QPointF point;
        if (element == NSCurveToBezierPathElement)
            point = points[2];
        else if (element == NSClosePathBezierPathElement) {
            // A close before the first point has nothing to go back to.
            if (!haveFirst)
                continue;
            point = first;
        } else
            point = points[0];
        if (!haveFirst) {
            first = point;
            haveFirst = true;
        }
        const QPointF mapped = transform.map(point);
        const QPoint pixel(truncated(mapped.x()), truncated(mapped.y()));
        // Compared after truncation: (10.2, 5.1) and (10.9, 5.8) both become 10,5 and the second
        // is left out.
        if (havePrevious && pixel == previous)
            continue;
        if (havePrevious)
            coords += QLatin1Char(',');
        coords += QStringLiteral("%1,%2").arg(pixel.x()).arg(pixel.y());
        previous = pixel;
        havePrevious = true;
    }
    return coords;
}

} // namespace KMImageMapFilterDetail

using namespace KMImageMapFilterDetail;

std::shared_ptr<KMImageMapFilter> KMImageMapFilter::sharedImageMapFilter()
{
    // Made on the first call and, being a local static, made once even if threads race for it.
    // Callers share the instance and therefore its m_HTMLExtension.
    static const std::shared_ptr<KMImageMapFilter> filter = std::make_shared<KMImageMapFilter>();
    return filter;
}

QString KMImageMapFilter::hrefForModel(KMModel* canvas) const
{
    if (!canvas)
        return {};
    // A title of "Plan" with the extension "html" gives "Plan.html"; the extension is kept without
    // its dot. The name has no folder, so a browser looks for it beside the current page.
    QString name = canvas->safeTitle();
    if (!m_HTMLExtension.isEmpty())
        name += QLatin1Char('.') + m_HTMLExtension;
    return fullyEncodeAsIURI(name);
}

QByteArray KMImageMapFilter::imageMapRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel* canvas)
{
    // Every address is percent-encoded and every title too: the map is plain ASCII.
    return _imageMapRepresentationOfGraphics(graphics, canvas).toLatin1();
}

QByteArray KMImageMapFilter::HTMLRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel* canvas, const QUrl& imageFile)
{
    // The page lies beside its picture: the picture is named relative to the page.
    const QString relative = imageFile.isLocalFile() ? QFileInfo(imageFile.toLocalFile()).fileName() : imageFile.toString();
    QString page = _imageMapRepresentationOfGraphics(graphics, canvas);
    // The name after the hash must equal the one written in the map, hence kMapName in both
    // places. Percent-encoding comes before escaping, since in the other order the escapes
    // themselves could be encoded.
    page += QStringLiteral("<img border=0 src=\"%1\" usemap=\"#%2\">\n").arg(escapedAttribute(fullyEncodeAsIURI(relative)), kMapName);
    return page.toUtf8();
}

QString KMImageMapFilter::_imageMapRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel* canvas)
{
    // Pixels per canvas point. The transform below first moves the region's corner to (0, 0) and
    // then scales: with the region at (100, 50) and a scale of 2, the point (110, 70) lands on
    // pixel (20, 40).
    const qreal scale = qreal(KMPreferences::exportScale()) * qreal(KMPreferences::pixelsPerPoint());
    const QRectF region = KMPreferences::exportRegionForGraphics(&graphics, canvas);
    // Canvas and image both count y downwards: no flip.
    const QTransform transform = QTransform::fromTranslate(-region.x(), -region.y()) * QTransform::fromScale(scale, scale);
    QString map = QStringLiteral("<map name=\"%1\">\n").arg(kMapName);
    for (Graphic* graphic : graphics)
        appendToImageMapString(map, graphic, canvas, transform, nullptr);
    map += QLatin1String("</map>\n");
    return map;
}

// Adds the areas of one graphic and of whatever it contains. The inherited link is the nearest
// usable one from an enclosing group or line, or null at the top.
void KMImageMapFilter::appendToImageMapString(QString& map, Graphic* graphic, KMModel* canvas, const QTransform& transform,
                                              Link* inheritedLink)
{
    if (!graphic)
        return;
    const KMLayer* layer = graphic->layer();
    // Ends the walk for a hidden group, so its members are not visited. A graphic without a layer
    // counts as visible.
    if (layer && !layer->isVisible())
        return;
    // The graphic's own link wins over the inherited one, but a link the map cannot express does
    // not block it.
    Link* link = isMapLink(graphic->link()) ? graphic->link() : inheritedLink;

    // Groups and lines come before the test for a missing link, because something inside may have
    // a link of its own. They get no area themselves.
    if (graphic->asGroup()) {
        for (Graphic* member : graphic->memberGraphics())
            appendToImageMapString(map, member, canvas, transform, link);
        return;
    }
    if (auto* line = dynamic_cast<LineGraphic*>(graphic)) {
        for (Graphic* label : line->labels())
            appendToImageMapString(map, label, canvas, transform, link);
        return;
    }
    if (!link)
        return;

    const QRectF frame = transform.mapRect(graphic->frame());
    const int px = truncated(frame.x());
    const int py = truncated(frame.y());
    QString area;
    auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
    const QString shapeName = shaped && shaped->shape() ? shaped->shape()->shapeName() : QString();
    // A rect area has upright sides, so a rotated rectangle is written as a polygon. In the same
    // way a "Circle" whose frame is not square goes to the polygon branch.
    if (shaped && shapeName == QLatin1String("Rectangle") && graphic->rotation() == 0) {
        // The far corner is truncated from the full sum: x 10.6 and width 5.6 give 16, where
        // adding the truncated parts would give 15.
        area = QStringLiteral("\t<area shape=rect coords=\"%1,%2,%3,%4\"")
                   .arg(px)
                   .arg(py)
                   .arg(truncated(frame.x() + frame.width()))
                   .arg(truncated(frame.y() + frame.height()));
    } else if (shaped && shapeName == QLatin1String("Circle") && frame.width() == frame.height()) {
        area = QStringLiteral("\t<area shape=circle coords=\"%1,%2,%3\"")
                   .arg(truncated(frame.x() + frame.width() / 2))
                   .arg(truncated(frame.y() + frame.height() / 2))
                   .arg(truncated(frame.width() / 2));
    } else {
        const BezierPath* path = nullptr;
        if (shaped)
            path = shaped->shape() ? shaped->shape()->fillPath() : nullptr;
        else if (auto* solid = dynamic_cast<SolidGraphic*>(graphic))
            path = solid->outlinePath();
        else
            return;
        // Without a path there is no outline to write, so the graphic gets no area.
        if (!path)
            return;
        area = QStringLiteral("\t<area shape=poly coords=\"%1\"").arg(polygonCoordinates(*path, transform));
    }

    QString href;
    if (hasURL(link)) {
        href = fullyEncodeAsIURIReference(link->url());
    } else {
        KMModel* target = jumpTarget(link->documentJump(), canvas);
        // The area has not been added to the map yet, so leaving here drops it whole, for example
        // for a jump to the next canvas from the last one.
        if (!target)
            return;
        href = hrefForModel(target);
    }
    // An empty address leaves out the attribute but keeps the area, which in HTML is then not a
    // hyperlink.
    if (!isEmptyString(href))
        area += QStringLiteral(" href=\"%1\"").arg(escapedAttribute(href));
    area += QLatin1String(">\n");
    map += area;
}
