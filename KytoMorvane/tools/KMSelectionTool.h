#pragma once
// The home tool of every editable window: the canvas view selects, moves, rubber-bands and
// drags knobs when this tool hands it a mouse-down. The tool itself chooses the cursor: a
// resize cursor over a knob that follows the graphic's rotation, a rotate cursor with Command
// over a rotatable selection, and a guide over an orthogonal line's middle segment.
#include "tools/KMTool.h"

#include <optional>

class KMSelectionTool : public KMTool {
public:
    // Knob types the canvas view reports: 0 none, 1-8 the frame's handles from top-left
    // anticlockwise, -2 a point of a line, 100/101 the vertical/horizontal middle segment of an
    // orthogonal line.
    static constexpr int kNoKnob = 0;
    static constexpr int kLinePointKnob = -2;
    static constexpr int kVerticalMiddleSegmentKnob = 100;
    static constexpr int kHorizontalMiddleSegmentKnob = 101;

    QString label() const override { return QStringLiteral("Selection"); }
    QString localizedLabel() const override;
    QString toolTip() const override;
    quint32 toolMask() const override { return 0x1; }
    bool alwaysSticky() const override { return true; }
    bool acceptsMouseMovedEvents() const override { return true; }
    QImage image() override;

    // The cursor image for a knob (already adjusted for rotation); the rotate images when
    // command is set and the graphic can rotate.
    static QString imageNameForKnob(int knob, bool graphicCanRotate, bool command);
    // The knob whose handle shows at the place of knob on a graphic turned by rotation degrees.
    static int adjustedKnob(int knob, int rotation);
    // The named cursor image with its hot spot at its centre; none when there is no such image.
    static std::optional<Cursor> createCursorForKnobWithImageName(const QString& name);
    // The arrow for no knob; otherwise the cached cursor for the adjusted knob's image.
    static Cursor cursorForKnob(int knob, const Graphic* graphic, bool command);
    // The same for a knob of a frame turned by rotation degrees; rotate picks the rotate images.
    static Cursor cursorForTurnedKnob(int knob, int rotation, bool rotate);

    // The cursor for where the pointer is now: the arrow while a gesture runs or outside the
    // visible part, else the cursor of the knob under it (rotate cursors with Command held).
    Cursor cursorForGraphicView(GraphicView* view) override;
    // With Command over an orthogonal line's middle segment, the route a drag there would reset
    // to shows as a guide.
    static void addGuidesForKnob(int knob, bool command, GraphicView* view);

    // The canvas view runs the whole gesture (select, move, rubber band, knobs, double click).
    void mouseDown(const Event& event, GraphicView* view) override;
    // Moving and modifier changes set the cursor again.
    void mouseMoved(const Event& event, GraphicView* view) override;
    void flagsChanged(const Event& event, GraphicView* view) override;
    // The selected graphics are redrawn, so that their handles show.
    void becomeActiveToolInView(GraphicView* view) override;

    bool mouseIsDown() const { return m_mouseIsDown; }

private:
    bool m_mouseIsDown = false;
};
