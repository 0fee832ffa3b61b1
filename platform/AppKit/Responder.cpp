/*
 * Supplies the defaults of a responder that overrides nothing, which performs no action yet leaves
 * its items enabled, and finds the responder nearest to a widget.
 */
#include "AppKit/Responder.h"

#include <QWidget>

Responder::~Responder() = default;

bool Responder::respondsToAction(const QString& action) const
{
    Q_UNUSED(action);
    return false;
}

bool Responder::performAction(const QString& action, QObject* sender)
{
    Q_UNUSED(action);
    Q_UNUSED(sender);
    return false;
}

bool Responder::validateMenuItem(MenuItem& item)
{
    Q_UNUSED(item);
    return true;
}

bool Responder::validateToolbarItem(ToolbarItem& item)
{
    Q_UNUSED(item);
    return true;
}

Responder* Responder::nearestResponder(QWidget* widget)
{
    // parentWidget also leads from a window to the window that owns it.
    for (; widget; widget = widget->parentWidget()) {
        if (auto* responder = dynamic_cast<Responder*>(widget))
            return responder;
    }
    return nullptr;
}
