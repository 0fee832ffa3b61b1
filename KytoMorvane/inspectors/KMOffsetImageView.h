#pragma once
// The image pane's well: takes an image dropped on it (stored, or linked to its file when Control
// is held), previews it inside a miniature of the graphic's shape, and lets the user move it in
// the shape by dragging or by typing percent offsets. It tells its target the offset and sends
// its action for a drop; it never changes the model itself.
#include "KytoFoundation/Ref.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class EventSource;
class Image;
class KMTextField;
class QDropEvent;
class QMimeData;
struct Event;
struct Notification;

class KMOffsetImageViewTarget {
public:
    virtual ~KMOffsetImageViewTarget() = default;
    // Each coordinate a fraction in [−1, 1] of half the shape's and scaled image's extent.
    virtual void setImageOffset(QPointF offset) = 0;
};

class KMOffsetImageView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kShapeInset = 10;       // points: the shape's miniature fills the rest
    static constexpr qreal kClipInset = 4;         // points
    static constexpr qreal kClipCornerRadius = 3;  // points
    static constexpr qreal kSnapDistance = 3;      // points either side of the centre
    static constexpr float kFieldLimit = 100;      // percent
    static constexpr qreal kMaskAlpha = 0.5;
    static constexpr qreal kShapeFrameWidth = 0.5; // points

    // The mapping between offsets and the well's points for the stored sizes.
    struct Geometry {
        qreal iw = 0, ih = 0; // the scaled image
        qreal sw = 0, sh = 0; // the shape's miniature
        qreal W = 0, H = 0;   // sw + iw, sh + ih
        // False while the sizes give no scale (a zero shape size): nothing maps then.
        bool valid = false;
    };

    explicit KMOffsetImageView(QWidget* parent = nullptr);
    ~KMOffsetImageView() override;

    void setTarget(KMOffsetImageViewTarget* target) { m_target = target; }
    // The percent fields; the view bounds them to ±100 and shows nothing in them until the
    // offset is enabled.
    void setFields(KMTextField* xField, KMTextField* yField);
    KMTextField* xField() const { return m_xField; }
    KMTextField* yField() const { return m_yField; }

    void setImage(const Ref<Image>& image);
    const Ref<Image>& image() const { return m_theRealImage; }
    // Stores and redraws when it differs; the fields are refreshed in any case.
    void setImageOffset(QPointF offset);
    QPointF imageOffset() const { return QPointF(m_imageOffsetX, m_imageOffsetY); }
    void setImageSize(const QSizeF& imageSize, const QSizeF& shapeSize);
    QSizeF imageSize() const { return m_imageSize; }
    QSizeF shapeSize() const { return m_shapeSize; }
    void setScaleEnabled(bool enabled) { m_scaleEnabled = enabled; }
    bool scaleEnabled() const { return m_scaleEnabled; }
    void setOffsetEnabled(bool enabled);
    bool isOffsetEnabled() const { return m_isOffsetEnabled; }
    void setIsMultiple(bool multiple);
    bool isMultiple() const { return m_isMultiple; }
    // The first file of the last drag evaluated with Control held, else empty.
    const QString& imageFilename() const { return m_imageFilename; }
    bool isHandCursor() const { return m_isHandCursor; }

    Geometry offsetGeometry() const;
    QPointF pixelAlignedCenter() const;
    // Where the image is drawn now (empty without an image).
    QRectF imageRect() const;
    // The shape's miniature, when it is drawn.
    QRectF shapeRect() const;

    // A value entered in one of the fields.
    void offsetTextFieldAction(KMTextField* sender);
    // The offset drag that begins with press, reading the rest from source.
    void trackMouse(const Event& press, EventSource& source);
    // Whether a drag with these modifiers links the file (and remembers it in imageFilename).
    bool shouldBeAliasDrag(const QMimeData* data, Qt::KeyboardModifiers modifiers);
    // The pointer moved somewhere in an inspector window: the open hand shows over a draggable
    // image.
    void mouseDidMove(const Notification& notification);

signals:
    // An image was dropped: the pane puts it (or links imageFilename) into the graphics.
    void action();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void updateTextFields();
    void evaluateDrag(QDropEvent* event);
    void popHandCursor();

    KMOffsetImageViewTarget* m_target = nullptr; // not owned: the pane
    QPointer<KMTextField> m_xField;
    QPointer<KMTextField> m_yField;
    float m_imageOffsetX = 0; // 32-bit, as the style element keeps them
    float m_imageOffsetY = 0;
    QSizeF m_imageSize;
    QSizeF m_shapeSize;
    bool m_isMultiple = false;
    bool m_isOffsetEnabled = false;
    QString m_imageFilename;
    Ref<Image> m_theRealImage;
    bool m_scaleEnabled = false;
    bool m_isHandCursor = false;
};
