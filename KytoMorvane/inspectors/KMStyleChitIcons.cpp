/*
 * Paints small vector icons into an 18-point square, choosing what to draw by comparing the name
 * with a fixed set of strings. A single chain of tests either draws one icon or reports the name
 * as unknown, and the painter's state is saved before it and restored after it. Two shared helpers
 * supply the bar for an absent element and the rows of mock text, so a text name only has to be
 * turned into a placement and an alignment.
 */
#include "inspectors/KMStyleChitIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kIconInk(80, 80, 80);
const QColor kOffMark(200, 30, 30);

// The red bar across an element that is off.
void drawOffMark(QPainter& painter)
{
    // Replaces the painter's pen, so an icon calls this as its last step. The bar then also lies
    // on top of the picture.
    painter.setPen(QPen(kOffMark, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3, 15), QPointF(15, 3));
}

// Three lines of text in a frame, at a vertical place (0 top, 1 middle, 2 bottom) and aligned
// (0 left, 1 centre, 2 right, 3 full width).
void drawTextLines(QPainter& painter, int placement, int alignment, bool framed = true)
{
    if (framed) {
        painter.setPen(QPen(kIconInk, 1));
        painter.drawRect(QRectF(1.5, 1.5, 15, 15));
    }
    // Flat caps end each line exactly at its computed width; other caps would lengthen it.
    painter.setPen(QPen(kIconInk, 1.5, Qt::SolidLine, Qt::FlatCap));
    // Lines sit 2.5 points apart, so the top block has them at 4.5, 7 and 9.5, and the bottom
    // block at 9.5, 12 and 14.5, inside the frame's lower edge at 16.5.
    const double top = placement == 0 ? 4.5 : placement == 1 ? 7 : 9.5;
    const double widths[] = {9, 6, 8};
    for (int line = 0; line < 3; ++line) {
        const double width = alignment == 3 ? 11 : widths[line];
        const double left = alignment == 0 || alignment == 3 ? 3.5 : alignment == 2 ? 14.5 - width : 9 - width / 2;
        const double y = top + line * 2.5;
        painter.drawLine(QPointF(left, y), QPointF(left + width, y));
    }
}

} // namespace

bool KMStyleChitIcons::drawIcon(const QString& name, QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    bool known = true;
    if (name == QLatin1String("NoFill")) {
        painter.setPen(QPen(kIconInk, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(3.5, 3.5, 11, 11));
        drawOffMark(painter);
    } else if (name == QLatin1String("NoStroke")) {
        painter.setPen(QPen(kIconInk, 1, Qt::DotLine));
        painter.drawLine(QPointF(2, 9), QPointF(16, 9));
        drawOffMark(painter);
    } else if (name == QLatin1String("NoShadow")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawRect(QRectF(6, 6, 9, 9));
        painter.setPen(QPen(kIconInk, 1));
        painter.setBrush(Qt::white);
        // The white square covers most of the grey one, which stays visible only as a strip 2.5
        // points wide at the right and bottom.
        painter.drawRect(QRectF(3.5, 3.5, 9, 9));
        drawOffMark(painter);
    } else if (name == QLatin1String("NoImage")) {
        painter.setPen(QPen(kIconInk, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(2.5, 4.5, 13, 10));
        QPainterPath hills;
        hills.moveTo(3, 14);
        hills.lineTo(7, 9);
        hills.lineTo(10, 12);
        hills.lineTo(12, 10);
        hills.lineTo(15, 14);
        // Relies on the empty brush set above: with a brush, the open path would be filled.
        painter.drawPath(hills);
        drawOffMark(painter);
    } else if (name == QLatin1String("OutlineTableChit")) {
        // A table of two rows and three columns with a darker header row.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 200, 200));
        // The header band goes down first so that the grid lines stay visible over it.
        painter.drawRect(QRectF(2.5, 3.5, 13, 4));
        painter.setPen(QPen(kIconInk, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(2.5, 3.5, 13, 11));
        painter.drawLine(QPointF(2.5, 7.5), QPointF(15.5, 7.5));
        painter.drawLine(QPointF(2.5, 11), QPointF(15.5, 11));
        painter.drawLine(QPointF(6.8, 3.5), QPointF(6.8, 14.5));
        painter.drawLine(QPointF(11.2, 3.5), QPointF(11.2, 14.5));
    } else if (name == QLatin1String("Text_AutoFull")) {
        // This full name must be tested before the "Text_Auto" prefix, whose branch would reject
        // "Full" as unknown.
        painter.setPen(QPen(kIconInk, 1, Qt::DashLine));
        painter.drawRect(QRectF(1.5, 1.5, 15, 15));
        drawTextLines(painter, 1, 3, false);
    } else if (name.startsWith(QLatin1String("Text_Auto"))) {
        // Skips the nine characters of "Text_Auto", so "Text_AutoLeft" leaves "Left". Any other
        // ending falls to alignment 1 but is rejected before anything is drawn.
        const QString side = name.mid(9);
        const int alignment = side == QLatin1String("Left") ? 0 : side == QLatin1String("Right") ? 2 : 1;
        if (side != QLatin1String("Left") && side != QLatin1String("Right") && side != QLatin1String("Middle")) {
            known = false;
        } else {
            painter.setPen(QPen(kIconInk, 1, Qt::DashLine));
            painter.drawLine(QPointF(1.5, 2), QPointF(1.5, 16));
            painter.drawLine(QPointF(16.5, 2), QPointF(16.5, 16));
            drawTextLines(painter, 1, alignment, false);
        }
    } else if (name.startsWith(QLatin1String("Text_"))) {
        static const QString places[] = {QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")};
        static const QString sides[] = {QStringLiteral("Left"), QStringLiteral("Middle"), QStringLiteral("Right")};
        // Tries the nine place and side pairs until one matches: "Text_BottomRight" leaves
        // "BottomRight", which is placement 2 with alignment 2. Without a match, nothing is drawn
        // and the name stays unknown.
        known = false;
        for (int placement = 0; placement < 3 && !known; ++placement) {
            for (int alignment = 0; alignment < 3 && !known; ++alignment) {
                if (name.mid(5) == places[placement] + sides[alignment]) {
                    drawTextLines(painter, placement, alignment);
                    known = true;
                }
            }
        }
    } else {
        known = false;
    }
    // Reached for unknown names too, so each save has its restore and the caller's pen, brush and
    // hints come back.
    painter.restore();
    return known;
}
