#include "window/HFillView.h"

#include <QChildEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
// A subview whose aligned edges are this close to its current ones is left alone, so that a
// stable row causes no moves and no redisplay.
constexpr qreal kFrameTolerance = 0.05; // points
// The least width of a flexible subview, and what each counts for when optional views are given up.
constexpr qreal kMinimumFlexibleWidth = 1.0; // points
} // namespace

HFillView::HFillView(QWidget* parent) : QWidget(parent) {}

HFillView::~HFillView()
{
    // Children are torn down after this: their removal must not lay anything out.
    m_deallocating = true;
}

void HFillView::setSizing(QWidget* subview, Sizing sizing)
{
    if (!subview)
        return;
    m_sizing.insert(subview, sizing);
    setNeedsTile();
}

HFillView::Sizing HFillView::sizing(const QWidget* subview) const { return m_sizing.value(subview, Sizing::Fixed); }

void HFillView::setOptionalSubviews(const QList<QWidget*>& views)
{
    QList<QPointer<QWidget>> list(views.begin(), views.end());
    if (list == m_optionalViews)
        return;
    if (views.isEmpty()) {
        m_optionalViews.clear();
        return;
    }
    m_optionalViews = list;
    setNeedsTile();
}

QList<QWidget*> HFillView::optionalSubviews() const
{
    QList<QWidget*> views;
    for (const QPointer<QWidget>& view : m_optionalViews)
        if (view)
            views.append(view);
    return views;
}

void HFillView::setNeedsTile()
{
    if (m_deallocating)
        return;
    m_tileRequested = true;
    if (m_tileQueued)
        return;
    m_tileQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_tileQueued = false;
            if (m_tileRequested)
                tile();
        },
        Qt::QueuedConnection);
}

QList<QWidget*> HFillView::rowSubviews() const
{
    QList<QWidget*> views;
    for (QObject* child : children())
        if (auto* view = qobject_cast<QWidget*>(child); view && !view->isWindow())
            views.append(view);
    return views;
}

void HFillView::sortSubviewsByCentre()
{
    QList<QWidget*> views = rowSubviews();
    std::stable_sort(views.begin(), views.end(), [](const QWidget* a, const QWidget* b) {
        return a->x() + a->width() / 2.0 < b->x() + b->width() / 2.0;
    });
    // Raising a child moves it to the end of the children: raising them in order sorts them.
    for (QWidget* view : views)
        view->raise();
    setNeedsTile();
}

bool HFillView::takesPart(const QWidget* subview) const
{
    if (sizing(subview) == Sizing::Untiled)
        return false;
    return !subview->isHidden() || std::any_of(m_optionalViews.begin(), m_optionalViews.end(),
                                               [subview](const QPointer<QWidget>& v) { return v.data() == subview; });
}

void HFillView::tile()
{
    m_tileRequested = false;
    const QList<QWidget*> views = rowSubviews();
    if (views.isEmpty())
        return;
    ++m_tileCount;
    QList<QWidget*> taking;
    int flexibleCount = 0;
    qreal fixedTotal = 0;
    for (QWidget* view : views) {
        if (!takesPart(view))
            continue;
        taking.append(view);
        if (sizing(view) == Sizing::Flexible)
            ++flexibleCount;
        else
            fixedTotal += view->width();
    }
    const qreal width = this->width();
    // Optional views are given up first to last while the row is too short for what remains.
    for (const QPointer<QWidget>& optional : m_optionalViews) {
        if (!optional || !taking.contains(optional.data()))
            continue;
        const bool flexible = sizing(optional) == Sizing::Flexible;
        if (fixedTotal + flexibleCount * kMinimumFlexibleWidth > width) {
            optional->hide();
            taking.removeOne(optional.data());
            if (flexible)
                --flexibleCount;
            else
                fixedTotal -= optional->width();
        } else {
            optional->show();
        }
    }
    const qreal spare = width - fixedTotal;
    const qreal share = spare / std::max(1, flexibleCount);
    const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const auto align = [ratio](qreal at) { return std::round(at * ratio) / ratio; };
    qreal x = 0;
    qreal idealSum = 0;
    qreal given = 0;
    bool moved = false;
    for (QWidget* view : taking) {
        qreal w = view->width();
        if (sizing(view) == Sizing::Flexible) {
            idealSum += share;
            w = std::max(kMinimumFlexibleWidth, idealSum - given);
        }
        const qreal left = align(x);
        const qreal right = align(x + w);
        if (sizing(view) == Sizing::Flexible)
            given += right - left;
        const QRect current = view->geometry();
        if (std::abs(left - current.x()) < kFrameTolerance && std::abs(right - (current.x() + current.width())) < kFrameTolerance) {
            x = current.x() + current.width();
            continue;
        }
        view->setGeometry(int(left), current.y(), int(right - left), current.height());
        moved = true;
        x = right;
    }
    // The moves above asked for another pass; this one already is it.
    m_tileRequested = false;
    if (moved)
        update();
}

void HFillView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_deallocating)
        tile();
}

void HFillView::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (m_deallocating)
        return;
    auto* view = qobject_cast<QWidget*>(event->child());
    if (event->type() == QEvent::ChildAdded && view) {
        view->installEventFilter(this);
        setNeedsTile();
    } else if (event->type() == QEvent::ChildRemoved) {
        // The child may be half destroyed: only its address is used.
        const QObject* gone = event->child();
        m_optionalViews.removeIf([gone](const QPointer<QWidget>& v) { return v.isNull() || v.data() == gone; });
        m_sizing.remove(gone);
        setNeedsTile();
    }
}

bool HFillView::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_deallocating && watched->parent() == this && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        setNeedsTile();
    return QWidget::eventFilter(watched, event);
}
