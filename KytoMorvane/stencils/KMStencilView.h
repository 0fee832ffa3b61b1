#pragma once
// The stencil tile that shows one stencil canvas as it was laid out, live, in a stencil document
// view below the title bar. Graphics are selected and dragged out of that view.
#include "stencils/KMAbstractStencilView.h"

class PaletteView;

class KMStencilView : public KMAbstractStencilView {
public:
    explicit KMStencilView(QWidget* parent = nullptr);
    ~KMStencilView() override;

    using QWidget::heightForWidth;
    qreal heightForWidth(qreal width) const override;
    QSizeF idealSize() const override;
    // Also shows the canvas in the stencil document view.
    void setResourceReference(const Ref<ResourceReference>& reference, unsigned modelIndex = 0) override;

    PaletteView* paletteView() const { return m_paletteView; }
    QList<Graphic*> selectedGraphics() const override;
    void setSelectedGraphics(const QList<Graphic*>& graphics) override;
    // Gives the stencil document view the content rectangle.
    void tile();

    void mouseDown(const Event& event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    PaletteView* m_paletteView = nullptr; // a child widget
};
