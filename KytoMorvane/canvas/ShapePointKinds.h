#pragma once
// The unlocked shaped graphics of a selection that can switch between editable points and a
// custom shape: free-form shapes (made custom) and stock shapes of one outline (made editable).
#include <QList>

class Graphic;
class ShapedGraphic;

struct ShapePointKinds {
    QList<ShapedGraphic*> freeForm;
    QList<ShapedGraphic*> singlePathStock;

    static ShapePointKinds ofGraphics(const QList<Graphic*>& graphics);
};
