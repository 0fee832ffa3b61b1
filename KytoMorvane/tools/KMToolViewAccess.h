#pragma once
// What the tools that track the mouse themselves need of the canvas view around them: the scroll
// view whose document cursor they set, the keys held now, and the pointer outside the event
// stream, taken from the view's event source when it has one (tests script it) and from the
// window system otherwise.
#include "AppKit/Event.h"

#include <QPointF>

class Cursor;
class GraphicView;
class MorvaneView;
class ZoomScrollView;

namespace KMToolViewAccess {
ZoomScrollView* scrollView(const GraphicView* view);
// The scroll view's document cursor (through the window controller that owns the view when
// there is one, so the mode controller's record of it stays right).
void setDocumentCursor(GraphicView* view, const Cursor& cursor);
ModifierFlags currentModifierFlags(const GraphicView* view);
// The pointer in the view's widget coordinates.
QPointF mouseLocationInView(const GraphicView* view);
// A refused click: the view's document sounds the beep.
void beep(MorvaneView* view);
} // namespace KMToolViewAccess
