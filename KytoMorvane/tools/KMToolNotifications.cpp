/*
 * Defines the notification names and defaults keys the tools share, and the values they start
 * from. registerToolDefaults has to run before the ordering is read, which the shared tool manager
 * sees to; toolPreferences then gives access to the stored values.
 */
#include "tools/KMToolNotifications.h"

#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <utility>

const QString ActiveToolPreferencesDidChangeNotification = QStringLiteral("ActiveToolPreferencesChanged");
const QString ToolPreferencesDidChangeNotification = QStringLiteral("ToolPreferencesChanged");
const QString KMToolIconDidChange = QStringLiteral("KMToolIconDidChange");
const QString ActiveToolsDefaultKey = QStringLiteral("ActiveToolsMask4");

namespace ToolDefaultsKeys {
// These texts are the stored keys themselves: changing one leaves the values saved under the old
// text unread.
const QString ToolOrdering = QStringLiteral("Tool Ordering");
const QString ToolHotKeys = QStringLiteral("Tool Hot Keys");
const QString StickyBehavior = QStringLiteral("Sticky Behavior");
const QString ExpandedTools = QStringLiteral("ExpandedTools");
const QString ToolsOptionClickToInspect = QStringLiteral("Tools Option Click To Inspect");
} // namespace ToolDefaultsKeys

void registerToolDefaults(UserDefaults& defaults)
{
    QVariantList ordering;
    // This list sets the tools' starting order. Each name must be spelled as in the tool registry,
    // since the manager skips a name it does not find there.
    for (const char* name : {"KMSelectionTool", "KMShapeTool", "KMLineTool", "KMTextTool", "KMPenTool", "KMStampTool",
                             "KMStyleTool", "KMMagnetTool", "KMDiagramTool", "KMDividerTool", "KMZoomTool", "KMBrowseTool",
                             "KMHandTool"})
        ordering.append(QString::fromLatin1(name));
    QVariantMap hotKeys;
    // Keyed by tool label, not by class name; the divider has no entry, and Hand is on the space
    // bar. The first std::pair fixes the element type that the bare braces after it take.
    for (const auto& [label, key] : {std::pair{"Selection", "a"}, {"Shape", "s"}, {"Pen", "p"}, {"Line", "l"}, {"Text", "t"},
                                     {"Rubber Stamp", "r"}, {"Style Brush", "y"}, {"Magnet", "m"}, {"Diagramming", "d"},
                                     {"Zoom", "z"}, {"Browse", "b"}, {"Hand", " "}})
        hotKeys.insert(QString::fromLatin1(label), QString::fromLatin1(key));
    // Each creation tool starts with one style, its factory style: a stored prototype keeps only
    // what differs from the factory, so an empty entry is the factory style itself.
    const QVariantList factoryStyle{QVariantMap()};
    defaults.registerDefaults({
        {QStringLiteral("MorvanePro Tool Shape Prototypes"), factoryStyle},
        {QStringLiteral("MorvanePro Tool Line Prototypes"), factoryStyle},
        {QStringLiteral("MorvanePro Tool Text Prototypes"), factoryStyle},
        {QStringLiteral("MorvanePro Tool Pen Prototypes"), factoryStyle},
        {ToolDefaultsKeys::ToolOrdering, ordering},
        {ToolDefaultsKeys::ToolHotKeys, hotKeys},
        {ToolDefaultsKeys::StickyBehavior, qint64(1)},
        {ToolDefaultsKeys::ExpandedTools, false},
        {ToolDefaultsKeys::ToolsOptionClickToInspect, true},
        // The floating palette starts hidden: the toolbar's tool row serves until the user asks
        // for it.
        {QStringLiteral("Tools Hidden"), true},
        {QStringLiteral("Tools Docked"), false},
        {QStringLiteral("Tools Docked Edge"), qint64(0)},
        {QStringLiteral("Tools Docked Offset"), 0.0},
    });
}

KFPreferenceWrapper& toolPreferences()
{
    // The same wrapper the manager reads the ordering through, so both see one set of values.
    return KFPreferenceWrapper::sharedPreferenceWrapper();
}
