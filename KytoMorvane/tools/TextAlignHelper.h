#pragma once
// Sets the horizontal alignment and the vertical placement of the text inside graphics, and
// tells whether a selection has text to align or place.
#include <QList>

class Graphic;
class UndoManager;

class TextAlignHelper {
public:
    // 0 left, 1 centre, 2 right, 3 justified: every editable text of the graphics and of their
    // members. Names the step "Alignment" on undo (when given).
    void align(int alignment, const QList<Graphic*>& graphics, UndoManager* undo) const;
    // 0 top, 1 middle, 2 bottom: every unlocked solid graphic among the graphics, descending into
    // unlocked groups. Names the step "Alignment" on undo (when given).
    void place(int placement, const QList<Graphic*>& graphics, UndoManager* undo) const;
    static bool canAlignGraphics(const QList<Graphic*>& graphics);
    static bool canPlaceGraphics(const QList<Graphic*>& graphics);
};
