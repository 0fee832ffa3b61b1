/*
 * Previews an image in a well and turns drags, typed percentages and drops into offsets or an
 * action for the owner. The stored image and shape sizes give a Geometry, which both drawing and
 * dragging use, so the image follows the pointer. Offsets are fractions with y pointing up, while
 * view coordinates and the y field count downwards, so the sign of y flips at each crossing. A
 * drag or an entered value stores the offset and tells the target; setImageOffset updates the view
 * without telling it. Drops set the preview before the action is sent.
 */
#include "inspectors/KMOffsetImageView.h"

#include "inspectors/KMTextField.h"
#include "window/MorvaneWindowController.h"

#include "geometry/KMGeometry.h"

#include "AppKit/Cursor.h"
#include "AppKit/Event.h"
#include "AppKit/EventSource.h"
#include "AppKit/QtEventSource.h"
#include "Foundation/NotificationCenter.h"
#include "Graphics/Image.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFrame>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

constexpr EventMask kOffsetTrackingMask = EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged;
// Stands in both fields for a mixed selection; offsetTextFieldAction ignores it when it comes back
// untouched.
const QString kOffsetMixedMarker = QStringLiteral("--");

// Percent shown to a tenth: the fields are narrow, and a dragged offset is no rounder than that.
QString percentText(double percent)
{
    // For example 33.333 shows as 33.3, and -0.04 rounds to -0, which the sum turns into 0.
    return QString::number(std::round(percent * 10) / 10 + 0.0); // + 0.0: no "-0"
}

float clampedUnit(double value)
{
    // A NaN would pass through the clamp, so callers must rule it out first.
    return float(std::clamp(value, -1.0, 1.0));
}

bool isUsableSize(const QSizeF& size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0;
}

// The first local file of a drag, if any.
QString firstFilePath(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return url.toLocalFile();
    return {};
}

// The image a drop carries: image data, or the first file that reads as an image.
Ref<Image> imageOfDrop(const QMimeData* data)
{
    if (!data)
        return {};
    if (data->hasImage()) {
        const QImage pixels = qvariant_cast<QImage>(data->imageData());
        // Data that does not convert to a QImage gives a null one; the drag's files are tried
        // next.
        if (!pixels.isNull())
            return Image::imageWithBitmap(pixels);
    }
    const QString path = firstFilePath(data);
    if (path.isEmpty())
        return {};
    Ref<Image> image = Image::imageWithContentsOfFile(path);
    return image && image->isValid() ? image : Ref<Image>();
}

} // namespace

KMOffsetImageView::KMOffsetImageView(QWidget* parent) : QWidget(parent)
{
    setAcceptDrops(true);
    setMinimumSize(64, 64);
    NotificationCenter::defaultCenter().addObserver(this, KMMouseMovedNotfication, nullptr,
                                                    [this](const Notification& n) { mouseDidMove(n); });
}

KMOffsetImageView::~KMOffsetImageView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    // A hand cursor still pushed by this view must not stay on the cursor stack after it.
    popHandCursor();
}

// Both fields must exist, as they are used unchecked. The call leaves the offset disabled and the
// selection single, so set those states after it.
void KMOffsetImageView::setFields(KMTextField* xField, KMTextField* yField)
{
    m_xField = xField;
    m_yField = yField;
    for (KMTextField* field : {xField, yField}) {
        field->setMinimumValue(-kFieldLimit);
        field->setMaximumValue(kFieldLimit);
        connect(field, &KMAbstractTextField::action, this, [this, field] { offsetTextFieldAction(field); });
    }
    // Both setters run their whole path once: the fields start disabled and empty.
    m_isOffsetEnabled = true;
    setOffsetEnabled(false);
    m_isMultiple = true;
    setIsMultiple(false);
}

void KMOffsetImageView::setImage(const Ref<Image>& image)
{
    m_theRealImage = image;
    update();
}

void KMOffsetImageView::setImageOffset(QPointF offset)
{
    // Compared as floats, because the members are 32-bit: a double 0.1 never equals its stored
    // float and would cause a repaint each time. The value is not clamped here.
    if (float(offset.x()) != m_imageOffsetX || float(offset.y()) != m_imageOffsetY) {
        m_imageOffsetX = float(offset.x());
        m_imageOffsetY = float(offset.y());
        update();
    }
    updateTextFields();
}

void KMOffsetImageView::setImageSize(const QSizeF& imageSize, const QSizeF& shapeSize)
{
    if (imageSize == m_imageSize && shapeSize == m_shapeSize)
        return;
    m_imageSize = imageSize;
    m_shapeSize = shapeSize;
    update();
}

void KMOffsetImageView::setOffsetEnabled(bool enabled)
{
    if (enabled == m_isOffsetEnabled)
        return;
    m_isOffsetEnabled = enabled;
    for (KMTextField* field : {m_xField.data(), m_yField.data()})
        if (field)
            field->setEnabled(enabled);
    // The field texts depend on this flag as well as on the offset, so they are rewritten too.
    updateTextFields();
    update();
}

void KMOffsetImageView::setIsMultiple(bool multiple)
{
    if (multiple == m_isMultiple)
        return;
    m_isMultiple = multiple;
    updateTextFields();
    update();
}

void KMOffsetImageView::updateTextFields()
{
    // The fields are missing until setFields has run, and a QPointer turns null once its field is
    // destroyed.
    if (!m_xField || !m_yField)
        return;
    if (!m_isOffsetEnabled) {
        m_xField->setStringValue(QString());
        m_yField->setStringValue(QString());
    } else if (m_isMultiple) {
        m_xField->setStringValue(kOffsetMixedMarker);
        m_yField->setStringValue(kOffsetMixedMarker);
    } else {
        m_xField->setStringValue(percentText(100.0 * m_imageOffsetX));
        // The y field counts downwards: a stored offset of 0.25, which is up, shows as -25.
        m_yField->setStringValue(percentText(-100.0 * m_imageOffsetY));
    }
}

void KMOffsetImageView::offsetTextFieldAction(KMTextField* sender)
{
    // Committing the untouched marker must not give a mixed selection one common offset.
    if (!sender || sender->text().trimmed() == kOffsetMixedMarker)
        return;
    const double value = sender->doubleValue() / 100.0;
    if (!std::isfinite(value))
        return;
    if (sender == m_xField)
        m_imageOffsetX = clampedUnit(value);
    else if (sender == m_yField)
        m_imageOffsetY = clampedUnit(-value);
    else
        return;
    // The target gets both coordinates, the entered one and the other as stored.
    if (m_target)
        m_target->setImageOffset(imageOffset());
    update();
}

// ---- Geometry -------------------------------------------------------------------------------

QPointF KMOffsetImageView::pixelAlignedCenter() const
{
    const QPointF center = QRectF(rect()).center();
    // Whole coordinates keep the centre steady; std::rint takes halves to the even neighbour, so a
    // well 121 wide has its centre at 60.
    return QPointF(std::rint(center.x()), std::rint(center.y()));
}

KMOffsetImageView::Geometry KMOffsetImageView::offsetGeometry() const
{
    Geometry g;
    const QRectF r = QRectF(rect()).adjusted(kShapeInset, kShapeInset, -kShapeInset, -kShapeInset);
    // Different sizes in the selection come as zero sizes: nothing can be mapped then.
    if (!isUsableSize(m_shapeSize) || r.width() <= 0 || r.height() <= 0)
        return g;
    // Points of the well per unit of the shape's longer side. In a 120-point square well r is 100
    // wide; a 200 by 100 shape then gives k = 0.5 and a miniature of 100 by 50, and a 100 by 100
    // image becomes 50 by 50.
    const qreal k = r.width() / std::max(m_shapeSize.width(), m_shapeSize.height());
    g.iw = k * m_imageSize.width();
    g.ih = k * m_imageSize.height();
    if (m_shapeSize.width() > m_shapeSize.height()) {
        g.sw = r.width();
        g.sh = m_shapeSize.height() * r.height() / m_shapeSize.width();
    } else {
        g.sw = m_shapeSize.width() * r.width() / m_shapeSize.height();
        g.sh = r.height();
    }
    // Half of this sum is the centre distance at which image and shape just touch, which is what
    // an offset of 1 means. With sw 100 and iw 50, W is 150, so offset 1 moves the image 75
    // points, putting its left edge on the shape's right edge.
    g.W = g.sw + g.iw;
    g.H = g.sh + g.ih;
    g.valid = std::isfinite(g.W) && std::isfinite(g.H) && g.W > 0 && g.H > 0;
    return g;
}

QRectF KMOffsetImageView::imageRect() const
{
    if (!m_theRealImage)
        return {};
    const QPointF pac = pixelAlignedCenter();
    const Geometry g = offsetGeometry();
    if (m_scaleEnabled && g.valid) {
        QRectF placed(0, 0, g.iw, g.ih);
        placed.moveCenter(pac);
        // The y term is subtracted because a positive offset moves the image up while view
        // coordinates grow downwards.
        if (m_isOffsetEnabled)
            placed.translate(g.W * m_imageOffsetX / 2, -g.H * m_imageOffsetY / 2);
        return placed;
    }
    // Fitted into the well: its own size unless its larger side exceeds the clip's width.
    QSizeF size = m_theRealImage->size();
    // In a well 108 wide c is 100, so a 400 by 200 image is fitted to 100 by 50, while an 80 by 40
    // image keeps its size.
    const qreal c = width() - 2 * kClipInset;
    if (std::max(size.width(), size.height()) > c && size.width() > 0 && size.height() > 0) {
        if (size.width() > size.height())
            size = QSizeF(c, size.height() * c / size.width());
        else
            size = QSizeF(size.width() * c / size.height(), c);
    }
    QRectF fitted(QPointF(), size);
    fitted.moveCenter(pac);
    return fitted;
}

QRectF KMOffsetImageView::shapeRect() const
{
    const Geometry g = offsetGeometry();
    const QPointF pac = pixelAlignedCenter();
    // Without a usable shape size the geometry is all zeros, and this is an empty rectangle at the
    // centre.
    return QRectF(pac.x() - g.sw / 2, pac.y() - g.sh / 2, g.sw, g.sh);
}

// ---- Dragging the offset --------------------------------------------------------------------

void KMOffsetImageView::mousePressEvent(QMouseEvent* event)
{
    QtEventSource source(this);
    const std::optional<Event> press = source.eventFromQtEvent(this, event);
    if (!press || press->type != EventType::LeftMouseDown)
        return;
    trackMouse(*press, source);
}

void KMOffsetImageView::trackMouse(const Event& press, EventSource& source)
{
    if (!isEnabled() || !m_isOffsetEnabled)
        return;
    const Geometry g = offsetGeometry();
    // Without sizes an offset has no meaning: the drag reports nothing.
    if (!g.valid)
        return;
    const QPointF pac = pixelAlignedCenter();
    // The image's centre when the drag starts, placed as in imageRect(). Moves are added to it, so
    // the image does not jump to the pointer.
    const QPointF c0(pac.x() + g.W * m_imageOffsetX / 2, pac.y() - g.H * m_imageOffsetY / 2);
    const Cursor::Pushed closedHand(Cursor::closedHandCursor());
    const QPointF p0 = press.locationInView;
    QPointF last = imageOffset();
    std::optional<Event> event = press;
    // The press itself is the first pass, with no movement, and can already snap a nearly centred
    // image. The release ends the loop without being evaluated, so the last drag position counts;
    // a source with no more events ends it too.
    while (event && event->type != EventType::LeftMouseUp) {
        // This only schedules the paint, which then finds the offset stored further down.
        update();
        const QPointF c = c0 + (event->locationInView - p0);
        const qreal rx = c.x() - pac.x();
        const qreal ry = c.y() - pac.y();
        // Inverts the placement in imageRect(): with W 150, a centre 30 points to the right gives
        // 0.4. Within 3 points of the centre, here offsets up to 0.04, the result is exactly 0.
        // Each axis snaps on its own.
        const float x = std::abs(rx) <= kSnapDistance ? 0.0f : clampedUnit(2 * rx / g.W);
        const float y = std::abs(ry) <= kSnapDistance ? 0.0f : clampedUnit(-2 * ry / g.H);
        // Moves that leave the offset as it was, such as those inside the snap range or beyond the
        // limit, are not reported again.
        if (float(last.x()) != x || float(last.y()) != y) {
            if (m_target)
                m_target->setImageOffset(QPointF(x, y));
            m_imageOffsetX = x;
            m_imageOffsetY = y;
            last = QPointF(x, y);
            if (m_xField && m_yField) {
                // Written directly, not through updateTextFields, so the numbers replace the mixed
                // marker while dragging.
                m_xField->setStringValue(percentText(100.0 * x));
                m_yField->setStringValue(percentText(-100.0 * y));
            }
        }
        event = source.nextEventMatchingMask(kOffsetTrackingMask);
    }
}

// ---- Drawing --------------------------------------------------------------------------------

void KMOffsetImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    // The frame lies at the widget's edge, so it is drawn before the clip is set.
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);

    const QRectF clip = QRectF(rect()).adjusted(kClipInset, kClipInset, -kClipInset, -kClipInset);
    painter.save();
    clipRoundedRect(painter, clip, float(kClipCornerRadius));
    if (m_theRealImage)
        m_theRealImage->drawFlippedInRect(painter, imageRect());
    const Geometry g = offsetGeometry();
    // A mixed selection has no single shape to show, and without sizes there is nothing to
    // outline.
    if (m_isOffsetEnabled && isEnabled() && !m_isMultiple && g.valid && !m_imageSize.isNull()) {
        // What lies outside the shape is veiled, so the part of the image that shows stands out.
        const QRectF shape = shapeRect();
        QPainterPath veil;
        // With this rule the area inside both rectangles counts as outside, so the fill covers the
        // clip area except for the shape.
        veil.setFillRule(Qt::OddEvenFill);
        veil.addRect(clip);
        veil.addRect(shape);
        QColor highlight = palette().color(QPalette::Highlight);
        highlight.setAlphaF(float(kMaskAlpha));
        painter.fillPath(veil, highlight);
        painter.setPen(QPen(Qt::black, kShapeFrameWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(shape);
    }
    painter.restore();
}

// ---- Drops ----------------------------------------------------------------------------------

bool KMOffsetImageView::shouldBeAliasDrag(const QMimeData* data, Qt::KeyboardModifiers modifiers)
{
    // Cleared first, so a drag without Control does not leave the file name of an earlier one
    // behind.
    m_imageFilename.clear();
    if (!QtEventSource::modifierFlagsFromQt(modifiers).testFlag(ModifierFlag::Control))
        return false;
    m_imageFilename = firstFilePath(data);
    return !m_imageFilename.isEmpty();
}

void KMOffsetImageView::evaluateDrag(QDropEvent* event)
{
    const bool link = shouldBeAliasDrag(event->mimeData(), event->modifiers());
    // A link needs just a file path; whether the file reads as an image is checked only for a
    // copy.
    if (!link && !imageOfDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(link ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
}

void KMOffsetImageView::dragEnterEvent(QDragEnterEvent* event)
{
    evaluateDrag(event);
}

void KMOffsetImageView::dragMoveEvent(QDragMoveEvent* event)
{
    // Evaluated on each move, so pressing or releasing Control during the drag switches between
    // link and copy.
    evaluateDrag(event);
}

void KMOffsetImageView::dropEvent(QDropEvent* event)
{
    // Decided again from the modifiers at the drop, which also sets imageFilename before the
    // action is sent.
    const bool link = shouldBeAliasDrag(event->mimeData(), event->modifiers());
    Ref<Image> image = imageOfDrop(event->mimeData());
    if (!image && !link) {
        event->ignore();
        return;
    }
    // A linked file that does not read as an image leaves the preview unchanged, but the action is
    // still sent.
    if (image)
        setImage(image);
    // Followed by accept(), since acceptProposedAction() would put the proposed action back in
    // place of this one.
    event->setDropAction(link ? Qt::LinkAction : Qt::CopyAction);
    event->accept();
    // One action for the drop, linked or stored: the pane reads imageFilename to tell which.
    emit action();
}

// ---- The hand cursor ------------------------------------------------------------------------

void KMOffsetImageView::popHandCursor()
{
    // Clearing the flag along with the pop keeps each push matched by one pop, even when this is
    // called again.
    if (std::exchange(m_isHandCursor, false))
        Cursor::pop();
}

void KMOffsetImageView::mouseDidMove(const Notification&)
{
    if (!window())
        return;
    // The pointer's global position is used, so the notification's own location is not needed.
    const bool inside = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    const bool draggable = inside && m_scaleEnabled && m_isOffsetEnabled;
    // The cursor changes only when the state does; pushing on every move would pile up cursors.
    if (m_isHandCursor && !draggable) {
        popHandCursor();
    } else if (!m_isHandCursor && draggable) {
        Cursor::openHandCursor().push();
        m_isHandCursor = true;
    }
}
