#pragma once
// Fixtures of the solid and shaped graphic tests: a shaped graphic on or off a canvas, and a
// view that selects knobs and graphics.
#include "TestSupport.h"
#include "CanvasTestSupport.h"
#include "LineTestSupport.h"
#include "TextAreaTestSupport.h"

#include "graphics/KMSelection.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "lines/KMLabelConnection.h"
#include "images/ImageReference.h"
#include "shapes/Shape.h"

#include "Graphics/Image.h"

#include <QCoreApplication>
#include <QImage>

#include "Foundation/UserDefaults.h"

namespace SolidTest {

using TestShape = ShapedGraphic;

inline Ref<TestShape> shape(const QRectF& bounds = QRectF(10, 20, 100, 50), const QString& name = {})
{
    Ref<TestShape> g = Graphic::create<TestShape>();
    if (!name.isEmpty())
        g->setShape(Shape::shapeWithShapeName(name));
    g->setBounds(bounds);
    return g;
}

// A 20 × 10 shape on the canvas labelling a line of the canvas, a given way along it.
struct LabelledLine : LineTest::LineCanvas {
    LabelledLine(const QList<QPointF>& points, float position) : line(add(LineTest::line(points))), label(shape(QRectF(0, 0, 20, 10)))
    {
        add(label);
        label->setLabelConnection(line->newLabelConnectionAtPosition(position));
    }
    LineGraphic* line;
    Ref<TestShape> label;
};

// Ends the current event: the undo manager closes the event's group, so that what follows is
// undone on its own.
inline void endEvent()
{
    QCoreApplication::processEvents();
}

// Puts the graphic on the fixture's canvas with a clean undo history.
inline void place(CanvasTest::CanvasFixture& f, const Ref<Graphic>& g)
{
    {
        CanvasTest::UndoStep step(f.document.get());
        f.canvas->insertGraphic(g, 0, nullptr);
    }
    f.undo()->removeAllActions();
}

// A reference holding a small PNG of one colour, with its bytes, so that it travels in archives.
inline Ref<ImageReference> pngReference(QColor color, QSize size = QSize(4, 4))
{
    QImage pixels(size, QImage::Format_ARGB32);
    pixels.fill(color);
    Ref<ImageReference> reference = makeRef<ImageReference>();
    reference->setOriginalData(TestSupport::pngData(pixels), QStringLiteral("png"), Image::imageWithBitmap(pixels));
    return reference;
}

// A drawing view of a canvas with a selection and a selected knob.
class SelectingView : public RenderingView {
public:
    explicit SelectingView(KMModel* canvas) { m_selection.setGraphModel(canvas); }
    KMSelection* selection() const override { return const_cast<KMSelection*>(&m_selection); }
    QList<int> selectedKnobs() const override { return m_knobs; }
    void setSelectedKnob(int knob) override { m_knobs = {knob}; }

private:
    KMSelection m_selection;
    QList<int> m_knobs;
};

// Sets a user default for the scope and puts back the old value.
class ScopedDefault {
public:
    ScopedDefault(const QString& key, const QVariant& value)
        : m_key(key), m_old(UserDefaults::standardUserDefaults().objectForKey(key))
    {
        UserDefaults::standardUserDefaults().registerDefaults({{key, value}});
    }
    ~ScopedDefault() { UserDefaults::standardUserDefaults().registerDefaults({{m_key, m_old}}); }

private:
    QString m_key;
    QVariant m_old;
};

} // namespace SolidTest
