/*
 * Keeps a splitter's panes sized by drags, double clicks and animations, telling the delegate and
 * saving the result. The handles turn mouse events into a divider index and position; the view
 * then shifts room between two neighbouring panes and passes the new list to setSubviewSizes,
 * which applies it and tells the delegate. An animation takes that same path at each step, with
 * m_animation marking it as running and m_animatedIndex and m_animationEnd holding its target.
 * Sizes are stored after a move or an animation's end and read back when the autosave name is set,
 * so the panes must be added before that.
 */
#include "KytoAppKit/KASplitView.h"

#include "Foundation/UserDefaults.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <numeric>

namespace {

// A delegate that resizes panes from its did-resize callback may be called back again; a few
// rounds settle any sound set of rules, more would be a loop.
constexpr int kMaxDidResizeDepth = 3;

// A vertical splitter stacks its panes top to bottom, so its dividers move along y.
int alongSplit(Qt::Orientation orientation, QPoint point)
{
    return orientation == Qt::Vertical ? point.y() : point.x();
}

} // namespace

KASplitViewHandle::KASplitViewHandle(Qt::Orientation orientation, KASplitView* parent) : QSplitterHandle(orientation, parent) {}

// The handle between the first two panes is handle 1, hence divider 0. A negative result makes
// dragDivider and doubleClickDivider return without doing anything.
int KASplitViewHandle::dividerIndex() const
{
    // Handle i stands before pane i: it is the divider after pane i - 1.
    return splitter() ? splitter()->indexOf(const_cast<KASplitViewHandle*>(this)) - 1 : -1;
}

void KASplitViewHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QSplitterHandle::mousePressEvent(event);
    // Besides the offset, a value of 0 or more marks a drag in progress, which the move and
    // release handlers test.
    m_grab = alongSplit(orientation(), event->position().toPoint());
    event->accept();
}

void KASplitViewHandle::mouseMoveEvent(QMouseEvent* event)
{
    auto* split = static_cast<KASplitView*>(splitter());
    if (m_grab < 0 || !(event->buttons() & Qt::LeftButton) || !split)
        return QSplitterHandle::mouseMoveEvent(event);
    // The handle itself moves during the drag, so the pointer is measured in the splitter's
    // coordinates. Grabbed 2 points in, with the pointer at 152, the near edge is proposed at 150.
    const int at = alongSplit(orientation(), mapToParent(event->position().toPoint()));
    split->dragDivider(dividerIndex(), at - m_grab);
    event->accept();
}

void KASplitViewHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_grab < 0)
        return QSplitterHandle::mouseReleaseEvent(event);
    m_grab = -1;
    event->accept();
}

void KASplitViewHandle::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (auto* split = static_cast<KASplitView*>(splitter()); split && event->button() == Qt::LeftButton)
        split->doubleClickDivider(dividerIndex());
    event->accept();
}


KASplitView::KASplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    connect(this, &QSplitter::splitterMoved, this, [this] { savePositions(); });
}

KASplitView::~KASplitView()
{
    // Stopping directly, rather than through finishAnimation, sets no sizes and makes no delegate
    // call on a view being destroyed.
    if (m_animation)
        m_animation->stop();
}

QSplitterHandle* KASplitView::createHandle()
{
    return new KASplitViewHandle(orientation(), this);
}

int KASplitView::length() const
{
    return orientation() == Qt::Vertical ? height() : width();
}

int KASplitView::dividerPosition(int index) const
{
    const QList<int> current = sizes();
    if (index < 0 || index >= current.size())
        return 0;
    // With panes of 200, 300 and 100 and handles 5 wide, divider 1 starts at 200 + 300 + 5 = 505.
    return std::accumulate(current.begin(), current.begin() + index + 1, 0) + index * handleWidth();
}

void KASplitView::dragDivider(int index, qreal proposed)
{
    QList<int> current = sizes();
    if (index < 0 || index + 1 >= current.size())
        return;
    const qreal position = m_delegate ? m_delegate->splitViewConstrainSplitPosition(this, proposed, index) : proposed;
    // Only the two panes beside the divider change, and their sum is kept. With panes 200, 300,
    // 100 and handles of 5, divider 1 dragged to 455 has start 205 and together 400, giving 250
    // and 150. The clamp holds even when the delegate answers with a position beyond either pane.
    const int start = dividerPosition(index) - current[index];
    const int together = current[index] + current[index + 1];
    const int before = std::clamp(int(std::lround(position)) - start, 0, together);
    if (before == current[index])
        return;
    current[index] = before;
    current[index + 1] = together - before;
    setSubviewSizes(current);
    savePositions();
    emit splitterMoved(dividerPosition(index), index + 1);
}

void KASplitView::doubleClickDivider(int index)
{
    QList<int> current = sizes();
    if (!m_delegate || index < 0 || index + 1 >= current.size())
        return;
    // The first pane the delegate agrees to is collapsed and the other is not asked about.
    // Collapsing the first of 200 and 300 gives 0 and 500.
    for (int pane : {index, index + 1}) {
        if (!m_delegate->splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(this, widget(pane), index))
            continue;
        // The neighbour across the divider takes the collapsed pane's room.
        const int other = pane == index ? index + 1 : index;
        current[other] += current[pane];
        current[pane] = 0;
        setSubviewSizes(current);
        savePositions();
        emit splitterMoved(dividerPosition(index), index + 1);
        return;
    }
}

void KASplitView::setSubviewSizes(const QList<int>& newSizes)
{
    // A pane given no room is collapsed, which the splitter allows only to collapsible panes.
    for (int i = 0; i < std::min(int(newSizes.size()), count()); ++i)
        if (newSizes[i] <= 0 && !isCollapsible(i))
            setCollapsible(i, true);
    // QSplitter shares out any gap between the sum of these sizes and its real length, so the
    // panes may end up with other sizes than those asked for.
    setSizes(newSizes);
    tellDidResize();
}

void KASplitView::tellDidResize()
{
    if (!m_delegate || m_didResizeDepth >= kMaxDidResizeDepth)
        return;
    // The callback may come back here through setSubviewSizes, so the depth is raised before it. A
    // change made at the third nested level is still laid out but no longer reported.
    ++m_didResizeDepth;
    m_delegate->splitViewDidResizeSubviews(this);
    --m_didResizeDepth;
}

void KASplitView::resizeEvent(QResizeEvent* event)
{
    // The sizes must be read before the base class lays the panes out again, or the delegate would
    // get the new ones as the old.
    const QList<int> before = sizes();
    const int oldLength = orientation() == Qt::Vertical ? event->oldSize().height() : event->oldSize().width();
    QSplitter::resizeEvent(event);
    // The first layout has nothing to keep.
    if (m_delegate && oldLength > 0 && std::accumulate(before.begin(), before.end(), 0) > 0)
        m_delegate->splitViewResizeSubviewsWithOldSize(this, oldLength, before);
    tellDidResize();
}

// Setting pane 0 of 200, 300, 100 to 250 gives 250, 250, 100. The neighbour stops at 0 when it has
// too little to give, and a single pane has no neighbour to adjust.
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
    setSubviewSizes(current);
}

void KASplitView::animateSubviewResize(QWidget* subview, int startValue, int endValue)
{
    const int index = indexOf(subview);
    if (index < 0)
        return;
    // This has to come before the fields below are overwritten, since it uses the old index and
    // end size to complete the running animation.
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
    // Steps count only while m_animation is set; finishAnimation clears it before applying the end
    // size.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_animation)
            setPaneSize(m_animatedIndex, value.toInt());
    });
    connect(animation, &QVariantAnimation::finished, this, &KASplitView::finishAnimation);
    // Set before the start so that the steps and the finish find it. The animation deletes itself
    // once stopped, and the QPointer then turns null.
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool KASplitView::isAnimating() const
{
    return !m_animation.isNull();
}

// Reached at the natural end and when another animation replaces this one. The delegate is told
// last, when the end size is set and isAnimating() is already false.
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

// Each entry is checked before setSizes, so one bad value leaves the whole layout as it was. The
// upper bound also keeps the cast to int from overflowing. The delegate is not told of restored
// sizes.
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
