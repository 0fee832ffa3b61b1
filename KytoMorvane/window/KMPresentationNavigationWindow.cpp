/*
 * Draws the strip's see-through black backdrop and sets up a window that floats above others
 * without taking focus.
 */
#include "window/KMPresentationNavigationWindow.h"

#include <QPainter>

KMPresentationNavigationWindow::KMPresentationNavigationWindow(const QRect& contentRect)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("KytoMorvane Presentation Navigation"));
    // A null rectangle, the default argument, leaves the geometry to Qt.
    if (!contentRect.isNull())
        setGeometry(contentRect);
    // Invisible until the presentation has faded in.
    setWindowOpacity(0.0);
}

QColor KMPresentationNavigationWindow::backgroundColor() { return QColor::fromRgbF(0, 0, 0, float(kBackgroundAlpha)); }

void KMPresentationNavigationWindow::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    // Replaces the pixels, alpha included, instead of blending, so the backdrop's alpha is 0.4
    // whatever was there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), backgroundColor());
}
