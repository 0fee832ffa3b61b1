#pragma once
// The tool that draws free-form closed outlines: each click places an on-curve point, a drag
// pulls its handles out symmetrically, the pointer previews the next point, and a click on the
// first point, a double click, Return or Enter finish. A freehand variant samples the dragged
// pointer and smooths the samples into a curve.
#include "tools/KMGraphicTool.h"

#include "geometry/KMPointArray.h"

class KMPenTool : public KMGraphicTool {
public:
    QStringList preferredInspectors() const override;
    QString label() const override { return QStringLiteral("Pen"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x4; }
    QImage image() override;

    bool graphicAppliesToTool(const Graphic* graphic) const override;
    // Gives the graphic the default pen outline.
    static void setDefaultShape(Graphic* graphic);
    // The pen has no factory style: its stored styles are whole archives.
    Ref<Graphic> defaultPrototype() const override { return {}; }
    Ref<Graphic> loadPrototypeUsingPropertyList(const QVariantMap& dictionary, KMImportContext* context) const override;
    void graphicChanged(Graphic* prototype) override;

    // Thins sampled points to those at least spacing apart (|dx| + |dy|).
    static KMPointArray convertActualPoints(const KMPointArray& points, float spacing);
    // The freehand variant of the creation; true keeps the graphic.
    bool pencilCreateGraphic(Graphic* graphic, const Event& event, GraphicView* view);
    // The Bézier pen; true keeps the graphic.
    bool createGraphic(Graphic* graphic, const Event& event, GraphicView* view) override;

    // One dragged pointer position of a freehand drag at timestamp (seconds).
    static void addFreehandSample(KMPointArray& samples, double& lastSampleTime, QPointF location, double timestamp);
    // Seconds between the fixed samples of a freehand drag.
    static constexpr double kSampleInterval = 0.15;

protected:
    // Pen graphics of different outlines but equal style are one favourite.
    quint32 favoriteStyleMask() const override { return 0xFFFFDF; }

private:
    qint64 m_renderedKey = 0;
    QImage m_nibbed;
};
