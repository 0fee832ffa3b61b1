/*
 * A left press with Alt held runs the alternate action, if one is set, and does not reach the
 * combo box's own handling.
 */
#include "inspectors/KMPopUpButton.h"

#include <QMouseEvent>

KMPopUpButton::KMPopUpButton(QWidget* parent) : QComboBox(parent) {}

void KMPopUpButton::mousePressEvent(QMouseEvent* event)
{
    // Option is the Alt key on this platform.
    if (m_alternateAction && event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier)) {
        event->accept();
        m_alternateAction(this);
        return;
    }
    QComboBox::mousePressEvent(event);
}
