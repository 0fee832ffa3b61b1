#pragma once
// A menu item as commands and their validation see it: the action it sends (selector text), its
// tag, title, check state (on, off or mixed), represented object and indentation, kept on the
// QAction that shows it. A MenuItem is a light handle; the QAction owns the values.
#include <QString>
#include <QVariant>

class QAction;
class QKeySequence;
class QMenu;
class QObject;

class MenuItem {
public:
    enum State { MixedState = -1, OffState = 0, OnState = 1 };

    explicit MenuItem(QAction* action) : m_action(action) {}
    // The item that sent a command, when the sender is one; an empty handle otherwise.
    static MenuItem fromSender(QObject* sender);

    QAction* qAction() const { return m_action; }
    bool isNull() const { return m_action == nullptr; }

    QString action() const;
    void setAction(const QString& action);
    int tag() const;
    void setTag(int tag);
    QString title() const;
    void setTitle(const QString& title);
    // Check marks appear once a state is set; mixed shows no mark in the menu but reads back -1.
    int state() const;
    void setState(int state);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    QVariant representedObject() const;
    void setRepresentedObject(const QVariant& object);
    int indentationLevel() const;
    // Shown as leading spaces; levels 0 to 15.
    void setIndentationLevel(int level);
    // The menu the item is in (its first), null when none.
    QMenu* menu() const;

    // Adds an item that sends action through the responder chain of the menu's window when
    // chosen, with the key equivalent (empty for none).
    static MenuItem add(QMenu* menu, const QString& title, const QString& action, const QKeySequence& keyEquivalent);

private:
    QAction* m_action;
};
