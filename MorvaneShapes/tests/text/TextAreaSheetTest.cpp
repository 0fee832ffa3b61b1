/*
 * Draws six small text graphics on one sheet and compares the picture with a stored reference
 * image. Each cell describes a text with its rotation, flow and wrapping, and optionally a
 * highlight to draw. The canvas renders all graphics first; the highlights are then painted over
 * the finished image through a separate view. The graphics are kept in the order of the cells,
 * because the second pass finds each one by its cell's index.
 */
#include "CanvasTestSupport.h"
#include "SheetTestSupport.h"
#include "TestSupport.h"
#include "TextDrawingTestSupport.h"

#include "AppKit/Color.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CanvasTest;
using namespace TextAreaTest;
using namespace TextDrawingTest;

namespace TextAreaSheetTestDetail {

// Joins the pieces in the order given, each keeping its own attributes, so one text can hold
// several runs.
AttributedString mixed(std::initializer_list<std::pair<QString, TextAttributes>> pieces)
{
    AttributedString text;
    for (const auto& [string, attributes] : pieces)
        text.appendAttributedString(AttributedString(string, attributes));
    return text;
}

// Works on its own copy of the attributes, so a call can be nested around styled() and adds or
// replaces just one value.
TextAttributes with(TextAttributes attributes, const QString& name, const QVariant& value)
{
    attributes.insert(name, value);
    return attributes;
}

} // namespace TextAreaSheetTestDetail

using namespace TextAreaSheetTestDetail;

// Turned text areas with every alignment, several fonts, colours and sizes in one text, wrapping,
// clipping to the outline and overflowing it, and both highlights.
TEST(TextAreaRendering, TurnedAlignedMultiFontTextsMatchTheReferenceSheet)
{
    const QVariant red = QVariant::fromValue(Color::colorWithCalibratedRed(0.85, 0.1, 0.1));
    const QVariant blue = QVariant::fromValue(Color::colorWithCalibratedRed(0.1, 0.2, 0.9));
    const QVariant halfGreen = QVariant::fromValue(Color::colorWithCalibratedRed(0, 0.6, 0.2, 0.5));
    // An empty highlight means that the cell gets no overlay.
    struct Cell {
        float rotation;
        qint32 flow;
        bool wraps;
        AttributedString text;
        std::function<void(TextArea*, KMAbstractDrawingView*)> highlight;
    };
    // The order of the cells decides their places on the sheet, three to a row, so moving or
    // adding one changes the picture and calls for a new reference image.
    const Cell cells[] = {
        {0, TextArea::FlowOverflow, true,
         mixed({{QStringLiteral("Morvane\n"), styled(QStringLiteral("Helvetica-Bold"), 18, NSCenterTextAlignment)},
                {QStringLiteral("text areas"), with(styled(QStringLiteral("Times-Italic"), 16, NSCenterTextAlignment),
                                                   NSForegroundColorAttributeName, red)}}),
         {}},
        {30, TextArea::FlowOverflow, true,
         mixed({{QStringLiteral("left\naligned\nlines"), styled(QStringLiteral("Courier"), 14, NSLeftTextAlignment)}}), {}},
        {90, TextArea::FlowOverflow, true,
         mixed({{QStringLiteral("right "), with(styled(QStringLiteral("Helvetica"), 16, NSRightTextAlignment),
                                               NSForegroundColorAttributeName, blue)},
                {QStringLiteral("turned"), styled(QStringLiteral("Times-Bold"), 20, NSRightTextAlignment)}}),
         {}},
        {-45, TextArea::FlowOverflow, true,
         mixed({{QStringLiteral("A justified paragraph wraps inside its box."),
                 styled(QStringLiteral("Times-Roman"), 12, NSJustifiedTextAlignment)}}),
         {}},
        {15, TextArea::FlowClip, false,
         mixed({{QStringLiteral("Clipped WIDE words"), with(styled(QStringLiteral("Helvetica-Bold"), 22, NSCenterTextAlignment),
                                                           NSUnderlineStyleAttributeName, 1)}}),
         [](TextArea* t, KMAbstractDrawingView* v) { t->drawTextBorderHighlightInView(v); }},
        {0, TextArea::FlowOverflow, false,
         mixed({{QStringLiteral("glow "), styled(QStringLiteral("Helvetica"), 20, NSCenterTextAlignment)},
                {QStringLiteral("half"), with(styled(QStringLiteral("Helvetica-Bold"), 20, NSCenterTextAlignment),
                                              NSForegroundColorAttributeName, halfGreen)}}),
         [](TextArea* t, KMAbstractDrawingView* v) { t->drawTextHighlightInView(v); }},
    };
    const SheetTest::SheetGrid grid{3, QSizeF(170, 150)};
    CanvasFixture f;
    std::vector<Ref<DrawnText>> graphics;
    for (int i = 0; i < int(std::size(cells)); ++i) {
        const Cell& cell = cells[i];
        // The box of 100 by 60 at an offset of (35, 45) sits in the middle of its cell of 170 by
        // 150, as 35 + 100 + 35 = 170 and 45 + 60 + 45 = 150. This leaves room on every side for
        // turned and overflowing text.
        Ref<DrawnText> g = drawnText(grid.place(i, QPointF(35, 45), QSizeF(100, 60)), cell.text, cell.rotation, cell.flow, cell.wraps);
        g->showOutline = true;
        f.canvas->addGraphicToLayerIndex(g, 0);
        graphics.push_back(g);
    }
    QImage image = grid.render(f.canvas.get(), qsizetype(std::size(cells)));
    {
        // The highlights are drawn over the canvas as the canvas view draws them.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter and this view live only in the inner block, so painting on the image has
        // ended before it is compared.
        PaintTest::PainterView overlay(&painter, 1.0);
        // Cells without a highlight are passed over, since calling an empty std::function throws.
        for (int i = 0; i < int(std::size(cells)); ++i)
            if (cells[i].highlight)
                cells[i].highlight(graphics[i]->text.get(), &overlay);
    }
    EXPECT_TRUE(TestSupport::matchesReferenceImage(
        image, TestSupport::dataPath(MORVANE_TEST_DATA, QStringLiteral("text-area-sheet.png")), 0.02));
}
