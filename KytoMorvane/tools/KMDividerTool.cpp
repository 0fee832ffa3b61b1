/*
 * Gives the divider cell its texts and picks its arrow from the ExpandedTools preference, which is
 * read on each request and not cached, so the arrow is right as soon as the preference has
 * changed.
 */
#include "tools/KMDividerTool.h"

#include "tools/KMToolArtwork.h"
#include "tools/KMToolNotifications.h"

#include "shell/KytoMorvaneBundle.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

QString KMDividerTool::localizedLabel() const
{
    return KMLocalizedString(label());
}

QString KMDividerTool::toolTip() const
{
    return KMLocalizedString(QStringLiteral("Tool Divider (%@): Click to show the remaining tools"))
        .replace(QStringLiteral("%@"), toolTipHotKeyString());
}

QImage KMDividerTool::image()
{
    const bool expanded = toolPreferences().boolForKey(ToolDefaultsKeys::ExpandedTools);
    return toolArtwork(expanded ? QStringLiteral("DividerArrowLeft") : QStringLiteral("DividerArrowRight"));
}
