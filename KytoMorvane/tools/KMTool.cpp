/*
 * Supplies the neutral answers that tools inherit, and the parts they share: the hot key read from
 * the preferences and the inspecting flag. Inspecting a tool sets the flag, which posts
 * notifications on a change, and then hands the preferred inspectors to a hook shared by all
 * tools.
 */
#include "tools/KMTool.h"

#include "tools/KMModePreferenceExtension.h"
#include "tools/KMToolNotifications.h"

#include "shell/KytoMorvaneBundle.h"

#include "Foundation/NotificationCenter.h"
#include "graphics/KMSelection.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

namespace {
KMTool::InspectorsVisibilityHook& inspectorsVisibilityHook()
{
    // Made on first use, so the hook can be installed during static initialisation of another
    // source file.
    static KMTool::InspectorsVisibilityHook hook;
    return hook;
}
} // namespace

KMTool::~KMTool() = default;

// Looks the key up by the untranslated label, so translations do not affect it. An entry "text"
// gives 't'; an empty label or entry gives 0.
char16_t KMTool::hotKey() const
{
    const QString key = label();
    if (key.isEmpty())
        return 0;
    const QString entry = toolHotKeysDefaults(KFPreferenceWrapper::sharedPreferenceWrapper()).value(key).toString();
    return entry.isEmpty() ? char16_t(0) : char16_t(entry.at(0).unicode());
}

QString KMTool::toolTipHotKeyString() const
{
    const char16_t key = hotKey();
    if (key == u' ')
        return KMLocalizedString(QStringLiteral("Space"));
    return key ? QString(QChar(key)) : QString();
}

// The hook runs even if the tool was already being inspected, so hidden inspectors can be shown
// again.
void KMTool::inspectStyle()
{
    setInspectTool(true);
    if (const InspectorsVisibilityHook& hook = inspectorsVisibilityHook())
        hook(preferredInspectors());
}

void KMTool::setInspectTool(bool inspect)
{
    // Stops repeated posts when nothing changes. The flag is stored before posting, so an observer
    // that asks isInspecting gets the new value.
    if (inspect == m_inspectTool)
        return;
    m_inspectTool = inspect;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(ToolPreferencesDidChangeNotification, this);
    center.post(KIInspectorSelectionDidChangeNotification, nullptr);
}

bool KMTool::alwaysSticky() const
{
    return KFPreferenceWrapper::sharedPreferenceWrapper().integerForKey(ToolDefaultsKeys::StickyBehavior) == 0;
}

Cursor KMTool::cursorForGraphicView(GraphicView*)
{
    return Cursor::arrowCursor();
}

bool KMTool::performToolDoubleClickActionForGraphicView(GraphicView*)
{
    return false;
}

void KMTool::mouseDown(const Event&, GraphicView*) {}
void KMTool::mouseMoved(const Event&, GraphicView*) {}
void KMTool::flagsChanged(const Event&, GraphicView*) {}
void KMTool::otherMouseDown(const Event&, GraphicView*) {}
void KMTool::popupMenu(QMenu*, GraphicView*) {}

bool KMTool::drawHandlesForGraphic(Graphic*, KMAbstractDrawingView*)
{
    return false;
}

void KMTool::becomeActiveToolInView(GraphicView*) {}

bool KMTool::canApplyStyle(const QVariantMap&) const
{
    return false;
}

void KMTool::applyStyle(const QVariantMap&) {}

// Replaces the earlier hook; with an empty function inspectStyle only sets the flag.
void KMTool::setForceInspectorsVisibleHook(InspectorsVisibilityHook hook)
{
    inspectorsVisibilityHook() = std::move(hook);
}
