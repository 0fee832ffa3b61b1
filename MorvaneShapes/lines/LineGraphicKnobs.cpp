// A line's knobs: which drag a press on a knob starts, the drag of the middle bar of an
// orthogonal line with its snapping and undo, the manual and automatic bar position, the bar
// knob's image, and the context-menu actions on points and line ends.
#include "lines/LineGraphic.h"

#include "document/KMModel.h"
#include "geometry/OrthogonalRoutes.h"
#include "graphics/Connection.h"
#include "graphics/KMAbstractDrawingView.h"
#include "lines/LineSet.h"
#include "shapes/LineEnd.h"
#include "styles/LineStyleElement.h"
#include "shapes/Shape.h"

#include "MorvaneShapes.h"
#include "AppKit/BezierPath.h"
#include "AppKit/Cursor.h"
#include "AppKit/EventSource.h"
#include "AppKit/Menu.h"
#include "Foundation/UndoManager.h"
#include "Graphics/Image.h"

#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace LineGraphicKnobsDetail {

// Modifier changes are tracked too, so pressing or releasing Shift in mid-drag snaps or frees the
// bar without the mouse having to move.
constexpr EventMask kBarTrackingMask = EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp | EventMasks::FlagsChanged;
// The highlight a line gives the point under the mouse.
constexpr int kLineHighlightStyle = 8;
// The bar knob's picture: a capsule along the bar, drawn at this many pixels per point.
constexpr qreal kHandlePixelsPerPoint = 4;
constexpr qreal kHandleLength = 13, kSmallHandleLength = 9; // points
constexpr qreal kHandleThickness = 6, kSmallHandleThickness = 4; // points

// Does nothing when the line has no undo manager, so callers need not check for one.
void nameUndoAction(const LineGraphic& line, const char* name)
{
    if (UndoManager* undo = line.undoManager())
        undo->setActionName(MorvaneUndoActionName(QString::fromLatin1(name)));
}

} // namespace LineGraphicKnobsDetail

using namespace LineGraphicKnobsDetail;

// ---- Knob dispatch -----------------------------------------------------------------------------

void LineGraphic::trackKnob(int knob, const Event& event, KMAbstractDrawingView* view)
{
    if (!view)
        return;
    // Tested before the knob number, so an Option double-click counts as one on the bar and
    // control knobs too and starts no drag.
    if (event.clickCount >= 2 && event.has(ModifierFlag::Option)) {
        doubleClick(view->canvasPoint(event), view);
        return;
    }
    if (knob == kBarKnob || knob == kBarKnobAlternate) {
        // The tracking returns early in several cases. Setting the pressed knob around the call,
        // and not inside it, clears it after each of them.
        setPressedKnob(-1);
        trackOrthogonalAdjustmentKnobWithEvent(event, view);
        setPressedKnob(0);
        return;
    }
    const int n = pointCount();
    // Knobs 1 to n are the line's points; numbers from n + kIncomingControlKnobOffset upward are
    // control knobs. They carry no point number, hence the look at the selection.
    if (knob >= n + kIncomingControlKnobOffset) {
        // A control knob belongs to the selected point.
        const QList<int> selected = view->selectedKnobs();
        // An empty selection gives 0, which the range check below turns away.
        const int a = selected.isEmpty() ? 0 : selected.first();
        if (a < 1 || a > n)
            return;
        const bool incoming = knob == n + kIncomingControlKnobOffset;
        startBoundsManipulation();
        // Control points lie in path order, so the point numbered a (from 1) has 2a-3 coming in
        // and 2a-2 going out: 3 and 4 for a = 3. The dragged one goes first, its partner second.
        // The first point has no incoming and the last no outgoing one, so trackControlKnob can
        // get a partner index of -1 or one past the end.
        trackControlKnob(incoming ? 2 * a - 3 : 2 * a - 2, incoming ? 2 * a - 2 : 2 * a - 3, pointAtIndex(a - 1),
                         event, view);
        stopBoundsManipulation();
        return;
    }
    if (knob < 1 || knob > n)
        return;
    const QCursor remembered = Cursor::currentCursor().qCursor();
    view->setDocumentCursor(Cursor::crosshairCursor());
    const Cursor::Pushed cursor(Cursor::crosshairCursor());
    // A plain press on a knob that is already selected leaves the selection alone, so a group of
    // selected points survives the press. On an unselected knob it replaces the selection.
    if (event.has(ModifierFlag::Shift) || event.has(ModifierFlag::Command))
        view->addSelectedKnob(knob);
    else if (!view->isKnobSelected(knob))
        view->setSelectedKnob(knob);
    startBoundsManipulation();
    trackPointKnob(knob, event, view);
    stopBoundsManipulation();
    if (KMModel* canvas = model())
        canvas->graphicDidChange(this);
    view->setDocumentCursor(Cursor(remembered));
}

// ---- The bar knob ------------------------------------------------------------------------------

void LineGraphic::trackOrthogonalAdjustmentKnobWithEvent(const Event& event, KMAbstractDrawingView* view)
{
    EventSource* events = view ? view->eventSource() : nullptr;
    if (!events)
        return;
    // Command resets the bar instead of dragging it. The reset registers its own undo, and does
    // nothing if the bar is already automatic.
    if (event.has(ModifierFlag::Command)) {
        resetToAutomaticBarPositionWithUndo();
        return;
    }
    if (!isOrthogonalWithAdjustableMiddle())
        return;
    const QPointF previous = adjustableMiddlePreviousPoint();
    const QPointF start = adjustableMiddleStartPoint();
    const QPointF end = adjustableMiddleEndPoint();
    const QPointF next = adjustableMiddleNextPoint();
    // A vertical bar moves along x, a horizontal one along y.
    const bool alongX = start.x() == end.x();
    const auto along = [alongX](QPointF p) { return alongX ? p.x() : p.y(); };
    // Offsets are measured from the previous point toward the next one, whichever way that runs.
    // With previous at 100, start at 70 and next at 20, the span is 80, from is 30 and sign is -1,
    // so moving the mouse by -10 gives an offset of 40.
    const qreal span = std::abs(along(next) - along(previous));
    const qreal from = std::abs(along(previous) - along(start));
    const qreal sign = along(next) - along(previous) < 0 ? -1 : 1;

    // The drag writes trial values straight into the bar fields. Both old values are kept so that
    // they can be put back before the final change is made with undo.
    const bool wasAutomatic = std::exchange(m_automaticBarPosition, false);
    const float stored = m_orthogonalBarPosition;
    const QPointF down = view->canvasPoint(event);
    QPointF mouse = down;
    // Starting at the present offset means that a drag which ends without any event counts as no
    // movement.
    float position = float(from);
    willChange();
    // Inside the loop next is the event and hides the point of the same name; the span and the
    // sign must be worked out before it.
    while (const std::optional<Event> next = events->nextEventMatchingMask(kBarTrackingMask)) {
        if (next->type != EventType::FlagsChanged)
            mouse = view->canvasPoint(*next);
        // The bar cannot leave the stretch between its neighbouring points: with from 30 and a
        // span of 80, a drag of 70 stops at 80.
        const qreal moved = std::clamp(from + along(mouse - down) * sign, 0.0, span);
        position = float(moved);
        // With a span of 90, an offset of 20 snaps to 0, 45 to -1 and 75 to kBarAtFarEnd.
        // Releasing Shift returns to the free offset, since moved is worked out anew for each
        // event.
        if (next->has(ModifierFlag::Shift)) {
            // Thirds of the span: the near end, the middle, the far end.
            if (moved < span / 3)
                position = 0;
            else if (moved > span - span / 3)
                position = kBarAtFarEnd;
            else
                position = -1;
        }
        // Set directly, because setOrthogonalBarPosition would register an undo step for every
        // mouse movement.
        m_orthogonalBarPosition = position;
        resetPath();
        resetConnections();
        didChange(GraphicChangedAll);
        // Tested last, so that the place where the button is released still counts.
        if (next->type == EventType::LeftMouseUp)
            break;
    }
    // The stored value itself comes back (not the offset it gave), so that a manual far end or
    // middle stays what it was and the undo below restores it exactly.
    m_orthogonalBarPosition = stored;
    // This must be back before setOrthogonalBarPosition runs, as that picks its undo by this flag:
    // a bar that was automatic before the drag becomes automatic again.
    m_automaticBarPosition = wasAutomatic;
    if (std::abs(position - float(from)) > kBarAdjustmentThreshold) {
        setOrthogonalBarPosition(position);
        nameUndoAction(*this, "Bar Adjustment");
        return;
    }
    // Too small a drag to count: the route goes back to what it was.
    resetPath();
    resetConnections();
    didChange(GraphicChangedAll);
}

// Undo calls back into this method or the automatic reset, and each registers its own reverse,
// which is what makes redo work. The undo must be registered before the fields change, because it
// is chosen by, and captures, their old values. The strong reference keeps the line alive as long
// as the undo step is.
void LineGraphic::setOrthogonalBarPosition(float position)
{
    willChange();
    if (m_automaticBarPosition)
        registerUndo([self = Ref<LineGraphic>(this)] { self->resetToAutomaticBarPositionWithUndo(); });
    else
        registerUndo([self = Ref<LineGraphic>(this), old = m_orthogonalBarPosition] { self->setOrthogonalBarPosition(old); });
    m_orthogonalBarPosition = position;
    m_automaticBarPosition = false;
    resetPath();
    didChange(GraphicChangedAll);
}

void LineGraphic::resetToAutomaticBarPositionWithUndo()
{
    // An already automatic bar leaves no empty step in the undo list.
    if (m_automaticBarPosition)
        return;
    registerUndo([self = Ref<LineGraphic>(this), old = m_orthogonalBarPosition] { self->setOrthogonalBarPosition(old); });
    resetToAutomaticBarPosition();
}

// Works out where the bar would go if it became automatic, without changing the line. The result
// is -1 when there is no answer: the bar is automatic already, there are fewer than two points, or
// an end is unattached or has no bias.
float LineGraphic::newOrthogonalBarPositionByBecomingAutomatic()
{
    const int n = pointCount();
    if (m_automaticBarPosition || !m_tail || n < 2)
        return -1;
    const int tailBias = m_tail->orthogonalBias(pointAtIndex(0), pointAtIndex(1));
    const int headBias = m_head ? m_head->orthogonalBias(pointAtIndex(n - 1), pointAtIndex(n - 2)) : 0;
    if (tailBias == 0 || headBias == 0)
        return -1;
    const LineStyleElement* element = lineElementForReading();
    // One bar serves both ends, so the larger of the two stand-offs decides.
    const float standOff = std::max(standoffDistanceForLineEnd(element ? element->tailArrow() : nullptr, tailBias),
                                    standoffDistanceForLineEnd(element ? element->headArrow() : nullptr, headBias));
    float answer = desiredBarPositionForPoints(m_points, tailBias, headBias, standOff);
    LineSet* set = answer < 0 ? nullptr : findLineSetWithEndBias(headBias);
    const QList<Ref<LineGraphic>> members = set ? set->components() : QList<Ref<LineGraphic>>();
    if (members.isEmpty())
        return answer;
    bool haveManual = false;
    // Manual positions outrank automatic ones, and within a rank the smallest wins. Starting from
    // 40, members giving automatic 30, manual 50, automatic 10 and manual 45 take the answer to
    // 30, 50, 50 and 45.
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        LineGraphic* member = it->get();
        if (member == this)
            continue;
        bool manual = false;
        const float other = member->desiredOrthogonalBarPositionIsManual(&manual);
        // A member without a position must be skipped, or its -1 would win as the smallest.
        if (other == -1)
            continue;
        if (manual && !haveManual) {
            answer = other;
            haveManual = true;
        } else if (manual || !haveManual) {
            answer = std::min(answer, other);
        }
    }
    return answer;
}

// Each combination of the three flags is drawn on first use and then shared by all lines.
Ref<Image> LineGraphic::orthogonalHandle(bool vertical, bool pressed, bool small)
{
    static Ref<Image> cache[2][2][2];
    Ref<Image>& image = cache[vertical][pressed][small];
    if (image)
        return image;
    const qreal length = small ? kSmallHandleLength : kHandleLength;
    const qreal thickness = small ? kSmallHandleThickness : kHandleThickness;
    const QSizeF size = vertical ? QSizeF(thickness, length) : QSizeF(length, thickness);
    // A small vertical handle of 4 by 9 points becomes a bitmap of 16 by 36 pixels.
    QImage bitmap((size * kHandlePixelsPerPoint).toSize(), QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kHandlePixelsPerPoint, kHandlePixelsPerPoint);
    // The half-point inset keeps the one-point outline inside the bitmap. It leaves a body 5 thick
    // for a thickness of 6, so the radius of 2.5 makes fully round ends.
    const QRectF body = QRectF(QPointF(), size).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal round = thickness / 2 - 0.5;
    const QColor blue(40, 90, 220);
    painter.setPen(QPen(blue.darker(pressed ? 150 : 110), 1));
    painter.setBrush(pressed ? blue : QColor(200, 215, 250));
    painter.drawRoundedRect(body, round, round);
    painter.end();
    image = Image::imageWithBitmap(bitmap, size);
    return image;
}

int LineGraphic::highlightStyleForPoint(QPointF point, KMAbstractDrawingView* view) const
{
    Q_UNUSED(point);
    Q_UNUSED(view);
    return kLineHighlightStyle;
}

// ---- Context-menu actions ----------------------------------------------------------------------

void LineGraphic::contextualAddPoint(QPointF point)
{
    insertKnobAtPoint(point);
    nameUndoAction(*this, "Point");
}

// An empty name takes the arrow off; the menu's first item relies on this.
void LineGraphic::contextualSetHead(const QString& lineEndName)
{
    if (LineStyleElement* element = lineElement())
        element->setHeadArrow(lineEndName.isEmpty() ? Ref<LineEnd>() : LineEnd::lineEndWithName(lineEndName));
}

void LineGraphic::contextualSetTail(const QString& lineEndName)
{
    if (LineStyleElement* element = lineElement())
        element->setTailArrow(lineEndName.isEmpty() ? Ref<LineEnd>() : LineEnd::lineEndWithName(lineEndName));
}

// The menu has no parent, so the caller must see to its deletion.
QMenu* LineGraphic::contextualLineEndingMenu(bool tail)
{
    auto* menu = new QMenu;
    const LineStyleElement* element = lineElementForReading();
    const LineEnd* current = element ? (tail ? element->tailArrow() : element->headArrow()) : nullptr;
    const QString currentName = current ? current->lineEndName() : QString();
    const QString none = MorvaneLocalizedString(QStringLiteral("None"));
    const qsizetype count = LineEnd::allLineEnds().size();
    // Type 0 is the item for no arrow and the line ends are numbered from 1, so the loop runs up
    // to and including count.
    for (qsizetype type = 0; type <= count; ++type) {
        const Ref<LineEnd> end = type == 0 ? Ref<LineEnd>() : LineEnd::lineEndForType(qint32(type));
        const QString name = end ? end->lineEndName() : QString();
        // The item holds the line weakly: the menu may outlive it.
        auto choose = [weak = KFWeakRef<LineGraphic>(this), tail, name] {
            if (LineGraphic* line = weak.get())
                tail ? line->contextualSetTail(name) : line->contextualSetHead(name);
        };
        QAction* item = Menu::addItem(menu, end ? name : none, choose, 0, name == currentName);
        if (const Ref<Image> picture = LineEnd::imageForArrowType(end.get(), false)) {
            // Rendered at twice its size in points, for sharp pictures on dense screens.
            const QSizeF size = picture->size() * 2;
            Menu::setItemImage(item, picture->renderedBitmap(QSize(qRound(size.width()), qRound(size.height()))));
        }
        item->setShortcut(QKeySequence());
    }
    return menu;
}

// ---- Bézier control handles --------------------------------------------------------------------

void LineGraphic::drawControlHandlesInView(KMAbstractDrawingView* view, int pointIndex, bool overlapping)
{
    QPainter* painter = view ? view->painter() : nullptr;
    const int n = pointCount();
    // Each inner point has two control points and each end point one, 2n-2 in all. With three
    // points, the middle one (index 1) uses controls 1 and 2. Any other count would make these
    // indexes wrong, so nothing is drawn.
    if (!painter || lineType() != LineStyleElement::BezierLine || pointIndex < 0 || pointIndex >= n
        || int(m_relativeControlPoints.count()) != 2 * n - 2)
        return;
    const QPointF point = pointAtIndex(pointIndex);
    QList<QPointF> controls;
    if (pointIndex > 0)
        controls.append(controlPointAtIndex(2 * pointIndex - 1, point));
    if (pointIndex < n - 1)
        controls.append(controlPointAtIndex(2 * pointIndex, point));
    BezierPath spokes;
    for (const QPointF& control : controls) {
        spokes.moveToPoint(point);
        spokes.lineToPoint(control);
    }
    painter->save();
    // Dividing by the scale keeps the spokes one pixel wide at any zoom: 0.5 points at two pixels
    // per point.
    painter->setPen(QPen(Qt::red, 1 / view->pixelsPerPoint()));
    painter->drawPath(spokes.toQPainterPath());
    painter->restore();
    const Ref<Image> handle = controlHandle(overlapping);
    for (const QPointF& control : controls)
        drawHandle(*handle, control, view);
}
