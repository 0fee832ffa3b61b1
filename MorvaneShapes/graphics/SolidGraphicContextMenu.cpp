// The contextual menu of a solid graphic: where a label sits on its line and how it turns, and
// what can be done with an image linked from outside the document.
#include "graphics/SolidGraphic.h"

#include "MorvaneShapes.h"
#include "lines/KMLabelConnection.h"
#include "images/ImageFill.h"
#include "images/ImageReference.h"

#include "AppKit/Menu.h"
#include "KytoFoundation/KFWeakRef.h"

#include <QMenu>

namespace SolidGraphicContextMenuDetail {

QString menuTitle(const QString& key)
{
    return MorvaneLocalizedString(key);
}

// An item's action runs only while the graphic still exists: the menu may outlive it.
std::function<void()> onGraphic(SolidGraphic* graphic, std::function<void(SolidGraphic*)> action)
{
    // The action receives the pointer the weak reference yields at the moment of the call, so
    // callers take the graphic from that parameter instead of capturing it. Once the graphic is
    // gone the call does nothing.
    return [weak = KFWeakRef<SolidGraphic>(graphic), action = std::move(action)] {
        if (SolidGraphic* g = weak.get())
            action(g);
    };
}

struct Orientation {
    // Serves as the lookup key for menuTitle, not as the finished text.
    const char* title;
    qint32 rotationType;
};

// The submenu lists its entries in this order, one item per row.
constexpr Orientation kOrientations[] = {
    {"Horizontal", KMLabelConnection::Unrotated},
    {"Vertical", KMLabelConnection::Rotated270},
    {"Parallel", KMLabelConnection::AlongLine},
    {"Perpendicular", KMLabelConnection::AcrossLine},
};

} // namespace SolidGraphicContextMenuDetail

// The label and image conditions are evaluated while the menu is being built, whereas the actions
// run later, when onGraphic tests only that the graphic still exists.
void SolidGraphic::addContextualItemsToMenu(QMenu* menu, QPointF point)
{
    using namespace SolidGraphicContextMenuDetail;
    Graphic::addContextualItemsToMenu(menu, point);
    if (KMLabelConnection* label = labelConnection()) {
        QMenu* position = Menu::addSubmenu(menu, menuTitle("Label Position"), menuTitle("Position"));
        Menu::addItem(position, menuTitle("Center on Line"), onGraphic(this, [](SolidGraphic* g) { g->contextLabelCenter(); }));
        Menu::addItem(position, menuTitle("Center on Current Segment"),
                      onGraphic(this, [](SolidGraphic* g) { g->contextLabelCenterSegment(); }));
        QMenu* orientation = Menu::addSubmenu(menu, menuTitle("Label Orientation"), menuTitle("Orientation"));
        for (const Orientation& o : kOrientations) {
            // The action captures this number by value, so it needs neither the table row nor the
            // label when it runs.
            const qint32 type = o.rotationType;
            // The last argument is true where the row matches the label's present rotation: a
            // label set to AlongLine gives false, false, true, false down the table.
            Menu::addItem(orientation, menuTitle(QString::fromLatin1(o.title)),
                          onGraphic(this, [type](SolidGraphic* g) { g->contextLabelOrientation(type); }), type,
                          type == label->rotationType());
        }
    }
    // The tests run left to right, so a graphic without an image fill or reference stops before
    // isAlias() is called.
    if (m_imageFill && m_imageFill->imageReference() && m_imageFill->imageReference()->isAlias()) {
        QMenu* linked = Menu::addSubmenu(menu, menuTitle("Linked Image"), menuTitle("Linked Image"));
        Menu::addItem(linked, menuTitle("Open"), onGraphic(this, [](SolidGraphic* g) { g->contextAliasOpen(); }));
        Menu::addItem(linked, menuTitle("Reveal in Finder"), onGraphic(this, [](SolidGraphic* g) { g->contextAliasReveal(); }));
        Menu::addItem(linked, menuTitle("Embed in Document"), onGraphic(this, [](SolidGraphic* g) { g->contextAliasEmbed(); }));
    }
}
