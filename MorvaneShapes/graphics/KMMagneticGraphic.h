#pragma once
// The base of every graphic that line ends attach to other than lines (solid, shaped and
// connected graphics, groups, subgraphs, tables): magnets in the graphic's unit space whose canvas
// positions follow the bounds, rotation and flips and are pulled onto the outline; the flips,
// which mirror the unit space; and the answers to the connection queries (where an end may
// attach, which magnet an end on the whole outline uses, where a line meets the outline).
//
// Subclasses give the outline (solidPath, in canvas coordinates) and may move the aim point
// (connectionCenter, in unit space); they call resetPath on every change of bounds, rotation or
// outline, and rebuild outline and text area and re-route their connections after a flip.
#include "graphics/ConnectionMagnet.h"
#include "graphics/Graphic.h"

#include <QList>
#include <QPointF>
#include <QTransform>

class Image;

class KMMagneticGraphic : public Graphic {
public:
    // No angle between magnet and outside point is this large: the start of every choice.
    static constexpr qreal kNoMagnetScore = 1000000;
    // A magnet this close to the aim point on both axes is taken as lying on it.
    static constexpr qreal kMagnetAtAimTolerance = 1; // points
    // A magnet pulled at least this far (the sum of both axes) onto the outline is at the edge.
    static constexpr qreal kAtEdgeDistance = 1; // points

    // ---- Outline and aim ---------------------------------------------------------------------
    // Drops the cached drawing bounds and magnet positions; subclasses rebuild their outline
    // first and then call this.
    void resetPath() override;
    // The point, in unit space, towards which connections aim; the centre here.
    virtual QPointF connectionCenter() const { return {0, 0}; }
    // connectionCenter on the canvas.
    QPointF aimPoint() const;
    // Unit space to canvas: the graphic's transform applied after the flips.
    QTransform transform() const override;

    // ---- Flips -------------------------------------------------------------------------------
    virtual bool isFlippedHorizontally() const { return m_flippedHorizontally; }
    virtual bool isFlippedVertically() const { return m_flippedVertically; }
    // Undoable (a flip is its own inverse) except inside a group, whose own flip is undone whole.
    void flipHorizontally() override;
    void flipVertically() override;

    // ---- Magnets (number n is element n - 1) -------------------------------------------------
    // The magnets with their canvas positions brought up to date; empty when there are none.
    virtual QList<Ref<ConnectionMagnet>> magnets();
    // Undoable edits; each re-routes the attached ends. setMagnetLocation throws
    // std::out_of_range for an index outside the list.
    virtual void setMagnetLocation(QPointF unitLocation, int index);
    // The index is clamped to [0, count]; attached ends keep naming the magnets they named.
    virtual void insertMagnet(const Ref<ConnectionMagnet>& magnet, int index);
    // Ends on the removed magnet go to the whole outline (undo puts them back on it); ends on
    // later magnets keep their magnets. A magnet not in the list (by identity) is ignored.
    virtual void removeMagnet(ConnectionMagnet* magnet);
    // Replaces every magnet by a fresh one at the given magnets' unit locations, in order; an
    // empty list leaves none. Ends keep their numbers: one above the new count means the outline.
    virtual void setMagnets(const QList<Ref<ConnectionMagnet>>& magnets);
    // Where a magnet proposed at a canvas point really sits: the point when inside the outline,
    // else where the outline meets the way to (or, failing that, beyond) the aim point; the
    // bounds stand in for a missing outline.
    virtual QPointF constrainedLocationForPossibleMagnetLocation(QPointF point);
    // Computes actualLocation and atEdge of each magnet from the current geometry.
    virtual void updateMagnetLocations(const QList<Ref<ConnectionMagnet>>& magnets);
    // updateMagnetLocations on the own list when the geometry changed since the last time.
    virtual void updateMagnets();
    // The index of the first magnet within handle reach of a canvas point; -1 for none.
    virtual int magnetUnderPoint(QPointF point, float knobScale);
    // The magnet images: 11 × 11 points, 7 × 7 when small; made once.
    static Ref<Image> magnetImage(bool small);

    // ---- Connections -------------------------------------------------------------------------
    // Where an end attached here sits seen from outsidePoint: its magnet, else the magnet best
    // facing the outside point (the later of equals), else the inherited answer.
    QPointF connectionPointForOutsidePoint(QPointF outsidePoint, Connection* connection) override;
    // Where a line from point meets this graphic, with the angle score of the magnet chosen
    // (0 for a numbered magnet); always answers true.
    bool findCrossingFromPoint(QPointF* crossing, QPointF point, Connection* connection, bool orthogonally,
                               qreal* score) override;
    // This graphic, with the magnet's number (or 0 for the outline), when an end dropped at point
    // attaches here.
    Graphic* canConnectAtPoint(QPointF point, qint32* targetInfo, float knobScale, qreal padding) override;
    Ref<Connection> newConnectionAtPoint(QPointF point, qint32 targetInfo) override;
    bool canConnect() const override { return !isLocked() && allowConnections(); }

    // ---- Drawing, rotation, archive ----------------------------------------------------------
    // The magnets' handles; the one the view is about to attach to throbs.
    virtual void drawMagnetsInView(KMAbstractDrawingView* view);
    void reallySetRotation(float degrees) override;
    // Adds "HFlip" and "VFlip" ("YES", only when flipped) and "Magnets" (unit locations as
    // point strings, only when there are magnets) to the inherited keys.
    QVariantMap propertyListRepresentation(KMExportContext* context) const override;
    void loadPropertyListRepresentation(const QVariantMap& dictionary, KMImportContext* context) override;

protected:
    void loadPropertyListFromReader(const KFDictionaryReader& dict, KMImportContext* context);
    bool magnetsValid() const { return m_magnetsValid; }
    void invalidateMagnets() { m_magnetsValid = false; }

private:
    struct Aim {
        QPointF location;
        bool atEdge = false;
    };
    void flip(bool horizontal);
    // Renumbers the incoming non-label connections numbered above threshold by delta.
    void shiftConnectionNumbers(qint32 threshold, qint32 delta);
    void finishMagnetEdit();
    // The magnet an end on the whole outline aims at, seen from outsidePoint, and its score.
    Aim chooseMagnet(QPointF outsidePoint, bool nearAimCountsAsZero, qreal* score) const;
    QPointF adjustedForStroke(QPointF crossing, QPointF reference) const;

    QList<Ref<ConnectionMagnet>> m_magnets;
    bool m_magnetsValid = false;
    bool m_flippedHorizontally = false;
    bool m_flippedVertically = false;
};
