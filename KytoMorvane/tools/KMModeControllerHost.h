#pragma once
// What a mode controller asks of the document window it serves (the window controller, which
// forwards to its canvas view): the canvas view handed to the tools, the document's state, and
// the few things the controller does to the view when the tool changes.
class Cursor;
class GraphicView;
class KMModel;
class KMSelection;

class KMModeControllerHost {
public:
    virtual ~KMModeControllerHost() = default;

    // The window's canvas view; null while the window is not visible (tools then get nothing).
    virtual GraphicView* graphicView() const = 0;
    // Whether the document answers readOnly (only read-only tools are offered then).
    virtual bool isDocumentReadOnly() const = 0;
    // The canvas the window shows.
    virtual KMModel* currentModel() const = 0;
    // The canvas view's selection; null without a view.
    virtual KMSelection* selection() const = 0;
    // Drops the view's highlighted target graphic.
    virtual void clearTargetGraphic() = 0;
    // Ends any in-place text editing in the view.
    virtual void endEditing() = 0;
    // Makes the cursor the document cursor of the view's scroll view.
    virtual void setDocumentCursor(const Cursor& cursor) = 0;
    // Re-fits the toolbar item that holds the tool buttons.
    virtual void resetModeBar() {}
};
