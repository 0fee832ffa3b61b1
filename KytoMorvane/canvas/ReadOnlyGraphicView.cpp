/*
 * Turns away editing commands by name at three gates: when a command is performed, when a menu
 * item is validated and when a toolbar item is validated. All three ask one shared list first and
 * pass to the editable base view only what the list does not hold, so a command added to the list
 * is dimmed and refused together.
 */
#include "canvas/ReadOnlyGraphicView.h"

#include "AppKit/MenuItem.h"
#include "AppKit/ToolbarItem.h"

#include <QSet>

ReadOnlyGraphicView::ReadOnlyGraphicView(const QRectF& frame, QWidget* parent) : GraphicView(frame, parent)
{
    // No drag type is taken, so nothing can be dropped here.
    setAcceptDrops(false);
}

bool ReadOnlyGraphicView::shouldBeDisabled(const QString& action)
{
    // Built on the first call and shared by every view afterwards. The match is exact, so a name
    // must be listed with its trailing colon.
    static const QSet<QString> refused = [] {
        QSet<QString> set;
        for (const char* name :
             {"showGuides:", "toggleSmartGuides:", "toggleDistanceGuides:", "snapsToGridMenuAction:", "showsGridMenuAction:",
              "group:", "ungroup:", "unlock:", "lock:", "makeNaturalSize:", "sizeToFitImage:", "bringToFront:",
              "bringForward:", "sendBackward:", "sendToBack:", "gridSelectedGraphicsAction:", "delete:", "cut:", "paste:",
              "duplicate:", "alignLeftEdges:", "alignRightEdges:", "alignTopEdges:", "alignBottomEdges:",
              "alignHorizontalCenters:", "alignVerticalCenters:", "distributeRow:", "distributeColumn:", "makeSameWidth:",
              "makeSameHeight:", "alignTop:", "alignMiddle:", "alignBottom:", "alignJustified:", "alignCenter:",
              "alignRight:", "alignMiddleCenter:", "toggleHyphenation:", "autoLayoutSelection:", "autoLayout:",
              "selectAll:", "deselectAll:", "placeImage:"})
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return refused.contains(action);
}

// Answering false leaves the press to the ruler.
bool ReadOnlyGraphicView::rulerUsurpMouseDown(RulerView* ruler, QMouseEvent* event)
{
    Q_UNUSED(ruler);
    Q_UNUSED(event);
    return false;
}

bool ReadOnlyGraphicView::performAction(const QString& action, QObject* sender)
{
    // A refused command sent past validation (by a script or a stale key equivalent) does nothing.
    if (shouldBeDisabled(action))
        return false;
    return GraphicView::performAction(action, sender);
}

bool ReadOnlyGraphicView::validateMenuItem(MenuItem& item)
{
    // The list is asked first and can only take away: a command it lets through may still be
    // disabled by the base class.
    return !shouldBeDisabled(item.action()) && GraphicView::validateMenuItem(item);
}

bool ReadOnlyGraphicView::validateToolbarItem(ToolbarItem& item)
{
    return !shouldBeDisabled(item.action()) && GraphicView::validateToolbarItem(item);
}
