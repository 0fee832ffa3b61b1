#pragma once
// The platform's short animation effects shown at a place on the screen, such as the puff of
// smoke that marks something removed. The effect runs by itself over the other windows, takes
// no input or focus, and goes away when it is done.
#include <QPointF>
#include <QSizeF>

class QWidget;

namespace AnimationEffect {

enum class Kind {
    Poof, // a puff of smoke: something was removed
};

// Shows the effect centred at centre (screen coordinates) at the given size, and returns the
// window showing it while it runs (it deletes itself at the end).
QWidget* show(Kind kind, QPointF centre, QSizeF size);

// The name the effect's window carries, so that what is on screen can be told apart.
inline constexpr char kWindowName[] = "AnimationEffect";

} // namespace AnimationEffect
