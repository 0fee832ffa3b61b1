/*
 * Extends the framework's stored workspaces with the state of the colour and font panels, the
 * stencil browser and the tool palette. Saving and loading both run the base class first and then
 * read or write extra entries in the same configuration map. Two flags, set only while a launch
 * restore or a switch to the default layout is running, change how loading treats the browser's
 * entry. A missing panel, palette or entry is tolerated throughout.
 */
#include "inspectors/KMInspectorRegistry.h"

#include "stencils/KMResourceController.h"
#include "stencils/KMStoredEntries.h"
#include "tools/KMToolPalette.h"

#include "AppKit/ColorPanel.h"
#include "AppKit/Window.h"
#include "Foundation/GeometryStrings.h"
#include "Foundation/UserDefaults.h"

#include <cmath>

// These strings are the keys inside stored workspaces; with a changed key, entries saved earlier
// are no longer found.
const QString KMInspectorRegistry::ColorFrameKey = QStringLiteral("_ColorFrame");
const QString KMInspectorRegistry::ColorVisibleKey = QStringLiteral("_ColorVisible");
const QString KMInspectorRegistry::FontFrameKey = QStringLiteral("_FontFrame");
const QString KMInspectorRegistry::FontVisibleKey = QStringLiteral("_FontVisible");
const QString KMInspectorRegistry::StencilPaletteKey = QStringLiteral("_StencilPalette");
const QString KMInspectorRegistry::ToolsVisibleKey = QStringLiteral("Tools Visible");

namespace {

KMInspectorRegistry::PanelProvider& fontPanelProvider()
{
    // A function's static is made at first use, so the provider can be set from any other start-up
    // code whatever the order of initialization.
    static KMInspectorRegistry::PanelProvider provider;
    return provider;
}

QWidget* fontPanel()
{
    return fontPanelProvider() ? fontPanelProvider()() : nullptr;
}

// Merges one level deep: stored {a: 1, b: 2} with settings {b: 3} gives {a: 1, b: 3}, and a nested
// map is replaced whole. A stored value that is not a map is dropped in favour of the settings.
QVariantMap mergedBrowserSettings(const QVariant& stored, const QVariantMap& settings)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return settings;
    QVariantMap merged = stored.toMap();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

} // namespace

void KMInspectorRegistry::install()
{
    KIInspectorRegistry::setSharedInspectorFactory([] { return new KMInspectorRegistry; });
}

KMInspectorRegistry& KMInspectorRegistry::sharedInspector()
{
    install();
    // The cast fails when the framework's registry already existed as another class, because the
    // factory then came too late to matter.
    auto* shared = dynamic_cast<KMInspectorRegistry*>(&KIInspectorRegistry::sharedInspector());
    // The framework's registry is made once; this class's is installed before any use.
    if (!shared)
        throw std::logic_error("the shared inspector registry was made before KMInspectorRegistry::install");
    return *shared;
}

void KMInspectorRegistry::setFontPanelProvider(PanelProvider provider)
{
    fontPanelProvider() = std::move(provider);
}

KMInspectorRegistry::KMInspectorRegistry() = default;

// ---- Storing and restoring -----------------------------------------------------------------------

void KMInspectorRegistry::savePanel(QWidget* panel, const QString& frameKey, const QString& visibleKey)
{
    // Without a panel its entries stay as they were, so a frame stored earlier survives.
    if (!panel)
        return;
    // geometry() leaves out the window's title bar and borders, matching the setGeometry() in
    // loadPanel, so repeated saving and loading does not shift the panel.
    configuration().insert(frameKey, stringFromRect(QRectF(panel->geometry())));
    configuration().insert(visibleKey, panel->isVisible());
}

void KMInspectorRegistry::_saveConfigurations()
{
    KIInspectorRegistry::_saveConfigurations();
    savePanel(&ColorPanel::sharedColorPanel(), ColorFrameKey, ColorVisibleKey);
    savePanel(fontPanel(), FontFrameKey, FontVisibleKey);
    // A browser never opened has no state: the entry keeps what it held.
    if (KMResourceController::hasSharedResourceController())
        if (const std::optional<QVariantMap> browser = KMResourceController::sharedResourceController().saveConfiguration())
            configuration().insert(StencilPaletteKey, *browser);
    const KMToolPalette* tools = KMToolPalette::sharedPalette();
    // Without a palette this stores false, so the entry is written on every save.
    configuration().insert(ToolsVisibleKey, tools && tools->isVisible());
}

void KMInspectorRegistry::loadPanel(QWidget* panel, const QString& frameKey, const QString& visibleKey)
{
    std::optional<QRect> frame;
    // An empty rectangle counts as no frame. Fractional edges are rounded outwards: x 10.5 with
    // width 100 becomes x 10 with width 101.
    if (const std::optional<QRectF> stored = KMStoredEntries::rectangle(configuration().value(frameKey)); stored && !stored->isEmpty())
        frame = stored->toAlignedRect();
    // Without a frame the panel stays as it is, whatever the visibility says.
    if (!panel || !frame)
        return;
    // A missing or unreadable visibility counts as hidden.
    if (KMStoredEntries::boolean(configuration(), visibleKey).value_or(false)) {
        // For a panel already on screen this is the call that moves it; the one after showing is
        // for a panel that was hidden.
        panel->setGeometry(*frame);
        if (!panel->isVisible()) {
            if (auto* colors = qobject_cast<ColorPanel*>(panel))
                colors->orderFront();
            else
                panel->show();
            // Shown at its stored frame, not where showing it the first time would put it.
            panel->setGeometry(*frame);
        }
        panel->raise();
        return;
    }
    // Hidden before it is moved, so the move is not seen. The frame is still applied, ready for
    // the next time the panel is shown.
    if (panel->isVisible())
        panel->hide();
    panel->setGeometry(*frame);
}

void KMInspectorRegistry::_loadConfigurations()
{
    KIInspectorRegistry::_loadConfigurations();
    loadPanel(&ColorPanel::sharedColorPanel(), ColorFrameKey, ColorVisibleKey);
    loadPanel(fontPanel(), FontFrameKey, FontVisibleKey);
    // During a switch to the default layout the browser is left out altogether, since
    // switchToDefault has already reset it.
    if (!m_isSwitchingToDefault) {
        const QVariant stored = configuration().value(StencilPaletteKey);
        std::optional<QVariantMap> browser;
        if (stored.typeId() == QMetaType::QVariantMap) {
            browser = stored.toMap();
            // Only this copy loses the two entries; the configuration keeps them.
            if (m_isRestoringAtLaunch) {
                browser->remove(QStringLiteral("visible"));
                browser->remove(QStringLiteral("miniaturized"));
            }
        }
        // Without a stored state a browser never opened is not made for it: it sets itself up
        // as a first use when it first opens.
        if (browser || (KMResourceController::hasSharedResourceController()
                        && KMResourceController::sharedResourceController().isWindowLoaded()))
            KMResourceController::sharedResourceController().loadConfiguration(browser);
    }
    // Without a stored value the palette stays as it is, unlike the panels, where missing
    // visibility means hidden.
    if (const std::optional<bool> tools = KMStoredEntries::boolean(configuration(), ToolsVisibleKey)) {
        if (KMToolPalette* palette = KMToolPalette::sharedPalette()) {
            if (*tools)
                palette->showTools();
            else
                palette->hideTools();
        }
    }
}

bool KMInspectorRegistry::restoreLaunchConfiguration()
{
    // _loadConfigurations reads this flag, so it must be set before the restore starts and cleared
    // afterwards; left on, later workspace changes would ignore the browser's stored visibility
    // too.
    m_isRestoringAtLaunch = true;
    const bool restored = restoreCurrentConfiguration();
    m_isRestoringAtLaunch = false;
    return restored;
}

void KMInspectorRegistry::switchToDefault()
{
    // The flag goes up before the base class switches, so that a load run by it does not give the
    // fresh browser its stored state again.
    m_isSwitchingToDefault = true;
    KMResourceController::resetSharedResourceController();
    KIInspectorRegistry::switchToDefault();
    m_isSwitchingToDefault = false;
}

void KMInspectorRegistry::forceStencilPaletteDefaults(const QVariantMap& settings)
{
    // The current configuration and the copy in the defaults are each merged with their own stored
    // entry, so differences between the two remain.
    configuration().insert(StencilPaletteKey, mergedBrowserSettings(configuration().value(StencilPaletteKey), settings));
    // The layout restored at launch is the one kept in the defaults: it carries the settings too.
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QVariant kept = defaults.objectForKey(KIInspectorConfigurationDefaultsKey);
    // With no layout in the defaults nothing is written there; the settings then live only in the
    // current configuration.
    if (kept.typeId() == QMetaType::QVariantMap) {
        QVariantMap current = kept.toMap();
        current.insert(StencilPaletteKey, mergedBrowserSettings(current.value(StencilPaletteKey), settings));
        // toMap() returned a copy, so the changed map has to be stored back as a whole.
        defaults.setObject(current, KIInspectorConfigurationDefaultsKey);
    }
}

// The proposed point stands unless a stencil browser is showing.
QPointF KMInspectorRegistry::adjustTopLeftDefaultPositioningPoint(QPointF proposed)
{
    if (!KMResourceController::hasSharedResourceController())
        return proposed;
    KMResourceController& browser = KMResourceController::sharedResourceController();
    if (!browser.isVisible())
        return proposed;
    // Screen coordinates grow downwards: below the browser is past its bottom edge.
    const QRect frame = browser.window()->frameGeometry();
    // bottom() is one less than the true edge. A browser whose frame starts at 100 and is 300 high
    // has bottom() 399, so the window's top goes to 410, aligned with the browser's left edge.
    return QPointF(frame.left(), frame.bottom() + 1 + kGapBelowStencilBrowser);
}
