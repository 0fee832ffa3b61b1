#pragma once
// The panel of the presentation's thumbnail strip: borderless, translucent black, never taking
// the keyboard (keys stay with the presentation), tucked below the screen's bottom edge until the
// pointer comes down to it.
#include <QWidget>

class KMPresentationNavigationWindow : public QWidget {
public:
    static constexpr qreal kBackgroundAlpha = 0.4;

    explicit KMPresentationNavigationWindow(const QRect& contentRect = QRect());

    // Whether the strip is slid up into the screen.
    bool isShowing() const { return m_isShowing; }
    void setIsShowing(bool showing) { m_isShowing = showing; }
    static QColor backgroundColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isShowing = false;
};
