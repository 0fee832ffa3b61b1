// A line's handles and the smaller interactive operations: which knob lies under the mouse, the
// diamond knob images and their drawing, flips, the line's items of the canvas's context menu,
// and labels made by clicking on the line or at a given position.
#include "lines/LineGraphic.h"

#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/PathMeasurement.h"
#include "graphics/Group.h"
#include "graphics/KMSelection.h"
#include "graphics/KMAbstractDrawingView.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/TrackingLoop.h"
#include "lines/KMLabelConnection.h"
#include "shapes/LineEnd.h"
#include "shapes/Shape.h"
#include "shapes/ShapeHost.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include "MorvaneShapes.h"
#include "AppKit/BezierPath.h"
#include "AppKit/Font.h"
#include "AppKit/Menu.h"
#include "AppKit/MenuItem.h"
#include "AppKit/TextView.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/Image.h"
#include "KytoAppKit/KAColor.h"
#include "KytoFoundation/KFDictionary.h"

#include <QAction>
#include <QKeySequence>
#include <QLineF>
#include <QMenu>
#include <QPainter>

namespace LineGraphicHandlesDetail {

// Both settings are user defaults that count as off when they are missing or can't be read as a
// boolean.
const QString kAlwaysUseSmallKnobsKey = QStringLiteral("AlwaysUseSmallKnobs");
const QString kDoubleClickCreatesLabelKey = QStringLiteral("DoubleClickCreatesLabel");
// Points closer than this many normal handle widths (on screen) make every knob small.
constexpr qreal kOverlapHandleWidths = 1.5;
// The context menu offers the tail's end within this first share of the path, the head's within
// the last.
constexpr float kEndMenuShare = 0.1f;
// The names used inside defaultFontInfo(): addLabelAtPosition writes them to the new label, and
// createLabelAtPoint reads them from the line, so both sides need the same strings.
const QString kFontKey = QStringLiteral("Font");
const QString kSizeKey = QStringLiteral("Size");
const QString kColorKey = QStringLiteral("Color");

// The values index the image cache in handle(), so a new role also needs a larger first dimension
// there.
enum class KnobRole { Tail, Head, Plain };

} // namespace LineGraphicHandlesDetail

using namespace LineGraphicHandlesDetail;

// ---- Knobs -------------------------------------------------------------------------------------

bool LineGraphic::areKnobsOverlapping(float knobScale) const
{
    if (booleanFromValue(UserDefaults::standardUserDefaults().objectForKey(kAlwaysUseSmallKnobsKey)).value_or(false))
        return true;
    // The limit grows with the knob scale because points are in canvas coordinates: at a scale of
    // 2, points closer than 3 handle sides count as overlapping.
    const qreal limit = kOverlapHandleWidths * ShapeHost::kResizeHandleSide * knobScale;
    const QList<QPointF> points = m_points.points();
    // All pairs are compared, not just neighbours, since a line can bend back near one of its
    // earlier points. Four points give six comparisons.
    for (qsizetype i = 0; i < points.size(); ++i) {
        for (qsizetype j = i + 1; j < points.size(); ++j) {
            if (QLineF(points[i], points[j]).length() < limit)
                return true;
        }
    }
    return false;
}

int LineGraphic::knobUnderPoint(QPointF point, float knobScale, int* knobType, KMAbstractDrawingView* view) const
{
    // Uses the same overlap test as drawHandlesInView, so that the area that can be hit follows
    // the size that is drawn.
    const qreal side = (areKnobsOverlapping(knobScale) ? ShapeHost::kSmallResizeHandleSide
                                                       : ShapeHost::kResizeHandleSide) * knobScale;
    const QSizeF size(side, side);
    const int n = pointCount();
    // Knob numbers start at 1, which leaves 0 free to mean no hit. Where points overlap, the one
    // with the lowest index wins.
    const auto hitPoint = [&]() -> int {
        for (int i = 0; i < n; ++i) {
            if (Shape::hitKnob(pointAtIndex(i), point, size))
                return i + 1;
        }
        return 0;
    };
    // Stays -2 when a point or control knob is hit. A bar knob replaces it with its own number,
    // and a miss with 0.
    if (knobType)
        *knobType = -2;
    // Points normally go before control knobs. With Command held the control knobs are tried
    // first, so that one lying on top of a point can still be reached.
    const bool command = TrackingLoop::currentEventModifiers(view).testFlag(ModifierFlag::Command);
    if (!command) {
        if (const int knob = hitPoint())
            return knob;
    }
    const QList<int> selected = view ? view->selectedKnobs() : QList<int>();
    // Control knobs can be hit only while exactly one point is selected. The count test keeps the
    // index arithmetic below inside the offset list.
    if (lineType() == LineStyleElement::BezierLine && selected.size() == 1 && selected[0] >= 1 && selected[0] <= n
        && int(m_relativeControlPoints.count()) == 2 * n - 2) {
        const int s = selected[0];
        const QPointF p = pointAtIndex(s - 1);
        // With three points the offsets are numbered 0 to 3. For the middle point, s = 2, the
        // incoming one is 2 * 2 - 3 = 1 and the outgoing one 2 * (2 - 1) = 2. The first point has
        // no incoming offset and the last no outgoing one.
        if (s > 1 && Shape::hitKnob(controlPointAtIndex(2 * s - 3, p), point, size))
            return n + kIncomingControlKnobOffset;
        if (s < n && Shape::hitKnob(controlPointAtIndex(2 * (s - 1), p), point, size))
            return n + kOutgoingControlKnobOffset;
    }
    if (command) {
        if (const int knob = hitPoint())
            return knob;
    }
    if (isOrthogonalWithAdjustableMiddle()) {
        const QPointF start = adjustableMiddleStartPoint();
        const QPointF end = adjustableMiddleEndPoint();
        if (Shape::hitKnob((start + end) / 2, point, size)) {
            // An exactly equal x means a vertical bar. drawHandlesInView makes the same comparison
            // to choose the image.
            const int knob = start.x() == end.x() ? kBarKnob : kBarKnobAlternate;
            if (knobType)
                *knobType = knob;
            return knob;
        }
    }
    if (knobType)
        *knobType = 0;
    return 0;
}

Ref<Image> LineGraphic::handle(int pointIndex, bool pressed, bool small) const
{
    // A locked line shows the same handle at all its points, whatever their role or pressed state.
    if (isLocked())
        return lockedHandle(small);
    KnobRole role = KnobRole::Plain;
    // The index here starts at 0, unlike knob numbers. Ends get their own colours only if the line
    // may be connected; otherwise they look like the points between them.
    if (m_allowConnectionsToBeMade && pointIndex == 0)
        role = KnobRole::Tail;
    else if (m_allowConnectionsToBeMade && pointIndex == pointCount() - 1)
        role = KnobRole::Head;
    // Shared by all lines and filled on first use, with one image for each role, pressed state and
    // size.
    static Ref<Image> cache[3][2][2];
    Ref<Image>& image = cache[int(role)][pressed][small];
    if (!image) {
        const QColor color = role == KnobRole::Tail ? QColor(Qt::red) : role == KnobRole::Head ? QColor(Qt::green) : QColor(Qt::blue);
        image = Shape::diamondHandle(color, pressed, small);
    }
    return image;
}

Ref<Image> LineGraphic::controlHandle(bool small)
{
    return Shape::controlHandle(true, small);
}

void LineGraphic::drawHandlesInView(KMAbstractDrawingView* view)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!painter)
        return;
    const bool small = areKnobsOverlapping(float(view->knobScale()));
    const bool bezier = lineType() == LineStyleElement::BezierLine;
    for (int i = 0; i < pointCount(); ++i) {
        // The view counts knobs from 1, hence the added one.
        const bool selected = view->shouldGraphicHighlightKnob(this, i + 1);
        // Drawn before the point's own handle, which therefore lies on top where they meet.
        if (bezier && (selected || isCreating()))
            drawControlHandlesInView(view, i, small);
        const QPointF point = pointAtIndex(i);
        // A selected point gets an unpressed handle for index 0 underneath, and then its own
        // pressed one over it.
        if (selected) {
            painter->save();
            drawHandle(*handle(0, false, small), point, view);
            painter->restore();
        }
        drawHandle(*handle(i, selected, small), point, view);
    }
    if (isOrthogonalWithAdjustableMiddle()) {
        const QPointF start = adjustableMiddleStartPoint();
        const QPointF end = adjustableMiddleEndPoint();
        const bool vertical = start.x() == end.x();
        // Either bar knob number counts as pressed, whichever way the bar now runs, and so does
        // -1.
        const bool pressed = pressedKnob() == kBarKnob || pressedKnob() == kBarKnobAlternate || pressedKnob() == -1;
        drawHandle(*orthogonalHandle(vertical, pressed, small), (start + end) / 2, view);
    }
}

// ---- Flips -------------------------------------------------------------------------------------

void LineGraphic::flipHorizontally()
{
    flipPoints(true);
}

void LineGraphic::flipVertically()
{
    flipPoints(false);
}

void LineGraphic::flipPoints(bool horizontal)
{
    // During a group flip the line does not save its bound information itself.
    if (!m_groupFlip)
        saveBoundInfo();
    willChange();
    // Mirrored about the middle of the points' box.
    const QPointF middle = m_points.bounds().center();
    for (int i = 0; i < pointCount(); ++i) {
        const QPointF p = pointAtIndex(i);
        setPoint(horizontal ? QPointF(2 * middle.x() - p.x(), p.y()) : QPointF(p.x(), 2 * middle.y() - p.y()), i);
    }
    // Control points are stored as offsets from their points, so they need only a change of sign:
    // in a horizontal flip (5, 2) becomes (-5, 2).
    if (lineType() == LineStyleElement::BezierLine)
        transformControlOffsets(QTransform::fromScale(horizontal ? -1 : 1, horizontal ? 1 : -1));
    resetPath();
    resetConnections();
    didChange(GraphicChangedAll);
}

// ---- Context menu ------------------------------------------------------------------------------

void LineGraphic::addContextualItemsToMenu(QMenu* menu, QPointF point)
{
    if (!menu)
        return;
    const BezierPath* path = bezierPath();
    // Without a path the click counts as the middle, so an arrow menu is then offered only if the
    // point lies in an arrow's bounds.
    const float position = path ? path->getPositionForPoint(point) : 0.5f;
    const LineStyleElement* element = lineElementForReading();
    LineEnd* tailEnd = element ? element->tailArrow() : nullptr;
    LineEnd* headEnd = element ? element->headArrow() : nullptr;
    const auto addEndMenu = [&](bool tail) {
        QMenu* submenu = contextualLineEndingMenu(tail);
        const QString title = MorvaneLocalizedString(tail ? QStringLiteral("Tail Arrow") : QStringLiteral("Head Arrow"));
        submenu->setTitle(title);
        // Makes the context menu the owner, which addMenu() does not do. The window flags are
        // passed again because setParent() would otherwise reset them and the submenu would stop
        // being a popup.
        submenu->setParent(menu, submenu->windowFlags());
        menu->addMenu(submenu);
    };
    // At most one arrow menu is added, and the tail is tested first. Position 0.05 gives the
    // tail's and 0.95 the head's; in between, the click has to fall within an arrow's bounds.
    if (position <= kEndMenuShare || (tailEnd && tailEnd->bounds().contains(point)))
        addEndMenu(true);
    else if (position >= 1 - kEndMenuShare || (headEnd && headEnd->bounds().contains(point)))
        addEndMenu(false);
    // The action holds a weak reference, so choosing it after the line is gone does nothing.
    Menu::addItem(menu, MorvaneLocalizedString(QStringLiteral("Add Midpoint")),
                  [weak = KFWeakRef<LineGraphic>(this), point] {
                      if (LineGraphic* line = weak.get())
                          line->contextualAddPoint(point);
                  });
    // Sent to the first responder, normally the canvas view, which removes the midpoints of the
    // selected lines or of this one.
    if (pointCount() > 2)
        MenuItem::add(menu, MorvaneLocalizedString(QStringLiteral("Remove Midpoints")), QStringLiteral("removePointsAction:"), QKeySequence())
            .setTag(kRemoveMidpointsTag);
}

// ---- Labels ------------------------------------------------------------------------------------

SolidGraphic* LineGraphic::addLabelAtPosition(float position, float offset, const Color& fillColor, bool drawFill,
                                              const std::optional<Font>& font, const std::optional<Color>& textColor)
{
    const Ref<SolidGraphic> label = createLabel(position);
    if (KMLabelConnection* connection = label->labelConnection())
        connection->setOffset(offset);
    if (FillStyleElement* fill = label->style() ? label->style()->fillStyle() : nullptr) {
        fill->setColor(fillColor);
        fill->setDraws(drawFill);
    }
    TextArea* text = label->textArea();
    // Covers all of the label's text, so the font and colour below apply to what it already
    // contains. They are also stored in the label's defaults, even if it has no text area.
    const NSRange whole{0, text ? text->contentsLength() : 0};
    if (font && !font->isNull()) {
        label->defaultFontInfo().insert(kFontKey, font->fontName());
        label->defaultFontInfo().insert(kSizeKey, font->pointSize());
        if (text)
            text->setFont(*font, whole);
    }
    if (textColor) {
        label->defaultFontInfo().insert(kColorKey, KAColor::propertyListRepresentation(*textColor));
        if (text)
            text->setColor(*textColor, whole);
    }
    // Placed only after the offset, font and colour are set, and before a container takes the
    // label.
    label->computeLabelLocation();
    // Has to come before the return: the local reference ends with this method, and the plain
    // pointer handed back relies on the new owner to keep the label.
    adoptLabel(label);
    return label.get();
}

void LineGraphic::adoptLabel(const Ref<SolidGraphic>& label)
{
    // The label goes where the line is: into its enclosing group, else into its layer, else into
    // the line's own list when it is in no document. Each branch first checks whether the label is
    // already placed, so a second call adds nothing.
    if (auto* enclosing = dynamic_cast<Group*>(group())) {
        if (label->group() != enclosing)
            enclosing->addGraphic(label);
    } else if (model() && layer()) {
        if (!label->model())
            layer()->addGraphic(label);
    } else if (!m_oldStyleLabels.contains(label)) {
        m_oldStyleLabels.append(label);
    }
}

bool LineGraphic::createLabelWithEvent(const Event& event, KMAbstractDrawingView* view)
{
    return view && createLabelAtPoint(view->canvasPoint(event), view);
}

bool LineGraphic::createLabelAtPoint(QPointF point, KMAbstractDrawingView* view)
{
    const BezierPath* path = bezierPath();
    // A click off the stroke creates nothing and answers false, so the caller can treat it as not
    // handled.
    if (!view || !path || !path->isStrokeHitByPoint(point))
        return false;
    const QVariantMap& info = defaultFontInfo();
    std::optional<Font> font;
    std::optional<Color> color = Color::blackColor();
    // The line's own font is used only if both name and size are known, with black when its colour
    // can't be read. Otherwise font and colour come from the text tool's prototype, and with no
    // font there either, the label keeps the one it was created with.
    if (info.contains(kFontKey) && info.contains(kSizeKey)) {
        font = Font::fontWithName(info.value(kFontKey).toString(), info.value(kSizeKey).toDouble());
        if (const std::optional<Color> given = KAColor::colorFromPropertyListRepresentation(info.value(kColorKey)))
            color = given;
    } else {
        if (const std::optional<QFont> toolFont = view->defaultFontFromTextToolPrototype())
            font = Font::fontWithName(toolFont->family(), toolFont->pointSizeF());
        color = Color::fromQColor(view->defaultTextColorFromTextToolPrototype());
    }
    const float position = convertToNewPosition(*path, path->getPositionForPoint(point));
    const QColor canvasColor = view->canvasColor();
    // The label sits on the line with no offset, filled with the canvas colour, or with white if
    // that colour is invalid.
    SolidGraphic* label = addLabelAtPosition(position, 0, Color::fromQColor(canvasColor.isValid() ? canvasColor : QColor(Qt::white)),
                                             true, font, color);
    if (label) {
        view->startEditingTextArea(label->textArea(), nullptr);
        // The placeholder is selected, so that what is typed replaces it.
        if (TextView* editor = label->textArea() ? label->textArea()->personalEditor() : nullptr)
            editor->selectAll();
    }
    TrackingLoop::nameUndoAction(this, QStringLiteral("Label"));
    return true;
}

bool LineGraphic::textClick(QPointF point, KMAbstractDrawingView* view)
{
    // The graphic's own text gets the click first; a label is tried only if that declines.
    return Graphic::textClick(point, view) || createLabelAtPoint(point, view);
}

bool LineGraphic::doubleClick(QPointF point, KMAbstractDrawingView* view)
{
    if (Graphic::textClick(point, view))
        return true;
    // Checked after the text click, so the lock stops new labels and points here but not what the
    // graphic's own text click accepts.
    if (isLocked())
        return false;
    const bool option = TrackingLoop::currentEventModifiers(view).testFlag(ModifierFlag::Option);
    // Option reverses the setting: with the setting off, a plain double click adds a point and one
    // with Option a label; with it on, the other way round.
    const bool createsLabel =
        booleanFromValue(UserDefaults::standardUserDefaults().objectForKey(kDoubleClickCreatesLabelKey)).value_or(false) != option;
    if (createsLabel)
        return createLabelAtPoint(point, view);
    const int index = insertKnobAtPoint(point);
    // The returned index starts at 0 and is negative when there is no new point. Index 1 selects
    // knob 2, after the selection has been reduced to this line.
    if (index >= 0 && view) {
        if (KMSelection* selection = view->selection())
            selection->clearAndSelectGraphic(this);
        view->setSelectedKnob(index + 1);
    }
    TrackingLoop::nameUndoAction(this, QStringLiteral("Point"));
    return true;
}
