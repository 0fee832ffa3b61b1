// The canvas's context menu: over a graphic, the commands on the selection (which becomes the
// graphic's outermost group unless that is already selected) with the graphic's own items; over
// empty canvas, paste, layout, grid and guides, ruler units, canvases and layers. Submenus whose
// items could all not run are left out.
#include "canvas/GraphicView.h"

#include "shell/KytoMorvaneBundle.h"
#include "shell/MorvaneAppDelegate.h"
#include "tools/KMModeController.h"
#include "tools/KMTool.h"

#include "archiving/ContextIdentifiers.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/KMSelection.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ResponderChain.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace GraphicViewContextMenuDetail {

struct Entry {
    const char* title;
    const char* action;
};

QString title(const char* key)
{
    return KMLocalizedString(QString::fromLatin1(key));
}

// An item that is always there, enabled or not by the menu's validation as it opens.
QAction* addPlainItem(QMenu* menu, const char* itemTitle, const char* action)
{
    return MenuItem::add(menu, title(itemTitle), QString::fromLatin1(action), {}).qAction();
}

// The parent owns the submenu from the start, even before it is added as an item. Its plain items
// are validated as it opens.
QMenu* newSubmenu(const char* submenuTitle, QMenu* parent)
{
    auto* submenu = new QMenu(title(submenuTitle), parent);
    ResponderChain::validateBeforeShowing(submenu);
    return submenu;
}

// Adds the submenu when it received an item; discards it otherwise.
void addIfNotEmpty(QMenu* menu, QMenu* submenu)
{
    // Deleted at once, since the parent would otherwise keep the unused submenu until the whole
    // menu goes.
    if (submenu->actions().isEmpty())
        delete submenu;
    else
        menu->addMenu(submenu);
}

// The units that the ruler shows most often are marked.
bool isCommonUnit(int units)
{
    return units == 1 || units == 9 || units == 13;
}

// The range of codes tried for the ruler units menu; a code that KMScale has no name for is
// skipped there.
constexpr int kFirstUnitCode = 1;
constexpr int kLastUnitCode = 15;

} // namespace GraphicViewContextMenuDetail

// Adds an item that can run right now, or nothing: it needs a responder for the action and that
// responder's consent. This is how submenus can end up empty for addIfNotEmpty. Callers that
// ignore the null result simply get a shorter menu.
QAction* GraphicView::addItemWithTitle(const QString& title, const QString& action, const QVariant& object, QMenu* menu)
{
    if (!menu)
        return nullptr;
    Responder* target = ResponderChain::targetForAction(action, window());
    if (!target)
        return nullptr;
    auto* made = new QAction(menu);
    MenuItem item(made);
    item.setTitle(title);
    item.setAction(action);
    item.setRepresentedObject(object);
    // Asked after the title, action and object are set, because the responder judges the item by
    // them. A refused item is deleted before it reaches the menu.
    if (!target->validateMenuItem(item)) {
        delete made;
        return nullptr;
    }
    menu->addAction(made);
    // The item is also the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(made, &QAction::triggered, made, [made] { ResponderChain::sendActionFromItem(made); });
    return made;
}

// Building the menu has effects that outlast it: over a graphic it may change the selection and
// sets the target, over empty canvas it remembers the click for paste. The view is the menu's
// parent as well, so the returned pointer must not be held past the view's life.
std::unique_ptr<QMenu> GraphicView::contextMenuForEvent(const Event& event)
{
    using namespace GraphicViewContextMenuDetail;
    auto menu = std::make_unique<QMenu>(this);
    ResponderChain::validateBeforeShowing(menu.get());
    const QPointF point = canvasPoint(event);
    // The graphic under the mouse is the member hit inside a group: it is the one the commands
    // on the target act on.
    Graphic* hit = graphicUnderPoint(point);
    // Without a member hit inside, the graphic found first stays the hit.
    if (Graphic* member = hit ? hit->hitGraphic(point, hitPadding()) : nullptr)
        hit = member;
    const auto addValidated = [this](QMenu* to, std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries)
            addItemWithTitle(title(entry.title), QString::fromLatin1(entry.action), to);
    };

    if (hit) {
        KMSelection* sel = selection();
        Graphic* outermost = hit->greatestAncestor();
        // A graphic that is already part of the selection leaves it whole, so the commands act on
        // all of it. This comes before the items are built because their validation depends on
        // what is selected.
        if (sel && !sel->graphicIsSelected(outermost))
            sel->clearAndSelectGraphic(outermost);
        // The target stays set while the menu is open, for commands such as copyTargetToToolbar;
        // popupContextMenu clears it afterwards.
        setTargetGraphic(hit);

        addPlainItem(menu.get(), "Cut", "cut:");
        addPlainItem(menu.get(), "Copy", "copy:");
        QMenu* copyAs = newSubmenu("Copy As", menu.get());
        addPlainItem(copyAs, "PDF", "copyAsPDF:");
        addPlainItem(copyAs, "TIFF", "copyAsTIFF:");
        addPlainItem(copyAs, "Vector PICT", "copyAsPICT:");
        addPlainItem(copyAs, "AppleScript", "copyAsAppleScript:");
        menu->addMenu(copyAs);
        menu->addSeparator();
        // A locked graphic adds no items of its own; the commands on the selection still follow.
        if (!hit->isLocked())
            hit->addContextualItemsToMenu(menu.get(), point);

        QMenu* select = newSubmenu("Select", menu.get());
        addValidated(select, {{"Similar Objects", "selectSimilar:"},
                              {"Connected Objects", "selectRelated:"},
                              {"Ancestors", "selectAncestors:"},
                              {"Descendants", "selectDescendents:"}});
        menu->addMenu(select);

        // A throwaway item that carries an action to the view's own validation and is not added to
        // a menu. One question settles each direction: if bringToFront: is allowed, Bring Forward
        // is offered with it, and sendToBack: answers for Send Backward in the same way.
        QAction probe;
        MenuItem probeItem(&probe);
        probeItem.setAction(QStringLiteral("bringToFront:"));
        const bool front = validateMenuItem(probeItem);
        probeItem.setAction(QStringLiteral("sendToBack:"));
        const bool back = validateMenuItem(probeItem);
        if (front || back) {
            QMenu* order = newSubmenu("Order", menu.get());
            if (front) {
                addPlainItem(order, "Bring To Front", "bringToFront:");
                addPlainItem(order, "Bring Forward", "bringForward:");
            }
            if (back) {
                addPlainItem(order, "Send To Back", "sendToBack:");
                addPlainItem(order, "Send Backward", "sendBackward:");
            }
            menu->addMenu(order);
        }

        // Opposite commands are listed together, and validation decides which of them appear.
        addValidated(menu.get(), {{"Lock", "lock:"},
                                  {"Unlock", "unlock:"},
                                  {"Group", "group:"},
                                  {"Ungroup", "ungroup:"},
                                  {"Group as Subgraph", "groupAsSubgraph:"},
                                  {"Collapse Subgraph", "collapseSubgraph:"},
                                  {"Expand Subgraph", "expandSubgraph:"}});
        QMenu* align = newSubmenu("Align", menu.get());
        addValidated(align, {{"Align Left Edges", "alignLeftEdges:"},
                             {"Align Right Edges", "alignRightEdges:"},
                             {"Align Top Edges", "alignTopEdges:"},
                             {"Align Bottom Edges", "alignBottomEdges:"},
                             {"Align Vertical Centers", "alignVerticalCenters:"},
                             {"Align Horizontal Centers", "alignHorizontalCenters:"},
                             {"Make Centered Row", "distributeRow:"},
                             {"Make Centered Column", "distributeColumn:"}});
        addIfNotEmpty(menu.get(), align);
        QMenu* grid = newSubmenu("Grid", menu.get());
        addValidated(grid, {{"Align Objects to Grid", "gridSelectedGraphicsAction:"}});
        addIfNotEmpty(menu.get(), grid);
        QMenu* layout = newSubmenu("Diagram Layout", menu.get());
        addValidated(layout, {{"Lay Out Selection", "autoLayoutSelection:"}});
        addIfNotEmpty(menu.get(), layout);
        QMenu* size = newSubmenu("Size", menu.get());
        addValidated(size, {{"Make Same Width", "makeSameWidth:"},
                            {"Make Same Height", "makeSameHeight:"},
                            {"Make Same Size", "makeSameSize:"},
                            {"Make Natural Size", "makeNaturalSize:"},
                            {"Size to Fit Image", "sizeToFitImage:"}});
        addIfNotEmpty(menu.get(), size);

        const KMModeController* modes = modeController();
        const KMTool* tool = modes ? modes->toolForGraphic(hit) : nullptr;
        // Keyed by the tool's label. A tool with another label, or no tool, gives a null title and
        // no favorites item.
        static const QHash<QString, const char*> favoriteTitles{
            {QStringLiteral("Line"), "Add to Favorite Line Styles"},
            {QStringLiteral("Text"), "Add to Favorite Text Styles"},
            {QStringLiteral("Pen"), "Add to Favorite Pen Styles"},
            {QStringLiteral("Shape"), "Add to Favorite Shape Styles"},
        };
        if (const char* favorite = tool ? favoriteTitles.value(tool->label()) : nullptr)
            addPlainItem(menu.get(), favorite, "copyTargetToToolbar:");
        return menu;
    }

    // Lets Paste from this menu centre the graphics on the click. The point stays in force if the
    // menu is dismissed, until the next copy or successful paste.
    setLastMouseClickForPaste(point);
    addPlainItem(menu.get(), "Paste", "paste:");
    addValidated(menu.get(), {{"Lay Out Diagram", "autoLayout:"}});
    menu->addSeparator();
    addPlainItem(menu.get(), "Snap to Grid", "snapsToGridMenuAction:");
    addPlainItem(menu.get(), "Smart Alignment Guides", "toggleSmartGuides:");
    addPlainItem(menu.get(), "Smart Distance Guides", "toggleDistanceGuides:");
    menu->addSeparator();

    QMenu* units = newSubmenu("Ruler Units", menu.get());
    KMModel* model = graphModel();
    // Without a model there is no scale, and no unit is checked.
    const KMScale* scale = model ? model->displayScale() : nullptr;
    for (int code = kFirstUnitCode; code <= kLastUnitCode; ++code) {
        const QString name = KMScale::nameForUnits(code);
        if (name.isEmpty())
            continue;
        MenuItem item = MenuItem::add(units, isCommonUnit(code) ? name + QLatin1Char('*') : name, QStringLiteral("setCanvasUnits:"), {});
        // The tag carries the unit code to the action, so the star added to some names does not
        // matter there.
        item.setTag(code);
        item.setState(scale && scale->displayUnits() == code ? MenuItem::OnState : MenuItem::OffState);
    }
    menu->addMenu(units);

    // The menu items hold a counted reference, so the canvas they name stays alive while the menu
    // is open. Without a model the items carry an empty value.
    const QVariant canvas = model ? QVariant::fromValue(Ref<KFObject>(model)) : QVariant();
    QMenu* canvases = newSubmenu("Canvases", menu.get());
    addItemWithTitle(title("New Canvas"), QStringLiteral("newWorksheet:"), canvases);
    for (const Entry& entry : {Entry{"Duplicate Canvas", "duplicateWorksheet:"}, Entry{"Delete Canvas", "deleteWorksheet:"},
                               Entry{"Edit Next Canvas", "nextWorksheet:"}, Entry{"Edit Previous Canvas", "previousWorksheet:"}})
        addItemWithTitle(title(entry.title), QString::fromLatin1(entry.action), canvas, canvases);
    addIfNotEmpty(menu.get(), canvases);

    KMLayer* active = activeLayer();
    // As with the canvas, the commands get the layer that was active when the menu was built, held
    // by a counted reference.
    const QVariant layer = active ? QVariant::fromValue(Ref<KFObject>(active)) : QVariant();
    QMenu* layers = newSubmenu("Layers", menu.get());
    for (const Entry& entry : {Entry{"New Layer", "newLayer:"}, Entry{"New Shared Layer", "newSharedLayer:"},
                               Entry{"Delete Layer", "deleteLayer:"}, Entry{"Duplicate Layer", "duplicateLayer:"},
                               Entry{"Move Selection to Layer", "moveToLayerAction:"}, Entry{"Merge Layer Down", "mergeLayerDown:"},
                               Entry{"Select All in Layer", "selectAllInLayer:"}})
        addItemWithTitle(title(entry.title), QString::fromLatin1(entry.action), layer, layers);
    addIfNotEmpty(menu.get(), layers);
    return menu;
}

void GraphicView::popupContextMenu(const Event& event)
{
    // The menu runs its own event loop: the view (which owns the menu as its parent) may go with
    // its window meanwhile.
    QPointer<QMenu> menu(contextMenuForEvent(event).release());
    QPointer<GraphicView> alive(this);
    // No mouse tip over the menu while it is open.
    MorvaneAppDelegate& delegate = MorvaneAppDelegate::sharedDelegate();
    delegate.disableToolTips();
    menu->exec(mapToGlobal(event.locationInView.toPoint()));
    delete menu.data();
    // A chosen command runs before exec returns, so the target is dropped after that, and just
    // when the view still exists.
    if (alive)
        setTargetGraphic(nullptr);
    // Runs even if the view is gone, since the delegate is shared by the application and the tips
    // must come back on.
    delegate.enableToolTips();
}
