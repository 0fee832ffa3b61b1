#pragma once
// Lines graphics up in a row or a column: their edges or centres against a reference (the first
// of them, a single locked one among them, or the canvas), spaced by the canvas's spacing or
// spread evenly, and names the undo step. Holds nothing between calls.
#include <QList>

class Graphic;
class KMModel;

class AlignHelper {
public:
    // Row alignment: -1 none, 0 top edges, 1 centres, 2 bottom edges; column alignment: -1 none,
    // 0 left edges, 1 centres, 2 right edges.
    enum Spacing { KeepPositions = 0, CanvasSpacing = 1, Distribute = 2 };

    // The locked graphics, in order.
    static QList<Graphic*> lockedGraphics(const QList<Graphic*>& graphics);
    // The movable graphics that are not line labels, in order.
    static QList<Graphic*> alignableGraphics(const QList<Graphic*>& graphics);
    // The movable graphics, in order.
    static QList<Graphic*> moveableGraphics(const QList<Graphic*>& graphics);

    // toPage aligns against the canvas instead of the first graphic. Names the undo step only
    // when there was something to arrange.
    void makeRow(int alignment, int spacing, const QList<Graphic*>& graphics, KMModel* model, bool toPage) const;
    void makeColumn(int alignment, int spacing, const QList<Graphic*>& graphics, KMModel* model, bool toPage) const;

private:
    void arrange(bool row, int alignment, int spacing, const QList<Graphic*>& graphics, KMModel* model, bool toPage) const;
};
