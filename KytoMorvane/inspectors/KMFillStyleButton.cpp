/*
 * Draws a push button with a preview image and a pair of arrows, and runs a pop-up menu while the
 * mouse button is pressed on it. A press builds a fresh menu through the target, blocks until the
 * menu closes, and then passes the chosen item's tag to popupAction. That stores the tag before it
 * emits the action, so receivers can read it from the button.
 */
#include "inspectors/KMFillStyleButton.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kFillStyleArrowInset = 5;      // points from the bottom right corner
constexpr QSize kFillStyleArrowSize{7, 4};   // points, each of the two arrows
constexpr int kFillStyleArrowGap = 2;        // points between the arrows
constexpr QSize kFillStyleButtonSize{48, 30};
} // namespace

KMFillStyleButton::KMFillStyleButton(QWidget* parent) : QAbstractButton(parent)
{
    // Clicking the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void KMFillStyleButton::setImage(const QImage& image)
{
    m_image = image;
    update();
}

QSize KMFillStyleButton::sizeHint() const { return kFillStyleButtonSize; }

QRect KMFillStyleButton::popupRectForCellFrame(const QRect& frame, QSize size)
{
    // QRect's right() and bottom() are one less than the true edges, hence the + 1. For a 48 by 30
    // frame and a size of 7 by 10 the result starts at (36, 15).
    return QRect(frame.right() + 1 - kFillStyleArrowInset - size.width(), frame.bottom() + 1 - kFillStyleArrowInset - size.height(), size.width(), size.height());
}

void KMFillStyleButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (!m_image.isNull()) {
        // The size in points, not pixels: a 40 pixel image with a device pixel ratio of 2 takes 20
        // points.
        const QSize side = m_image.deviceIndependentSize().toSize();
        const QRect place(QPoint(kFillStyleArrowInset + 2, (height() - side.height()) / 2), side);
        painter.drawImage(place, m_image);
    }
    // A pair of up and down arrows: the button opens a menu.
    const QRect arrows = popupRectForCellFrame(rect(), QSize(kFillStyleArrowSize.width(), 2 * kFillStyleArrowSize.height() + kFillStyleArrowGap));
    QPainterPath up;
    up.moveTo(arrows.left(), arrows.top() + kFillStyleArrowSize.height());
    up.lineTo(arrows.left() + kFillStyleArrowSize.width() / 2.0, arrows.top());
    up.lineTo(arrows.left() + kFillStyleArrowSize.width(), arrows.top() + kFillStyleArrowSize.height());
    up.closeSubpath();
    QPainterPath down;
    down.moveTo(arrows.left(), arrows.bottom() + 1 - kFillStyleArrowSize.height());
    down.lineTo(arrows.left() + kFillStyleArrowSize.width() / 2.0, arrows.bottom() + 1);
    down.lineTo(arrows.left() + kFillStyleArrowSize.width(), arrows.bottom() + 1 - kFillStyleArrowSize.height());
    down.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    painter.fillPath(up, ink);
    painter.fillPath(down, ink);
}

// The caller must delete the menu; otherwise it lives as long as the button, its parent. Without a
// target the menu is empty.
QMenu* KMFillStyleButton::newMenu()
{
    auto* menu = new QMenu(this);
    if (m_target)
        m_target->menuForControl(menu, this);
    return menu;
}

void KMFillStyleButton::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton)
        return;
    // The menu runs inside popupAtWithEvent, so the button looks pressed until it closes. The base
    // class's handler is not called, and a mouse press therefore does not lead to clicked().
    setDown(true);
    update();
    popupAtWithEvent();
    setDown(false);
    update();
}

void KMFillStyleButton::popupAtWithEvent()
{
    QPointer<QMenu> menu = newMenu();
    QAction* marked = nullptr;
    for (QAction* item : menu->actions())
        if (item->isChecked() && !marked)
            marked = item;
    if (marked)
        menu->setActiveAction(marked);
    QPointer<KMFillStyleButton> self(this);
    // Placing the menu by the marked item puts that item, rather than the first one, at the
    // button's corner. Dismissing the menu returns null, and then neither the tag nor the action
    // follows.
    QAction* chosen = menu->exec(mapToGlobal(QPoint(0, 0)), marked);
    // Read before the menu is deleted, since its items may go with it.
    const int tag = chosen ? chosen->data().toInt() : 0;
    delete menu.data();
    if (self && chosen)
        popupAction(tag);
}

void KMFillStyleButton::popupAction(int tag)
{
    m_tag = tag;
    emit action(this);
}
