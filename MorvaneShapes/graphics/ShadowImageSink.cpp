/*
 * Returns a shadow's stored image as it is, or tints its coverage into a new image on each call.
 */
#include "graphics/ShadowImageSink.h"

#include "styles/ShadowTentBlur.h"

QImage RenderedShadow::painted() const
{
    if (!coverageColor)
        return image;
    QImage tinted;
    ShadowTentBlur::tintCoverage(image, *coverageColor, tinted);
    return tinted;
}
