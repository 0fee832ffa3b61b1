#pragma once
// The tile of a picker entry that is not a template file (a blank document): the entry's own
// image with its title, selected like a template tile, without a menu.
#include "stencils/KMSelectableTemplateView.h"

class KMSelectableCustomView : public KMSelectableTemplateView {
public:
    using KMSelectableTemplateView::KMSelectableTemplateView;

    // The entry's custom image.
    QImage image() override;
    QSizeF fullImageSize() const override;
    // No menu for an entry without a file.
    void popupContextMenu(QPoint) override {}
};
