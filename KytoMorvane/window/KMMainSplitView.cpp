/*
 * Lays child widgets out side by side with one-point dividers between them, and lets the user drag
 * those dividers. Positions come from the delegate, or from equal shares when there is none.
 * Layouts, divider moves and border changes end in subviewsDidResize, which places the invisible
 * grips over the dividers, tells the delegate and repaints. The grips pass their mouse events on
 * to the split view, whose handlers do the dragging. A width animation sets the subview's width
 * and runs the layout again at each frame. Inserting or removing a subview lays nothing out, so
 * adjustSubviews has to follow.
 */
#include "window/KMMainSplitView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kAnimationMilliseconds = 200;
// A one-point divider is hard to hit: the pointer takes it this far either side.
constexpr qreal kDividerGrabReach = 2; // points
const QColor kDividerColour(0x9a, 0x9a, 0x9a);

QRect integral(const QRectF& rect)
{
    return QRect(qRound(rect.x()), qRound(rect.y()), std::max(0, qRound(rect.width())), std::max(0, qRound(rect.height())));
}

// The strip over a divider that takes the pointer for it, above the subviews either side.
class DividerGrip : public QWidget {
public:
    static inline const QString kName = QStringLiteral("DividerGrip");

    explicit DividerGrip(KMMainSplitView* split) : QWidget(split), m_split(split)
    {
        setObjectName(kName);
        setCursor(Qt::SplitHCursor);
        // The grip paints nothing itself, so the divider line its parent draws stays visible
        // through it.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { forward(event); }
    void mouseMoveEvent(QMouseEvent* event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { forward(event); }

private:
    // Sends the event to the split view in that view's coordinates, since its handlers compare the
    // position with dividerRect. The accepted state is copied back so that Qt treats the grip as
    // the split view answered. While a button is held Qt keeps sending moves to the grip, so a
    // drag goes on after the pointer has left it.
    void forward(QMouseEvent* event)
    {
        const QPointF at = mapTo(m_split, event->position().toPoint());
        QMouseEvent mapped(event->type(), at, event->globalPosition(), event->button(), event->buttons(), event->modifiers());
        QCoreApplication::sendEvent(m_split, &mapped);
        event->setAccepted(mapped.isAccepted());
    }
    KMMainSplitView* m_split;
};

} // namespace

KMMainSplitView::KMMainSplitView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainSplitView"));
}

KMMainSplitView::~KMMainSplitView()
{
    // Stopping a run midway emits no finished signal, so neither whenDone nor the delegate is
    // called during destruction.
    if (m_animation)
        m_animation->stop();
}

void KMMainSplitView::addSubview(QWidget* view) { insertSubview(view, nullptr); }

void KMMainSplitView::insertSubview(QWidget* view, QWidget* before)
{
    // A null view is ignored, and one already in the list keeps its place.
    if (!view || m_subviews.contains(view))
        return;
    // setParent hides a widget, hence the show() below. It is skipped for a removed subview coming
    // back, which is still a child.
    if (view->parentWidget() != this)
        view->setParent(this);
    const qsizetype at = m_subviews.indexOf(before);
    m_subviews.insert(at < 0 ? m_subviews.size() : at, view);
    view->show();
}

void KMMainSplitView::removeSubview(QWidget* view)
{
    if (!m_subviews.removeOne(view))
        return;
    view->hide();
}

void KMMainSplitView::adjustSubviews()
{
    // A view not yet given its size (a window still being built) would cut the sidebars down to
    // its default size for good: it is laid out when its size arrives.
    if (testAttribute(Qt::WA_PendingResizeEvent))
        return;
    if (m_delegate) {
        m_delegate->splitViewResizeSubviewsWithOldSize(this, QSizeF(size()));
    } else {
        // Side by side in equal shares.
        const qsizetype count = m_subviews.size();
        // The dividers are taken off before sharing: three subviews in 302 points get (302 - 2) /
        // 3 = 100 each and start at 0, 101 and 202.
        const qreal share = count ? (width() - kDividerThickness * (count - 1)) / qreal(count) : 0;
        for (qsizetype i = 0; i < count; ++i)
            m_subviews.at(i)->setGeometry(integral(QRectF(i * (share + kDividerThickness), 0, share, height())));
    }
    subviewsDidResize();
}

void KMMainSplitView::setBorderThicknesses(qreal top, qreal bottom)
{
    m_topBorder = top;
    m_bottomBorder = bottom;
    subviewsDidResize();
}

QRectF KMMainSplitView::displayBounds() const
{
    const QRectF bounds(rect());
    return QRectF(0, m_topBorder, width(), height() - m_topBorder - m_bottomBorder).intersected(bounds);
}

QRectF KMMainSplitView::dividerRect(int index) const
{
    if (index < 0 || index + 1 >= m_subviews.size())
        return {};
    const QRect left = m_subviews.at(index)->geometry();
    // QRect::right() is one less than the true edge, so x plus width is used: a subview at 0, 200
    // wide, has its divider at 200 and its neighbour at 201.
    return QRectF(left.x() + left.width(), 0, kDividerThickness, height());
}

int KMMainSplitView::dividerAt(QPointF point) const
{
    if (!displayBounds().contains(point))
        return -1;
    // A divider at 200 answers from 198 to 203. Where two reaches overlap, as beside a very narrow
    // subview, the left divider wins.
    for (int i = 0; i + 1 < m_subviews.size(); ++i)
        if (dividerRect(i).adjusted(-kDividerGrabReach, 0, kDividerGrabReach, 0).contains(point))
            return i;
    return -1;
}

bool KMMainSplitView::dragDivider(QPointF from, qreal toX)
{
    const int index = dividerAt(from);
    if (index < 0)
        return false;
    // Keeps the grabbed spot under the pointer: taken at 201 on a divider at 200, a drag to 251
    // puts the divider at 250.
    const qreal offset = from.x() - dividerRect(index).x();
    qreal position = toX - offset;
    if (m_delegate)
        position = m_delegate->splitViewConstrainSplitPosition(this, position, index);
    moveDivider(index, position);
    return true;
}

void KMMainSplitView::moveDivider(int index, qreal x)
{
    QWidget* left = m_subviews.at(index);
    QWidget* right = m_subviews.at(index + 1);
    const QRect l = left->geometry();
    const QRect r = right->geometry();
    const qreal rightEnd = r.x() + r.width();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With the left subview at 0 and the right one ending at 500, x stays within 0 to
    // 499.
    x = std::clamp(x, qreal(l.x()), std::max(qreal(l.x()), rightEnd - kDividerThickness));
    left->setGeometry(integral(QRectF(l.x(), l.y(), x - l.x(), l.height())));
    // Taken from the left subview's rounded geometry rather than from x, so that rounding opens no
    // gap: x 200.4 gives a left width of 200 and a right start of 201.
    const qreal rightStart = left->geometry().right() + 1 + kDividerThickness;
    right->setGeometry(integral(QRectF(rightStart, r.y(), rightEnd - rightStart, r.height())));
    subviewsDidResize();
}

void KMMainSplitView::subviewsDidResize()
{
    // One grip per divider, within the display bounds only: the status bar area takes no drags.
    const QList<QWidget*> grips = findChildren<QWidget*>(DividerGrip::kName, Qt::FindDirectChildrenOnly);
    const QRectF display = displayBounds();
    // Grips are reused by position and made when short. One beyond the last divider gets an empty
    // rectangle from dividerRect and is hidden, not deleted.
    for (int i = 0; i < std::max<qsizetype>(grips.size(), m_subviews.size() - 1); ++i) {
        QWidget* grip = i < grips.size() ? grips.at(i) : new DividerGrip(this);
        const QRectF over = dividerRect(i).adjusted(-kDividerGrabReach, 0, kDividerGrabReach, 0).intersected(display);
        grip->setVisible(!over.isEmpty());
        if (!over.isEmpty()) {
            grip->setGeometry(integral(over));
            // A subview added or raised since the last layout would otherwise cover the grip and
            // take its presses.
            grip->raise();
        }
    }
    if (m_delegate)
        m_delegate->splitViewDidResizeSubviews(this);
    update();
}

void KMMainSplitView::animateSubviewResize(QWidget* subview, qreal startValue, qreal endValue, std::function<void()> whenDone)
{
    // A run still going jumps to its end width and its callbacks are called before the new one
    // takes over the shared animation fields.
    finishAnimation();
    if (!m_subviews.contains(subview)) {
        if (whenDone)
            whenDone();
        return;
    }
    m_animatedSubview = subview;
    m_animationEnd = endValue;
    m_animationDone = std::move(whenDone);
    // With m_animation still null, finishAnimation just sets the end width and calls whenDone and
    // the delegate, as after a real run.
    if (m_delegate && !m_delegate->animationShouldStart(this)) {
        finishAnimation();
        return;
    }
    // The start width is laid out at once rather than at the first frame.
    setAnimatedWidth(startValue);
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(startValue);
    animation->setEndValue(endValue);
    animation->setDuration(kAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Values arriving after finishAnimation has cleared m_animation are dropped, so they can't
        // undo the end width.
        if (m_animation)
            setAnimatedWidth(value.toReal());
    });
    connect(animation, &QVariantAnimation::finished, this, &KMMainSplitView::finishAnimation);
    m_animation = animation;
    // The animation deletes itself once stopped, and the QPointer m_animation then turns null.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KMMainSplitView::setAnimatedWidth(qreal width)
{
    if (!m_animatedSubview)
        return;
    m_animatedSubview->resize(std::max(0, qRound(width)), m_animatedSubview->height());
    // The new width lasts only as far as the layout keeps it: the delegate must take it from the
    // subview, while the equal shares used without a delegate replace it.
    adjustSubviews();
}

// Serves both as the slot for a natural end and as the way to cut a run short. It does nothing
// when no subview is being animated, so repeated calls are harmless.
void KMMainSplitView::finishAnimation()
{
    if (!m_animatedSubview)
        return;
    if (QVariantAnimation* animation = m_animation) {
        m_animation = nullptr; // the running one ends here, whatever called
        animation->stop();
    }
    setAnimatedWidth(m_animationEnd);
    m_animatedSubview = nullptr;
    // The subview and the callback are cleared before the callback runs, so it may start another
    // animation without having its fields wiped afterwards.
    if (std::function<void()> done = std::exchange(m_animationDone, {}))
        done();
    if (m_delegate)
        m_delegate->animationDidEnd(this);
}

void KMMainSplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setAttribute(Qt::WA_PendingResizeEvent, false); // the size is here: Qt clears it only after
    adjustSubviews();
}

void KMMainSplitView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(displayBounds());
    for (int i = 0; i + 1 < m_subviews.size(); ++i)
        painter.fillRect(dividerRect(i), kDividerColour);
}

void KMMainSplitView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    const int index = dividerAt(at);
    if (index >= 0) {
        m_draggedDivider = index;
        m_dragOffset = at.x() - dividerRect(index).x();
        event->accept();
        return;
    }
    // Outside the display bounds the view is window border: a press there moves the window.
    if (!displayBounds().contains(at))
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
}

void KMMainSplitView::mouseMoveEvent(QMouseEvent* event)
{
    // The second test covers a subview removed during the drag, which can leave no divider at the
    // remembered index.
    if (m_draggedDivider < 0 || m_draggedDivider + 1 >= m_subviews.size())
        return;
    qreal position = event->position().x() - m_dragOffset;
    if (m_delegate)
        position = m_delegate->splitViewConstrainSplitPosition(this, position, m_draggedDivider);
    moveDivider(m_draggedDivider, position);
}

void KMMainSplitView::mouseReleaseEvent(QMouseEvent*) { m_draggedDivider = -1; }
