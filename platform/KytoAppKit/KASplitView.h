#pragma once
// A split view that can animate one pane to a new size (showing or hiding a sidebar or a pane
// smoothly), telling its delegate before and after, and that keeps its dividers' positions in the
// user defaults under a position autosave name.
#include <QPointer>
#include <QSplitter>

class KASplitView;
class QVariantAnimation;

class KASplitViewDelegate {
public:
    virtual ~KASplitViewDelegate() = default;
    // Asked before an animation starts; false sets the end size at once, without animating.
    virtual bool animationShouldStart(KASplitView*) { return true; }
    // Told once the pane has its end size (also when the animation did not run).
    virtual void animationDidEnd(KASplitView*) {}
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

private:
    void setPaneSize(int index, int size);
    void finishAnimation();
    void savePositions();
    bool restorePositions();

    KASplitViewDelegate* m_delegate = nullptr;
    QPointer<QVariantAnimation> m_animation;
    int m_animatedIndex = -1;
    int m_animationEnd = 0;
    QString m_positionAutosaveName;
};
