#pragma once
// What the application adds to the inspector panels: whether one is being closed right now (so
// that what reacts to a panel going can tell closing from other hiding), and whether a panel is
// opening or closing a pane's section.
class KIInspectorWindow;

namespace KIInspectorWindowExtensions {
// Extends the panels' ordering out; at start-up, once (later calls do nothing).
void install();
// True exactly while an inspector panel is being ordered out.
bool isClosing();
} // namespace KIInspectorWindowExtensions

namespace KIInspectorControllerExtensions {
bool isSettingExpansion(const KIInspectorWindow& window);
} // namespace KIInspectorControllerExtensions
