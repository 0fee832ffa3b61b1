#include "AppKit/ApplicationStyle.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace ApplicationStyleTestDetail {

// The share of the icon's pixels that carry ink, and whether the ink leans right or down.
struct InkSpread {
    double coverage = 0;
    double wider = 0; // width of the inked box over its height
};

// Widgets ask for the pixmap at the window's pixel ratio, by another path than a plain size.
InkSpread inkOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    int inked = 0, left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64) {
                ++inked;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (!inked)
        return {};
    return {double(inked) / (image.width() * image.height()), double(right - left + 1) / (bottom - top + 1)};
}

} // namespace ApplicationStyleTestDetail

using namespace ApplicationStyleTestDetail;

TEST(ApplicationStyle, DrawsTheToolbarOverflowChevronsAndLeavesTheRestToTheBaseStyle)
{
    ApplicationStyle style;
    const InkSpread across = inkOf(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    const InkSpread down = inkOf(style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    EXPECT_GT(across.coverage, 0.03);
    EXPECT_LT(across.coverage, 0.5);
    // Two chevrons side by side across, one above the other down.
    EXPECT_GT(across.wider, 1.0);
    EXPECT_LT(down.wider, 1.0);
    EXPECT_EQ(style.standardIcon(QStyle::SP_DialogOkButton).isNull(), style.baseStyle()->standardIcon(QStyle::SP_DialogOkButton).isNull());
}
