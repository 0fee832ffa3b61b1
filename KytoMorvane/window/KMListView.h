#pragma once
// The graphics list: layer rows always open and never chosen, graphic rows under them. It shows
// no disclosure triangles, draws the sidebars' gradient selection, takes the keyboard focus only
// when a click asks for it (a click on a chosen row, or a double click), and deletes the chosen
// graphics with Delete, choosing the graphic just above them afterwards. Rows drag out as graphics
// of the list; its controller (KMListController) weighs and performs drops.
#include "window/KMSidebarDrags.h"

#include "KytoFoundation/KFObject.h"

#include <QPointer>
#include <QTreeView>

class KMListController;
class KMListHeader;
class KMListModel;

class KMListView : public QTreeView {
    Q_OBJECT
public:
    explicit KMListView(QWidget* parent = nullptr);

    void awakeFromNib(KMListController* controller, KMListModel* model, KMListHeader* header);
    void detachController();
    KMListController* controller() const { return m_controller; }
    KMListHeader* listHeader() const { return m_listHeader; }
    // The control that switches the sidebar between list and outline, redrawn with the list.
    QWidget* listToggle() const { return m_listToggle; }
    void setListToggle(QWidget* toggle) { m_listToggle = toggle; }

    KFObject* itemForIndex(const QModelIndex& index) const;
    // The chosen rows' items in row order.
    QList<KFObject*> selectedItems() const;
    bool okayToAcceptFirstResponder() const { return m_okayToAcceptFirstResponder; }
    // The keyboard focus is in the list and its window is active.
    bool listHasFocus() const;
    QColor backgroundColor() const;
    // Delete and Forward Delete: the canvas deletes its selection, then the graphic of the row
    // just above the first chosen row (when that row is a graphic's) is chosen.
    void deleteSelection();
    // The target a drop at the viewport point proposes, before the controller retargets it.
    void proposedDropTarget(QPoint viewportPoint, KFObject*& item, int& childIndex) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void mouseDown(QMouseEvent* event, int clickCount);
    void redisplayFocusedParts();
    void answerDrag(QDragMoveEvent* event);
    // Weighs or performs the drop at the viewport point through the controller.
    Qt::DropAction dropAt(const KMSidebarDrop& drop, QPoint viewportPoint, bool perform);

    KMListController* m_controller = nullptr;
    KMListModel* m_model = nullptr;
    QPointer<KMListHeader> m_listHeader;
    QPointer<QWidget> m_listToggle;
    bool m_okayToAcceptFirstResponder = false;
};
