#pragma once
// The editable canvas view of a document window: one per canvas the window has shown, made and
// owned by the window controller, inside its scroll view. Mouse and key events go first to the
// window's mode controller and through it to the current tool; the view draws the canvas with
// its paper, grid, page breaks and adornments, zooms, fits itself to the canvas and keeps the
// state that editing needs around the selection (active layer, open groups, selected knobs,
// connection target, the graphic being created).
#include "canvas/MorvaneView.h"

#include "document/KMLayer.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"

#include "AppKit/Event.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/Responder.h"
#include "AppKit/RulerView.h"
#include "Foundation/NSRange.h"
#include "KytoFoundation/KFWeakRef.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Cursor;
class EventSource;
class KMGuide;
class KMGuideCache;
class KMManualGuide;
class ImageReference;
class ShapedGraphic;
class KMError;
class LineGraphic;
enum class PathCombination;
class ZoomScrollView;
class KMModeController;
class MorvaneWindowController;
class QMenu;
class QMimeData;
class QScreen;
class KAColorProfile;
class QPainterPath;
class ToolbarItem;
class TextArea;

extern const QString GraphicViewActiveLayerDidChangeNotification;  // "GraphicViewActiveLayerDidChangeNotification"
extern const QString GraphicViewVisibleRectDidChangeNotification;  // "GraphicViewVisibleRectDidChangeNotification"

class GraphicView : public MorvaneView, public RulerClient, public Responder {
public:
    explicit GraphicView(const QRectF& frame = QRectF(0, 0, 100, 100), QWidget* parent = nullptr);
    ~GraphicView() override;

    // --- Owner and canvas.
    void setMorvaneWindowController(MorvaneWindowController* controller) { m_controller = controller; }
    MorvaneWindowController* morvaneWindowController() const { return m_controller; }
    void setGraphModel(KMModel* model) override;

    // --- Answers to the drawing code.
    double pixelsPerPoint() const override { return m_zoomLevel; }
    // The zoom shown to the user: the display scale over the canvas's scale.
    double zoomLevel() const override;
    Graphic* targetGraphic() const override { return m_targetGraphic.get(); }
    qint32 targetInfo() const override { return m_targetInfo; }
    float highlightThrob() const override;
    bool allowCachingForGraphic(Graphic* graphic) const override;
    bool shouldDrawSelectionHighlights() const override { return true; }
    QList<Ref<Graphic>> graphics() const override;
    // Text typed into a graphic without text takes the text tool's font and colour.
    std::optional<QFont> defaultFontFromTextToolPrototype() const override;
    QColor defaultTextColorFromTextToolPrototype() const override;

    // --- First responder.
    // Records the click that only activated the application, so that it does not act here.
    void dontAcceptThisEvent(const Event& event) { m_activationMouseEvent = event; }
    bool acceptsFirstMouse(const Event& event);
    bool isBecomingFirstResponder() const { return m_becomingFirstResponder; }

    // --- Event entry: the window's mode controller sees events first.
    void mouseDown(const Event& event);
    void otherMouseDown(const Event& event);
    void flagsChanged(const Event& event);
    void keyDown(const Event& event);
    void keyUp(const Event& event);
    // Where tracking loops take their events while a mouse-down is handled (or a test's).
    EventSource* eventSource() const override { return m_eventSource; }
    void setEventSource(EventSource* source) { m_eventSource = source; }
    QPointF canvasPoint(const Event& event) const override { return convertFromWidget(event.locationInView); }

    // --- Drawing pass.
    void drawRect(const QRectF& rect) override;
    void drawBackgroundInRect(const QRectF& rect);
    void drawGrid(bool front, const QRectF& rect);
    void drawDependentCanvasesInRect(const QRectF& rect);
    void drawModel(KMModel* model, const QRectF& rect);
    void drawLayer(KMLayer* layer, const QRectF& rect);
    void drawGraphicWithAdornments(Graphic* graphic) override;
    // The action badges of the graphics meeting rect while the document shows them (else the
    // browsed target's own), then their notes badges while those are shown.
    void drawActionBadges(const QRectF& rect);
    void drawShadowForGraphic(Graphic* graphic) override;
    bool drawsShadows() const override;
    // The bounds of a group rotated about their centre: the outline of an open group.
    static QPainterPath groupOutlinePath(Group* group);
    // The canvas area: from (0, 0) with canvasSize.
    QRectF canvasArea() const { return QRectF(QPointF(0, 0), m_canvasSize); }
    bool isRectOutsideCanvas(const QRectF& rect) const;
    // A frame of the whole visible area that meets at least this many graphics is kept for when
    // the view comes back to its zoom and position unchanged: below it, drawing costs less than
    // keeping the copy.
    static constexpr int kDefaultKeptFrameMinimumGraphics = 1000;
    static void setKeptFrameMinimumGraphics(int count); // tests lower it; 0 or less: the default

    // --- Invalidation.
    QRectF rawInvalidationRectForGraphic(Graphic* graphic) override;
    void invalidateGraphic(Graphic* graphic) override;
    void invalidateGraphics(const QList<Graphic*>& graphics) override;
    void invalidateVirtualGroup();
    // The highlights, handles and multiple-selection frame of selected (the selection), before
    // and after a change.
    void invalidateSelectionShown(const QList<Graphic*>& selected);
    // The multiple-selection frame of the canvas view of every window of the document, after a
    // move that those windows show too.
    void invalidateVirtualGroups();
    // Whether the graphic no longer lies on the shown canvas (nor on a master canvas it shows).
    bool hasLeftCanvas(const Graphic* graphic) const;
    Group* virtualGroup() const { return m_virtualGroup.get(); }

    // --- Zoom and canvas size.
    static constexpr double KMMinZoom = 0.05;
    static constexpr double KMMaxZoom = 8.0;
    void setZoom(double zoom);
    void setPixelsPerPoint(double pixelsPerPoint);
    double zoomLevelToFit();
    // Sets the zoom that fits the canvas and all its graphics in the window, and sizes the canvas
    // for it even when the zoom stays as it was.
    void zoomToFit();
    void zoomToSelection();
    QSizeF canvasSize() const { return m_canvasSize; }
    void setCanvasSize(QSizeF size);
    void checkCanvasSize();
    QRectF drawingBounds();

    // --- Rulers.
    void setRulersVisible(bool visible);
    void updateRulers();
    // A rectangle being moved is echoed on the rulers by lines at its edges and centre.
    void beginEchoingMoveToRulers(const QRectF& rect) { continueEchoingMoveToRulers(rect); }
    void continueEchoingMoveToRulers(const QRectF& rect);
    void stopEchoingMoveToRulers() { continueEchoingMoveToRulers(QRectF()); }
    // The corner of the rulers: a double click puts the canvas origin back at (0, 0).
    void cornerMouseDown(QPointF point, int clickCount);
    void resetRulerOrigin();
    qreal rulerLocationForViewCoordinate(const RulerView* ruler, qreal coordinate) const override;
    qreal viewUnitsPerRulerPixel(const RulerView* ruler) const override;
    bool rulerUsurpMouseDown(RulerView* ruler, QMouseEvent* event) override;

    // --- Selection state.
    KMLayer* activeLayer() const { return m_activeLayer.get(); }
    void setActiveLayer(KMLayer* layer);
    KMLayer* layerToAddGraphics();
    void addGraphics(const QList<Ref<Graphic>>& graphics);
    void addGraphic(const Ref<Graphic>& graphic) { addGraphics({graphic}); }
    // Graphics a tool creates: drawn over the active layer, uncached, until inserted.
    void beginCreatingGraphic(Graphic* graphic) { m_creatingGraphic = graphic; }
    Graphic* creatingGraphic() const { return m_creatingGraphic.get(); }
    void endCreatingGraphic() { m_creatingGraphic.reset(); }
    void setTargetGraphic(Graphic* graphic, qint32 targetInfo, int highlightMode);
    void setTargetGraphic(Graphic* graphic) { setTargetGraphic(graphic, 0, graphic ? 1 : 0); }
    void setTargetInfo(qint32 info) { m_targetInfo = info; }
    float targetHighlightThrob() const { return m_targetHighlightThrob; }
    bool isThrobbing() const { return m_targetThrobTimer.isActive(); }
    // One step of the target's throbbing (the timer's action).
    void throbTargetGraphic();
    void clearKnobSelection() { m_selectedKnobs.clear(); }
    void addSelectedKnob(int knob) override;
    void setSelectedKnob(int knob) override;
    QList<int> selectedKnobs() const override { return m_selectedKnobs; }
    bool shouldGraphicHighlightKnob(const Graphic* graphic, int knob) const override;
    void resetOpenGroups(Graphic* graphic) override;
    void selectOpenGroupsForPreviousSelection(const QList<Graphic*>& graphics);
    void clearSelectionAndCloseAllOpenGroups(bool close);
    Group* innermostOpenGroup() const { return m_innermostOpenGroup.get(); }
    QList<Group*> openGroups() const;
    // The selection without the graphics that cannot be grouped with the others.
    virtual QList<Graphic*> groupableSelectedGraphics();
    // How many times that list was built from the selection: once per selection change at most,
    // and only when asked.
    quint64 groupableListBuilds() const { return m_groupableListBuilds; }
    QPointF pasteCascadeDelta() const { return m_pasteCascadeDelta; }
    QPointF lastPasteLocation() const { return m_lastPasteLocation; }

    // --- Select and track (GraphicViewTracking.cpp): the selection tool's mouse-down decides,
    // from what lies under the mouse, the clicks and the modifiers, between dragging a knob,
    // editing by double click, diagram growth, dragging a copy out, moving, the rubber band and
    // a click that selects; it returns once the button is up.
    virtual void selectAndTrackMouseWithEvent(const Event& event);
    // Holds an action badge pressed while the mouse stays on it; a release on it follows the
    // action in this view's window.
    void trackLinkBadge(Graphic* graphic);
    // Starts from the top-level equivalents of the selection with every group closed.
    bool rubberbandSelectWithEvent(const Event& event) override;
    // The knob under point of the single selected graphic, or of the virtual group standing for
    // a multiple selection, stored through graphic; 0 (graphic untouched) when there is none.
    int resizeKnobHit(QPointF point, Graphic** graphic);
    // The mode controller serving the view's window (the tools ask it to set the cursor again).
    KMModeController* modeController() const;
    // Where the last rubber band started, and whether it was a click without a drag (the next
    // paste may then go there).
    QPointF lastMouseClickLocation() const { return m_lastMouseClickLocation; }
    bool maybeUseLastMouseClickForPaste() const { return m_maybeUseLastMouseClickForPaste; }

    // --- Moving (GraphicViewMove.cpp): the modal drag of the selection, one "Move" undo step.
    // current: the first drag (or any event when a tool starts the move); graphic: the one whose
    // position the tip shows.
    void moveSelectedGraphicsWithCurrentEvent(const Event& current, const Event& mouseDown, Graphic* graphic);
    // The unlocked selected graphics in selection order; a line label only when it moves alone.
    QList<Graphic*> movableGraphics() const;

    // --- Smart guides (GraphicViewGuides.cpp): the guides of one drag step, shown until the next.
    // The offset of graphic, moved by delta, snapped to the guides within tripPixelDistance device
    // pixels (points when zoomed out), which it shows; without a guide and without grid snapping
    // the moved frame lands on whole device pixels.
    QPointF useGuidesToAdjustDelta(QPointF delta, Graphic* graphic, KMGuideCache* cache, qreal tripPixelDistance);
    // Shows the guides that already hold for graphic where it stands.
    void displayExistingGuidesForGraphic(Graphic* graphic, KMGuideCache* cache);
    void addActiveGuide(const Ref<KMGuide>& guide) override;
    void removeActiveGuides() override;
    const QList<Ref<KMGuide>>& activeGuides() const { return m_activeGuides; }
    // The visible graphics (shared layers included) that take part in guides; without the
    // selection and the labels of selected lines unless asked.
    QList<Graphic*> applicableGraphicsForGuidesIncludingSelection(bool includeSelection) const;
    QList<Graphic*> applicableGraphicsForGuides() const override
    {
        return applicableGraphicsForGuidesIncludingSelection(false);
    }

    // --- Ruler guides and the origin (GraphicViewRulerGuides.cpp).
    // A new guide at a free place in the visible area: its middle, then its quarters, eighths…
    void newVerticalGuide();
    void newHorizontalGuide();
    // Drags the guide until the release; one released outside the visible range is deleted.
    void dragGuide(KMManualGuide* guide, const Event& mouseDown);
    // Drags the canvas origin until the release, snapping to guides, edges and the grid.
    void dragOriginWithEvent(const Event& mouseDown);
    static const Cursor& originDragCursor();
    static const Cursor& verticalGuideCursor();
    static const Cursor& horizontalGuideCursor();

    // --- Nudging (GraphicViewNudge.cpp): the arrow keys, one "Nudge" undo step each.
    void moveLeft() { moveSelectedGraphicsRight(-1, 0, false); }
    void moveRight() { moveSelectedGraphicsRight(1, 0, false); }
    void moveUp() { moveSelectedGraphicsRight(0, -1, false); }
    void moveDown() { moveSelectedGraphicsRight(0, 1, false); }
    void moveBackwardAndModifySelection() { moveSelectedGraphicsRight(-1, 0, true); }
    void moveForwardAndModifySelection() { moveSelectedGraphicsRight(1, 0, true); }
    void moveUpAndModifySelection() { moveSelectedGraphicsRight(0, -1, true); }
    void moveDownAndModifySelection() { moveSelectedGraphicsRight(0, 1, true); }
    // A step of one device pixel, or of the grid spacing (alternate swaps the two).
    void moveSelectedGraphicsRight(int right, int up, bool alternate);
    virtual void moveSelectedGraphicsByPoint(QPointF offset);
    // Ends a run of nudges (one second after the last, or when the selection changes).
    void clearArrowKeyGuides();
    bool isNudgeRunInProgress() const { return m_arrowKeyRunInProgress; }
    // Scrolls rect, grown by 10 device pixels, into view without jumping along an axis on which
    // it is larger than the visible area and already overlaps it.
    void scrollGraphicsRectToVisible(const QRectF& rect);

    // --- Drops (GraphicViewDrops.cpp): what a drag over the canvas would do, its feedback (the
    // drop rectangle of graphics, the target highlight of the graphic that would receive a
    // colour, style, file or URL), and the drop itself as one named undo step.
    struct DraggingInfo {
        Pasteboard pasteboard;
        QPointF location;      // view units
        QPointF imageLocation; // the dragged image's bottom-left corner, view units
        QSizeF imageSize;      // view units; empty without a dragged image
        ModifierFlags modifiers;
    };
    enum DragOperation { DragOperationNone = 0, DragOperationCopy = 1, DragOperationLink = 2 };
    // The types a drop accepts, in the order the pasteboard is asked for them.
    static QStringList acceptedDropTypes();
    int draggingEntered(const DraggingInfo& info);
    int draggingUpdated(const DraggingInfo& info);
    void draggingExited();
    void concludeDragOperation(const DraggingInfo& info);
    int dragOperationForDraggingInfo(const DraggingInfo& info) const;
    void checkForDragTarget(const DraggingInfo& info);
    QPointF adjustedOffsetForGraphics(const QList<Graphic*>& graphics, const DraggingInfo& info) const;
    void adjustPositionsForGraphics(const QList<Graphic*>& graphics, const DraggingInfo& info);
    bool isPreparedToDropGraphics() const { return m_drawTheDropTargetRect; }
    QRectF dropTargetRect() const { return m_dropTargetRect; }

    // --- Clipboard (GraphicViewClipboard.cpp): copy, cut, paste through the paste cascade,
    // duplicate, and the graphics that pasteboards of other kinds (files, images, text) yield.
    void copy();
    void cut();
    void paste() { pasteFromPasteboard(Pasteboard::generalPasteboard(), true); scrollSelectionToVisible(); }
    void pasteAsPlainText() { pasteFromPasteboard(Pasteboard::generalPasteboard(), false); scrollSelectionToVisible(); }
    void duplicate();
    // The target graphic's style becomes a favourite of the tool that draws such graphics.
    void copyTargetToToolbar();
    void copyAsType(const QString& type);
    // Writes the graphics, with the labels of their lines, in canvas order as types.
    void copyGraphics(const QList<Graphic*>& graphics, const QStringList& types, double pixelsPerPoint,
                      Pasteboard& pasteboard) override;
    void resetPasteCascade(const Pasteboard& pasteboard);
    void pasteFromPasteboard(const Pasteboard& pasteboard, bool preserveStyle);
    QList<Ref<Graphic>> graphicsFromPasteboard(const Pasteboard& pasteboard, bool preserveStyle);
    Ref<ImageReference> imageReferenceFromPasteboard(const Pasteboard& pasteboard);
    Ref<ShapedGraphic> newGraphicWithImageReference(const Ref<ImageReference>& reference) const;
    void makeNewImageWithReference(const Ref<ImageReference>& reference, QPointF point);
    // A frameless text graphic showing text with its origin at point, added and selected.
    Graphic* newGraphicWithText(const QString& text, QPointF point);
    // A click on empty canvas: the next paste centres the pasted graphics there.
    void setLastMouseClickForPaste(QPointF point);
    // Moves and nudges of pasted graphics carry the cascade on by the same offset.
    void pastedGraphicsMovedBy(QPointF offset);
    int pasteCascadeNumber() const { return m_pasteCascadeNumber; }
    void setPasteImagesAsAliases(bool aliases) { m_pasteImagesAsAliases = aliases; }
    // The selection as script text that makes the graphics again, on the general pasteboard as
    // a string. The text is only written, never run.
    void copyAsAppleScript();

    // --- Place Image (GraphicViewPlaceImage.cpp): image files chosen in an open panel are
    // pasted side by side, copied into the document or linked.
    struct PlaceImageChoice {
        QStringList paths;
        bool asAliases = false; // link the files instead of copying them in
    };
    // The open panel with its copy-or-link choice; nullopt when the user cancels. The program
    // shows a file dialog; tests choose. Null restores the dialog.
    using PlaceImagePanelRunner = std::function<std::optional<PlaceImageChoice>(QWidget* parent, const QStringList& extensions)>;
    static void setPlaceImagePanelRunner(PlaceImagePanelRunner runner);
    void placeImage();
    // What the panel's OK does: pastes the files through a private pasteboard.
    void placeImageDidEnd(const PlaceImageChoice& choice);

    // --- Drop and origin feedback, set by the tracking code.
    void setDropTargetRect(const QRectF& rect, bool draw);
    void setTemporaryOrigin(QPointF origin, bool draw);

    // --- Actions (GraphicViewActions.cpp): the canvas commands the view performs in the
    // responder chain, and their validation.
    bool respondsToAction(const QString& action) const override;
    bool performAction(const QString& action, QObject* sender) override;
    Responder* nextResponder() const override;
    // The canvas's units menu: the drawing scale's units become the item's tag.
    void setCanvasUnits(int units);

    // --- Validation (GraphicViewValidation.cpp).
    // 0: the command cannot run now; 1: it can; 2: the selection does not decide it.
    int validateSelector(const QString& action) const;
    // Menu items also get their check marks and titles, toolbar items their images and labels.
    bool validateMenuItem(MenuItem& item) override;
    bool validateToolbarItem(ToolbarItem& item) override;
    // Whether bringing forward (or sending backward) the unlocked selection would move anything.
    bool canRestack(bool forward) const;
    bool isDocumentReadOnly() const;

    // --- Context menu (GraphicViewContextMenu.cpp): built afresh for each right click or
    // control-click, over a graphic (which becomes the target while the menu is open) or over
    // empty canvas (where a paste from it lands).
    virtual void rightMouseDown(const Event& event) { popupContextMenu(event); }
    virtual void popupContextMenu(const Event& event);
    std::unique_ptr<QMenu> contextMenuForEvent(const Event& event);
    // An item sending action is added only when a responder takes the action and enables the
    // item; null otherwise.
    QAction* addItemWithTitle(const QString& title, const QString& action, const QVariant& object, QMenu* menu);
    QAction* addItemWithTitle(const QString& title, const QString& action, QMenu* menu)
    {
        return addItemWithTitle(title, action, QVariant(), menu);
    }
    void selectAll();
    void deselectAll();

    // --- Structure (GraphicViewStructure.cpp): grouping, locking, the two-state toolbar items.
    // Each names its undo step; grouping and ungrouping change the selection in one change.
    void group();
    // Groups the selection as a subgraph and starts editing its title.
    void groupAsSubgraph();
    // The selected subgraphs that are expanded collapse, those collapsed expand.
    void collapseSubgraph();
    void expandSubgraph();
    void ungroup();
    void ungroupTarget();
    // Dissolves the selected groups among graphics, last first, selecting their members.
    void ungroupGraphics(const QList<Graphic*>& graphics);
    void lock();
    void unlock();
    void lockTarget();
    void unlockTarget();
    void lockGraphics(const QList<Graphic*>& graphics);
    void unlockGraphics(const QList<Graphic*>& graphics);
    // A two-state toolbar item shows what it will run (the image "Group" or "Ungroup", "Locked"
    // or "Unlocked"), set where it is validated; the smart commands read the image back.
    static QString smartItemState(QObject* item);
    void smartGroupUngroup(QObject* item);
    void smartLockUnlock(QObject* item);

    // --- Tables (GraphicViewTables.cpp).
    // The selected solid, unlocked, top-level graphics become one table (fitted to their rows and
    // columns) or, alone, a one-cell table; beeps when the fitter finds no grid.
    void makeTable();
    // A copy of the row (column) of the cell being edited or selected, below it (to its right);
    // the new cell is selected, or its text edited when text was being edited.
    void insertTableRow();
    void insertTableColumn();
    // Adds every cell of the row (column) of that cell to the selection.
    void selectRow();
    void selectColumn();
    // The cell the table commands act on: the graphic being edited, else the first (for
    // validation: the only) selected graphic, when it lies in a table.
    Graphic* tableCommandCell(bool onlySelected) const;

    // --- Arrangement (GraphicViewArrange.cpp).
    // Text inside graphics: 0 left, 1 centre, 2 right, 3 justified; placement 0 top, 1 middle,
    // 2 bottom.
    void alignText(int alignment);
    void placeText(int placement);
    // The selection lined up against its first graphic (alignment and spacing as AlignHelper's).
    void alignSelectionAsRow(int alignment, int spacing);
    void alignSelectionAsColumn(int alignment, int spacing);
    void showGuides();
    void lockGuides();
    void toggleSmartAndDistanceGuides();
    void toggleSmartGuides();
    void toggleDistanceGuides();
    void clearGuides();
    void togglePageBreaks();
    enum class Relationship { Similar, Related, Ancestors, Descendents };
    // The selection becomes the graphics so related to start, in one selection change.
    void selectRelationship(Relationship relationship, const QList<Graphic*>& start);
    // Related graphics of the selection; with nothing selected, of every graphic with a line on
    // a visible, unlocked layer.
    void selectRelated();
    void selectRelationshipToTarget(Relationship relationship);
    // Stacking order within each graphic's own layer run; locked graphics stay where they are.
    void bringGraphicsToFront(const QList<Graphic*>& graphics);
    void bringGraphicsForward(const QList<Graphic*>& graphics);
    void sendGraphicsToBack(const QList<Graphic*>& graphics);
    void sendGraphicsBackward(const QList<Graphic*>& graphics);
    virtual QList<Graphic*> orderedSelectedGraphics() const;
    QList<Graphic*> targetGraphicList() const;
    // Sizes the movable selected graphics to a reference (the first locked selected graphic,
    // else the first movable one that is not a line); true when any bounds changed.
    bool makeSameWidthHeight(bool width, bool height);
    void makeSameSize(bool width, bool height);
    void sizeSelectionToFitImage();
    void makeSelectionNaturalSize();
    void toggleSnapsToGrid();
    void snapsToGridMenuAction(QObject* sender);
    void showsGridMenuAction();
    void gridCenters();
    void adjustSelectionToGrid(bool position, bool size);
    // -1 without texts; else whether the toggle allows hyphenation (1) or forbids it (0),
    // applied to every text when apply is set.
    int allowHyphenation(bool apply);

    // --- Creation and keys: inserting what a tool made, the handles of the selection, the keys
    // the view handles itself, and deleting the selection.
    // Adds the graphic being created to the canvas, has it selected and names the undo "Create".
    void insertCreatedGraphic();
    // Scrolls the edited graphic, else the selected graphics, into sight.
    void scrollSelectionToVisible();
    // The handles of the selection (of the whole selection as one frame when several graphics
    // are selected); none while the selection tool drags a rubber band.
    void drawSelectionHandles(bool rubberBandDrawn);
    // The Delete key: the selected points of a single graphic, else the unlocked selected
    // graphics, each as one undo step; locked graphics stay selected.
    virtual void deleteSelection();

    // --- Text editing: the in-place editor over a graphic's text.
    Graphic* editingGraphic() const override { return m_editingGraphic.get(); }
    QWidget* editorView() const override;
    const TextArea* editingTextArea() const override;
    QWidget* textEditorHost() override { return this; }
    void setEditingGraphic(Graphic* graphic, QWidget* editor) override;
    void startEditingTextArea(TextArea* text, const QPointF* click) override;
    // Edits text with all of it selected.
    virtual void editTextArea(TextArea* text);
    // The editable texts of the selected graphics on visible, unlocked layers, in selection order.
    virtual QList<TextArea*> selectedEditableGraphics() const;
    void selectCurrentText();
    // The next and previous editable text of the canvas in reading order, wrapping around.
    void selectNextText(TextArea* current) override;
    void selectPreviousText(TextArea* current) override;
    // Edits the text of the first selected solid graphic; beeps when there is none.
    void insertNewline();
    void endEditing();
    // The editable texts of graphics on visible, editable layers, top to bottom then left to right.
    static QList<TextArea*> allEditableTextInGraphics(const QList<Ref<Graphic>>& graphics);
    // The canvas takes no typed text of its own (its text-input answers).
    void insertText(const QString& text);
    bool hasMarkedText() const { return false; }
    NSRange markedRange() const { return {NSNotFound, 0}; }
    NSRange selectedRange() const { return {NSNotFound, 0}; }
    qsizetype characterIndexForPoint(QPointF point) const;
    QRectF firstRectForCharacterRange(NSRange range) const;
    quintptr conversationIdentifier() const { return reinterpret_cast<quintptr>(this); }

    // --- Layout, directional selection, diagram growth and shape combination (GraphicViewLayout.cpp).
    // Directions: 0 left, 1 above, 2 right, 3 below.
    Graphic* graphicInDirection(int direction) const;
    bool selectGraphicInDirection(int direction);
    int offsetDirectionForParentGraphicAndSibling(Graphic* parent, Graphic* sibling) const;
    void offsetGraphicFromGraphicInDirection(Graphic* graphic, Graphic* reference, int direction) const;
    void offsetGraphicFromParentAndSibling(Graphic* graphic, Graphic* parent, Graphic* sibling) const;
    Graphic* newGraphicInDirection(int direction, Graphic* oldGraphic);
    QList<Graphic*> newGraphicsInDirection(int direction, bool connected);
    Graphic* newConnectedGraphicInDirection(int direction, Graphic* oldGraphic);
    LineGraphic* newLineBetweenTailAndHead(Graphic* tail, Graphic* head);
    Graphic* newSibling(Graphic* graphic);
    Graphic* newParent(Graphic* graphic);
    Graphic* newChild(Graphic* graphic);
    // The family commands (GraphicViewRelatives.cpp): for each selected graphic that is not a
    // line, in canvas order, a new child, sibling, parent, aunt (a sibling of its parent) or
    // spouse (a second parent of its children); beeps when nothing was made.
    enum class Relative { Child, Sibling, Parent, Aunt, Spouse };
    QList<Graphic*> addRelatives(Relative relative);
    // Several results join the selection; a single one has its first text edited.
    void selectAndEditResults(const QList<Graphic*>& results);
    // Restyle by the canvas's diagram style: the selected graphics, or every graphic; beeps
    // when the canvas has no diagram style.
    bool synchronizeStyle();
    bool reapplyStyle();
    // Single-outline stock shapes get editable points, free-form shapes become custom shapes;
    // beeps when the selection holds both kinds or neither.
    void toggleShapePointsEditable();
    bool formCombinationOfShapes(PathCombination combination);
    bool unionShapes();
    bool subtractShapes();
    bool intersectShapes();
    void removePointsAction();
    // "Layout" on the canvas's undo manager; false with the error when no layout could start.
    bool autoLayoutSelection(KMError* error = nullptr);
    bool autoLayout(KMError* error = nullptr);

    // The profile of the screen the view is on (read again when the view moves to another
    // screen); what the drawing pass matches the document's colours to.
    KAColorProfile* screenColorProfile();

protected:
    bool restyle(bool selectionOnly);
    void createSelectionForModel(KMModel* model) override;
    void selectionWillChange(const Notification& notification) override;
    void selectionDidChange(const Notification& notification) override;
    void modelChanged(const Notification& notification) override;
    void layerInModelChanged(const Notification& notification) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Shift-Tab move between the texts of the canvas, not the focus between widgets.
    bool focusNextPrevChild(bool next) override;
    // --- Creation and keys: pointer movement reaches the current tool (target highlights).
    void mouseMoveEvent(QMouseEvent* event) override;
    // Drags from this and other programs, turned into the dragging information above.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A key press or release as an event of the view: key down or up, or a modifier change.
    void deliverKeyEvent(QKeyEvent* event);

private:
    ZoomScrollView* zoomScrollView() const;
    // Runs work with drawingBounds() answering the bounds walked once at the start. A hold
    // already in place (a fit that a fit's own resizing starts again) is kept, and released by
    // its owner; with a graphic being edited nothing is held, ending the edit may move graphics.
    void withDrawingBoundsHeld(const std::function<void()>& work);
    // The part of the pass drawn in the document's colours: while a document's profile differs
    // from the screen's, it is drawn into a picture of the dirty area, which is then matched to
    // the screen's profile and put on screen. Nothing changes while the two agree.
    struct DisplayMatching;
    void beginDisplayMatching(const QRectF& rect);
    void endDisplayMatching();
    // The part of the pass under the handles: paper, grid, frames, layers and badges, in the
    // document's colours. It leaves the pass's antialiasing shift applied. Returns how many
    // graphics it met.
    qsizetype drawLowerPasses(const QRectF& rect);
    // The lower passes of rect through the frames kept of earlier passes (GraphicViewKeptFrames.cpp):
    // copies them when a frame at this geometry is kept, else draws and, for a frame of the whole
    // visible area worth keeping, keeps what it drew.
    void drawLowerPassesThroughKeptFrames(const QRectF& rect);
    // The multiple-selection frame around the groupable selected graphics.
    void fitVirtualGroup(const QList<Graphic*>& graphics);
    // area (view units) grown by a few window pixels, on whole window pixels.
    void setNeedsDisplayInWholePixelsAround(const QRectF& area);
    void setGraphicsLocked(const QList<Graphic*>& graphics, bool locked);
    void updateRulerlines();
    void applyRulerUnits();
    void drawGridLines(const QRectF& rect);
    void drawPageBreaks(const QRectF& rect);
    void drawOriginMark(QPointF point, const QColor& color);

    MorvaneWindowController* m_controller = nullptr; // owns the view
    KFWeakRef<KMLayer> m_activeLayer;
    QList<KFWeakRef<Graphic>> m_groupableSelectedGraphics; // cache, rebuilt after selection changes
    QList<KFWeakRef<Group>> m_openGroups;
    KFWeakRef<Group> m_innermostOpenGroup;
    bool m_updateGroupableSelectedGraphics = true;
    quint64 m_groupableListBuilds = 0;
    KFWeakRef<Graphic> m_creatingGraphic;
    qint64 m_pasteboardChangeCount = -1;
    int m_pasteCascadeNumber = 0;
    QPointF m_pasteCascadeDelta{9, 9}; // points
    QPointF m_lastPasteLocation;
    KFWeakRef<KMLayer> m_layerOfLastCopyOperation;
    bool m_maybeUseLastMouseClickForPaste = false;
    QPointF m_lastMouseClickLocation;
    bool m_pasteImagesAsAliases = false;
    QList<int> m_selectedKnobs; // ascending, no duplicates
    KFWeakRef<Graphic> m_targetGraphic;
    qint32 m_targetInfo = 0;
    float m_targetHighlightThrob = 0; // 0 … 2
    QTimer m_targetThrobTimer;
    QSizeF m_canvasSize;
    // The drawing bounds while zoomToFit runs: the fitting zoom and the canvas size that follows
    // it both need them, and each is a walk over every graphic. See withDrawingBoundsHeld.
    std::optional<QRectF> m_heldDrawingBounds;
    bool m_initedRulers = false;
    std::array<std::array<float, 3>, 2> m_oldRulerLinePositions{{{-1, -1, -1}, {-1, -1, -1}}};
    QRectF m_nextRulerLineRect;
    double m_zoomLevel = 1.0; // the display scale, device pixels per point
    Ref<Group> m_virtualGroup;
    bool m_disableVirtualGroup = false;
    KFWeakRef<Group> m_temporaryActionGroup;
    QRectF m_dropTargetRect;
    bool m_drawTheDropTargetRect = false;
    bool m_haveAlreadyInvalidatedVirtualGroup = false;
    // While an undo or redo step replays, each graphic it changes is redisplayed as usual, but
    // the multiple-selection frame is redisplayed once before and once after the step, and the
    // graphics it takes off the canvas leave the selection in one change at its end: a step
    // over thousands of graphics then walks the selection a fixed number of times.
    void observeUndoReplays(KMModel* model);
    void undoReplayWillStart();
    void undoReplayDidEnd();
    // Takes graphics off the canvas out of the selection, at once or at the replay's end.
    void deselectDepartedGraphics(const QList<Graphic*>& departed);
    void noteReplayTouching(bool touchesSelection);
    bool m_replayingUndo = false;
    bool m_replayTouchedSelection = false;
    QList<KFWeakRef<Graphic>> m_replayDeparted;
    // The container of each selected graphic as the step starts: a step that puts selected
    // graphics into a closed group (the undo of an ungroup) leaves that group selected instead.
    QHash<const Graphic*, const Graphic*> m_replaySelectedContainers;
    QPointF m_temporaryOrigin;
    bool m_drawTheTemporaryOrigin = false;
    std::optional<Event> m_activationMouseEvent;
    Ref<KAColorProfile> m_screenColorProfile;
    QPointer<QScreen> m_screenColorProfileScreen;
    std::shared_ptr<DisplayMatching> m_displayMatching; // during a pass that matches colours
    bool m_becomingFirstResponder = false;
    EventSource* m_eventSource = nullptr;
    QList<Ref<Graphic>> m_temporaryDropableGraphics;

    // Select and track, moving and nudging.
    void trackSelectionKnob(int knob, const Event& event, const QList<Graphic*>& groupable);
    bool growDiagramAtPoint(QPointF point, const Event& event);
    void clickGraphic(Graphic* hit, QPointF point, bool toggle, bool shift);
    void showMoveTip(Graphic* graphic, QPointF startPosition);
    void nudgeForKey(const Event& event);
    QPointF m_arrowKeyMoveGuideDelta; // what the guides held back of a run of nudges
    Ref<KMGuideCache> m_arrowKeyMoveGuideCache; // the guide cache of a run of nudges
    QList<Ref<KMGuide>> m_activeGuides;
    bool m_arrowKeyRunInProgress = false;
    bool m_nudgeKeyIsRepeat = false; // the key-down being handled is an automatic repeat
    QTimer m_arrowKeyMoveGuideTimer;

    // Text editing.
    void hideEvent(QHideEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void editTextAt(const QList<TextArea*>& texts, TextArea* current, int step);
    KFWeakRef<Graphic> m_editingGraphic;
    QPointer<QWidget> m_editorView;
    KFWeakRef<Graphic> m_nonRetainedEditingGraphicAtTheStartOfMouseDown;
};
