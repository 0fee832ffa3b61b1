#pragma once
// A window controller whose window carries a toolbar, named by the subclass so that each kind
// of window keeps its own arrangement. A subclass that answers a toolbar description has its
// items built from it by identifier (and may adjust each item as it is made); others add their
// items themselves once the window has loaded.
#include "AppKit/WindowController.h"

#include <QStringList>
#include <optional>
#include <QVariantMap>

class Bundle;
class KAToolbarItem;
class QToolBar;

class KAToolbarWindowController : public WindowController {
    Q_OBJECT
public:
    // The window's toolbar; null before the window loads or when the controller names none.
    QToolBar* toolbar() const { return m_toolbar; }
    // The toolbar's name, also its object name; empty for a window without a toolbar.
    virtual QString toolbarConfigurationName() const { return {}; }
    // The standard items every configuration may name, made here when the description lacks them.
    static const QString FlexibleSpaceItemIdentifier; // "NSToolbarFlexibleSpaceItem"
    static const QString SpaceItemIdentifier;         // "NSToolbarSpaceItem"

    // The description the items are made from, a property list: "items" maps each identifier to
    // its "label", "paletteLabel", "toolTip", "image" (an image resource of toolbarBundle), "tinted"
    // (the image drawn in the toolbar's text colour) and "action"; "allowedItems" and
    // "defaultItems" list identifiers in order ("Separator" stands for a separator). Read from
    // the resource <toolbarConfigurationName>.toolbar of toolbarBundle; none without a bundle.
    virtual QVariantMap toolbarDescription() const;
    virtual const Bundle* toolbarBundle() const { return nullptr; }
    QStringList toolbarAllowedItemIdentifiers() const;
    QStringList toolbarDefaultItemIdentifiers() const;
    // The item for identifier as the description gives it, or a standard space item (null for an
    // identifier nobody knows); subclasses adjust it or make their own. Triggering it sends its action through the responder chain.
    virtual KAToolbarItem* toolbarItemForItemIdentifier(const QString& identifier, bool willBeInserted);
    // Told just before an item leaves the toolbar.
    virtual void toolbarDidRemoveItem(KAToolbarItem*) {}

    QList<KAToolbarItem*> toolbarItems() const;
    KAToolbarItem* toolbarItemWithIdentifier(const QString& identifier) const;
    // Takes the item out of the toolbar (and frees it); false when no item has that identifier.
    bool removeToolbarItemWithIdentifier(const QString& identifier);
    // Makes an allowed item and puts it at index (the end when out of range); false when the
    // identifier is not allowed or already there.
    bool insertToolbarItemWithIdentifier(const QString& identifier, int index);
    // Asks the responder chain whether each item is enabled (and lets it adjust labels and images).
    void validateToolbarItems();

protected:
    KAToolbarItem* spaceItemForIdentifier(const QString& identifier);
    // Adds the named toolbar to the window, with the description's default items.
    void windowDidLoad() override;

private:
    QToolBar* m_toolbar = nullptr; // owned by the window
    mutable std::optional<QVariantMap> m_description;
};
