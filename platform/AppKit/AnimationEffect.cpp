#include "AppKit/AnimationEffect.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace AnimationEffectDetail {

constexpr int kDurationMs = 350;   // as long as the eye needs to see something vanish
constexpr qreal kGrowth = 1.6;     // the cloud's size at the end, relative to the start
constexpr int kPuffs = 5;          // round clouds the puff is drawn from

// A frameless, see-through window over everything, drawing the puff as it grows and fades.
class PoofWindow : public QWidget {
public:
    PoofWindow(QPointF centre, QSizeF size)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint)
    {
        setObjectName(QString::fromLatin1(AnimationEffect::kWindowName));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::NoFocus);
        // Room for the cloud at its largest, centred where it was asked for.
        const QSize room(int(std::ceil(size.width() * kGrowth)), int(std::ceil(size.height() * kGrowth)));
        setGeometry(QRect(QPoint(qRound(centre.x() - room.width() / 2.0), qRound(centre.y() - room.height() / 2.0)), room));
        m_size = size;
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(1.0);
        m_animation.setDuration(kDurationMs);
        QObject::connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_progress = value.toReal();
            update();
        });
        QObject::connect(&m_animation, &QVariantAnimation::finished, this, [this] { close(); });
    }

    void start()
    {
        show();
        m_animation.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const qreal scale = 1.0 + (kGrowth - 1.0) * m_progress;
        const qreal radius = std::min(m_size.width(), m_size.height()) * scale / 4.0;
        const QPointF middle = QRectF(rect()).center();
        painter.setOpacity(1.0 - m_progress);
        for (int i = 0; i < kPuffs; ++i) {
            const qreal angle = 2.0 * M_PI * i / kPuffs;
            const QPointF at = middle + QPointF(std::cos(angle), std::sin(angle)) * radius;
            QRadialGradient cloud(at, radius);
            cloud.setColorAt(0, QColor(235, 235, 235));
            cloud.setColorAt(1, QColor(160, 160, 160, 0));
            painter.setBrush(cloud);
            painter.drawEllipse(at, radius, radius);
        }
    }

private:
    QVariantAnimation m_animation;
    QSizeF m_size;
    qreal m_progress = 0;
};

} // namespace AnimationEffectDetail

QWidget* AnimationEffect::show(Kind kind, QPointF centre, QSizeF size)
{
    Q_UNUSED(kind); // the puff is the only effect asked for
    auto* window = new AnimationEffectDetail::PoofWindow(centre, size);
    window->start();
    return window;
}
