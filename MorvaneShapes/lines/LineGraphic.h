#pragma once
// LineGraphic: the connector of the model. A polyline of points, tail first and head last, whose
// two ends may hang on shapes, on magnets of shapes or on other lines through Connections; the
// drawn path is built lazily from the points by the line type of the style, with the ends placed
// on what they are attached to and shortened for the line ends (arrowheads).
#include "geometry/KMPointArray.h"
#include "graphics/Graphic.h"
#include "graphics/LinelikeConnectingGraphic.h"
#include "graphics/OutlineImageChit.h"
#include "lines/LineCrossing.h"

#include "AppKit/BezierPath.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"

#include <QHash>
#include <QVariantMap>

#include <memory>
#include <optional>

struct Event;
class Image;
class KMLabelConnection;
class LineEnd;
class LineSet;
class QMenu;
class LineStyleElement;
class SolidGraphic;

class LineGraphic : public Graphic, public LinelikeConnectingGraphic {
public:
    // Reach of a line's points for other lines' ends, and the least padding of that test.
    static constexpr qreal kPointReach = 6.0;         // points
    static constexpr qreal kMinimumConnectPadding = 3.0; // points
    // Initial best score of the magnet-pair search, and the share a later pair must beat it by.
    static constexpr float kNoScore = 1000000.0f;
    static constexpr float kBetterPairFactor = 0.99f;
    // The normal (not the shadow) of a line's path: how far line-end outlines and strokes grow.
    static constexpr qreal kMiterGrowthPerLineWidth = 2.8;
    // Where the click-action badge sits, as a position along the path.
    static constexpr float kLinkBadgePosition = 0.6f;

    LineGraphic();
    ~LineGraphic() override;

    QString graphicType() const override { return QStringLiteral("LineGraphic"); }
    QString shortHumanReadableDescription() const override;

    // --- Style: one shared default of a non-drawing shadow and a line element under "stroke".
    Ref<MorvaneStyle> createDefaultStyle() override;
    MorvaneStyle* defaultStyle() const override;
    static MorvaneStyle* sharedDefaultStyle();
    // A new style with a line's elements: a shadow that does not draw and the line element.
    static Ref<MorvaneStyle> makeDefaultStyle();
    LineStyleElement* lineElement() const;
    // The line element for reading only: the class default's while the line's own style is unmade.
    const LineStyleElement* lineElementForReading() const;
    // The width the line's stroke is drawn with: its line style's, 1 point without one.
    float strokeWidth() const;
    qint32 lineType() const;

    void setLayer(KMLayer* layer) override;

    // --- Ends
    Connection* tail() const override { return m_tail.get(); }
    Connection* head() const override { return m_head.get(); }
    Graphic* tailGraphic() const override;
    Graphic* headGraphic() const override;
    void setTail(const Ref<Connection>& connection);
    void setHead(const Ref<Connection>& connection);
    bool isConsideredALine() const override;
    bool isMovable() const override;
    bool canSetBounds() const override;
    bool canBeInvolvedInGuides() const override;

    // --- Points (knob k is point k-1)
    int pointCount() const { return int(m_points.count()); }
    const KMPointArray& pointArray() const { return m_points; }
    QPointF pointAtIndex(int index) const { return m_points.pointAtIndex(quint32(index)); }
    // No undo, no path update.
    void setPoint(QPointF point, int index);
    QPointF knobLocation(int knob) const { return pointAtIndex(knob - 1); }
    void addPoint(QPointF point);
    void insertPoint(QPointF point, int index);
    void removePointAtIndex(int index);
    void movePointAtIndex(int index, QPointF from, QPointF to);
    void movePointAtIndex(int index, QPointF to) { movePointAtIndex(index, pointAtIndex(index), to); }
    void moveKnob(int knob, QPointF offset);
    void insertKnob(QPointF point, int index);
    // The index of the inserted point, -1 when no segment lies under the point.
    int insertKnobAtPoint(QPointF point);
    void deleteKnob(int knob);
    bool isThereAConnectionAtIndex(int index) const;
    bool canRemoveExtraPoints(bool straightenLoops) const;
    void removeExtraPoints(bool straightenLoops);

    // --- Bézier control offsets: 2n-2 for n points, the outgoing one of point i at 2i and the
    // incoming one at 2i-1, each relative to its point.
    const KMPointArray& relativeControlPoints() const { return m_relativeControlPoints; }
    void setControlPoint(QPointF control, QPointF center, int index);
    QPointF controlPointAtIndex(int index, QPointF center) const;

    // --- What attached graphics tell the line
    void connectionDidMove(Connection* connection) override;
    void connectionDidDelete(Connection* connection) override;
    void deleteGraphic() override;
    void wasInsertedIntoView(KMAbstractDrawingView* view) override;

    // --- The line as the target of other lines' ends
    bool canConnect() const override;
    // The index of the point nearest to point within kPointReach (any distance inside a
    // group); -1 for none.
    int nearestKnobToPoint(QPointF point) const;
    Graphic* canConnectAtPoint(QPointF point, qint32* targetInfo, float knobScale, qreal padding) override;
    // Target information -1 asks for an attachment along the stroke at the place nearest point.
    Ref<Connection> newConnectionAtPoint(QPointF point, qint32 targetInfo) override;
    bool findCrossing(QPointF* crossing, Connection* connection) override;
    int orthogonalBiasAtCrossing(QPointF crossing, QPointF outsidePoint, Connection* connection) override;
    // A target for this line's own end dropped at point among graphics (front first); null when
    // none accepts or when the line makes no connections.
    Graphic* connectionUnderPoint(QPointF point, const QList<Graphic*>& graphics, qint32* targetInfo,
                                  float knobScale);

    // --- Relations
    bool canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const override;
    void addRelativesToArray(QList<Graphic*>& array) override;
    void addAncestorsToArray(QList<Graphic*>& array) override;
    void addDescendentsToArray(QList<Graphic*>& array) override;

    // --- Flags (undoable)
    bool allowConnectionsToBeMade() const { return m_allowConnectionsToBeMade; }
    void setAllowConnectionsToBeMade(bool allow);
    bool allowShapesToBecomeLabels() const { return m_allowShapesToBecomeLabels; }
    void setAllowShapesToBecomeLabels(bool allow);

    // --- Path, bounds and drawing
    const BezierPath* bezierPath() const override;
    QRectF bounds() const override;
    QRectF frame() const override { return bounds(); }
    QRectF trueFrame() const override { return m_trueBounds; }
    bool isBoundsComputed() const override { return true; }
    bool isPathValid() const { return m_isValid; }
    void computePath();
    void resetPath() override;
    void lineStyleChanged() override;
    void createLineEnds();
    void computeBounds();
    QRectF computeDrawingBoundsWithoutShadow() override;
    // The path drawn: the display path (or the hop path) with the stroke's dash, caps and joins.
    BezierPath* bezierPathForDisplay();
    BezierPath* pathForStroke() override;
    // The path handed to exports that draw line ends themselves: it reaches the end points.
    BezierPath bezierPathForVisio();
    BezierPath presentationHighlightBezierPath() override;
    QPointF linkDrawingCenter() override;
    void drawInView(KMAbstractDrawingView* view) override;
    void drawShadowInView(KMAbstractDrawingView* view) override;
    void drawLineEndings(KMAbstractDrawingView* view, const Color& color, float lineWidth) override;
    // The points other lines' ends may attach to, shown while an end is dragged; the one the
    // view is about to attach to throbs.
    void drawMagnetsInView(KMAbstractDrawingView* view);
    bool isHitByPoint(QPointF point, qreal padding) const override;
    bool intersectsRect(const QRectF& rect) override;
    // The path as the target of an end dragged over it: pulsing for an attachment along the
    // stroke, steady for one at a point.
    void drawTargetHighlightInView(KMAbstractDrawingView* view);
    static constexpr float kPointTargetThrob = 0.3333f;
    // The small picture of the outline views, drawn by the application's drawer when the line's
    // drawing changed since (none installed: an empty image).
    bool outlineImageChitNeedsUpdate() const override { return m_outlineImageChit.needsUpdate(*this); }
    QImage outlineImageChit() override;
    using ImageChitDrawer = QImage (*)(LineGraphic* line);
    static void setImageChitDrawer(ImageChitDrawer drawer);
    // Legacy pictures: the display path and the line ends through the stroke.
    void quickdrawStrokePaths() override;
    void drawQuickdrawWithBackgroundImage(const QImage& background, const QRectF& backgroundRect) override;
    bool shouldCache() const override { return false; }
    bool canDrawFill() const override { return false; }
    bool hasNaturalSize() const override { return false; }
    bool isEditable() const override { return false; }

    // --- End placement and display path
    // Moves the first and last points onto what the ends are attached to.
    void findCrossings();
    // Tells the incoming connections attached at that point index that it moved.
    void resetConnectionsAtIndex(int index);
    // path shortened so that the line ends sit on its ends (which are placed on the way); null
    // when nothing is to be cut, an empty path when the ends leave nothing of it.
    std::optional<BezierPath> adjustedPathForLineEndings(const BezierPath& path);
    const BezierPath& baseDisplayPath();
    // Where a point clicked on the line is inserted; 0 when no segment lies under it.
    int segmentHitByPoint(QPointF point);
    QRectF boundsOfPoints();
    KMPointArray pointsByRotating(float degrees) const;

    // --- Hooks filled by orthogonal routing and hops.
    // Places the ends and works out the directions in which an orthogonal route leaves and
    // reaches them.
    void computeBiases();
    // Builds the orthogonal route through the points into path.
    void routeOrthogonalPath(BezierPath& path);
    // Where a click on element `hit` of an orthogonal route inserts a point.
    int orthogonalSegmentForHit(int hit) const;
    // Whether the line draws a trunk shared with the other lines of its set.
    bool hasSharedOrthogonalDrawingPath() const { return m_orthogonalDrawingPath.has_value(); }
    // The path an orthogonal line draws (its own path unless it shares a trunk).
    const BezierPath& orthogonalDrawingPath() const;
    // The number of the straight stretch of the route that path element `element` belongs to
    // (rounded corners and stand-offs belong to the stretch before them).
    int lineSegmentCountToSegment(int element) const;

    // --- Orthogonal routing: end biases, stand-off and the middle bar shared across a LineSet.
    int startBias() const { return m_startBias; }
    int endBias() const { return m_endBias; }
    float standOffDistance() const { return m_standOffDistance; }
    // Stand-off for one end (line end or none) leaving with bias; orients the line end.
    float standoffDistanceForLineEnd(LineEnd* end, int bias);
    static void setSlopeForLineEnd(LineEnd* end, int bias);
    // The head connection's bias for the last two points as they stand (0 without a head).
    int currentEndBias() const;
    QPointF startCrossingPoint();
    void computeDesiredBarPosition();
    float desiredOrthogonalBarPosition() const { return m_desiredOrthogonalBarPosition; }
    float desiredOrthogonalBarPositionIsManual(bool* manual);
    void calculateAutomaticOrthogonalBarPosition();
    void setBarPositionByCooperatingLine(float position);
    LineSet* findLineSetWithEndBias(int bias);
    // The set this line offers a line starting at point with bias (made on demand); null when
    // they cannot share.
    LineSet* lineSetWithEndBiasAndStartPoint(int bias, QPointF point);
    void resetToAutomaticBarPosition();
    void findSharedOrthogonalPathComponents();
    bool isOrthogonalWithAdjustableMiddle() const;
    QPointF adjustableMiddlePreviousPoint() const;
    QPointF adjustableMiddleStartPoint() const;
    QPointF adjustableMiddleNextPoint() const;
    QPointF adjustableMiddleEndPoint() const;
    int lineSegmentCount() const;
    int segmentForLineSegment(int lineSegment) const;

    // --- Bar knob and line set
    // The bar knob of an orthogonal line.
    static constexpr int kBarKnob = 100;
    static constexpr int kBarKnobAlternate = 101;
    // Knob count + 12 and count + 13: the incoming and outgoing control of the selected point.
    static constexpr int kIncomingControlKnobOffset = 12;
    static constexpr int kOutgoingControlKnobOffset = 13;
    // Drags of the bar shorter than this register nothing.
    static constexpr float kBarAdjustmentThreshold = 1.0f; // points
    // The bar position that stands for the far end of the span.
    static constexpr float kBarAtFarEnd = 100000.0f;
    float orthogonalBarPosition() const { return m_orthogonalBarPosition; }
    bool automaticBarPosition() const { return m_automaticBarPosition; }
    // Undoable; the bar becomes manual.
    void setOrthogonalBarPosition(float position);
    float newOrthogonalBarPositionByBecomingAutomatic();
    LineSet* lineSet() const;
    // Hands a press on a knob to what the knob drags: the Option double click, the bar, a
    // Bézier control point, or the point knobs selected with it.
    void trackKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;
    void trackOrthogonalAdjustmentKnobWithEvent(const Event& event, KMAbstractDrawingView* view);
    static Ref<Image> orthogonalHandle(bool vertical, bool pressed, bool small);
    // Context-menu actions: a point inserted where the line was clicked; the head or tail end
    // set by line-end name (empty: none).
    void contextualAddPoint(QPointF point);
    void contextualSetHead(const QString& lineEndName);
    void contextualSetTail(const QString& lineEndName);
    // A new menu (the caller's) of every line end for the tail or the head, "None" first, each
    // item showing the end's picture and checked when it is the current end.
    QMenu* contextualLineEndingMenu(bool tail);
    // The control handles of a Bézier line's point: the incoming and outgoing controls joined to
    // the point by a thin red path.
    void drawControlHandlesInView(KMAbstractDrawingView* view, int pointIndex, bool overlapping);
    int highlightStyleForPoint(QPointF point, KMAbstractDrawingView* view) const override;

    // --- Mouse tracking (LineGraphicTracking.cpp)
    // Draws a new line: a click for each bend or one drag; a double click ends a line when
    // "DoubleClickEndsLine" is set (or Option is held), else the next click does; Delete takes
    // back the last bend, Escape cancels, Return ends. False when cancelled (the caller drops the
    // line); nothing is registered for undo.
    bool createWithEvent(const Event& event, KMAbstractDrawingView* view) override;
    // Drags point knob `knob` and the other selected point knobs with it; an end dropped on a
    // graphic attaches to it. One undo step "Reshape".
    void trackPointKnob(int knob, const Event& event, KMAbstractDrawingView* view);
    // Drags the Bézier control point at index `control` of the point at center; the opposite
    // control (`alternate`, when there is one) follows unless Option is held.
    void trackControlKnob(int control, int alternate, QPointF center, const Event& event, KMAbstractDrawingView* view);
    // The point for knob at point: on the grid, and with Shift on a horizontal, vertical or
    // diagonal line through its neighbour.
    QPointF constrainedPoint(QPointF point, int knob, const Event& event, KMAbstractDrawingView* view) const;

    // --- Handles (LineGraphicHandles.cpp)
    bool areKnobsOverlapping(float knobScale) const override;
    // Point knobs (first, unless Command is held), the selected point's Bézier controls, then
    // the bar; knobType is -2 for a point or control, 100 or 101 for the bar, 0 for none.
    int knobUnderPoint(QPointF point, float knobScale, int* knobType, KMAbstractDrawingView* view) const override;
    // A diamond: red for the tail and green for the head of a line that makes connections, blue
    // otherwise; filled with its colour when pressed.
    Ref<Image> handle(int pointIndex, bool pressed, bool small) const;
    static Ref<Image> controlHandle(bool small);
    void drawHandlesInView(KMAbstractDrawingView* view) override;
    void flipHorizontally() override;
    void flipVertically() override;
    // "Tail Arrow" or "Head Arrow" near an end, "Add Midpoint", and "Remove Midpoints" (an action
    // the canvas view answers: the menu item is given no target) for lines with bends.
    void addContextualItemsToMenu(QMenu* menu, QPointF point) override;
    // Tag of the "Remove Midpoints" item, for the view that performs it.
    static constexpr int kRemoveMidpointsTag = 4115;
    // A new label (see createLabel) at position with the given offset, fill, font and text colour,
    // placed on the line and put into its group or on its layer, or kept with the line until it
    // is on one. Returns the label.
    SolidGraphic* addLabelAtPosition(float position, float offset, const Color& fillColor, bool drawFill,
                                     const std::optional<Font>& font, const std::optional<Color>& textColor);
    // A click on the stroke makes a label there (in the line's label font, else the text tool's)
    // filled with the canvas colour, and starts editing it (undo "Label"). False off the stroke.
    bool createLabelWithEvent(const Event& event, KMAbstractDrawingView* view);
    bool createLabelAtPoint(QPointF point, KMAbstractDrawingView* view);
    bool textClick(QPointF point, KMAbstractDrawingView* view) override;
    // Text first; then "DoubleClickCreatesLabel" (inverted by Option) chooses between a new
    // label and a new point at the click.
    bool doubleClick(QPointF point, KMAbstractDrawingView* view) override;

    // --- Crossings and hops (LineGraphicHops.cpp)
    // The path to draw when the style makes hops: the base display path with a hop at each
    // crossing with another line, or the base display path itself when it crosses none. While the
    // crossings stay the same the same path object is answered.
    const BezierPath& findLineHops();
    // Collects the crossings of originalPath (this line's base display path) with the lines among
    // graphics (front first, scanned from the back); false when the scan stopped at this line
    // because only lines behind it count.
    bool addCrossings(QList<LineCrossing>& crossings, const QList<Ref<Graphic>>& graphics,
                      const BezierPath& originalPath);
    // Appends this line's hop shape from `from` (path's current point) to `to`.
    void addHopFromPoint(QPointF from, QPointF to, float height, BezierPath& path) const;
    // The crossings the hopping path was built for; null when there are none.
    const QList<LineCrossing>* crossPositions() const { return m_crossPositions ? &*m_crossPositions : nullptr; }
    // Another line near this one changed: the crossings are looked for again on the next request.
    void invalidateLineHops() { m_lineHopsCurrent = false; }
    // The lines of the canvas changed: crossings kept per other line are forgotten.
    void forgetPairCrossings() { m_pairCrossings.clear(); }

    // --- Labels
    QList<Graphic*> labels() const;
    Graphic* labelAtIndex(int index) const;
    void addLabelGraphics(QList<Graphic*>& graphics) const;
    Ref<KMLabelConnection> newLabelConnectionAtPosition(float position);
    Ref<KMLabelConnection> newLabelConnectionAtPoint(QPointF point);
    // The same on path; a place that cannot be worked out is the middle of the line.
    Ref<KMLabelConnection> newLabelConnectionAtPoint(QPointF point, const BezierPath& path);
    void computeLabelLocations();
    // A new text label at position (a fraction of the length): a shaped graphic that draws no
    // fill, stroke or shadow, holding "Line Label", one line a paragraph, sized to its text.
    Ref<SolidGraphic> createLabel(float position);
    // Makes shape a label of the line where it stands: at the nearest place along path (the
    // line's own path, or the turned polyline of its points before the path is built), at its
    // distance from the line, on its own side. A shape off the line's canvas joins the line's
    // layer, or waits with the line until it is put on one; the line's group takes it in.
    void addLabel(SolidGraphic* shape);
    void addLabel(SolidGraphic* shape, const BezierPath& path);
    void addLabelBeforeDisplay(SolidGraphic* shape);
    // Labels waiting for the line to be put on a layer, read from the old inline form or added
    // while the line was on no canvas.
    const QList<Ref<SolidGraphic>>& waitingLabels() const { return m_oldStyleLabels; }
    // A point on the stroke would make a label: the line answers itself, with wouldCreate set.
    Graphic* hitTextAtPoint(QPointF point, int* targetInfo, bool* wouldCreate) override;
    void removeConnection(Connection* connection) override;

    // --- Archive and style
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;
    void loadPropertyListWithReader(const KFDictionaryReader& dictionary, KMImportContext* context) override;
    void restoreFromArchiveWithContext(KMImportContext* context) override;
    bool isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const override;
    // With the font bit: the paragraph fonts of the last label that has any, as "FontStyle".
    void addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const override;
    bool canApplyStyle(const QVariantMap& styleDictionary) const override;
    // Besides the style: "FontStyle" (a property list of plain text-attribute dictionaries, one
    // a paragraph) sets the font and colour of labels made later and is handed to every label.
    void applyStyle(const QVariantMap& styleDictionary) override;
    // The weight automatic layout gives the edge: the stroke width, halved for a dashed stroke.
    float layoutWeight() const;

    // --- Geometry edits and transforms
    void moveBy(qreal dx, qreal dy) override;
    void setBounds(const QRectF& bounds) override;
    void reallySetBoundsOfPoints(const QRectF& bounds);
    void rotate(float degrees);
    void reallySetRotation(float degrees) override;
    void groupRotate(Graphic* group, float degrees) override;
    void groupTranslateScale(Graphic* group, QPointF delta, QSizeF scale) override;
    void groupFlipped(Graphic* group, bool horizontal) override;
    void saveBoundInfo() override;
    void saveUndoPositionState() override;
    void setPoints(const KMPointArray& points);
    void setPoints(const QPointF* points, int count);
    // In a turned group: the box of the points along the group's axes (a line's own bounds
    // would be turned as a whole and grow).
    QRectF groupBounds(const Graphic* group) const override;
    void setBezierPath(const BezierPath& path);
    // Runs the other way with the same attachments: points, and for Bézier lines the control
    // offsets, reversed; the head's connection becomes the tail's and the other way round.
    void reverseLine();

private:
    // Bounds are never thinner than this, so that a straight horizontal or vertical line has an
    // area to hit and draw.
    static constexpr qreal kMinimumSide = 1.0; // points
    static QRectF withMinimumSide(QRectF r);
    void privateSetPoints(const KMPointArray& points, const KMPointArray& controlPoints);
    // Takes the points and control offsets with no undo; the caller announced the change.
    void applyPoints(const KMPointArray& points, const KMPointArray& controlPoints);
    void privateSetRotation(float degrees);
    void replaceControlOffsets(const KMPointArray& offsets);
    void transformControlOffsets(const QTransform& linear);
    void afterGroupTransform();
    void pointsAndPathChanged();
    void setEndPoint(int index, QPointF point);
    bool placeOnMagnetPair();
    void placeOnOutlines();
    void placeEnd(LineEnd* end, const BezierPath& path, QPointF endPoint, float fromPosition,
                  float distance, float* position);
    void buildPath(LineStyleElement* element);
    void insertWaitingLabels();
    // A new label joins the line's group, or its layer, or waits with the line for one.
    void adoptLabel(const Ref<SolidGraphic>& label);
    // Mirrors the points (and a Bézier line's control offsets) across the middle of their box.
    void flipPoints(bool horizontal);
    void loadLabel(SolidGraphic* label, const QVariantMap& entry, KMImportContext* context);
    bool scanForCrossings(QList<LineCrossing>& crossings, const QList<Ref<Graphic>>& graphics,
                          const BezierPath& originalPath, bool& met);
    void addCrossingsWithLine(QList<LineCrossing>& crossings, LineGraphic* other, const BezierPath& originalPath,
                              bool keep = false);
    void intersectWithLine(QList<LineCrossing>& crossings, LineGraphic* other, const BezierPath& originalPath);
    BezierPath buildHoppingPath(const BezierPath& base) const;
    // A path reset: the crossings and the hopping path go, and the canvas's index learns of it.
    void dropLineHops();
    void joinLineSet(LineSet* set);
    void leaveLineSet();
    // The bar made automatic again, undoably (the undo puts the manual position back).
    void resetToAutomaticBarPositionWithUndo();

    KMPointArray m_points;
    KMPointArray m_relativeControlPoints;
    BezierPath m_path;
    std::optional<BezierPath> m_baseDisplayPath;
    std::optional<QList<LineCrossing>> m_crossPositions;
    std::shared_ptr<const BezierPath> m_hoppingPath;
    bool m_lineHopsCurrent = false; // the crossings were found since this or a nearby line changed
    // Crossings with each other line as last found, kept while this line's path stays and the
    // other's path version is the one recorded.
    struct PairCrossings {
        quint64 otherPathVersion = 0;
        QList<LineCrossing> crossings;
    };
    QHash<const LineGraphic*, PairCrossings> m_pairCrossings;
    quint64 m_pathVersion = 0;         // counts path resets
    quint64 m_hopScanPathVersion = 0;  // m_pathVersion when the running crossing scan began
    BezierPath m_displayPath;
    Ref<Connection> m_head;
    Ref<Connection> m_tail;
    QList<Ref<SolidGraphic>> m_oldStyleLabels;
    OutlineImageChit m_outlineImageChit;
    QRectF m_trueBounds;
    float m_orthogonalBarPosition = -1;
    bool m_automaticBarPosition = true;
    // Orthogonal routing state. The line owns a share of its set (the set refers to its members
    // weakly), so a set lives exactly as long as it has members.
    int m_startBias = 0;
    int m_endBias = 0;
    float m_standOffDistance = 0;
    float m_desiredOrthogonalBarPosition = -1;
    bool m_areBiasesValid = false;
    bool m_isOrthogonalBarPositionSet = false;
    Ref<LineSet> m_lineSet;
    // The part of the route this line draws when lines in front draw the rest; none: all of it.
    mutable std::optional<BezierPath> m_orthogonalDrawingPath;
    bool m_isValid = false;
    bool m_computingPath = false;
    mutable bool m_isDrawingPathValid = false;
    bool m_notifyConnectionsAfterComputingBounds = false;
    bool m_groupFlip = false;
    bool m_flaggingConnectionLoop = false;
    bool m_allowShapesToBecomeLabels = false;
    bool m_allowConnectionsToBeMade = true;
};
