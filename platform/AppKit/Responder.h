#pragma once
// An object that commands can be sent to by name: the focused view, the views around it, the
// window, its controller, the document, the document controller and the application delegate
// each take the commands they know and pass the others on to their next responder. A command
// is named by its selector text ("saveDocument:", "undo:", "delete:"); the sender is the menu
// item or control it came from (null when code sends it).
#include <QString>

class MenuItem;
class ToolbarItem;
class QObject;
class QWidget;

class Responder {
public:
    virtual ~Responder();

    // Whether this responder performs action itself (its next responders are not asked).
    virtual bool respondsToAction(const QString& action) const;
    // Performs action, which this responder answered yes to; false when it did nothing.
    virtual bool performAction(const QString& action, QObject* sender);
    // Whether the item (whose action this responder performs) is enabled now; may also set its
    // title, check state and represented object. Enabled unless the responder says otherwise.
    virtual bool validateMenuItem(MenuItem& item);
    // The same for a toolbar item, which it may relabel or give another image.
    virtual bool validateToolbarItem(ToolbarItem& item);
    // The responder asked after this one; null ends the chain.
    virtual Responder* nextResponder() const { return nullptr; }

    // The responder a widget stands for: the widget itself or its nearest ancestor that is a
    // responder; null when none is.
    static Responder* nearestResponder(QWidget* widget);
};
