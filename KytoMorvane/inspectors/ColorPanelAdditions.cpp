/*
 * Adds a set-up step to the shared colour panel that reapplies the opacity rule after a picker's
 * view arrives, through a guarded, delayed call.
 */
#include "inspectors/ColorPanelAdditions.h"

#include "AppKit/ColorPanel.h"
#include "KytoBase/KBDidLoad.h"

#include <QPointer>
#include <QTimer>

#include <utility>

const QString KMFontPanelFrameName = QStringLiteral("KMFontPanel");

namespace {
const bool kColorPanelRuleInstalledAtLaunch = KBRegisterDidLoad("ColorPanelAdditions", [] { installColorPanelOpacityRule(); });
} // namespace

void applyColorPanelOpacityRule(ColorPanel& panel)
{
    panel.setShowsAlpha(panel.currentMode() != KMPatternModeColorPanel);
}

void installColorPanelOpacityRule()
{
    (void)kColorPanelRuleInstalledAtLaunch;
    static bool installed = false;
    // exchange sets the flag and returns its old value, so a second call stops here instead of
    // connecting the rule twice.
    if (std::exchange(installed, true))
        return;
    ColorPanel::addSetUp([](ColorPanel& panel) {
        QObject::connect(&panel, &ColorPanel::pickerViewProvided, &panel, [p = QPointer<ColorPanel>(&panel)] {
            // The picker's view is in place only once the panel has finished providing it.
            QTimer::singleShot(0, p, [p] {
                // The panel may be destroyed before the delayed call runs.
                if (p)
                    applyColorPanelOpacityRule(*p);
            });
        });
    });
}
