// A shaped graphic while it is being created: the frame of its text area shows where typing will
// go.
#include "graphics/ShapedGraphic.h"

#include "graphics/KMAbstractDrawingView.h"
#include "text/TextArea.h"

#include "AppKit/Color.h"

#include <QPainter>

void ShapedGraphic::drawInView(KMAbstractDrawingView* view)
{
    QPainter* painter = view ? view->painter() : nullptr;
    if (!isCreating() || !drawTextCreationBox() || !painter) {
        SolidGraphic::drawInView(view);
        return;
    }
    const qreal m = kCreationBoxMargin;
    painter->save();
    painter->setClipRect(frame().adjusted(-m, -m, m, m), Qt::IntersectClip);
    SolidGraphic::drawInView(view);
    if (TextArea* text = textArea()) {
        QPen pen(Color::knobColor().toQColor(), 0); // one device pixel at any zoom
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(text->textBounds().adjusted(-m, -m, m, m));
    }
    painter->restore();
}

void ShapedGraphic::drawTextInView(KMAbstractDrawingView* view)
{
    if (isCreating() && autosizing() == AutosizingFitOneLine)
        return;
    SolidGraphic::drawTextInView(view);
}
