#pragma once
// What the application adds to the shared colour panel: while the pattern picker is shown the
// panel hides its opacity control (patterns carry no opacity of their own); in every other mode
// it shows it.
#include <QString>

class ColorPanel;

// The colour panel mode of the pattern colour picker.
constexpr int KMPatternModeColorPanel = 127;
// The name the font panel keeps its frame under, whatever name is asked for.
extern const QString KMFontPanelFrameName; // "KMFontPanel"

// Applies the opacity rule to the panel's current mode now.
void applyColorPanelOpacityRule(ColorPanel& panel);
// Makes every colour panel apply the rule on the next pass of the event loop after a picker's
// view is provided (once; called at start-up).
void installColorPanelOpacityRule();
