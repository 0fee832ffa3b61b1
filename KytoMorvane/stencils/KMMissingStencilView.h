#pragma once
// The tile shown in place of a stencil whose file cannot be found: a title bar naming the stencil
// as missing over a strip of empty background. It has no canvas, no selection and no drag.
#include "stencils/KMAbstractStencilView.h"

class KMMissingStencilView : public KMAbstractStencilView {
public:
    static constexpr qreal kContentHeight = 12; // points below the title bar

    using KMAbstractStencilView::KMAbstractStencilView;
    using QWidget::heightForWidth;

    // The title shown: the stencil's, marked "File Missing".
    void setTitle(const QString& stencilTitle);
    QString missingTitle() const { return m_title; }
    QImage stencilIcon() const override;
    void setupControls() override {}
    GraphDocument* document() const override { return nullptr; }
    qreal heightForWidth(qreal width) const override;

    // Never with a canvas title: there is no canvas.
    QString titleText() const override { return m_title; }

private:
    QString m_title;
};
