#pragma once
// A split view that can animate one pane to a new size (showing or hiding a sidebar or a pane
// smoothly), telling its delegate before and after, and that keeps its dividers' positions in the
// user defaults under a position autosave name. Its delegate may also rule where a dragged
// divider goes, which panes a double click collapses and how the panes share a change of size.
#include <QPointer>
#include <QSplitter>
#include <QSplitterHandle>

class KASplitView;
class QVariantAnimation;

class KASplitViewDelegate {
public:
    virtual ~KASplitViewDelegate() = default;
    // Asked before an animation starts; false sets the end size at once, without animating.
    virtual bool animationShouldStart(KASplitView*) { return true; }
    // Told once the pane has its end size (also when the animation did not run).
    virtual void animationDidEnd(KASplitView*) {}
    // Whether a double click on divider dividerIndex collapses pane (one of the two beside it;
    // the one before the divider is asked first).
    virtual bool splitViewShouldCollapseSubviewForDoubleClickOnDividerAtIndex(KASplitView*, QWidget*, int) { return false; }
    // Where divider dividerIndex goes when dragged to proposed (points from the view's start to
    // the divider's near edge).
    virtual qreal splitViewConstrainSplitPosition(KASplitView*, qreal proposed, int) { return proposed; }
    // After the view changed size and laid its panes out as usual; oldSizes are the panes' sizes
    // before, in a view oldLength long. The delegate may lay them out again.
    virtual void splitViewResizeSubviewsWithOldSize(KASplitView*, int /*oldLength*/, const QList<int>& /*oldSizes*/) {}
    // After any change of the panes' sizes: a drag, a double click, a resize, an animation step
    // or setSubviewSizes.
    virtual void splitViewDidResizeSubviews(KASplitView*) {}
};

// A divider that moves as the delegate allows while dragged and collapses a pane when double
// clicked.
class KASplitViewHandle : public QSplitterHandle {
public:
    KASplitViewHandle(Qt::Orientation orientation, KASplitView* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int dividerIndex() const;
    int m_grab = -1; // from the divider's near edge to where it was grabbed, while dragged
};

class KASplitView : public QSplitter {
    Q_OBJECT
public:
    // How long a pane takes to reach its new size.
    static constexpr int kAnimationMilliseconds = 200;

    explicit KASplitView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~KASplitView() override;

    void setDelegate(KASplitViewDelegate* delegate) { m_delegate = delegate; }
    KASplitViewDelegate* delegate() const { return m_delegate; }

    // The dividers' thickness (points); subclasses draw thinner or thicker ones.
    virtual int dividerThickness() const { return handleWidth(); }

    // Resizes subview (one of the panes) from startValue to endValue (points along the split)
    // over kAnimationMilliseconds, the neighbouring pane giving or taking the difference. A new
    // animation first finishes the running one at its end size.
    void animateSubviewResize(QWidget* subview, int startValue, int endValue);
    bool isAnimating() const;

    // Keeps the dividers' positions under name in the user defaults: read when set (after the
    // panes are added; used when stored for as many panes), written whenever a divider moves or
    // an animation ends.
    void setPositionAutosaveName(const QString& name);
    const QString& positionAutosaveName() const { return m_positionAutosaveName; }

    // The length of the view along the split (height for panes stacked top to bottom).
    int length() const;
    // Where divider index (between panes index and index + 1) starts: the panes before it and
    // their dividers.
    int dividerPosition(int index) const;
    // Divider index dragged to proposed: the delegate constrains it, the panes either side
    // share the move. As a mouse drag does it.
    void dragDivider(int index, qreal proposed);
    // A double click on divider index: collapses the pane beside it the delegate names.
    void doubleClickDivider(int index);
    // Gives the panes these sizes (a pane may be 0: collapsed) and tells the delegate.
    void setSubviewSizes(const QList<int>& sizes);

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setPaneSize(int index, int size);
    void tellDidResize();
    void finishAnimation();
    void savePositions();
    bool restorePositions();

    KASplitViewDelegate* m_delegate = nullptr;
    QPointer<QVariantAnimation> m_animation;
    int m_animatedIndex = -1;
    int m_animationEnd = 0;
    QString m_positionAutosaveName;
    int m_didResizeDepth = 0;
};
