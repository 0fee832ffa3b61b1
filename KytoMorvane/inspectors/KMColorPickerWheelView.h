#pragma once
// The round hue and saturation chooser of the pattern colour picker: a colour wheel at the
// brightness the picker's slider gives (hue by angle, counter-clockwise from red; saturation by
// distance from the centre) with a small square marker at the current colour. Clicking and
// dragging picks; the picker is told after every pick.
#include "AppKit/Color.h"

#include <QImage>

#include <cmath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class EventSource;
class KMPatternColorPicker;
struct Event;

class KMColorPickerWheelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWheelMargin = 4;           // points: d = the smaller side − this
    static constexpr float kCloseEnough = 0.0001f;   // changes smaller than this are ignored
    static constexpr qreal kMarkerSide = 4;          // points

    explicit KMColorPickerWheelView(QWidget* parent = nullptr);

    // Told after each pick (not owned).
    void setControllingPicker(KMPatternColorPicker* picker) { m_controllingPicker = picker; }

    // Takes hue, saturation and brightness of color (its alpha is not kept).
    void setColor(const Color& color);
    // The colour of hue, saturation and brightness, opaque.
    Color color() const;
    void setBrightness(float brightness);
    void setHueSaturation(float hue, float saturation);
    float hue() const { return m_hue; }
    float saturation() const { return m_saturation; }
    float brightness() const { return m_brightness; }
    static bool floatsAreClose(float a, float b) { return std::abs(a - b) < kCloseEnough; }

    // The wheel's diameter in points, its radius, and where its picture is drawn.
    int diameter() const;
    qreal radius() const { return diameter() / 2.0; }
    QPointF pictureOrigin() const;
    // The marker's square at the current hue and saturation.
    QRectF markerRect() const;
    // The wheel picture (d × d, premultiplied RGBA, row 0 at the top), built when stale.
    const QImage& picture();
    // How many times the picture was built (it is never built for hue or saturation changes).
    int pictureBuilds() const { return m_pictureBuilds; }
    // The picture of a wheel of diameter d at brightness.
    static QImage wheelPicture(int d, float brightness);

    // The pick that begins with press, reading the rest from source.
    void trackMouse(const Event& press, EventSource& source);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KMPatternColorPicker* m_controllingPicker = nullptr;
    float m_hue = 0;
    float m_saturation = 0;
    float m_brightness = 1;
    bool m_needsNewImage = true;
    QImage m_image;
    int m_pictureBuilds = 0;
};
