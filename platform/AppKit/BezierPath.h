#pragma once
// BezierPath: the path of move-to, line-to, curve-to and close-path elements that the model draws,
// measures and archives, with the stroke state a path carries. Points are kept as 32-bit floats
// (the archive's precision); arithmetic on them is done in double.
#include "KytoAppKit/KABezierPathPosition.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariant>

#include <array>
#include <cstddef>
#include <vector>

class QPainter;
class QPainterPath;
class QPen;
class QTransform;

// Element kinds; the numbers are the codes callers and archives rely on.
enum NSBezierPathElement : int {
    NSMoveToBezierPathElement = 0,
    NSLineToBezierPathElement = 1,
    NSCurveToBezierPathElement = 2,
    NSClosePathBezierPathElement = 3,
};

enum NSLineCapStyle : unsigned {
    NSButtLineCapStyle = 0,
    NSRoundLineCapStyle = 1,
    NSSquareLineCapStyle = 2,
};

enum NSLineJoinStyle : unsigned {
    NSMiterLineJoinStyle = 0,
    NSRoundLineJoinStyle = 1,
    NSBevelLineJoinStyle = 2,
};

enum NSWindingRule : unsigned {
    NSNonZeroWindingRule = 0,
    NSEvenOddWindingRule = 1,
};

class BezierPath {
public:
    // Stroke-state defaults, as a new path starts.
    static constexpr float kDefaultLineWidth = 1.0f;   // points
    static constexpr float kDefaultMiterLimit = 10.0f; // ratio of miter length to line width
    static constexpr float kDefaultFlatness = 0.6f;    // device pixels of flattening error
    // Cubic control-point factor of a quarter circle: 4/3 (sqrt 2 - 1).
    static constexpr double kQuarterCircleFactor = 0.5522847498307937;

    BezierPath() = default;

    static BezierPath bezierPathWithRect(const QRectF& rect);
    static BezierPath bezierPathWithOvalInRect(const QRectF& rect);
    // A rectangle with all four corners rounded by radius (clamped to half the shorter side).
    static BezierPath bezierPathWithRoundedRect(const QRectF& rect, qreal radius);
    static BezierPath fromQPainterPath(const QPainterPath& path);

    // --- Construction
    void moveToPoint(const QPointF& point);
    // Elements are stored as given: a path may start with a line-to (operations that need a
    // leading move-to check for it).
    void lineToPoint(const QPointF& point);
    void curveToPoint(const QPointF& end, const QPointF& control1, const QPointF& control2);
    void closePath();
    void removeAllPoints();

    void appendBezierPath(const BezierPath& other);
    // Move-to the first point, line-to every further point.
    void appendBezierPathWithPoints(const QList<QPointF>& points);
    // Move-to the origin, three line-tos round the rectangle, close-path.
    void appendBezierPathWithRect(const QRectF& rect);
    // Move-to, four quarter-circle curve-tos (increasing angle from the maximum-x side), close-path.
    void appendBezierPathWithOvalInRect(const QRectF& rect);
    // Arc about centre from startAngle to endAngle (degrees; increasing angles turn from +x towards
    // +y, clockwise means decreasing angles). Joins the arc's start with a line-to when there is a
    // current point, else starts it with a move-to. Cut into curve-tos of at most 90 degrees.
    void appendBezierPathWithArcWithCenter(const QPointF& center, qreal radius, qreal startAngle,
                                           qreal endAngle, bool clockwise = false);
    // The arc of the given radius tangent to the lines current point -> point1 and
    // point1 -> point2, preceded by a line-to its first tangent point. Degenerate corners give a
    // line-to point1.
    void appendBezierPathWithArcFromPoint(const QPointF& point1, const QPointF& point2,
                                          qreal radius);

    // --- Element access
    int elementCount() const { return int(m_elements.size()); }
    bool isEmpty() const { return m_elements.empty(); }
    // The element's kind; its associated points (1, or 3 for a curve: control 1, control 2, end;
    // none for a close-path) are written to points when given. An index out of range raises.
    NSBezierPathElement elementAtIndex(int index, QPointF* points = nullptr) const;
    // Fast unchecked-by-kind access for measuring loops: point k (0..2) of element index.
    QPointF pointAt(int index, int k = 0) const;
    // The element's end point: the last associated point; for a close-path the start of its subpath.
    QPointF elementEndPoint(int index) const;
    // Replaces the element's associated points (as many as its kind has).
    void setAssociatedPoints(const QPointF* points, int index);
    // The end of the last element (start of the subpath after a close-path); zero point when empty.
    QPointF currentPoint() const;

    // --- Geometry
    // Tight bounds of what the path covers, curves by their extrema; zero rectangle when empty.
    QRectF bounds() const;
    // The rectangle enclosing every point, control points included.
    QRectF controlPointBounds() const;
    // Inside test under the path's winding rule; open subpaths count as closed.
    bool containsPoint(const QPointF& point) const;
    // Every subpath traversed backwards, the subpaths in reverse order; closed ones stay closed.
    BezierPath bezierPathByReversingPath() const;
    void transformUsingAffineTransform(const QTransform& transform);

    // --- Stroke state
    float lineWidth() const { return m_lineWidth; }
    void setLineWidth(float width) { m_lineWidth = width; }
    NSLineCapStyle lineCapStyle() const { return m_lineCap; }
    void setLineCapStyle(NSLineCapStyle cap) { m_lineCap = cap; }
    NSLineJoinStyle lineJoinStyle() const { return m_lineJoin; }
    void setLineJoinStyle(NSLineJoinStyle join) { m_lineJoin = join; }
    float miterLimit() const { return m_miterLimit; }
    void setMiterLimit(float limit) { m_miterLimit = limit; }
    float flatness() const { return m_flatness; }
    void setFlatness(float flatness) { m_flatness = flatness; }
    NSWindingRule windingRule() const { return m_windingRule; }
    void setWindingRule(NSWindingRule rule) { m_windingRule = rule; }
    // Dash lengths in points, alternating drawn and skipped; empty means a solid stroke.
    const QList<float>& lineDash() const { return m_dashPattern; }
    float lineDashPhase() const { return m_dashPhase; }
    void setLineDash(const QList<float>& pattern, float phase);

    // --- Drawing with Qt
    // Close-path becomes closeSubpath; the fill rule follows the winding rule.
    QPainterPath toQPainterPath() const;
    // A pen with the path's width, cap, join, miter limit and dashes, in the given colour.
    QPen pen(const QColor& color) const;
    void fill(QPainter& painter, const QColor& color) const;
    void stroke(QPainter& painter, const QColor& color) const;

    // --- Equality by content: same elements with the same points (stroke state not compared)
    friend bool operator==(const BezierPath& a, const BezierPath& b);
    friend size_t qHash(const BezierPath& path, size_t seed) noexcept;

    // --- Archive (keeps every element and point exactly)
    QVariant propertyListRepresentation() const;
    // Replaces the elements with those of the archive; false (and an empty path) when it is not a
    // well-formed path archive.
    bool loadPropertyListRepresentation(const QVariant& plist);

    // --- Path queries. A float position is the old form: (element index - 1 + parameter) /
    // (element count - 1), 0 at the start and 1 at the end.
    // The position of the path point nearest to point.
    float getPositionForPoint(const QPointF& point) const;
    // The point at position, moved by offset along the normal (the tangent turned by +90 degrees).
    QPointF getPointForPosition(float position, float offset) const;
    // The point at an element-and-parameter position.
    QPointF getPointForPosition(const KABezierPathPosition& position) const;
    // Angle in degrees of the normal (tangent angle + 90) at position.
    float getNormalForPosition(float position) const;
    bool isStrokeHitByPoint(const QPointF& point, float padding = 0.0f) const;
    // Element index (1-based segment number) of the segment under the point; 0 for none.
    int segmentHitByPoint(const QPointF& point, float padding = 0.0f) const;
    // As segmentHitByPoint, also giving the parameter within the hit segment in *position.
    int _segmentHitByPoint(const QPointF& point, float* position, float padding) const;
    // The crossing of the path with the segment lineStart..lineEnd nearest lineStart.
    bool intersectionWithLine(QPointF* intersection, const QPointF& lineStart,
                              const QPointF& lineEnd) const;
    // Arc length from the start to (segment, parameter); *totalLength gets the whole length.
    double lengthToSegment(int segment, double parameter, double* totalLength) const;
    // The current point before the element is drawn (the end of the element before it).
    QPointF currentpointForSegment(int index) const;
    // Orientation in a y-up frame: true when the signed area enclosed by the subpaths (each closed
    // back to its start) is negative. Reversing a path flips the answer.
    bool isClockwise() const;
    // The area enclosed by the subpaths, each closed back to its start, positive when they run
    // counter-clockwise in a y-up frame (exact for cubics by Green's theorem). Crossing or nested
    // outlines add their signed areas.
    double signedArea() const;

private:
    struct Element {
        NSBezierPathElement type;
        std::array<float, 6> coords; // up to three points, x then y
    };
    static int pointCountFor(NSBezierPathElement type) { return type == NSCurveToBezierPathElement ? 3 : type == NSClosePathBezierPathElement ? 0 : 1; }
    void append(NSBezierPathElement type, std::initializer_list<QPointF> points);
    int subpathStartIndex(int index) const;
    // Segment index (1..count-1) as a cubic; lines, close-paths and move-to jumps as straight
    // cubics with their control points at the thirds, so their parameter is linear.
    void segmentCurve(int index, QPointF curve[4]) const;
    // The drawn segment nearest to point within tolerance (0 for none) and the parameter there.
    int nearestDrawnSegment(const QPointF& point, double tolerance, double* parameter) const;

    std::vector<Element> m_elements;
    float m_lineWidth = kDefaultLineWidth;
    NSLineCapStyle m_lineCap = NSButtLineCapStyle;
    NSLineJoinStyle m_lineJoin = NSMiterLineJoinStyle;
    float m_miterLimit = kDefaultMiterLimit;
    float m_flatness = kDefaultFlatness;
    NSWindingRule m_windingRule = NSNonZeroWindingRule;
    QList<float> m_dashPattern;
    float m_dashPhase = 0.0f;
};

size_t qHash(const BezierPath& path, size_t seed = 0) noexcept;
