/*
 * Checks the print settings object: its starting values, the independence of copies from the
 * shared instance, and its conversion to and from QPageLayout. The round trip fills one object,
 * turns it into a layout, loads that into a fresh object and compares the two. Lengths are in
 * points throughout.
 */
#include "AppKit/PrintInfo.h"

#include <QPageSize>

#include <gtest/gtest.h>

TEST(PrintInfo, StartsOnLetterWithPlatformMargins)
{
    const Ref<PrintInfo> info = makeRef<PrintInfo>();
    // US Letter, 8.5 × 11 inches at 72 points each.
    EXPECT_EQ(info->paperSize(), QSizeF(612, 792));
    EXPECT_EQ(info->leftMargin(), 72);
    EXPECT_EQ(info->topMargin(), 90);
    EXPECT_EQ(info->orientation(), PrintInfo::Portrait);
    EXPECT_EQ(info->imageablePageBounds(), QRectF(0, 0, 612, 792));
    EXPECT_EQ(info->dictionary().value(NSPrintLeftMargin).typeId(), QMetaType::Float);

    // The shared instance is one object; copies are independent.
    EXPECT_EQ(PrintInfo::sharedPrintInfo().get(), PrintInfo::sharedPrintInfo().get());
    Ref<PrintInfo> copy = PrintInfo::sharedPrintInfo()->copy();
    copy->setLeftMargin(1);
    EXPECT_EQ(PrintInfo::sharedPrintInfo()->leftMargin(), 72);
}

TEST(PrintInfo, PageLayoutRoundTrip)
{
    Ref<PrintInfo> info = makeRef<PrintInfo>();
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    info->setPaperName(QStringLiteral("A4"));
    // The paper size is given as turned, wider than tall, while the layout still has to recognise
    // A4.
    info->setPaperSize(a4.transposed());
    info->setOrientation(PrintInfo::Landscape);
    info->setLeftMargin(10);
    info->setRightMargin(20);
    info->setTopMargin(30);
    info->setBottomMargin(40);
    // Leaves 12 points at left and right and 14 at top and bottom; these come back as the layout's
    // minimum margins.
    info->setImageablePageBounds(QRectF(12, 14, a4.height() - 24, a4.width() - 28));

    const QPageLayout layout = info->pageLayout();
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    // QMarginsF takes left, top, right, bottom, hence 10, 30, 20, 40.
    EXPECT_EQ(layout.margins(QPageLayout::Point), QMarginsF(10, 30, 20, 40));
    EXPECT_EQ(layout.minimumMargins(), QMarginsF(12, 14, 12, 14));

    Ref<PrintInfo> back = makeRef<PrintInfo>();
    back->setPageLayout(layout);
    EXPECT_EQ(back->paperName(), QStringLiteral("A4"));
    EXPECT_EQ(back->paperSize(), a4.transposed());
    EXPECT_EQ(back->orientation(), PrintInfo::Landscape);
    EXPECT_EQ(back->leftMargin(), 10);
    EXPECT_EQ(back->rightMargin(), 20);
    EXPECT_EQ(back->topMargin(), 30);
    EXPECT_EQ(back->bottomMargin(), 40);
    EXPECT_EQ(back->imageablePageBounds(), info->imageablePageBounds());

    // A layout without printer limits leaves the whole paper imageable.
    back->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                    QMarginsF(36, 36, 36, 36)));
    EXPECT_EQ(back->imageablePageBounds(), QRectF(0, 0, 612, 792));
}
