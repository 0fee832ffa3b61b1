/*
 * Keeps a PaletteView child filling the tile's content rectangle and passes sizes, selection and
 * presses on to it. The base class handles the reference and the title bar; each height given here
 * is the child's plus the title's.
 */
#include "stencils/KMStencilView.h"

#include "stencils/PaletteView.h"

#include "graphics/KMSelection.h"

#include <QResizeEvent>

KMStencilView::KMStencilView(QWidget* parent) : KMAbstractStencilView(parent)
{
    m_paletteView = new PaletteView(contentRect(), this);
}

KMStencilView::~KMStencilView()
{
    // The view lets go of the canvas before the stencil document can.
    m_paletteView->setGraphModel(nullptr);
}

void KMStencilView::setResourceReference(const Ref<ResourceReference>& reference, unsigned modelIndex)
{
    // The base goes first, so that model() already gives the new canvas when the child receives
    // it.
    KMAbstractStencilView::setResourceReference(reference, modelIndex);
    m_paletteView->setGraphModel(model());
    tile();
}

qreal KMStencilView::heightForWidth(qreal width) const
{
    return referenceTitleHeight() + m_paletteView->heightForWidth(width);
}

QSizeF KMStencilView::idealSize() const
{
    const QSizeF content = m_paletteView->contentSize();
    return QSizeF(content.width(), content.height() + referenceTitleHeight());
}

void KMStencilView::tile() { m_paletteView->setGeometry(contentRect().toRect()); }

void KMStencilView::resizeEvent(QResizeEvent* event)
{
    KMAbstractStencilView::resizeEvent(event);
    tile();
}

QList<Graphic*> KMStencilView::selectedGraphics() const { return m_paletteView->selectedGraphics(); }

void KMStencilView::setSelectedGraphics(const QList<Graphic*>& graphics)
{
    // Without a selection object the request is dropped.
    if (KMSelection* selection = m_paletteView->selection())
        selection->clearAndSelectGraphics(graphics);
}

void KMStencilView::mouseDown(const Event& event)
{
    if (!parentWidget())
        return;
    setFocus(Qt::MouseFocusReason);
    // A press on the canvas goes to the stencil document view; on the title bar, to the title.
    if (contentRect().contains(pointOf(event))) {
        // The child borrows the tile's event source just for this press, and the position is moved
        // into its coordinates: with the content at (0, 20), a press at (30, 50) arrives as (30,
        // 30).
        m_paletteView->setEventSource(eventSource());
        m_paletteView->mouseDown(Event::mouse(event.type, m_paletteView->mapFrom(this, pointOf(event)),
                                              event.modifierFlags, event.clickCount));
        m_paletteView->setEventSource(nullptr);
        return;
    }
    KMAbstractStencilView::mouseDown(event);
}
