#pragma once
// A view that stacks its subviews top to bottom at its full width, each as high as it asks to be
// at that width (heightForWidth), inside a scroll view: the base of the stencil browser's tiles.
#include <QWidget>

class KMTiledView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 100; // points

    explicit KMTiledView(QWidget* parent = nullptr);

    // Lays the subviews out: the enclosing scroll view's content width (at least kMinimumWidth),
    // each subview below the one before; the view grows to hold them or to fill the content.
    void tile();
    // Gives subview the view's width and the height it asks for at it, then tiles.
    void refreshSubView(QWidget* subview);
    void refreshSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize contentSize() const;
    bool m_tiling = false; // the view's own size change while tiling lays out nothing again
};
