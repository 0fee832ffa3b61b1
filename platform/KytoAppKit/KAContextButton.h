#pragma once
// A button that opens a context menu: on a press it asks its delegate for the menu, and for the
// view the menu's commands should act on, and pops the menu up below itself.
#include <QPointer>
#include <QToolButton>

class QMenu;

class KAContextControlDelegate {
public:
    virtual ~KAContextControlDelegate() = default;
    // The menu to show now (built afresh or kept by the delegate); null shows nothing.
    virtual QMenu* menuForContextControl(QWidget* control) = 0;
    // The view whose responder chain the menu's commands go through; the control itself unless
    // the delegate names another.
    virtual QWidget* targetViewForContextControl(QWidget* control) { return control; }
};

class KAContextButton : public QToolButton {
    Q_OBJECT
public:
    explicit KAContextButton(QWidget* parent = nullptr);

    void setDelegate(KAContextControlDelegate* delegate) { m_delegate = delegate; }
    KAContextControlDelegate* delegate() const { return m_delegate; }
    // The menu shown last, while it is open or kept by its owner.
    QMenu* shownMenu() const;

    // Asks the delegate and opens the menu; false when there was none to show.
    bool popUpContextMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    KAContextControlDelegate* m_delegate = nullptr;
    QPointer<QMenu> m_shownMenu;
};
