#pragma once
// The fill pane's kind button: it shows the preview of the current fill kind with a pair of
// arrows, and pops up a menu of the kinds that its target fills on every click. Choosing an item
// makes the item's tag the button's and sends the button's action.
#include <QAbstractButton>
#include <QImage>

class QMenu;

class KMFillStyleButton : public QAbstractButton {
    Q_OBJECT
public:
    // Fills the menu of a pop-up control when it opens.
    class MenuSource {
    public:
        virtual ~MenuSource() = default;
        virtual void menuForControl(QMenu* menu, QWidget* control) = 0;
    };

    explicit KMFillStyleButton(QWidget* parent = nullptr);

    void setTarget(MenuSource* target) { m_target = target; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);

    // The menu as the target fills it; the marked (checked) items are the ones the target marks.
    QMenu* newMenu();
    // The item with tag was chosen.
    void popupAction(int tag);
    // Where the arrows go: a rectangle of size at the frame's bottom right corner, 5 points in.
    static QRect popupRectForCellFrame(const QRect& frame, QSize size);

    QSize sizeHint() const override;

signals:
    // The button's action: a kind was chosen (read it from tag()).
    void action(KMFillStyleButton* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void popupAtWithEvent();

    MenuSource* m_target = nullptr; // not owned: the pane outlives its button
    QImage m_image;
    int m_tag = 0;
};
