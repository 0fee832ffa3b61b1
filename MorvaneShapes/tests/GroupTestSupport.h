#pragma once
// Fixtures of the group tests: a labelled magnetic square that paints its bounds and is hit
// within its padding, and a canvas with such squares on it.
#include "CanvasTestSupport.h"

#include "graphics/Group.h"
#include "graphics/KMMagneticGraphic.h"
#include "KytoFoundation/RefList.h"

#include <QPainter>
#include <QStringList>

namespace GroupTest {

class Square : public KMMagneticGraphic {
public:
    explicit Square(QString label = {}, QColor color = Qt::black) : label(std::move(label)), color(color) {}
    bool isHitByPoint(QPointF point, qreal padding) const override
    {
        return frame().adjusted(-padding, -padding, padding, padding).contains(point);
    }
    void drawInView(KMAbstractDrawingView* view) override
    {
        if (QPainter* painter = view->painter())
            painter->fillRect(bounds(), color);
    }
    QString label;
    QColor color;
};

inline Ref<Square> square(const QString& label, const QRectF& bounds, QColor color = Qt::black)
{
    Ref<Square> s = Graphic::create<Square>(label, color);
    s->reallySetBounds(bounds);
    return s;
}

// The labels of graphics, "G" for a group, "?" for anything else.
inline QStringList memberLabels(const QList<Ref<Graphic>>& graphics)
{
    QStringList list;
    for (const Ref<Graphic>& g : graphics) {
        if (auto* s = dynamic_cast<Square*>(g.get()))
            list.append(s->label);
        else
            list.append(dynamic_cast<Group*>(g.get()) ? QStringLiteral("G") : QStringLiteral("?"));
    }
    return list;
}

inline QList<Graphic*> rawList(const QList<Ref<Graphic>>& graphics)
{
    return rawPointers(graphics);
}

// A canvas holding 100-point squares named by the letters given, front-most first, side by side
// from the origin.
struct SquaresOnCanvas : CanvasTest::CanvasFixture {
    explicit SquaresOnCanvas(const QString& names)
    {
        QList<Ref<Graphic>> list;
        for (qsizetype i = 0; i < names.size(); ++i) {
            Ref<Square> s = square(names.mid(i, 1), QRectF(100 * i, 0, 100, 100));
            shapes.append(s);
            list.prepend(s);
        }
        // The canvas inserts one after the other at the index: back-most first.
        canvas->insertGraphics(list, 0, canvas->layers().first().get());
        undo()->removeAllActions();
    }
    Graphic* operator[](int i) const { return shapes.at(i).get(); }
    QStringList onCanvas() const { return memberLabels(canvas->graphics()); }
    QList<Ref<Square>> shapes;
};

} // namespace GroupTest
