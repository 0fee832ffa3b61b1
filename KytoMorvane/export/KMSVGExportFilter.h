#pragma once
// The writer of one canvas as SVG.
#include "KytoFoundation/Ref.h"

#include <QString>

#include <optional>

class BezierPath;
class Color;
class XMLMaker;
class XMLMakerElement;


class KMSVGExportFilter {
public:
    // The colour attribute gets the colour's text, "none" when it has none; the opacity
    // attribute (when named) gets the alpha unless it is exactly 1.
    static void setColorOnAttributes(const std::optional<Color>& color, const QString& colorAttribute,
                                     const QString& opacityAttribute, XMLMakerElement* element);
    // The simplest element for the path, left open for its style; null for no path. Circles,
    // ellipses and rectangles whose dashes must start where the outline starts stay paths.
    static Ref<XMLMakerElement> openElementForPath(const BezierPath& path, bool keepPhase, XMLMaker* parent);
};
