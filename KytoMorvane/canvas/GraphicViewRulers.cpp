// The canvas view as the client of its scroll view's rulers: units from the canvas's drawing
// scale, counting from the canvas origin, lines echoing a moved rectangle, and the corner that
// puts the origin back.
#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "guides/KMManualGuide.h"
#include "window/ZoomScrollView.h"

#include "AppKit/QtEventSource.h"
#include "Foundation/NotificationCenter.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

// Ruler metrics: the horizontal ruler keeps room for markers and the style bar.
constexpr qreal kHorizontalMarkerThickness = 2.0;    // pixels
constexpr qreal kHorizontalAccessoryThickness = 28.0; // pixels
constexpr qreal kVerticalRuleThickness = 16.0;        // pixels

} // namespace

// The cast gives null both when there is no enclosing scroll view and when it is of another kind,
// so callers test the result before using the rulers.
ZoomScrollView* GraphicView::zoomScrollView() const { return dynamic_cast<ZoomScrollView*>(enclosingScrollView()); }

// Looks up the unit that the display scale names and hands the same unit to both rulers. It runs
// when the rulers are first shown and again from the observer that setRulersVisible adds.
void GraphicView::applyRulerUnits()
{
    ZoomScrollView* scroll = zoomScrollView();
    KMModel* model = graphModel();
    if (!scroll || !model || !model->displayScale())
        return;
    const QString name = model->displayScale()->rulerUnits();
    RulerUnit unit;
    // A name that is not registered leaves the unit default-constructed, and the rulers get those
    // defaults.
    if (const std::optional<KMRulerUnit> registered = KMScale::registeredRulerUnit(name)) {
        unit.name = registered->name;
        unit.abbreviation = registered->abbreviation;
        unit.pointsPerUnit = registered->unitToPointsConversionFactor;
        // An empty cycle must not overwrite the default one, so each cycle is copied only when it
        // has entries.
        if (!registered->stepUpCycle.isEmpty())
            unit.stepUpCycle = registered->stepUpCycle;
        if (!registered->stepDownCycle.isEmpty())
            unit.stepDownCycle = registered->stepDownCycle;
    }
    scroll->horizontalRuler()->setMeasurementUnit(unit);
    scroll->verticalRuler()->setMeasurementUnit(unit);
}

// Shows or hides the rulers and ties the unit observer to that state. Returning early when nothing
// changes also keeps a second call with true from adding the observer twice.
void GraphicView::setRulersVisible(bool visible)
{
    ZoomScrollView* scroll = zoomScrollView();
    if (!scroll || visible == scroll->rulersVisible())
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (!visible) {
        scroll->setRulersVisible(false);
        // The cast is the same as in addObserver below, so both calls name the observer by the
        // same base pointer.
        center.removeObserver(static_cast<MorvaneView*>(this), UnitChangeNotification);
        return;
    }
    // Thicknesses and the first units are set once per view; hiding and showing again skips this
    // block.
    if (!m_initedRulers) {
        scroll->horizontalRuler()->setReservedThicknessForMarkers(kHorizontalMarkerThickness);
        scroll->horizontalRuler()->setReservedThicknessForAccessoryView(kHorizontalAccessoryThickness);
        scroll->verticalRuler()->setRuleThickness(kVerticalRuleThickness);
        scroll->verticalRuler()->setReservedThicknessForMarkers(0);
        scroll->verticalRuler()->setReservedThicknessForAccessoryView(0);
        applyRulerUnits();
        m_initedRulers = true;
    }
    scroll->setCornerAction([this](QPointF point, int clicks) { cornerMouseDown(point, clicks); });
    scroll->setRulersVisible(true);
    // This has to follow setRulersVisible(true), because updateRulers returns at once while the
    // rulers are hidden.
    updateRulers();
    // No sender is given here; the lambda compares it on arrival instead. The test therefore uses
    // the scale the model has at that moment, even if it was replaced after the observer was
    // added.
    center.addObserver(static_cast<MorvaneView*>(this), UnitChangeNotification, nullptr, [this](const Notification& n) {
        KMModel* model = graphModel();
        if (model && n.sender == model->displayScale()) {
            applyRulerUnits();
            setNeedsDisplay();
        }
    });
}

// Makes this view the client of both rulers, drops their markers and passes on the canvas origin.
// While there is an editor view the rulers keep their client and markers.
void GraphicView::updateRulers()
{
    ZoomScrollView* scroll = zoomScrollView();
    if (!scroll || !scroll->rulersVisible() || editorView())
        return;
    for (RulerView* ruler : {scroll->horizontalRuler(), scroll->verticalRuler()}) {
        ruler->setClient(this);
        ruler->removeMarkers();
    }
    KMModel* model = graphModel();
    const QPointF origin = model ? model->canvasOrigin() : QPointF();
    scroll->horizontalRuler()->setOriginOffset(origin.x());
    scroll->verticalRuler()->setOriginOffset(origin.y());
}

// Converts a view coordinate to a ruler position in two steps: view to widget pixels, then widget
// to ruler by the offset between the two. If 100 converts to widget x 200, the view lies at x -50
// in the ruler's parent and the ruler at 16, the offset is -66 and the result 134.
qreal GraphicView::rulerLocationForViewCoordinate(const RulerView* ruler, qreal coordinate) const
{
    // The coordinate fills both x and y so that one conversion serves either orientation; only the
    // component along the ruler is read below.
    const QPointF widget = convertToWidget(QPointF(coordinate, coordinate));
    // QWidget::mapTo needs the ruler's parent to be an ancestor of this view.
    const QPoint inRuler = mapTo(const_cast<RulerView*>(ruler)->parentWidget(), QPoint(0, 0)) - ruler->pos();
    return ruler->orientation() == RulerView::Horizontal ? widget.x() + inRuler.x() : widget.y() + inRuler.y();
}

// The scale is the same for both rulers: at 2 pixels per point, one ruler pixel covers 0.5 view
// units.
qreal GraphicView::viewUnitsPerRulerPixel(const RulerView* ruler) const
{
    Q_UNUSED(ruler);
    return 1.0 / pixelsPerPoint();
}

// Turns a press in a ruler into the drag of a new guide. True means the press was used up here;
// false leaves it to the ruler.
bool GraphicView::rulerUsurpMouseDown(RulerView* ruler, QMouseEvent* event)
{
    // Clicks in the style bar belong to it.
    if (QWidget* bar = ruler ? ruler->accessoryView() : nullptr;
        bar && bar->isVisible() && bar->rect().contains(bar->mapFrom(ruler, event->position().toPoint())))
        return false;
    KMModel* model = graphModel();
    ZoomScrollView* scroll = zoomScrollView();
    if (!model || !scroll)
        return false;
    // A new guide, not yet placed, that the user drags out of the ruler.
    QtEventSource source(this);
    source.trackMouseOfWidget(ruler);
    const std::optional<Event> down = source.eventFromQtEvent(ruler, event);
    if (!down)
        return false;
    // Guides are switched on first, or the user would be dragging one that the document does not
    // show.
    if (GraphDocument* document = model->document(); document && !document->showGuides()) {
        document->setShowGuides(true);
        setNeedsDisplay();
    }
    const bool vertical = ruler == scroll->verticalRuler();
    // The reference keeps the guide alive until the drag returns, whatever happens to it in the
    // model meanwhile.
    const auto guide = makeRef<KMManualGuide>(-1, vertical);
    vertical ? model->addVerticalGuide(guide.get()) : model->addHorizontalGuide(guide.get());
    // The source is a local object, so the member may point to it only during the drag; the
    // earlier source goes back before this method returns.
    EventSource* outer = std::exchange(m_eventSource, &source);
    dragGuide(guide.get(), *down);
    m_eventSource = outer;
    return true;
}

void GraphicView::continueEchoingMoveToRulers(const QRectF& rect)
{
    m_nextRulerLineRect = rect;
    updateRulerlines();
}

// Works out three lines per ruler for the echoed rectangle: start, middle and end. The value -1
// stands for no line, and a default QRectF leaves all six at -1, which takes the lines away.
void GraphicView::updateRulerlines()
{
    ZoomScrollView* scroll = zoomScrollView();
    if (!scroll)
        return;
    std::array<std::array<float, 3>, 2> positions{{{-1, -1, -1}, {-1, -1, -1}}};
    RulerView* rulers[2] = {scroll->horizontalRuler(), scroll->verticalRuler()};
    if (m_nextRulerLineRect != QRectF()) {
        for (int r = 0; r < 2; ++r) {
            const bool horizontal = r == 0;
            const qreal start = rulerLocationForViewCoordinate(rulers[r], horizontal ? m_nextRulerLineRect.x() : m_nextRulerLineRect.y());
            const qreal end = rulerLocationForViewCoordinate(rulers[r], horizontal ? m_nextRulerLineRect.right() : m_nextRulerLineRect.bottom());
            const qreal x = start;
            const qreal width = end - start;
            auto& p = positions[r];
            // Rounding outward keeps the rectangle inside its lines: from 10.2 to 40.6 the lines
            // are 10, 25 and 41.
            p[0] = float(std::floor(x));
            p[1] = float(std::round(x + width * 0.5));
            p[2] = float(std::ceil(x + width));
            // A narrow rectangle needs fewer lines. From 10 to 11 the middle rounds to 11, so the
            // end line is dropped; from 10 to 10 only the first line remains.
            if (p[2] == p[1]) {
                p[2] = -1;
                if (p[1] == p[0])
                    p[1] = -1;
            }
        }
    }
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 3; ++i)
            if (positions[r][i] != m_oldRulerLinePositions[r][i]) {
                // The ruler is told the old and the new position, so the stored positions must
                // match what it was last given. Unchanged lines cause no call.
                rulers[r]->moveRulerline(m_oldRulerLinePositions[r][i], positions[r][i]);
                m_oldRulerLinePositions[r][i] = positions[r][i];
            }
}

// A double click in the corner puts the origin back, and a single press starts dragging it. The
// corner is taken as a square with the view's width as its side, edges included.
void GraphicView::cornerMouseDown(QPointF point, int clickCount)
{
    ZoomScrollView* scroll = zoomScrollView();
    if (!scroll || !scroll->cornerView())
        return;
    const qreal side = scroll->cornerView()->width();
    if (point.x() < 0 || point.y() < 0 || point.x() > side || point.y() > side)
        return;
    if (clickCount >= 2) {
        resetRulerOrigin();
        return;
    }
    // The drag lasts while the button is down; a press already released has nothing to drag.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    QtEventSource source(this);
    source.trackMouseOfWidget(scroll->cornerView());
    EventSource* outer = std::exchange(m_eventSource, &source);
    // Only a point and a click count arrive here, so the press that starts the drag is built from
    // the source's current mouse location.
    dragOriginWithEvent(Event::mouse(EventType::LeftMouseDown, source.mouseLocationInView()));
    m_eventSource = outer;
}

void GraphicView::resetRulerOrigin()
{
    KMModel* model = graphModel();
    if (!model)
        return;
    if (GraphDocument* document = model->document())
        document->setOriginVisible(false);
    model->setCanvasOrigin(QPointF(0, 0));
    // The rulers read the origin from the model, so they are updated after it is set.
    updateRulers();
    setNeedsDisplay();
}
