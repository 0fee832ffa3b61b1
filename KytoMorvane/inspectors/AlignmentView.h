#pragma once
// The align pane's 3 × 3 widget: nine spots standing for the row alignment (top, middle, bottom)
// and the column alignment (left, centre, right), the chosen one highlighted. A press or drag
// tells its target each new choice; it changes nothing itself.
#include <QPointF>
#include <QWidget>

class EventSource;
struct Event;

class AlignmentViewTarget {
public:
    virtual ~AlignmentViewTarget() = default;
    virtual void setRowAlignment(int rowAlignment, int columnAlignment) = 0;
};

class AlignmentView : public QWidget {
    Q_OBJECT
public:
    // A point within this fraction of the size from the centre (limits included) is the centre.
    static constexpr qreal kCentreBand = 0.25;
    static constexpr qreal kFrameInset = 0.125; // of the size, around the frame
    static constexpr qreal kSpotStep = 0.375;   // of the size, between spots
    static constexpr int kSide = 64;             // points

    explicit AlignmentView(QWidget* parent = nullptr);

    void setTarget(AlignmentViewTarget* target) { m_target = target; }
    int rowAlignment() const { return m_rowAlignment; }
    int columnAlignment() const { return m_columnAlignment; }
    // Stores both and redraws.
    void setRowAlignment(int rowAlignment, int columnAlignment);

    bool isFlipped() const { return true; }
    bool acceptsFirstMouse() const { return true; }
    QPointF center() const;
    // 0 left, 1 centre, 2 right; 0 top, 1 middle, 2 bottom (y grows downwards).
    int horizontalAlignmentForPoint(QPointF point) const;
    int verticalAlignmentForPoint(QPointF point) const;
    // The press and the drags that follow it until the release, read from source.
    void trackMouse(const Event& press, EventSource& source);

    // The image a spot is drawn with: "AlignWidgetH" for the chosen one ("AlignWidgetH-G" under
    // the graphite tint), "AlignWidgetD" for the others.
    QString imageNameForSpot(int row, int column) const;
    // The graphite tint follows the desktop's highlight colour: a grey one asks for it.
    static bool usesGraphiteTint(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AlignmentViewTarget* m_target = nullptr; // not owned: the pane
    int m_rowAlignment = 0;
    int m_columnAlignment = 0;
};
