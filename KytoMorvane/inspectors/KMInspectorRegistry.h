#pragma once
// The application's inspector registry: every stored workspace also keeps the colour and font
// panels' frames and visibility, the stencil browser's state and whether the tool palette shows,
// and brings them back with the workspace. Inspector windows go below a shown stencil browser by
// default.
#include "KytoInspector/KIInspectorRegistry.h"

#include <functional>

class KMInspectorRegistry : public KIInspectorRegistry {
    Q_OBJECT
public:
    // Entries of a stored workspace besides the framework's own.
    static const QString ColorFrameKey;     // "_ColorFrame"
    static const QString ColorVisibleKey;   // "_ColorVisible"
    static const QString FontFrameKey;      // "_FontFrame"
    static const QString FontVisibleKey;    // "_FontVisible"
    static const QString StencilPaletteKey; // "_StencilPalette"
    static const QString ToolsVisibleKey;   // "Tools Visible"
    // Points between the stencil browser's bottom edge and the first inspector window below it.
    static constexpr qreal kGapBelowStencilBrowser = 10;

    // The one registry (makes the framework's shared registry one of this class).
    static KMInspectorRegistry& sharedInspector();
    // Makes the framework's shared registry one of this class from the first use on.
    static void install();

    // A floating panel whose frame and visibility workspaces keep: null while there is none.
    using PanelProvider = std::function<QWidget*()>;
    // The font panel, once the program has one; the colour panel is the shared one.
    static void setFontPanelProvider(PanelProvider provider);

    KMInspectorRegistry();

    bool isSwitchingToDefault() const { return m_isSwitchingToDefault; }
    // The layout kept at the last quit, brought back at start-up. The stencil browser takes its
    // stored frame, panes and selection there, but not its visibility: whether it opens again is
    // the launch's to decide, from what the last quit recorded and the user's preference.
    bool restoreLaunchConfiguration();
    // Restores the default layout; the stencil browser starts afresh rather than as stored.
    void switchToDefault() override;
    // Adds browser settings to the stored "_StencilPalette" entry (given values win), or makes
    // them the entry when there is none.
    void forceStencilPaletteDefaults(const QVariantMap& settings);
    QPointF adjustTopLeftDefaultPositioningPoint(QPointF proposed) override;

protected:
    void _saveConfigurations() override;
    void _loadConfigurations() override;

private:
    void savePanel(QWidget* panel, const QString& frameKey, const QString& visibleKey);
    void loadPanel(QWidget* panel, const QString& frameKey, const QString& visibleKey);

    bool m_isSwitchingToDefault = false;
    bool m_isRestoringAtLaunch = false;
};
