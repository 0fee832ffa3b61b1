/*
 * Keeps the one mouse tip of the application in a single shared state, and shows it in a label
 * when tips are displayed. Each show call records the title and frame first and touches the label
 * only afterwards, so the queries answer the same way with nothing on screen. A pointer tip is
 * moved by a repeating timer that calls follow(); a tip below a rectangle needs that timer
 * stopped. Showing does not set the owner: the caller does so with setOwner, and hiding clears it.
 */
#include "KytoAppKit/KAMouseTipWindow.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace KAMouseTipWindowDetail {

constexpr int kPadding = 4;           // around the text
constexpr QPoint kOffset{12, 16};     // from the pointer to the tip's corner
constexpr int kFollowInterval = 30;   // milliseconds between looks at the pointer

// Main thread only.
struct TipState {
    QString title;
    const void* owner = nullptr;
    // Whether a tip was asked for and not yet hidden, which can be true with no label on screen.
    bool visible = false;
    QRect frame;
    // Empty until displaysTips works it out or setDisplaysTips decides it.
    std::optional<bool> displays;
    std::unique_ptr<QLabel> label; // made the first time a tip is put on screen
    std::unique_ptr<QTimer> followTimer;
};

TipState& state()
{
    static TipState tip;
    return tip;
}

// Installed while libraries load, before any tip is shown.
std::atomic<KAMouseTipWindow::TextSizeFunction> textSizeFunction{nullptr};

} // namespace KAMouseTipWindowDetail

using namespace KAMouseTipWindowDetail;

bool KAMouseTipWindow::displaysTips()
{
    TipState& tip = state();
    // Worked out once and kept, so a later change of the environment has no effect. A variable set
    // to an empty value counts as not set.
    if (!tip.displays)
        tip.displays = QGuiApplication::platformName() != QLatin1String("offscreen")
            && qEnvironmentVariableIsEmpty("MORVANE_HIDE_MOUSE_TIPS");
    return *tip.displays;
}

void KAMouseTipWindow::setDisplaysTips(bool displays)
{
    state().displays = displays;
    // Only the label goes: the title, owner and visible flag stay, and the tip returns to the
    // screen with the next show call, not with setDisplaysTips(true).
    if (!displays && state().label)
        state().label->hide();
}

void KAMouseTipWindow::setTextSizeFunction(TextSizeFunction function)
{
    KAMouseTipWindowDetail::textSizeFunction.store(function);
}

KAMouseTipWindow::TextSizeFunction KAMouseTipWindow::textSizeFunction()
{
    return KAMouseTipWindowDetail::textSizeFunction.load();
}

QSize KAMouseTipWindow::tipSizeForTitle(const QString& title)
{
    // An installed function measures the margins too, so no padding is added to its result. It is
    // rounded up so that a fraction of a point does not cut the text.
    if (const TextSizeFunction measure = textSizeFunction()) {
        const QSizeF size = measure(title, QGuiApplication::font());
        return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
    }
    const QFontMetrics metrics(QGuiApplication::font());
    const QRect text = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, title);
    // Padding on both sides: a text of 60 by 14 gives a tip of 68 by 22.
    return {text.width() + 2 * kPadding, text.height() + 2 * kPadding};
}

QRect KAMouseTipWindow::tipFrameForPointer(QPoint pointer, QSize tipSize, QRect screen)
{
    QRect frame(pointer + kOffset, tipSize);
    // For a pointer at x 1910, a tip 50 wide and a screen ending at 1919, the frame would start at
    // 1922 and end at 1971; it is moved to end at 1898, 12 points left of the pointer.
    if (frame.right() > screen.right())
        frame.moveRight(pointer.x() - kOffset.x());
    if (frame.bottom() > screen.bottom())
        frame.moveBottom(pointer.y() - kOffset.y());
    // A tip larger than the screen keeps its top left corner on it.
    frame.moveLeft(std::max(frame.left(), screen.left()));
    frame.moveTop(std::max(frame.top(), screen.top()));
    return frame;
}

void KAMouseTipWindow::follow()
{
    TipState& tip = state();
    const QPoint pointer = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, an area of 10000 by 10000 around the pointer leaves an ordinary tip
    // where it is.
    const QRect available = screen ? screen->availableGeometry() : QRect(pointer - QPoint(5000, 5000), QSize(10000, 10000));
    tip.frame = tipFrameForPointer(pointer, tipSizeForTitle(tip.title), available);
    if (tip.label && tip.label->isVisible())
        tip.label->setGeometry(tip.frame);
}

void KAMouseTipWindow::showMouseTipWithTitle(const QString& title)
{
    TipState& tip = state();
    tip.title = title;
    tip.visible = true;
    // Before the test for display, so that tipFrame() is right even when nothing is shown.
    follow();
    if (!displaysTips())
        return;
    if (!tip.label) {
        // Transparent for input, because the tip lies close to the pointer and must not take the
        // events of the drag beneath it.
        tip.label = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint
                                                          | Qt::WindowTransparentForInput);
        tip.label->setMargin(kPadding);
        tip.label->setAutoFillBackground(true);
        tip.label->setForegroundRole(QPalette::ToolTipText);
        tip.label->setBackgroundRole(QPalette::ToolTipBase);
        // Made together with the label, which is why hideMouseTip may use the timer after testing
        // the label alone.
        tip.followTimer = std::make_unique<QTimer>();
        tip.followTimer->setInterval(kFollowInterval);
        QObject::connect(tip.followTimer.get(), &QTimer::timeout, [] { follow(); });
    }
    // A notes tip may have wrapped the label before.
    tip.label->setWordWrap(false);
    tip.label->setMaximumWidth(QWIDGETSIZE_MAX);
    tip.label->setText(title);
    tip.label->setGeometry(tip.frame);
    tip.label->show();
    tip.followTimer->start();
}

void KAMouseTipWindow::showMouseTipBelowRect(const QString& text, QRect activeRect, int maxWidth)
{
    TipState& tip = state();
    tip.title = text;
    tip.visible = true;
    // A timer left from a pointer tip would put the frame back beside the pointer.
    if (tip.followTimer)
        tip.followTimer->stop();
    QSize size = tipSizeForTitle(text);
    size.setWidth(std::min(size.width(), maxWidth));
    tip.frame = QRect(QPoint(activeRect.left(), activeRect.bottom() + 1), size);
    if (!displaysTips())
        return;
    if (!tip.label)
        showMouseTipWithTitle(text); // makes the label
    tip.label->setWordWrap(true);
    tip.label->setMaximumWidth(maxWidth);
    tip.label->setText(text);
    tip.label->adjustSize();
    tip.label->move(tip.frame.topLeft());
    // Wrapping may have changed the height, so the frame is taken from the label as laid out.
    tip.frame = tip.label->geometry();
    // Making the label through showMouseTipWithTitle started the timer again.
    if (tip.followTimer)
        tip.followTimer->stop();
    tip.label->show();
}

void KAMouseTipWindow::setOwner(const void* owner)
{
    state().owner = owner;
}

const void* KAMouseTipWindow::owner()
{
    return state().owner;
}

void KAMouseTipWindow::hideMouseTip()
{
    TipState& tip = state();
    tip.visible = false;
    tip.owner = nullptr;
    if (tip.label) {
        tip.followTimer->stop();
        tip.label->hide();
    }
}

void KAMouseTipWindow::hideMouseTipForOwner(const void* owner)
{
    // A caller whose tip was since claimed by another owner leaves that one alone. Null matches a
    // tip without an owner.
    if (state().owner == owner)
        hideMouseTip();
}

bool KAMouseTipWindow::isTipVisible()
{
    return state().visible;
}

QString KAMouseTipWindow::title()
{
    return state().title;
}

QRect KAMouseTipWindow::tipFrame()
{
    return state().frame;
}
