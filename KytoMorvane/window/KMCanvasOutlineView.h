#pragma once
// The list of the canvas sidebar: canvases with their layers under them. Besides the standard
// list behaviour it decides where clicks go (a layer's active-layer zone at the left edge, the
// row toggles and thumbnails, the title that starts an edit in place), follows the pointer so
// that a layer row shows its toggles while hovered, commits title edits, keeps the keyboard
// focus only when a click asks for it, and draws its own selection gradient and disclosure
// triangles. Its controller is KMCanvasController.
#include "window/KMSidebarDrags.h"

#include "document/KMCanvas.h"
#include "document/KMLayer.h"

#include "AppKit/Responder.h"

#include "KytoFoundation/KFWeakRef.h"

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

#include <optional>

class KMCanvasController;
class KMCanvasHeader;
class KMCanvasOutlineModel;
class KMCanvasTableCell;
class KMModel;
struct Notification;

class KMCanvasOutlineView : public QTreeView, public Responder {
    Q_OBJECT
public:
    explicit KMCanvasOutlineView(QWidget* parent = nullptr);
    ~KMCanvasOutlineView() override;

    // Connects the view to its controller and model (the loading of the sidebar).
    void awakeFromNib(KMCanvasController* controller, KMCanvasOutlineModel* model);
    // Forgets the controller and its rows (the controller goes before the window's widgets).
    void detachController();
    KMCanvasController* controller() const { return m_controller; }
    KMCanvasOutlineModel* outlineModel() const { return m_model; }
    KMCanvasTableCell* cell() const { return m_cell; }
    KMCanvas* itemForIndex(const QModelIndex& index) const;
    QModelIndex indexForItem(const KMCanvas* item) const;
    // The row's cell frame in the viewport; null for an invalid index.
    QRectF cellFrame(const QModelIndex& index) const;

    bool shouldExpand() const { return m_shouldExpand; }
    void setShouldExpand(bool expand) { m_shouldExpand = expand; }
    KMCanvas* editingItem() const { return m_editingItem.get(); }
    void setEditingItem(KMCanvas* item);
    KMCanvasHeader* canvasHeader() const { return m_canvasHeader; }
    void setCanvasHeader(KMCanvasHeader* header) { m_canvasHeader = header; }
    bool dontEditBecauseWeAreInAMouseDown() const { return m_dontEdit; }
    KMLayer* lastLayerUnderMouse() const;

    // The keyboard focus is in the list (or its title editor) and the window is active.
    bool outlineHasFocus() const;
    QColor backgroundColor() const;
    // The canvases of the selected rows in row order, each once; a layer row gives its canvas.
    QList<KMModel*> selectedCanvases() const;
    // The selected rows' items in row order.
    QList<KMCanvas*> selectedItems() const;
    // Selects exactly the item's row (none for null).
    void setSelectedItem(KMCanvas* item);
    // Starts a title edit on the item's row.
    bool editItem(KMCanvas* item);
    // Ends a title edit with the text typed: an empty title beeps and renames nothing; a shared
    // layer renames its master canvas, so that every canvas showing it shows the new name.
    void textDidEndEditing(KMCanvas* item, const QString& text);
    // Ends a title edit in progress, keeping what was typed.
    void endTitleEdit();
    // The standard reload, then the hovered layer is found again.
    void reloadData();
    // The disclosure triangle's frame for a canvas row.
    QRectF frameOfOutlineCellAtRow(const QModelIndex& index) const;
    // Hover: the layer row under the pointer now (global position), if any, shows its toggles.
    void mouseDidMove(QPoint globalPosition);
    // The layer becomes the canvas view's active layer, its canvas shown first.
    void activateLayer(KMLayer* layer);
    // The context menu of a right click on the viewport point (null on no menu).
    QMenu* menuForEvent(QPoint viewportPoint);
    QMenu* shownContextMenu() const { return m_shownMenu; }
    static QString stringForToolTip(int userData);
    // Sorts rows as they show, each canvas before its layers.
    static void sortInRowOrder(QModelIndexList& rows);
    // The sidebars' selection look: each run of consecutive selected rows of view filled with a
    // gradient between lines, tinted by the highlight colour while the list has the focus.
    static void highlightSelectionRuns(const QTreeView& view, QPainter& painter, const QRect& clip, bool focused);
    // The target a drop at the viewport point proposes, before the controller retargets it.
    void proposedDropTarget(QPoint viewportPoint, KMCanvas*& item, int& childIndex) const;

    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    Responder* nextResponder() const override;

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void mouseDown(QMouseEvent* event, int clickCount);
    void makeFirstResponder();
    void highlightSelectionInClipRect(QPainter& painter, const QRect& clip) const;
    void redisplayItem(KMCanvas* item);
    void setHoveredLayer(KMLayer* layer);
    void redisplayHeader();
    // Answers a drag over the list: the operation a drop here would perform, or a refusal.
    void answerDrag(QDragMoveEvent* event);
    // Weighs or performs the drop at the viewport point through the controller.
    Qt::DropAction dropAt(const KMSidebarDrop& drop, QPoint viewportPoint, bool perform);

    KMCanvasController* m_controller = nullptr;
    KMCanvasOutlineModel* m_model = nullptr;
    KMCanvasTableCell* m_cell = nullptr;
    QPointer<KMCanvasHeader> m_canvasHeader;
    KFWeakRef<KMCanvas> m_editingItem;
    QPersistentModelIndex m_editingIndex;
    KFWeakRef<KMLayer> m_lastLayerUnderMouse;
    QPointer<QMenu> m_shownMenu;
    std::optional<QPoint> m_ownPointer; // the pointer of the move the list itself announced
    bool m_shouldExpand = true;
    bool m_dontEdit = false;
    bool m_okayToAcceptFirstResponder = false;
    bool m_pressInTitle = false;
};
