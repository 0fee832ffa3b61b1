#pragma once
// The stencil browser's graphics pane: one panel per graphic selected in the stencil tiles,
// stacked at the pane's width, or a single "No Selection" panel when none is.
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QWidget>

class Graphic;
class KMStencilGraphicView;

class KMMultipleStencilGraphicView : public QWidget {
public:
    static constexpr qreal kMinimumWidth = 100; // points

    explicit KMMultipleStencilGraphicView(QWidget* parent = nullptr);
    ~KMMultipleStencilGraphicView() override;

    QList<Graphic*> graphics() const;
    void setGraphics(const QList<Graphic*>& graphics);
    // Rebuilds the panels for the current graphics and stacks them.
    void resetSubviews();
    const QList<KMStencilGraphicView*>& panels() const { return m_panels; }
    // Stacks the panels at the visible width, each as high as it asks; the pane is at least as
    // high as what is visible.
    void tile();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    qreal visibleWidth() const;
    qreal visibleHeight() const;

    QList<Ref<Graphic>> m_graphics;
    QList<KMStencilGraphicView*> m_panels;
    bool m_tiling = false;
};
