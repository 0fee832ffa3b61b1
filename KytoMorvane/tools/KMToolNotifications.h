#pragma once
// The names the tools post and observe, and the user-defaults keys that configure them.
#include <QString>

class KFPreferenceWrapper;
class UserDefaults;

extern const QString ActiveToolPreferencesDidChangeNotification; // "ActiveToolPreferencesChanged"
extern const QString ToolPreferencesDidChangeNotification;       // "ToolPreferencesChanged"
extern const QString KMToolIconDidChange;                        // "KMToolIconDidChange"
extern const QString ActiveToolsDefaultKey;                      // "ActiveToolsMask4"

namespace ToolDefaultsKeys {
extern const QString ToolOrdering;              // "Tool Ordering": array of class names
extern const QString ToolHotKeys;               // "Tool Hot Keys": label -> string
extern const QString StickyBehavior;            // "Sticky Behavior": 0, 1 or 2
extern const QString ExpandedTools;             // "ExpandedTools"
extern const QString ToolsOptionClickToInspect; // "Tools Option Click To Inspect"
} // namespace ToolDefaultsKeys

// The preference wrapper every tool reads and writes through.
KFPreferenceWrapper& toolPreferences();
// Registers the tools' own defaults (the tool order, hot keys and stickiness); the shared tool
// manager does it for the standard defaults before it makes the tools.
void registerToolDefaults(UserDefaults& defaults);
