/*
 * Paints the small tool, menu and cursor pictures in code and keeps each one by name for the life
 * of the process. A request looks in the cache first; on a miss the name selects the canvas size
 * and the drawing branch, and the result is stored. A name that matches no branch gives a null
 * image, which the cursor function turns into the arrow cursor.
 */
#include "tools/KMToolArtwork.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>

namespace {
// The sign picks the mark in the lens: positive for plus, negative for minus, zero for none. The
// lens is centred on (6, 6), where both bars cross.
void drawMagnifier(QPainter& p, int sign)
{
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(Qt::black, 2.5, Qt::SolidLine, Qt::RoundCap));
    // The rim meets the diagonal at about 9.2 (6 + 4.5 × 0.707), so a handle starting at 9.5 joins
    // it without running into the lens.
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    p.setPen(QPen(Qt::black, 1.2));
    if (sign != 0)
        p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
    // The horizontal bar is already there for either sign; a plus only adds the upright.
    if (sign > 0)
        p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
}

// The diagram tool's pictures: the selected node as an outlined box, the node a click makes as
// a filled one, joined as the relation joins them.
void drawDiagramNodes(QPainter& p, const QString& name)
{
    const QRectF selected(1, 1, 6, 4);
    p.setPen(QPen(Qt::black, 1));
    // Changes the brush but not the pen, so lines and boxes share one outline.
    auto node = [&p](const QRectF& box, bool made) {
        p.setBrush(made ? QColor(60, 110, 200) : QColor(Qt::white));
        p.drawRect(box);
    };
    if (name == QLatin1String("DiagramSolo")) {
        node(QRectF(4, 5, 8, 6), true);
    } else if (name == QLatin1String("DiagramSibling")) {
        // A stub from above splits at y 6 and drops to y 9 at x 4 and x 12, the middles of the top
        // edges of the two boxes below.
        p.drawLine(QPointF(8, 3), QPointF(8, 6));
        p.drawLine(QPointF(4, 6), QPointF(12, 6));
        p.drawLine(QPointF(4, 6), QPointF(4, 9));
        p.drawLine(QPointF(12, 6), QPointF(12, 9));
        node(QRectF(1, 9, 6, 4), false);
        node(QRectF(9, 9, 6, 4), true);
    } else if (name == QLatin1String("DiagramParent")) {
        // Runs from the bottom of the upper box (1 + 4 = 5) to the top of the lower one at 10. The
        // child picture uses the same line with the fill swapped.
        p.drawLine(QPointF(8, 5), QPointF(8, 10));
        node(QRectF(5, 1, 6, 4), true);
        node(QRectF(5, 10, 6, 4), false);
    } else {
        p.drawLine(QPointF(8, 5), QPointF(8, 10));
        // Moving the box by 4 makes it span x 5 to 11, which centres it on the connecting line at
        // x 8.
        node(selected.translated(4, 0), false);
        node(QRectF(5, 10, 6, 4), true);
    }
}

// The two directions mirror each other about x 8, the middle of the 16-pixel canvas: pointing
// left, the base is at x 11 and the tip at x 5.
void drawDividerArrow(QPainter& p, bool left)
{
    QPainterPath arrow;
    arrow.moveTo(left ? 11 : 5, 4);
    arrow.lineTo(left ? 5 : 11, 8);
    arrow.lineTo(left ? 11 : 5, 12);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 70, 70));
    p.drawPath(arrow);
}

QImage drawArtwork(const QString& name)
{
    // The name sets the size: "StampTool" and "hand" get 18 pixels, "StampCursor" and "ZoomIn" get
    // 16. A new button picture needs a name ending in "Tool" to get the larger canvas.
    const bool button = name.endsWith(QLatin1String("Tool")) || name == QLatin1String("hand");
    const int side = button ? 18 : 16;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the background would be
    // garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("ZoomTool") || name == QLatin1String("ZoomIn")) {
        drawMagnifier(p, 1);
    } else if (name == QLatin1String("ZoomOut")) {
        drawMagnifier(p, -1);
    } else if (name == QLatin1String("ZoomNone")) {
        drawMagnifier(p, 0);
    } else if (name == QLatin1String("BrowseTool")) {
        QPainterPath hand;
        hand.addRoundedRect(QRectF(5, 8, 9, 8), 2, 2);
        hand.addRoundedRect(QRectF(7, 1.5, 2.5, 9), 1.2, 1.2);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        // Merges the overlapping rectangles into one outline; otherwise the pen would also draw
        // the edges where finger and palm overlap.
        p.drawPath(hand.simplified());
    } else if (name == QLatin1String("hand")) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        QPainterPath palm;
        palm.addRoundedRect(QRectF(4, 8, 10, 8), 3, 3);
        // Fingers start at x 4, 6.5, 9 and 11.5, and the last ends at 13.9, just inside the palm's
        // right edge at 14. The outer two begin 1.5 lower, at y 4. With a height of 8 they all
        // reach below the palm's top at y 8, which lets them merge with it.
        for (int finger = 0; finger < 4; ++finger)
            palm.addRoundedRect(QRectF(4 + finger * 2.5, 2.5 + (finger == 0 || finger == 3 ? 1.5 : 0), 2.4, 8), 1.2, 1.2);
        p.drawPath(palm.simplified());
    } else if (name == QLatin1String("PenTool")) {
        QPainterPath nib;
        nib.moveTo(9, 1);
        nib.lineTo(13, 9);
        nib.lineTo(9, 16);
        nib.lineTo(5, 9);
        nib.closeSubpath();
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(60, 60, 60));
        p.drawPath(nib);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(9, 9), 1.2, 1.2);
    } else if (name == QLatin1String("StampTool") || name == QLatin1String("StampCursor")) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(150, 90, 40));
        // Both sizes share this branch, so positions follow from side: the grip starts at x 6.5 on
        // 18 pixels and at 5.5 on 16, and the base is 14 or 12 wide.
        p.drawRoundedRect(QRectF(side / 2.0 - 2.5, 1, 5, 7), 1.5, 1.5);
        p.setBrush(QColor(80, 80, 80));
        p.drawRect(QRectF(2, 8, side - 4, 4));
        p.setBrush(Qt::red);
        p.drawRect(QRectF(3, 12, side - 6, 2));
    } else if (name == QLatin1String("StampPickup")) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 8, 12, 6));
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(8, 1), QPointF(8, 6));
        p.drawLine(QPointF(5.5, 3.5), QPointF(8, 6));
        p.drawLine(QPointF(10.5, 3.5), QPointF(8, 6));
    } else if (name == QLatin1String("MagnetTool")) {
        QPainterPath horseshoe;
        horseshoe.moveTo(4, 2);
        horseshoe.lineTo(4, 10);
        // Starts at the left end of the circle, (4, 10), where the leg stops, and sweeps
        // counterclockwise through the bottom to (14, 10), where the right leg begins.
        horseshoe.arcTo(QRectF(4, 5, 10, 10), 180, 180);
        horseshoe.lineTo(14, 2);
        p.setPen(QPen(Qt::red, 3, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(horseshoe);
        // Painted after the red so that it covers the top 3 units of each leg; the flat caps keep
        // both colours ending at y 2.
        p.setPen(QPen(Qt::gray, 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(4, 2), QPointF(4, 5));
        p.drawLine(QPointF(14, 2), QPointF(14, 5));
    } else if (name == QLatin1String("BrushBristles")) {
        QPainterPath tuft;
        tuft.moveTo(1, 15);
        tuft.quadTo(2, 10, 5, 9);
        tuft.lineTo(8, 12);
        tuft.quadTo(6, 15, 1, 15);
        p.setPen(QPen(Qt::black, 0.8));
        p.setBrush(QColor(230, 200, 120));
        p.drawPath(tuft);
    } else if (name == QLatin1String("BrushHandle")) {
        p.setPen(QPen(QColor(90, 50, 20), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Starts at the midpoint of the tuft's upper edge, between (5, 9) and (8, 12), so the
        // handle meets the bristles when the two pictures are laid over each other.
        p.drawLine(QPointF(6.5, 10.5), QPointF(14.5, 2.5));
    } else if (name == QLatin1String("BrushArrows")) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(QPointF(10, 14), QPointF(15, 14));
        p.drawLine(QPointF(13, 12), QPointF(15, 14));
        p.drawLine(QPointF(13, 16), QPointF(15, 14));
    } else if (name.startsWith(QLatin1String("Diagram"))
               && QStringList{QStringLiteral("DiagramSolo"), QStringLiteral("DiagramSibling"), QStringLiteral("DiagramParent"),
                              QStringLiteral("DiagramChild")}.contains(name)) {
        // Only the four listed names get here, which is why the last branch of drawDiagramNodes
        // can take its name to be "DiagramChild". Other names starting with "Diagram" end in the
        // null image.
        drawDiagramNodes(p, name);
    } else if (name == QLatin1String("DividerArrowLeft") || name == QLatin1String("DividerArrowRight")) {
        drawDividerArrow(p, name == QLatin1String("DividerArrowLeft"));
    } else if (name == QLatin1String("WindowResize")) {
        p.setPen(QPen(QColor(110, 110, 110), 1));
        // Three diagonals shrink towards the lower right corner. With side 16 they run from (15,
        // 5) to (5, 15), from (15, 9) to (9, 15) and from (15, 13) to (13, 15).
        for (int step = 0; step < 3; ++step)
            p.drawLine(QPointF(side - 1, 5 + step * 4), QPointF(5 + step * 4, side - 1));
    } else {
        return {};
    }
    return image;
}
} // namespace

QImage toolArtwork(const QString& name)
{
    static QHash<QString, QImage> drawn;
    const auto found = drawn.constFind(name);
    if (found != drawn.constEnd())
        return *found;
    // Null images are stored too, so an unknown name goes through the drawing branches only once.
    return *drawn.insert(name, drawArtwork(name));
}

// The hot spot is counted in image pixels from the top left corner, so it has to fit the 16 or 18
// pixel size that the name gives.
Cursor toolArtworkCursor(const QString& name, QPoint hotSpot)
{
    const QImage image = toolArtwork(name);
    if (image.isNull())
        return Cursor::arrowCursor();
    return Cursor(QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y()));
}
