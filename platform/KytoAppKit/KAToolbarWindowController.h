#pragma once
// A window controller whose window carries a toolbar, named by the subclass so that each kind
// of window keeps its own arrangement; subclasses add their items once the window has loaded.
#include "AppKit/WindowController.h"

class KAToolbarItem;
class QToolBar;

class KAToolbarWindowController : public WindowController {
    Q_OBJECT
public:
    // The window's toolbar; null before the window loads or when the controller names none.
    QToolBar* toolbar() const { return m_toolbar; }
    // The toolbar's name, also its object name; empty for a window without a toolbar.
    virtual QString toolbarConfigurationName() const { return {}; }
    // The standard items every configuration may name; a subclass makes its own items and passes
    // every other identifier here. Null for an identifier nobody knows.
    static const QString FlexibleSpaceItemIdentifier; // "NSToolbarFlexibleSpaceItem"
    static const QString SpaceItemIdentifier;         // "NSToolbarSpaceItem"
    virtual KAToolbarItem* toolbarItemForItemIdentifier(const QString& identifier);

protected:
    // Adds the named toolbar to the window.
    void windowDidLoad() override;

private:
    QToolBar* m_toolbar = nullptr; // owned by the window
};
