#pragma once
// The small tip that follows the pointer during a drag ("45°", "x: 12 pt"): one for the whole
// application, owned by whatever showed it last. Its title, owner and place are kept whether or
// not it is on screen; it is put on screen only when tips are displayed, which is off on the
// offscreen platform (tests) and when MORVANE_HIDE_MOUSE_TIPS is set.
#include <QPoint>
#include <QRect>
#include <QSizeF>
#include <QString>

class QFont;
class QLabel;

class KAMouseTipWindow {
public:
    // Shows title next to the pointer; it keeps following the pointer until hidden.
    static void showMouseTipWithTitle(const QString& title);
    // Shows text (rich text allowed) below activeRect, at most maxWidth wide; it stays there
    // until hidden.
    static void showMouseTipBelowRect(const QString& text, QRect activeRect, int maxWidth);
    static void setOwner(const void* owner);
    static const void* owner();
    static void hideMouseTip();
    // Hides the tip only when owner showed it.
    static void hideMouseTipForOwner(const void* owner);

    static bool isTipVisible();
    static QString title();
    // Where the tip is, in screen coordinates.
    static QRect tipFrame();

    static bool displaysTips();
    static void setDisplaysTips(bool displays);

    // The frame of a tip of the given size for the pointer at pointer: below and to the right
    // of it, moved to the other side of the pointer where the screen would cut it off.
    static QRect tipFrameForPointer(QPoint pointer, QSize tipSize, QRect screen);
    // The size of the tip for a title.
    static QSize tipSizeForTitle(const QString& title);

    // Measures the whole tip (text and margins, in points) for a title shown in font. A library
    // installs its own text measurement here when it loads; null restores the tip's own.
    using TextSizeFunction = QSizeF (*)(const QString& title, const QFont& font);
    static void setTextSizeFunction(TextSizeFunction function);
    static TextSizeFunction textSizeFunction();

private:
    static void follow();
};
