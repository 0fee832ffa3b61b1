#pragma once
// How the outline of a shape or the body of a line is stroked: colour, width, a minimum of one
// screen pixel, a numbered dash pattern, joins and caps, a double stroke with a gap of its own
// colour, and the radius that rounds the outline's corners.
#include "styles/ColorStyleElement.h"

#include <optional>

class BezierPath;

extern const QString StrokeWidthKey;                    // "Width"
extern const QString StrokeNeverSmallerThanOnePointKey; // "PointAtLeast"
extern const QString StrokeCornerRadiusKey;             // "CornerRadius"
extern const QString StrokeDashKey;                     // "Pattern"
extern const QString StrokeJoinKey;                     // "Join"
extern const QString StrokeCapKey;                      // "Cap"
extern const QString StrokeGapKey;                      // "GapRatio"
extern const QString StrokeGapColorKey;                 // "GapColor"

// One dash pattern: count alternating dash and gap lengths in units of the stroke width,
// starting with a dash; the remaining lengths are 0.
struct KMStrokeDash {
    qint32 count;
    float lengths[6];
};
// The dash patterns by number; entry 0 is solid.
constexpr int KMStrokeDashCount = 25;
extern const KMStrokeDash KMStrokeDashes[KMStrokeDashCount];

class StrokeStyleElement : public ColorStyleElement {
public:
    static constexpr quint32 kMiterJoin = 0;
    static constexpr quint32 kRoundJoin = 1;
    static constexpr quint32 kBevelJoin = 2;
    static constexpr quint32 kButtCap = 0;
    static constexpr quint32 kRoundCap = 1;
    static constexpr quint32 kSquareCap = 2;
    static constexpr float kMaxLineWidth = 1000; // points
    // Corner radii beyond this come only from damaged files; no outline is that large.
    static constexpr float kMaxCornerRadius = 100000; // points

    StrokeStyleElement();
    ~StrokeStyleElement() override;
    MORVANE_STYLE_ELEMENT_FACTORY(StrokeStyleElement)

    Color defaultColor() const override { return Color::blackColor(); }

    float lineWidth() const { return m_lineWidth; } // points
    bool neverDrawThinnerThanOnePoint() const { return m_neverDrawThinnerThanOnePoint; }
    qint32 linePattern() const { return m_linePattern; }
    quint32 lineJoin() const { return m_lineJoin; }
    quint32 lineCap() const { return m_lineCap; }
    float gapWidth() const { return m_gapWidth; } // fraction of the width
    const std::optional<Color>& gapColor() const { return m_gapColor; }
    float cornerRadius() const { return m_cornerRadius; } // points

    void setDraws(bool draws) override;
    // Clamped to 0..kMaxLineWidth.
    void setLineWidth(float width);
    void setNeverDrawThinnerThanOnePoint(bool flag);
    void setLinePattern(qint32 pattern);
    void setLineJoin(quint32 join);
    void setLineCap(quint32 cap);
    // Clamped to 0..1.
    void setGapWidth(float ratio);
    // Made opaque; white colours become RGB. None shows the canvas colour in the gap.
    void setGapColor(const std::optional<Color>& color);
    void setCornerRadius(float radius);

    // Gives a path the graphic is about to stroke the join, cap and dash of this stroke.
    void setLinePatternAndCapsAndCornersOnBezierPath(BezierPath& path) const;
    // The width drawn in view: the stroke width raised to the view's thinnest line (one screen
    // pixel where the element asks for it).
    float drawnLineWidth(KMAbstractDrawingView* view) const;
    void drawInView(KMAbstractDrawingView* view) override;
    void drawQuickdraw() override;

    bool isSimilarToStyleElement(const StyleElement* other, quint32 filterMask) const override;
    QString shortHumanReadableDescription(quint32 filterMask) const override;
    void addStyle(quint32 filterMask, QVariantMap& dictionary) const override;
    QVariantMap propertyListRepresentation(KMStyleExportContext* context,
                                           const StyleElement* defaultElement) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMStyleImportContext* context) override;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QString& key, const QVariant& value) override;

protected:
    void copySettingsTo(StyleElement& copy) const override;
    // The gap's colour: the gap colour, else the view's canvas colour, else white.
    Color gapPaint(KMAbstractDrawingView* view) const;

private:
    float m_lineWidth = 1;
    bool m_neverDrawThinnerThanOnePoint = false;
    qint32 m_linePattern = 0;
    quint32 m_lineJoin = kRoundJoin;
    quint32 m_lineCap = kRoundCap;
    float m_gapWidth = 0;
    std::optional<Color> m_gapColor;
    float m_cornerRadius = 0;
};
