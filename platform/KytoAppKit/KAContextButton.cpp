#include "KytoAppKit/KAContextButton.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

KAContextButton::KAContextButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

QMenu* KAContextButton::shownMenu() const
{
    return m_shownMenu;
}

bool KAContextButton::popUpContextMenu()
{
    QMenu* menu = m_delegate ? m_delegate->menuForContextControl(this) : nullptr;
    if (!menu || menu->isEmpty())
        return false;
    QWidget* target = m_delegate->targetViewForContextControl(this);
    // The menu's commands follow the responder chain of the window they act in, starting from its
    // focused view: the target view takes the focus, when it can, before the menu opens.
    if (target && target != this && target->focusPolicy() != Qt::NoFocus)
        target->setFocus(Qt::PopupFocusReason);
    m_shownMenu = menu;
    menu->popup(mapToGlobal(QPoint(0, height())));
    return true;
}

void KAContextButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QToolButton::mousePressEvent(event);
        return;
    }
    setDown(true);
    popUpContextMenu();
    setDown(false);
    event->accept();
}

void KAContextButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        popUpContextMenu();
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}
