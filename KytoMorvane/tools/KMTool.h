#pragma once
// The interface every editing tool answers, with a neutral answer for each operation, so that the
// mode controllers, the tool buttons and the canvas view talk to any tool alike. One object per
// tool lives for the whole process (made by KMToolManager); nothing else owns or frees tools.
#include "AppKit/Cursor.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

struct Event;
class Graphic;
class GraphicView;
class KMAbstractDrawingView;
class QMenu;

class KMTool {
public:
    KMTool() = default;
    KMTool(const KMTool&) = delete;
    KMTool& operator=(const KMTool&) = delete;
    virtual ~KMTool();

    // Called once by the tool manager after making the tool (tools that load state do it here).
    virtual void toolWasMade() {}

    // Current only while its hot key is held (set by the mode controller).
    bool isTemporary() const { return m_isTemporary; }
    void setIsTemporary(bool temporary) { m_isTemporary = temporary; }

    // The first character of the tool's entry in "Tool Hot Keys", read on every call; 0 for none.
    char16_t hotKey() const;
    // The hot key as the tool tip shows it: the word "Space" for the space bar.
    QString toolTipHotKeyString() const;

    virtual bool isInspectable() const { return false; }
    // Shows the tool in the inspectors (the inspectors of preferredInspectors made visible).
    void inspectStyle();
    // Posts ToolPreferencesChanged and the inspectors' reload when the flag changes.
    void setInspectTool(bool inspect);
    bool isInspecting() const { return m_inspectTool; }
    virtual QStringList preferredInspectors() const { return {}; }
    // Tools that change nothing answer true; only those serve read-only documents.
    virtual bool isReadOnly() const { return false; }
    // True when "Sticky Behavior" is 0; the selection tool always.
    virtual bool alwaysSticky() const;
    virtual bool hasPopup() const { return false; }
    virtual void resetDefaults() {}
    // The button image; empty in the base class.
    virtual QImage image() { return m_image; }
    // The untranslated name that identifies the tool everywhere.
    virtual QString label() const { return {}; }
    virtual QString localizedLabel() const { return {}; }
    virtual quint32 toolMask() const { return 0; }
    virtual QString toolTip() const { return localizedLabel(); }
    virtual Cursor cursorForGraphicView(GraphicView* view);
    // A tool that answers true has done its special action (Shift- or Command-click on its
    // button) and the mode controller returns to the selection tool.
    virtual bool performToolDoubleClickActionForGraphicView(GraphicView* view);
    // Graphics through which the tool is being inspected; empty when it is not.
    virtual QList<Graphic*> inspectableGraphics() const { return {}; }
    virtual bool acceptsMouseMovedEvents() const { return false; }
    virtual void mouseDown(const Event& event, GraphicView* view);
    virtual void mouseMoved(const Event& event, GraphicView* view);
    virtual void flagsChanged(const Event& event, GraphicView* view);
    // Presses of the third mouse button; only the hand tool acts on them.
    virtual void otherMouseDown(const Event& event, GraphicView* view);
    // A tool with a pop-up fills its button's menu.
    virtual void popupMenu(QMenu* menu, GraphicView* view);
    // True would mean the tool drew the graphic's handles itself; no tool does.
    virtual bool drawHandlesForGraphic(Graphic* graphic, KMAbstractDrawingView* view);
    virtual void becomeActiveToolInView(GraphicView* view);
    virtual bool allowsDuplicateStyle() const { return false; }
    virtual bool allowsRemoveStyle() const { return false; }
    virtual void duplicateStyle() {}
    virtual void removeStyle() {}
    virtual bool canApplyStyle(const QVariantMap& style) const;
    virtual void applyStyle(const QVariantMap& style);
    // Whether this is the divider that folds the tool row (the kind test of the buttons).
    virtual bool isDivider() const { return false; }
    // Whether this is a creation tool that copies prototypes (KMGraphicTool).
    virtual bool isGraphicTool() const { return false; }

    // Where inspectStyle asks for inspectors to be shown (installed by the inspectors).
    using InspectorsVisibilityHook = std::function<void(const QStringList& inspectorIdentifiers)>;
    static void setForceInspectorsVisibleHook(InspectorsVisibilityHook hook);

protected:
    // The cached button image of tools that render one.
    QImage m_image;

private:
    bool m_isTemporary = false;
    bool m_inspectTool = false;
};
