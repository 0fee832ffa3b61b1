#pragma once
// The drawing context the model draws through, over QPainter: a graphics-state stack with what
// QPainter lacks — global alpha, named compositing operations, pattern phase, a shadow and a
// focus-ring glow applied to everything drawn, and transparency layers composited as one.
// Effects are rendered on images; on vector devices (PDF, PostScript) only the effect itself is
// rasterised and the drawing stays vector, except inside transparency layers, which are images.
#include "AppKit/Color.h"

#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BezierPath;
class QImage;
class Shadow;
class QPainterPath;

// The platform's compositing operations and blend modes, by name.
enum class CompositeOperation : quint8 {
    Clear,
    Copy,
    SourceOver,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    XOR,
    PlusDarker, // drawn as Multiply: QPainter has no clamped-sum darkening
    Highlight,  // drawn as SourceOver, as the platform does
    PlusLighter,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
};

QPainter::CompositionMode compositionModeForOperation(CompositeOperation operation);

enum class ImageInterpolation : quint8 { Default, None, Low, High };

// How drawing shows the focus-ring glow: none, only the glow (not the drawing), or the glow
// above or below the drawing.
enum class FocusRingStyle : quint8 { None, Only, Above, Below };

// A context shadow: offset in base units (points; x right, y down, not affected by the current
// transform), blur radius in base units (the blur reaches it at two standard deviations), and
// colour, whose alpha scales the shadow.
struct ContextShadow {
    QSizeF offset;
    qreal blurRadius = 0;
    Color color = Color::colorWithCalibratedWhite(0.0, 1.0 / 3.0);
};

class GraphicsContext {
public:
    // Resolution at which effects are rasterised for vector devices.
    static constexpr qreal kVectorEffectResolution = 288.0; // dots per inch
    // Width the focus-ring glow reaches outside what is drawn.
    static constexpr qreal kFocusRingWidth = 4.0; // base units
    // The platform's keyboard focus colour, used for the glow.
    static Color focusRingColor();

    // Draws through painter, which must be active and outlive the context; its transform, clip
    // and brush origin are the starting state, with anti-aliasing and font smoothing on, alpha 1
    // and source-over. Open layers are ended and saved states restored on destruction.
    explicit GraphicsContext(QPainter* painter);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The painter drawing goes to now: the innermost open layer's, else the one given. Drawing
    // on it directly bypasses the shadow and focus ring; use draw() to get them.
    QPainter& painter() const;
    bool isVectorDevice() const;

    // Graphics state. Each save must be matched by a restore, with layers balanced inside.
    void saveGState();
    void restoreGState();
    int gStateDepth() const { return int(m_saved.size()); }

    void setAlpha(qreal alpha);
    qreal alpha() const { return m_state.alpha; }
    void setCompositeOperation(CompositeOperation operation);
    CompositeOperation compositeOperation() const { return m_state.operation; }
    // Origin of pattern tiles, in the current user space.
    void setPatternPhase(QPointF phase);
    QPointF patternPhase() const { return m_state.patternPhase; }
    void setShouldAntialias(bool on);
    bool shouldAntialias() const { return m_state.antialias; }
    void setShouldSmoothFonts(bool on);
    bool shouldSmoothFonts() const { return m_state.smoothFonts; }
    void setImageInterpolation(ImageInterpolation interpolation);
    ImageInterpolation imageInterpolation() const { return m_state.interpolation; }
    void setShadow(const ContextShadow& shadow);
    // The text system's shadow, whose offset has y up.
    void setShadow(const Shadow& shadow);
    void clearShadow();
    const std::optional<ContextShadow>& shadow() const { return m_state.shadow; }
    void setFocusRingStyle(FocusRingStyle style);
    FocusRingStyle focusRingStyle() const { return m_state.focusRing; }
    void setFillColor(const Color& color);
    const Color& fillColor() const { return m_state.fillColor; }
    void setStrokeColor(const Color& color);
    const Color& strokeColor() const { return m_state.strokeColor; }

    // Current transform and clip (kept by the painter, saved with the graphics state).
    QTransform ctm() const;
    void concatCTM(const QTransform& transform);
    void translateCTM(qreal dx, qreal dy);
    void scaleCTM(qreal sx, qreal sy);
    void rotateCTM(qreal degrees);
    void clipToRect(const QRectF& rect);
    void clipToPath(const QPainterPath& path);

    // Drawing, with the state's alpha, compositing, shadow and focus ring.
    void fillRect(const QRectF& rect);
    // Fills the rectangle with color using operation, whatever the state's operation.
    void fillRectWithOperation(const QRectF& rect, const Color& color,
                               CompositeOperation operation);
    void fillPath(const QPainterPath& path);
    void strokePath(const QPainterPath& path, const QPen& pen);
    // With the path's own winding rule and stroke state.
    void fillPath(const BezierPath& path);
    void strokePath(const BezierPath& path);
    void drawImage(const QRectF& destination, const QImage& image, const QRectF& source = {});
    // Any drawing: paint draws on the painter it is given, within userBounds (in the current
    // user space; effects are computed for that area only).
    void draw(const QRectF& userBounds, const std::function<void(QPainter&)>& paint);

    // Everything drawn until the matching end is composited as one image, with the alpha,
    // compositing, shadow and focus ring in force at the begin; inside, those start at their
    // defaults. The layer covers the device (within the clip), or only rect when given.
    void beginTransparencyLayer(const std::optional<QRectF>& userRect = std::nullopt);
    void endTransparencyLayer();
    int transparencyLayerDepth() const { return int(m_layers.size()); }

private:
    struct State {
        qreal alpha = 1.0;
        CompositeOperation operation = CompositeOperation::SourceOver;
        QPointF patternPhase;
        bool antialias = true;
        bool smoothFonts = true;
        ImageInterpolation interpolation = ImageInterpolation::Default;
        std::optional<ContextShadow> shadow;
        FocusRingStyle focusRing = FocusRingStyle::None;
        Color fillColor = Color::blackColor();
        Color strokeColor = Color::blackColor();
    };
    struct Layer;
    struct Offscreen;

    void applyState(QPainter& painter) const;
    bool hasEffects(const State& state) const;
    // Device units per base unit and layer pixels per device unit of the current painter.
    qreal deviceUnitsPerBaseUnit() const;
    qreal offscreenScale() const;
    qreal effectMargin(const State& state) const; // device units
    QRectF deviceBounds() const;
    Offscreen makeOffscreen(const QRectF& deviceRect) const;
    // Puts an offscreen picture onto the current painter with state's effects, alpha and
    // operation; replay, when given, redraws the picture as vectors on vector devices.
    void composite(const QImage& picture, const QRectF& deviceRect, const State& state,
                   const std::function<void(QPainter&)>& replay);

    QPainter* m_base;
    State m_state;
    std::vector<State> m_saved;
    std::vector<std::unique_ptr<Layer>> m_layers;
};
