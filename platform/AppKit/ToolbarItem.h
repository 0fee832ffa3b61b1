#pragma once
// A toolbar item as commands and their validation see it: the action it sends (the same selector
// text a menu item carries), its label, the name of the image it shows, and whether it is
// enabled, kept on the QAction the toolbar shows. A light handle; the QAction owns the values.
#include <QString>

class QAction;
class QIcon;
class QWidget;

class ToolbarItem {
public:
    explicit ToolbarItem(QAction* action) : m_action(action) {}

    QAction* qAction() const { return m_action; }
    bool isNull() const { return m_action == nullptr; }

    QString action() const;
    void setAction(const QString& action);
    QString label() const;
    void setLabel(const QString& label);
    // The name of the image shown; commands that flip between two states read it back.
    QString imageName() const;
    void setImage(const QString& name, const QIcon& icon);
    bool isEnabled() const;
    void setEnabled(bool enabled);
    // The window whose toolbar shows the item; null when it is in no toolbar.
    QWidget* toolbarWindow() const;

private:
    QAction* m_action;
};
