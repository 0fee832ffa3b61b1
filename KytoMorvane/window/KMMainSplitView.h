#pragma once
// The document window's body: the canvas sidebar, the outline/list sidebar and the canvas area
// side by side, laid out by a delegate (the window controller) rather than by the view itself, so
// that each sidebar keeps its width when the window resizes. Only the part between the window's
// top and bottom borders (the status bar area) paints, takes divider drags and shows the divider
// cursor; a sidebar's width can be animated.
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class KMMainSplitView;
class QVariantAnimation;

class KMMainSplitViewDelegate {
public:
    virtual ~KMMainSplitViewDelegate() = default;
    // Lays the subviews out for the view's current size (old is the size before the change).
    virtual void splitViewResizeSubviewsWithOldSize(KMMainSplitView* view, QSizeF old) = 0;
    // The position (x, points) a divider may take when the user drags it to proposed; dividerIndex
    // is the index of the subview left of it.
    virtual qreal splitViewConstrainSplitPosition(KMMainSplitView* view, qreal proposed, int dividerIndex) = 0;
    // After every layout and divider move.
    virtual void splitViewDidResizeSubviews(KMMainSplitView* view) = 0;
    // Asked before a width animation; false sets the end width at once.
    virtual bool animationShouldStart(KMMainSplitView*) { return true; }
    // Told once the animated subview has its end width (also when no animation ran).
    virtual void animationDidEnd(KMMainSplitView*) {}
};

class KMMainSplitView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDividerThickness = 1; // points

    explicit KMMainSplitView(QWidget* parent = nullptr);
    ~KMMainSplitView() override;

    void setDelegate(KMMainSplitViewDelegate* delegate) { m_delegate = delegate; }
    int dividerThickness() const { return kDividerThickness; }

    // The subviews left to right. A removed subview stays a hidden child with its frame.
    const QList<QWidget*>& subviews() const { return m_subviews; }
    bool containsSubview(const QWidget* view) const { return m_subviews.contains(view); }
    void addSubview(QWidget* view);
    // Before before, or at the end when before is not a subview.
    void insertSubview(QWidget* view, QWidget* before);
    void removeSubview(QWidget* view);
    // Lays the subviews out for the current size through the delegate (or side by side).
    void adjustSubviews();

    // The window's top and bottom border thickness (points): the bottom one is the status bar.
    void setBorderThicknesses(qreal top, qreal bottom);
    // The bounds between the window's borders: where the view paints and takes divider drags.
    QRectF displayBounds() const;
    // The divider right of subview index (between it and the next one); empty when there is none.
    QRectF dividerRect(int index) const;
    // The divider under point (in the view), or -1; only within the display bounds.
    int dividerAt(QPointF point) const;
    // A divider drag from point to x, as the mouse does it: the delegate constrains the position,
    // the subviews either side share the move. False when point is on no divider.
    bool dragDivider(QPointF from, qreal toX);

    // Widens or narrows subview from startValue to endValue (points) over a short animation,
    // laying out at every frame; the delegate hears when it starts and ends, and whenDone runs
    // once the subview has its end width, before the delegate hears of the end.
    void animateSubviewResize(QWidget* subview, qreal startValue, qreal endValue, std::function<void()> whenDone = {});
    bool isAnimating() const { return !m_animation.isNull(); }
    // Ends a running animation at its end value at once.
    void finishAnimation();
    // One frame of the animation (public so that its cost can be measured).
    void setAnimatedWidth(qreal width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Moves divider index to x: the left subview ends at x, the right one starts after the divider.
    void moveDivider(int index, qreal x);
    void subviewsDidResize();

    KMMainSplitViewDelegate* m_delegate = nullptr;
    QList<QWidget*> m_subviews;
    qreal m_topBorder = 0;
    qreal m_bottomBorder = 0;
    int m_draggedDivider = -1;
    qreal m_dragOffset = 0; // from the divider's left edge to where it was grabbed
    QPointer<QVariantAnimation> m_animation;
    QPointer<QWidget> m_animatedSubview;
    qreal m_animationEnd = 0;
    std::function<void()> m_animationDone;
};
