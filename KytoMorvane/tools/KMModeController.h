#pragma once
// Decides which tool is current in one document window and hands the canvas view's events to
// it: tool buttons, stickiness ("Sticky Behavior"), temporary tools chosen by holding a hot key,
// digits that choose tools, the return to the selection tool after a one-shot use, selection of
// newly created graphics, the tools menu, and styles dropped on the buttons. Main thread only.
#include "tools/StickyMatrixDelegate.h"

#include "KytoFoundation/Ref.h"

#include "AppKit/Font.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

struct Event;
class Graphic;
class GraphicView;
class KMModeControllerHost;
class KMTool;
class KMToolManager;
class QMenu;
class StickyMatrix;

class KMModeController : public StickyMatrixDelegate {
public:
    // A window's controller (host may be null until the window is set up). The tools come from
    // manager, the shared one when none is given.
    explicit KMModeController(KMModeControllerHost* host, KMToolManager* manager = nullptr);
    KMModeController(const KMModeController&) = delete;
    KMModeController& operator=(const KMModeController&) = delete;
    ~KMModeController() override;

    void setController(KMModeControllerHost* host);
    KMModeControllerHost* controller() const { return m_host; }
    KMTool* currentTool() const { return m_currentTool; }
    bool isSticky() const { return m_isSticky; }
    StickyMatrix* matrixView() const { return m_toolButtons.get(); }
    // The controller's current tool and stickiness as another controller sets them: no
    // notification, only the buttons follow.
    void setIsStickyDirectly(bool sticky) { m_isSticky = sticky; }
    void setCurrentToolDirectly(KMTool* tool);
    // The tools shown: in a read-only document only the read-only ones, "Browse" first.
    QList<KMTool*> tools() const;
    KMToolManager& toolManager() const { return *m_manager; }

    // --- Events of the canvas view.
    void mouseDown(const Event& event, GraphicView* view);
    void otherMouseDown(const Event& event, GraphicView* view);
    void flagsChanged(const Event& event, GraphicView* view);
    void mouseMoved(const Event& event, GraphicView* view);
    // True when the key chose a tool (the view then does not handle it).
    bool handleKeyDown(const Event& event);
    bool handleKeyUp(const Event& event);
    // The same, as the canvas view calls them (keys choose tools whichever view has them).
    bool handleKeyDown(const Event& event, GraphicView*) { return handleKeyDown(event); }
    bool handleKeyUp(const Event& event, GraphicView*) { return handleKeyUp(event); }
    void graphicViewPerformedMouseDown();
    // The view inserted a graphic a tool created.
    void graphicViewDidCreateGraphic(Graphic* graphic);
    // Graphics made while a sticky, inspected tool was current, waiting for the selection tool.
    QList<Graphic*> graphicsToBeSelected() const;

    // --- Choosing tools.
    KMTool* toolWithLabel(const QString& label) const;
    KMTool* toolForChar(char16_t character) const;
    void switchToToolWithLabel(const QString& label, bool overrideSticky);
    void switchToTemporaryTool(KMTool* tool);
    void switchFromTemporaryTool(KMTool* tool);
    KMTool* lastRealTool() const { return m_lastRealTool; }
    void switchToSelectionMode();
    // The buttons' action.
    void selectToolAction();
    // The tools menu's action: the item's tag is the tool's index.
    void selectToolByMenuItem(int tag);
    void selectedToolDidChange();
    void setCurrentCursor();

    // --- Buttons, menu and notifications.
    void createStickyMatrix();
    void resetCellImages();
    void activeToolsChanged();
    QMenu* modeMenu();
    void menuForCell(QMenu* menu, int row, int column) override;
    void toolDefaultsWereReset();
    void appDidResignActive();
    void appDidBecomeActive();
    void appWillTerminate();

    // --- Services for other parts of the program.
    // The selected prototype of the first line tool and of the first text tool.
    Graphic* linePrototype() const;
    Graphic* textToolPrototype() const;
    // The font and colour of the first character of the text tool's prototype: the window's
    // defaults for new text (the application font and black when there is none).
    Font defaultFontFromTextToolPrototype() const;
    QColor defaultTextColorFromTextToolPrototype() const;
    void addInspectedObjects(QList<Graphic*>& objects) const;
    // The tool that makes graphics like this one, or null.
    KMTool* toolForGraphic(const Graphic* graphic) const;
    // The graphic's style becomes a new favourite of the tool that makes such graphics.
    void addGraphicToFavorites(Graphic* graphic);

    // --- Graphics and styles dropped on the buttons.
    DragOperation draggingEntered(const QMimeData& data, QPointF location) override;
    DragOperation draggingUpdated(const QMimeData& data, QPointF location) override;
    void draggingExited() override;
    void concludeDragOperation(const QMimeData& data, QPointF location) override;

private:
    GraphicView* graphicView() const;
    bool isReadOnlyDocument() const;
    KMTool* toolUnderDragLocation(QPointF location) const;
    DragOperation dragOperation(const QMimeData& data, QPointF location) const;
    void rebuildModeMenu();

    KMModeControllerHost* m_host = nullptr;
    KMToolManager* m_manager = nullptr;
    std::unique_ptr<StickyMatrix> m_toolButtons;
    std::unique_ptr<QMenu> m_modeMenu;
    QList<Ref<Graphic>> m_graphicsToBeSelected;
    KMTool* m_currentTool = nullptr;
    bool m_isSticky = false;
    KMTool* m_lastRealTool = nullptr;
    bool m_lastToolWasSticky = false;
    QList<Ref<Graphic>> m_temporaryDroppableGraphics;
};
