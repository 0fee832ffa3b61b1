#pragma once
// A ruler along one edge of a scroll view: tick marks and labels in a measurement unit, counted
// from an origin offset, for the document view it serves (its client), an optional accessory
// view laid into its thickness, and the marker lines that echo a rectangle being moved. Clicks
// on the ruler are first offered to the client, which may take them (for a new guide).
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class RulerView;

// A mark on a ruler at a location of the client view (x for a horizontal ruler, y for a vertical
// one): its image is drawn with imageOrigin (a point of the image) at that location on the
// ruler's baseline.
struct RulerMarker {
    qreal location = 0;
    QImage image;
    QPointF imageOrigin;
    bool movable = false;
    bool operator==(const RulerMarker&) const = default;
};

// What a ruler asks of the view it measures.
class RulerClient {
public:
    virtual ~RulerClient() = default;
    // Where a view coordinate along the ruler (x for a horizontal ruler, y for a vertical one)
    // lies on the ruler, in ruler pixels, and the view units per ruler pixel.
    virtual qreal rulerLocationForViewCoordinate(const RulerView* ruler, qreal coordinate) const = 0;
    virtual qreal viewUnitsPerRulerPixel(const RulerView* ruler) const = 0;
    // A press on the ruler; answering true means the client handled it.
    virtual bool rulerUsurpMouseDown(RulerView* ruler, QMouseEvent* event) = 0;
    // A marker the user drags: whether it may move, where it goes (the client may change the
    // location, in view coordinates), and that it has moved.
    virtual bool rulerShouldMoveMarker(RulerView* ruler, const RulerMarker& marker) { return true; }
    virtual qreal rulerWillMoveMarker(RulerView* ruler, const RulerMarker& marker, qreal location)
    {
        return location;
    }
    virtual void rulerDidMoveMarker(RulerView* ruler, const RulerMarker& marker) {}
};


// A measurement unit: its name and abbreviation, its size in points, and the fractions at which
// smaller ticks appear (each step divides the previous spacing) and the multiples at which
// labels thin out when the unit is too small on screen.
struct RulerUnit {
    QString name;
    QString abbreviation;
    double pointsPerUnit = 1;
    QList<double> stepUpCycle{10};
    QList<double> stepDownCycle{0.5};
};

class RulerView : public QWidget {
public:
    enum Orientation { Horizontal, Vertical };

    RulerView(Orientation orientation, QWidget* parent = nullptr);

    Orientation orientation() const { return m_orientation; }
    void setClient(RulerClient* client);
    RulerClient* client() const { return m_client; }

    void setMeasurementUnit(const RulerUnit& unit);
    const RulerUnit& measurementUnit() const { return m_unit; }
    // The view coordinate at which the ruler counts 0.
    void setOriginOffset(qreal offset);
    qreal originOffset() const { return m_originOffset; }

    // Thickness of the scale, and room kept for markers and for the accessory view (pixels).
    void setRuleThickness(qreal thickness);
    void setReservedThicknessForMarkers(qreal thickness);
    void setReservedThicknessForAccessoryView(qreal thickness);
    qreal requiredThickness() const;

    // The accessory view is laid into the ruler's outer band (the ruler reparents it).
    void setAccessoryView(QWidget* view);
    QWidget* accessoryView() const { return m_accessory; }

    // The markers, drawn on the baseline over the scale.
    virtual void setMarkers(const QList<RulerMarker>& markers);
    const QList<RulerMarker>& markers() const { return m_markers; }
    void removeMarkers() { setMarkers({}); }
    // Where markers stand, across the ruler from its outer edge (pixels): the edge of the band
    // kept for them, next to the scale.
    virtual qreal baselineLocation() const;
    // The room a marker needs in the ruler beyond the baseline; the ruler keeps at least the
    // largest of them for markers.
    virtual qreal thicknessRequiredByMarker(const RulerMarker& marker) const;
    // A marker's image on the ruler, in ruler pixels; empty without a client.
    QRectF imageRectOfMarker(const RulerMarker& marker) const;

    // Echo lines: a line at a ruler location (pixels), moved from one location to another;
    // -1 stands for no line on either side.
    void moveRulerline(qreal fromLocation, qreal toLocation);
    QList<qreal> rulerlineLocations() const { return m_rulerlines; }

    // The labelled tick spacing in units at the current scale (for tests and drawing).
    double labelSpacingInUnits() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutAccessory();
    qreal markerThickness() const;
    void redrawMarker(const RulerMarker& marker);

    Orientation m_orientation;
    RulerClient* m_client = nullptr;
    RulerUnit m_unit;
    qreal m_originOffset = 0;
    qreal m_ruleThickness = 16;
    qreal m_markerThickness = 0;
    qreal m_accessoryThickness = 0;
    QPointer<QWidget> m_accessory;
    QList<qreal> m_rulerlines;
    QList<RulerMarker> m_markers;
    qsizetype m_trackedMarker = -1; // the marker being dragged
};
