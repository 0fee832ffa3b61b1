/*
 * Finds a tool cursor by name and keeps it for later calls. toolCursorNamed looks in its cache
 * first and on a miss asks makeToolCursor, which tries an image file, then a standard cursor
 * shape, then a drawn rotate arrow. The cache is a plain static hash without a lock, so calls
 * belong on one thread.
 */
#include "tools/KMToolCursors.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace {
constexpr int kToolCursorSide = 16; // pixels

QString toolCursorResourcePath(const QString& name)
{
    return QStringLiteral(MORVANE_APP_RESOURCES "/cursors/") + name + QStringLiteral(".png");
}

// A curved arrow around the corner or side the rotate cursor names, pointing along the turn.
QPixmap drawnToolRotateCursor(const QString& direction)
{
    static const QHash<QString, qreal> angles = {
        {QStringLiteral("N"), 90}, {QStringLiteral("NE"), 45}, {QStringLiteral("E"), 0},
        {QStringLiteral("SE"), -45}, {QStringLiteral("S"), -90}, {QStringLiteral("SW"), -135},
        {QStringLiteral("W"), 180}, {QStringLiteral("NW"), 135},
    };
    QPixmap pixmap(kToolCursorSide, kToolCursorSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kToolCursorSide / 2.0, kToolCursorSide / 2.0);
    // The table's angles run counter-clockwise from east while the painter turns clockwise, hence
    // the minus: N is 90, so rotate(-90) carries the arc from the right side to the top. An
    // unlisted direction would read as 0, like E; makeToolCursor refuses those beforehand.
    painter.rotate(-angles.value(direction));
    QPainterPath arc;
    // The centre is (-3, 0) and the radius 6, so the sweep from -60 to 60 degrees bulges to the
    // right and ends near (0, -5.2), where the head goes.
    const QRectF circle(-9, -6, 12, 12);
    arc.arcMoveTo(circle, -60);
    arc.arcTo(circle, -60, 120);
    // The wide white stroke goes first and leaves a light rim around the black one.
    for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3.5}, std::pair{QColor(Qt::black), 1.5}}) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(arc);
    }
    const QPointF tip = arc.currentPosition();
    QPainterPath head;
    head.moveTo(tip + QPointF(-3.5, -1));
    head.lineTo(tip + QPointF(1.5, 1.5));
    head.lineTo(tip + QPointF(-2, 3.5));
    head.closeSubpath();
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    painter.drawPath(head);
    return pixmap;
}

std::optional<Cursor> makeToolCursor(const QString& name)
{
    if (QFile::exists(toolCursorResourcePath(name))) {
        const QPixmap pixmap(toolCursorResourcePath(name));
        // A file that exists but does not load falls through to the cursors below.
        if (!pixmap.isNull())
            return Cursor(QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2));
    }
    static const QHash<QString, Qt::CursorShape> shapes = {
        {QStringLiteral("ResizeHorizontally"), Qt::SizeHorCursor},
        {QStringLiteral("ResizeVertically"), Qt::SizeVerCursor},
        {QStringLiteral("ResizeDiagonallyDownhill"), Qt::SizeFDiagCursor},
        {QStringLiteral("ResizeDiagonallyUphill"), Qt::SizeBDiagCursor},
        {QStringLiteral("BiDirectional"), Qt::SizeAllCursor},
    };
    if (const auto shape = shapes.constFind(name); shape != shapes.constEnd())
        return Cursor(*shape);
    if (name.startsWith(QStringLiteral("Rotate"))) {
        // Six is the length of "Rotate": RotateNE leaves NE, while a bare Rotate leaves an empty
        // string, which is refused.
        const QString direction = name.mid(6);
        static const QStringList directions = {QStringLiteral("N"), QStringLiteral("NE"), QStringLiteral("E"),
                                               QStringLiteral("SE"), QStringLiteral("S"), QStringLiteral("SW"),
                                               QStringLiteral("W"), QStringLiteral("NW")};
        if (!directions.contains(direction))
            return std::nullopt;
        const QPixmap pixmap = drawnToolRotateCursor(direction);
        return Cursor(QCursor(pixmap, pixmap.width() / 2, pixmap.height() / 2));
    }
    return std::nullopt;
}
} // namespace

std::optional<Cursor> toolCursorNamed(const QString& name)
{
    static QHash<QString, Cursor> cache;
    if (const auto cached = cache.constFind(name); cached != cache.constEnd())
        return *cached;
    std::optional<Cursor> cursor = makeToolCursor(name);
    // Misses are not kept, so an unknown name is tried in full again at the next call.
    if (cursor)
        cache.insert(name, *cursor);
    return cursor;
}
