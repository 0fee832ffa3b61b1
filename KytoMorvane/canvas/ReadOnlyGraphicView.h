#pragma once
// The canvas view of a document opened read-only: it draws, scrolls, zooms and hit-tests like the
// editable view, but keeps no selection, accepts no drops, edits nothing and refuses every
// editing command.
#include "canvas/GraphicView.h"

class ReadOnlyGraphicView : public GraphicView {
public:
    explicit ReadOnlyGraphicView(const QRectF& frame = QRectF(0, 0, 100, 100), QWidget* parent = nullptr);

    // The commands a read-only canvas refuses whatever the document says (copy, zoom, printing
    // and moving between canvases stay).
    static bool shouldBeDisabled(const QString& action);

    QList<Graphic*> selectedGraphics() const override { return {}; }
    QList<Graphic*> orderedSelectedGraphics() const override { return {}; }
    QList<Graphic*> groupableSelectedGraphics() override { return {}; }
    QList<TextArea*> selectedEditableGraphics() const override { return {}; }
    // A click, drag or double click selects, moves and edits nothing.
    void selectAndTrackMouseWithEvent(const Event& event) override { Q_UNUSED(event); }
    void editTextArea(TextArea* text) override { Q_UNUSED(text); }
    void deleteSelection() override {}
    void moveSelectedGraphicsByPoint(QPointF offset) override { Q_UNUSED(offset); }
    void rightMouseDown(const Event& event) override { Q_UNUSED(event); }
    void popupContextMenu(const Event& event) override { Q_UNUSED(event); }
    bool rulerUsurpMouseDown(RulerView* ruler, QMouseEvent* event) override;
    bool performAction(const QString& action, QObject* sender) override;
    bool validateMenuItem(MenuItem& item) override;
    bool validateToolbarItem(ToolbarItem& item) override;
};
