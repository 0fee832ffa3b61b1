#include "export/KMSVGExportFilter.h"

#include "export/KMSVGSupport.h"
#include "export/XMLMaker.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Color.h"
#include "geometry/SimpleShape.h"

#include <cmath>

void KMSVGExportFilter::setColorOnAttributes(const std::optional<Color>& color, const QString& colorAttribute,
                                             const QString& opacityAttribute, XMLMakerElement* element)
{
    const QString text = color ? css2Representation(*color) : QString();
    if (text.isNull()) {
        element->addAttribute(colorAttribute, QStringLiteral("none"));
        return;
    }
    element->addAttribute(colorAttribute, text);
    if (!opacityAttribute.isEmpty() && color->alphaComponent() != 1.0)
        setAttributeFromNumber(element, opacityAttribute, float(color->alphaComponent()));
}

Ref<XMLMakerElement> KMSVGExportFilter::openElementForPath(const BezierPath& path, bool keepPhase, XMLMaker* parent)
{
    if (path.isEmpty())
        return {};
    KMSimpleShape shape;
    const bool simple = isSimpleShape(path, &shape);
    const QPointF* p = shape.points;
    if (simple && shape.kind == KMSimpleShape::Line) {
        auto element = parent->openElement(QStringLiteral("line"));
        setAttributesFromPoint(element.get(), QStringLiteral("x1"), QStringLiteral("y1"), float(p[0].x()), float(p[0].y()));
        setAttributesFromPoint(element.get(), QStringLiteral("x2"), QStringLiteral("y2"), float(p[1].x()), float(p[1].y()));
        return element;
    }
    if (simple && !keepPhase && shape.kind == KMSimpleShape::Circle) {
        auto element = parent->openElement(QStringLiteral("circle"));
        setAttributesFromPoint(element.get(), QStringLiteral("cx"), QStringLiteral("cy"), float(p[0].x()), float(p[0].y()));
        setAttributeFromNumber(element.get(), QStringLiteral("r"), float(shape.radius1));
        return element;
    }
    if (simple && !keepPhase && shape.kind == KMSimpleShape::Ellipse) {
        auto element = parent->openElement(QStringLiteral("ellipse"));
        setAttributesFromPoint(element.get(), QStringLiteral("cx"), QStringLiteral("cy"), float(p[0].x()), float(p[0].y()));
        setAttributeFromNumber(element.get(), QStringLiteral("rx"), float(shape.radius1));
        setAttributeFromNumber(element.get(), QStringLiteral("ry"), float(shape.radius2));
        return element;
    }
    if (simple && !keepPhase && shape.kind == KMSimpleShape::Rectangle) {
        auto element = parent->openElement(QStringLiteral("rect"));
        setAttributesFromPoint(element.get(), QStringLiteral("x"), QStringLiteral("y"), float(std::min(p[0].x(), p[1].x())),
                               float(std::min(p[0].y(), p[1].y())));
        setAttributeFromNumber(element.get(), QStringLiteral("width"), float(std::abs(p[1].x() - p[0].x())));
        setAttributeFromNumber(element.get(), QStringLiteral("height"), float(std::abs(p[1].y() - p[0].y())));
        return element;
    }
    auto element = parent->openElement(QStringLiteral("path"));
    element->addAttribute(QStringLiteral("d"), svgRepresentation(path));
    return element;
}
