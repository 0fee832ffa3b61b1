#include "AppKit/ApplicationStyle.h"

#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOption>
#include <QToolBar>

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

TEST(ApplicationStyle, DrawsAMainWindowToolBarToTheBaseStylesPixels)
{
    ApplicationStyle style;
    QMainWindow window;
    QToolBar* bar = window.addToolBar(QStringLiteral("Tools"));
    struct Case {
        QSize size;
        QStyleOptionToolBar::ToolBarPosition line;
        QPoint at;  // where the bar's top left is drawn, in device pixels
        QRect clip; // in the bar's coordinates; empty: none
    };
    const Case cases[] = {
        {{900, 40}, QStyleOptionToolBar::OnlyOne, {0, 0}, {}}, // a window-wide bar: tiles along it
        {{1000, 130}, QStyleOptionToolBar::End, {13, 7}, {}},  // taller than a tile
        {{700, 38}, QStyleOptionToolBar::Middle, {3, 20}, {100, 5, 300, 200}}, // a dirty part only
        {{ApplicationStyle::kTileSide, 40}, QStyleOptionToolBar::Beginning, {5, 5}, {}}, // one tile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " line " << int(c.line));
        QStyleOptionToolBar option;
        option.initFrom(bar);
        option.rect = QRect(QPoint(), c.size);
        option.state |= QStyle::State_Horizontal;
        option.toolBarArea = Qt::TopToolBarArea;
        option.positionOfLine = c.line;
        const auto picture = [&](const QStyle* drawing) {
            QImage image(c.size + QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(200, 120, 40));
            QPainter painter(&image);
            painter.translate(c.at);
            if (!c.clip.isEmpty())
                painter.setClipRect(c.clip);
            if (drawing)
                drawing->drawControl(QStyle::CE_ToolBar, &option, &painter, bar);
            return image;
        };
        const QImage tiled = picture(&style);
        EXPECT_NE(tiled, picture(nullptr)); // the bar's gradient and lines are there
        EXPECT_EQ(tiled, picture(style.baseStyle()));
    }
}

TEST(ApplicationStyle, DrawsScrollBarsToTheBaseStylesPixels)
{
    ApplicationStyle style;
    QScrollBar bar;
    struct Case {
        Qt::Orientation orientation;
        QSize size;
        int value; // of 0 to 1000, a page being 300
        QStyle::SubControls pressed;
        QPoint at; // where the bar's top left is drawn, in device pixels
    };
    const Case cases[] = {
        {Qt::Vertical, {15, 680}, 0, QStyle::SC_None, {0, 0}},          // a window-high bar
        {Qt::Vertical, {15, 680}, 700, QStyle::SC_ScrollBarSlider, {7, 3}}, // slider at the end, held
        {Qt::Horizontal, {900, 15}, 350, QStyle::SC_ScrollBarAddLine, {2, 9}},
        {Qt::Horizontal, {50, 15}, 10, QStyle::SC_None, {0, 0}}, // within one tile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.value);
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.rect = QRect(QPoint(), c.size);
        option.orientation = c.orientation;
        if (c.orientation == Qt::Horizontal)
            option.state |= QStyle::State_Horizontal;
        option.minimum = 0;
        option.maximum = 1000;
        option.pageStep = 300;
        option.singleStep = 20;
        option.sliderPosition = option.sliderValue = c.value;
        option.subControls = QStyle::SC_All;
        option.activeSubControls = c.pressed;
        if (c.pressed != QStyle::SC_None)
            option.state |= QStyle::State_Sunken;
        const auto picture = [&](const QStyle* drawing) {
            QImage image(c.size + QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(40, 160, 90));
            QPainter painter(&image);
            painter.translate(c.at);
            if (drawing)
                drawing->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &bar);
            return image;
        };
        const QImage tiled = picture(&style);
        EXPECT_NE(tiled, picture(nullptr)); // the groove, the slider and the arrows are there
        EXPECT_EQ(tiled, picture(style.baseStyle()));
    }
}
