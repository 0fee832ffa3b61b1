#pragma once
// A shape that behaves as a line: a shaped graphic stretched between a tail end (the middle of
// its left side, knob 2) and a head end (the middle of its right side, knob 6), each of which
// may hang on another graphic or one of its magnets as the ends of a line do. Its width is the
// distance between its ends, its rotation the direction from tail to head, its height its own.
#include "graphics/LinelikeConnectingGraphic.h"
#include "graphics/ShapedGraphic.h"

class ConnectedGraphic : public ShapedGraphic, public LinelikeConnectingGraphic {
public:
    static constexpr int kTailKnob = 2;
    static constexpr int kHeadKnob = 6;
    // The class name it registers under; archives carry "ShapedGraphic" with "isConnectedShape".
    static const QString kRegisteredClassName;

    ConnectedGraphic();
    ~ConnectedGraphic() override;

    QString archiveClassName() const override { return QStringLiteral("ShapedGraphic"); }
    // A connected copy of a shaped graphic on a canvas (through the archive), with its shape; the
    // caller puts it in the shaped graphic's place.
    static Ref<ConnectedGraphic> connectedGraphicFromShapedGraphic(ShapedGraphic* shaped);

    // ---- Ends ------------------------------------------------------------------------------------
    Connection* tail() const override { return m_tail.get(); }
    Connection* head() const override { return m_head.get(); }
    Graphic* tailGraphic() const override;
    Graphic* headGraphic() const override;
    // Undoable unless the graphic is being created.
    void setTail(const Ref<Connection>& connection);
    void setHead(const Ref<Connection>& connection);
    QPointF tailPoint() const;
    QPointF headPoint() const;
    // Places the shape from tail to head: width their distance, rotation their direction, height
    // kept. Stored directly, without undo or the bounds rules.
    void setTailPointHeadPoint(QPointF tail, QPointF head);
    // Moves the attached ends onto their targets (a pair of magnets when both ends hang on
    // magnetic graphics with magnets).
    void findCrossings();

    bool isConsideredALine() const override { return m_head || m_tail; }
    bool isMovable() const override { return ShapedGraphic::isMovable() && !m_head && !m_tail; }
    bool canBeInvolvedInGuides() const override { return !tailGraphic() && !headGraphic(); }
    bool hasNaturalSize() const override { return false; }
    bool canGroupWith(const QSet<Graphic*>& candidates, const QSet<Graphic*>& rejected) const override;
    void groupFlipped(Graphic* group, bool horizontal) override;
    void connectionDidMove(Connection* connection) override;
    void connectionDidDelete(Connection* connection) override;
    void deleteGraphic() override;
    void setLayer(KMLayer* layer) override;
    void resetPath() override;
    void wasInsertedIntoView(KMAbstractDrawingView* view) override;
    bool drawTextCreationBox() const override { return false; }

    // ---- Handles and tracking ---------------------------------------------------------------------
    // Head green, tail red (the lock for a locked graphic); filled when pressed.
    Ref<Image> headHandle(bool small, bool pressed) const;
    Ref<Image> tailHandle(bool small, bool pressed) const;
    void drawHandlesInView(KMAbstractDrawingView* view) override;
    void trackKnob(int knob, const Event& event, KMAbstractDrawingView* view) override;
    // The height knobs of a graphic with an attached end change the height about the centre.
    void updateGraphicByTrackingKnob(KMKnobTrackingState* state, QPointF point, KMAbstractDrawingView* view) override;
    // The graphic an end dropped at point attaches to, among graphics (front first).
    Graphic* connectionUnderPoint(QPointF point, const QList<Graphic*>& graphics, qint32* targetInfo, float knobScale);
    void trackConnectionKnob(int knob, const Event& event, KMAbstractDrawingView* view);
    // Drawn from the press to a click or to a release over a graphic that takes it.
    bool createWithEvent(const Event& event, KMAbstractDrawingView* view) override;

    // ---- Archive ---------------------------------------------------------------------------------
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;
    void loadPropertyListWithReader(const KFDictionaryReader& dictionary, KMImportContext* context) override;
    void restoreFromArchiveWithContext(KMImportContext* context) override;
    // Whether an archived "ShapedGraphic" is a connected one.
    static bool isConnectedShapeArchive(const QVariantMap& dictionary);

private:
    bool placeOnMagnetPair();
    Ref<Connection> m_head;
    Ref<Connection> m_tail;
    bool m_flaggingConnectionLoop = false;
};
