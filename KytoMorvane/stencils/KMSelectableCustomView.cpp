/*
 * Takes picture and size from the custom reference, giving a null image or zero size without one.
 */
#include "stencils/KMSelectableCustomView.h"

#include "stencils/KMCustomReference.h"

QImage KMSelectableCustomView::image()
{
    const auto* custom = dynamic_cast<const KMCustomReference*>(reference());
    return custom ? custom->customImage() : QImage();
}

QSizeF KMSelectableCustomView::fullImageSize() const
{
    const auto* custom = dynamic_cast<const KMCustomReference*>(reference());
    if (!custom || custom->customImage().isNull())
        return QSizeF(0, 0);
    // Pixels to points: 200 by 100 at ratio 2 gives 100 by 50.
    return QSizeF(custom->customImage().size()) / custom->customImage().devicePixelRatio();
}
