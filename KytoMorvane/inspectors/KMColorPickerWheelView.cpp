/*
 * Draws a hue and saturation wheel at one brightness and turns mouse drags on it into colours. Hue
 * is an angle stored as a fraction of a turn and saturation a fraction of the radius, so
 * markerRect and trackMouse are inverse mappings that must keep the same direction of turn. The
 * wheel picture depends only on diameter and brightness: changing either marks it stale, and
 * picture() rebuilds it at the next request. Hue and saturation changes only repaint, which keeps
 * dragging cheap.
 */
#include "inspectors/KMColorPickerWheelView.h"

#include "inspectors/KMPatternColorPicker.h"

#include "AppKit/Event.h"
#include "AppKit/EventSource.h"
#include "AppKit/QtEventSource.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The release must be in the mask, because it is what ends the loop in trackMouse.
constexpr EventMask kWheelTrackingMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kThirdPi = std::numbers::pi / 3;

} // namespace

KMColorPickerWheelView::KMColorPickerWheelView(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(40, 40);
}

// A grey ends up with hue 0 and saturation 0, so its marker sits at the centre. Only the
// brightness step can make the picture stale.
void KMColorPickerWheelView::setColor(const Color& color)
{
    const QColor rgb = color.toQColor();
    const float hue = std::max(0.0f, rgb.hsvHueF()); // −1 for a grey
    setHueSaturation(hue, rgb.hsvSaturationF());
    setBrightness(rgb.valueF());
}

Color KMColorPickerWheelView::color() const
{
    // The setters store what they are given without clamping, and fromHsvF accepts only 0 to 1, so
    // callers must stay in that range.
    const QColor rgb = QColor::fromHsvF(m_hue, m_saturation, m_brightness).toRgb();
    return Color::colorWithCalibratedRed(rgb.redF(), rgb.greenF(), rgb.blueF());
}

void KMColorPickerWheelView::setBrightness(float brightness)
{
    // The comparison is with the stored value, which an ignored change leaves alone. Many tiny
    // steps in one direction therefore add up until they pass the threshold.
    if (floatsAreClose(brightness, m_brightness))
        return;
    m_needsNewImage = true;
    m_brightness = brightness;
    update();
}

void KMColorPickerWheelView::setHueSaturation(float hue, float saturation)
{
    // Both must be close to skip the change; a move in one alone is enough to repaint.
    if (floatsAreClose(hue, m_hue) && floatsAreClose(saturation, m_saturation))
        return;
    m_hue = hue;
    m_saturation = saturation;
    update(); // the marker moves; the picture stays
}

int KMColorPickerWheelView::diameter() const
{
    // The margin leaves 2 points on each side, just enough for half of the marker when it sits on
    // the rim. A 40 by 40 widget gives a diameter of 36; a widget smaller than the margin gives 0.
    return std::max(0, std::min(width(), height()) - kWheelMargin);
}

QPointF KMColorPickerWheelView::pictureOrigin() const
{
    const int d = diameter();
    // Whole points keep the picture from being resampled between pixels: 45 wide with a diameter
    // of 36 gives 4, not 4.5.
    return QPointF(std::trunc(0.5 * (width() - d)), std::trunc(0.5 * (height() - d)));
}

// In a 40 by 40 widget the origin is (2, 2) and the radius 18. Hue 0.25 at full saturation points
// straight up to (20, 2), so the square's corner is at (18, 0).
QRectF KMColorPickerWheelView::markerRect() const
{
    const QPointF origin = pictureOrigin();
    const qreal r = radius();
    const qreal theta = kTwoPi * m_hue;
    // Hue turns counter-clockwise with y up; the widget's y goes down.
    const QPointF at(origin.x() + r + std::cos(theta) * m_saturation * r, origin.y() + r - std::sin(theta) * m_saturation * r);
    return QRectF(std::round(at.x() - kMarkerSide / 2), std::round(at.y() - kMarkerSide / 2), kMarkerSide, kMarkerSide);
}

// ---- The picture ----------------------------------------------------------------------------

QImage KMColorPickerWheelView::wheelPicture(int d, float brightness)
{
    QImage picture(std::max(d, 0), std::max(d, 0), QImage::Format_RGBA8888_Premultiplied);
    if (d <= 0)
        return picture;
    const double r = d / 2.0;
    const double V = double(brightness) * 255;
    for (int y = 0; y < d; ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < d; ++x) {
            uchar* pixel = row + 4 * x;
            const double dx = x - r;
            const double dy = r - y;
            const double dist = std::hypot(dx, dy);
            if (dist > r) {
                // Outside the circle all four bytes are cleared; the image's memory starts
                // uninitialized, so skipping them would show garbage.
                std::fill(pixel, pixel + 4, uchar(0));
                continue;
            }
            // Coverage falls off over the last point of the radius: the rim is anti-aliased.
            int a = 255;
            if (dist > r - 1)
                a = std::min(255, int((r - dist) * 255));
            // The smallest component as a share of the largest, which is one minus the saturation:
            // 1 at the centre, where all three are equal and the pixel is grey, and 0 at the rim.
            const double m = std::max(0.0, 1 - dist / r);
            const double phi = std::atan2(dy, dx);
            // Which component is largest, middle and smallest, and how far the middle one is
            // between the other two, by the sixth of the turn the angle lies in.
            int largest, middle, smallest;
            double f;
            double t;
            // Each branch covers a third of the turn centred on red, green or blue, with t running
            // from -1 to 1 across it. At t = 0 the middle component equals the smallest (f = 1);
            // at either end it equals the largest (f = 0), so neighbouring branches meet without a
            // seam.
            if (phi >= -kThirdPi && phi < kThirdPi) {
                t = phi * 3 / std::numbers::pi;
                largest = 0;
                if (t < 0) {
                    middle = 2, smallest = 1, f = 1 + t;
                } else {
                    middle = 1, smallest = 2, f = 1 - t;
                }
            } else if (phi >= kThirdPi) {
                t = (phi - 2 * kThirdPi) * 3 / std::numbers::pi;
                largest = 1;
                if (t < 0) {
                    middle = 0, smallest = 2, f = 1 + t;
                } else {
                    middle = 2, smallest = 0, f = 1 - t;
                }
            } else {
                t = (phi + 2 * kThirdPi) * 3 / std::numbers::pi;
                largest = 2;
                if (t < 0) {
                    middle = 1, smallest = 0, f = 1 + t;
                } else {
                    middle = 0, smallest = 1, f = 1 - t;
                }
            }
            // The format is premultiplied, so the colours are scaled by the same coverage as alpha
            // and must not exceed it. That holds while brightness is at most 1.
            const double q = a / 255.0;
            pixel[largest] = uchar(V * q);
            pixel[middle] = uchar((V - f * (V - m * V)) * q);
            pixel[smallest] = uchar(m * V * q);
            pixel[3] = uchar(a);
        }
    }
    return picture;
}

const QImage& KMColorPickerWheelView::picture()
{
    if (m_needsNewImage) {
        m_image = wheelPicture(diameter(), m_brightness);
        ++m_pictureBuilds;
        m_needsNewImage = false;
    }
    return m_image;
}

void KMColorPickerWheelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The diameter may have changed; the rebuild waits until the picture is next asked for.
    m_needsNewImage = true;
}

void KMColorPickerWheelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(pictureOrigin(), picture());
    const QRectF marker = markerRect();
    painter.fillRect(marker, Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    // The one-point pen is centred on its path, so the half-point inset keeps the outline inside
    // the marker's square.
    painter.drawRect(marker.adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- Picking --------------------------------------------------------------------------------

void KMColorPickerWheelView::mousePressEvent(QMouseEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> press = source.eventFromQtEvent(this, event);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    trackMouse(*press, source);
}

// Runs the whole drag in one call. The press itself is the first pick, and the loop ends at the
// release, whose position is not picked, or when the source has no more events.
void KMColorPickerWheelView::trackMouse(const Event& press, EventSource& source)
{
    const QPointF c(std::floor(0.5 * width()), std::floor(0.5 * height()));
    const qreal r = radius();
    std::optional<Event> event = press;
    while (event && event->type != EventType::LeftMouseUp) {
        const qreal dx = event->locationInView.x() - c.x();
        const qreal dy = c.y() - event->locationInView.y(); // y up, as hue turns
        // atan2 gives -π to π, so the lower half of the wheel comes out negative. Straight down is
        // -0.25, which becomes 0.75.
        double hue = std::atan2(dy, dx) / kTwoPi;
        if (hue < 0)
            hue += 1;
        double saturation = r > 0 ? std::hypot(dx, dy) / r : 1.0;
        // A pick outside the wheel takes full saturation at the pointer's angle.
        if (!(saturation < 1))
            saturation = 1;
        // The wheel takes the new values before the picker is told, so a picker that reads them
        // back gets this pick and not the previous one.
        setHueSaturation(float(hue), float(saturation));
        if (m_controllingPicker)
            m_controllingPicker->takeColorFromColorPickerWheelView(this);
        event = source.nextEventMatchingMask(kWheelTrackingMask);
    }
}
