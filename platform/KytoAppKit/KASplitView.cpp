#include "KytoAppKit/KASplitView.h"

#include "Foundation/UserDefaults.h"

#include <QVariantAnimation>


KASplitView::KASplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    connect(this, &QSplitter::splitterMoved, this, [this] { savePositions(); });
}

KASplitView::~KASplitView()
{
    if (m_animation)
        m_animation->stop();
}

void KASplitView::setPaneSize(int index, int size)
{
    QList<int> current = sizes();
    if (index < 0 || index >= current.size())
        return;
    size = std::max(0, size);
    const int difference = size - current[index];
    current[index] = size;
    // The neighbour after the pane (before it, for the last pane) gives or takes the difference,
    // so that the other panes stay as they are.
    const int neighbour = index + 1 < current.size() ? index + 1 : index - 1;
    if (neighbour >= 0)
        current[neighbour] = std::max(0, current[neighbour] - difference);
    setSizes(current);
}

void KASplitView::animateSubviewResize(QWidget* subview, int startValue, int endValue)
{
    const int index = indexOf(subview);
    if (index < 0)
        return;
    finishAnimation();
    if (m_delegate && !m_delegate->animationShouldStart(this)) {
        setPaneSize(index, endValue);
        savePositions();
        if (m_delegate)
            m_delegate->animationDidEnd(this);
        return;
    }
    m_animatedIndex = index;
    m_animationEnd = endValue;
    setPaneSize(index, startValue);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(startValue);
    animation->setEndValue(endValue);
    animation->setDuration(kAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_animation)
            setPaneSize(m_animatedIndex, value.toInt());
    });
    connect(animation, &QVariantAnimation::finished, this, &KASplitView::finishAnimation);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool KASplitView::isAnimating() const
{
    return !m_animation.isNull();
}

void KASplitView::finishAnimation()
{
    if (!m_animation)
        return;
    QVariantAnimation* animation = m_animation;
    m_animation = nullptr; // the running one ends here, whatever called
    animation->stop();
    setPaneSize(m_animatedIndex, m_animationEnd);
    m_animatedIndex = -1;
    savePositions();
    if (m_delegate)
        m_delegate->animationDidEnd(this);
}

void KASplitView::setPositionAutosaveName(const QString& name)
{
    m_positionAutosaveName = name;
    restorePositions();
}

void KASplitView::savePositions()
{
    if (m_positionAutosaveName.isEmpty() || count() == 0)
        return;
    QVariantList stored;
    for (int size : sizes())
        stored.append(qint64(size));
    UserDefaults::standardUserDefaults().setObject(stored, m_positionAutosaveName);
}

bool KASplitView::restorePositions()
{
    if (m_positionAutosaveName.isEmpty())
        return false;
    const QVariantList stored = UserDefaults::standardUserDefaults().objectForKey(m_positionAutosaveName).toList();
    if (stored.isEmpty() || stored.size() != count())
        return false;
    QList<int> restored;
    for (const QVariant& size : stored) {
        bool ok = false;
        const qint64 value = size.toLongLong(&ok);
        if (!ok || value < 0 || value > QWIDGETSIZE_MAX)
            return false;
        restored.append(int(value));
    }
    setSizes(restored);
    return true;
}
