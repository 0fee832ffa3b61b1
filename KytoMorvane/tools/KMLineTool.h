#pragma once
// The tool that draws lines; while it moves over the canvas it highlights the shape or magnet a
// line would connect to.
#include "tools/KMGraphicTool.h"

class KMLineTool : public KMGraphicTool {
public:
    QStringList preferredInspectors() const override;
    // A line of the model's defaults.
    Ref<Graphic> defaultPrototype() const override;
    QString label() const override { return QStringLiteral("Line"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x8; }
    bool acceptsMouseMovedEvents() const override { return true; }

    // Highlights the shape or magnet a line drawn from the pointer would connect to.
    void mouseMoved(const Event& event, GraphicView* view) override;
    static constexpr int kConnectionHighlightMode = 2; // the target shows its magnets

    // Plain lines and connected shapes (exactly those classes).
    bool graphicAppliesToTool(const Graphic* graphic) const override;
    // A line from (0, 0) to (32, 32), or a connected shape from (0, 16) to (32, 16) when the
    // archive is one ("ShapedGraphic" with "isConnectedShape"); both ends free.
    Ref<Graphic> loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const override;

    static constexpr qreal kPrototypeSide = 32; // points
};
