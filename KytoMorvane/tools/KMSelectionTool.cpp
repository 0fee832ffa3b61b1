/*
 * Turns the knob under the pointer into a cursor and leaves the mouse gesture to the canvas view.
 * Mouse moves and modifier changes only ask the mode controller to set the cursor. The choice is
 * made in cursorForGraphicView, which reads the pointer and keys, asks the view for the knob and
 * its owner, corrects the knob for the owner's rotation, and looks up an image by name. The flag
 * that mouseDown holds during a gesture keeps that method on the plain arrow. Guides are rebuilt
 * on the same path, so they follow the pointer together with the cursor.
 */
#include "tools/KMSelectionTool.h"

#include "tools/KMToolCursors.h"
#include "tools/KMToolNotifications.h"

#include "shell/KytoMorvaneBundle.h"

#include "graphics/Group.h" // GraphicView keeps weak references to groups
#include "canvas/GraphicView.h"

#include "tools/KMModeController.h"

#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"
#include "graphics/TrackingLoop.h"
#include "guides/KMOrthogonalLineResetGuide.h"
#include "lines/LineGraphic.h"

#include "AppKit/QtEventSource.h"

#include <QCursor>
#include <QGuiApplication>

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace {
constexpr int kKnobsPerTurn = 8;
constexpr int kDegreesPerKnob = 45;
constexpr int kHalfKnobDegrees = 15; // a handle counts as the next one from 30 degrees on
constexpr int kButtonImageSide = 18; // points

// Indexed by knob - 1. Opposite handles resize along the same line, so four names serve eight
// knobs: knobs 1 and 5 share one image. Rotating has a direction, so the table below needs eight
// different names.
const std::array<const char*, 8> kResizeImages = {
    "ResizeDiagonallyDownhill", "ResizeHorizontally", "ResizeDiagonallyUphill", "ResizeVertically",
    "ResizeDiagonallyDownhill", "ResizeHorizontally", "ResizeDiagonallyUphill", "ResizeVertically",
};
const std::array<const char*, 8> kRotateImages = {
    "RotateNW", "RotateW", "RotateSW", "RotateS", "RotateSE", "RotateE", "RotateNE", "RotateN",
};
} // namespace

QString KMSelectionTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMSelectionTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Selection Tool (%@): Select, resize, or reshape objects"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

QImage KMSelectionTool::image()
{
    if (m_image.isNull()) {
        // The arrow of the button: a plain pointer drawn once.
        QImage arrow(kButtonImageSide, kButtonImageSide, QImage::Format_ARGB32_Premultiplied);
        arrow.fill(Qt::transparent);
        QPainter painter(&arrow);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath pointer;
        pointer.moveTo(6, 2);
        pointer.lineTo(6, 15);
        pointer.lineTo(9, 12);
        pointer.lineTo(11, 16.5);
        pointer.lineTo(13, 15.5);
        pointer.lineTo(11, 11);
        pointer.lineTo(15, 11);
        pointer.closeSubpath();
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(Qt::black);
        painter.drawPath(pointer);
        m_image = arrow;
    }
    return m_image;
}

QString KMSelectionTool::imageNameForKnob(int knob, bool graphicCanRotate, bool command)
{
    // Only frame handles have table entries. The two middle segments have names of their own
    // below, and what is left, such as a point of a line, gets the image for both directions.
    if (knob >= 1 && knob <= kKnobsPerTurn) {
        const auto& names = command && graphicCanRotate ? kRotateImages : kResizeImages;
        return QString::fromLatin1(names[std::size_t(knob - 1)]);
    }
    if (knob == kVerticalMiddleSegmentKnob)
        return QStringLiteral("ResizeHorizontally");
    if (knob == kHorizontalMiddleSegmentKnob)
        return QStringLiteral("ResizeVertically");
    return QStringLiteral("BiDirectional");
}

int KMSelectionTool::adjustedKnob(int knob, int rotation)
{
    // Line points and middle segments are not on the frame's ring of eight, so they pass
    // unchanged. Without this test the wrapping below would turn -2 into knob 6.
    if (knob == kLinePointKnob || knob > kKnobsPerTurn)
        return knob;
    // Knob numbers run anticlockwise, so a clockwise turn lowers the number. At 29 degrees,
    // floor(44 / 45) is 0 and the knob stays. At 30 it is 1, and knob 1 becomes 0, which wraps to
    // 8. At 90, floor(105 / 45) is 2, and knob 5 becomes 3.
    const int steps = int(std::floor((rotation + kHalfKnobDegrees) / double(kDegreesPerKnob)));
    int adjusted = knob - steps;
    // Rotations are normalised to [0, 360); a negative one still gives a knob of the frame.
    while (adjusted <= 0)
        adjusted += kKnobsPerTurn;
    while (adjusted > kKnobsPerTurn)
        adjusted -= kKnobsPerTurn;
    return adjusted;
}

std::optional<Cursor> KMSelectionTool::createCursorForKnobWithImageName(const QString& name)
{
    return toolCursorNamed(name);
}

Cursor KMSelectionTool::cursorForKnob(int knob, const Graphic* graphic, bool command)
{
    const int rotation = graphic ? int(graphic->rotation()) : 0;
    return cursorForTurnedKnob(knob, rotation, command && graphic && graphic->canRotate());
}

Cursor KMSelectionTool::cursorForTurnedKnob(int knob, int rotation, bool rotate)
{
    // This must come before adjustedKnob, which would wrap 0 round to knob 8 and show a resize
    // cursor over nothing.
    if (knob == kNoKnob)
        return Cursor::arrowCursor();
    const int adjusted = adjustedKnob(knob, rotation);
    // The rotate flag already combines Command with the permission to turn, so it is passed for
    // both parameters. A name without an image falls back to the arrow.
    if (std::optional<Cursor> cursor = createCursorForKnobWithImageName(imageNameForKnob(adjusted, rotate, rotate)))
        return *cursor;
    return Cursor::arrowCursor();
}

void KMSelectionTool::addGuidesForKnob(int knob, bool command, GraphicView* view)
{
    if (!command || !view || (knob != kVerticalMiddleSegmentKnob && knob != kHorizontalMiddleSegmentKnob))
        return;
    // Only the last selected graphic is considered, and only if it is a line. A middle segment
    // knob with another selection adds no guide.
    const QList<Graphic*> selected = view->selection() ? view->selection()->selectedGraphics() : QList<Graphic*>();
    if (auto* line = selected.isEmpty() ? nullptr : dynamic_cast<LineGraphic*>(selected.last()))
        view->addActiveGuide(makeRef<KMOrthogonalLineResetGuide>(line));
}

Cursor KMSelectionTool::cursorForGraphicView(GraphicView* view)
{
    if (m_mouseIsDown || !view)
        return Cursor::arrowCursor();
    // Where the pointer is now and the keys held now, not what the last event carried.
    const QPointF point = view->convertFromWidget(view->mapFromGlobal(QCursor::pos()));
    const bool command = QtEventSource::modifierFlagsFromQt(QGuiApplication::keyboardModifiers())
                             .testFlag(ModifierFlag::Command);
    // Old guides go before any further return, so that a guide also disappears when the pointer
    // leaves the visible part or its knob. The calls below add a new one if it is still due.
    view->removeActiveGuides();
    if (!TrackingLoop::isVisible(view, point))
        return Cursor::arrowCursor();
    Graphic* owner = nullptr;
    const int knob = view->resizeKnobHit(point, &owner);
    // A virtual group stands for the frame round a multiple selection. A real group, a single
    // graphic or no owner at all takes the single graphic path, where the owner itself is asked
    // whether it can turn.
    const auto* group = dynamic_cast<const Group*>(owner);
    if (!group || !group->isVirtual()) {
        addGuidesForKnob(knob, command, view);
        return cursorForKnob(knob, owner, command);
    }
    // The frame of a multiple selection turns only when every graphic in it may turn.
    bool rotate = command;
    for (const Graphic* graphic : view->groupableSelectedGraphics())
        rotate = rotate && graphic->canRotate();
    // The combined flag goes to the guide as well, so one graphic that may not turn suppresses
    // both the rotate cursor and the guide.
    addGuidesForKnob(knob, rotate, view);
    return cursorForTurnedKnob(knob, int(owner->rotation()), rotate);
}

void KMSelectionTool::mouseMoved(const Event&, GraphicView* view)
{
    if (KMModeController* modes = view ? view->modeController() : nullptr)
        modes->setCurrentCursor();
}

void KMSelectionTool::flagsChanged(const Event&, GraphicView* view)
{
    if (KMModeController* modes = view ? view->modeController() : nullptr)
        modes->setCurrentCursor();
}

void KMSelectionTool::mouseDown(const Event& event, GraphicView* view)
{
    if (!view)
        return;
    // The flag must surround the whole call, because the view tracks the gesture inside it. A
    // cursor request made meanwhile gets the arrow and leaves the active guides alone.
    m_mouseIsDown = true;
    view->selectAndTrackMouseWithEvent(event);
    m_mouseIsDown = false;
}

void KMSelectionTool::becomeActiveToolInView(GraphicView* view)
{
    if (view && view->selection())
        view->invalidateGraphics(view->selection()->selectedGraphics());
}
