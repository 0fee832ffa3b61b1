/*
 * Shows a colour and, while active, exchanges it with the shared panel. At most one well sits in
 * activeWellSlot(), and activate() and deactivate() keep that slot, m_active and the panel's
 * target in agreement. Colours go out to the panel through setColor() and come back through
 * takeColorFromPanel(), which alone emits colorChosen.
 */
#include "AppKit/ColorWell.h"

#include "AppKit/ColorPanel.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int kWellWidth = 44;       // pixels
constexpr int kWellHeight = 23;      // pixels
constexpr int kActiveRimWidth = 3;   // pixels of the rim that marks the active well
constexpr int kCheckerSquare = 4;    // pixels: the checkerboard behind translucent colours

// Main thread only, like the widgets.
QPointer<ColorWell>& activeWellSlot()
{
    // A QPointer turns null when its well is destroyed, so the destructor need not clear it.
    static QPointer<ColorWell> well;
    return well;
}

} // namespace

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_active)
            deactivate();
        else
            activate();
    });
}

ColorWell::~ColorWell()
{
    // Tested first so that destroying an inactive well does not make the panel.
    if (m_active)
        ColorPanel::sharedColorPanel().setTargetWell(nullptr);
}

void ColorWell::setColor(const Color& color)
{
    if (m_color == color)
        return;
    m_color = color;
    if (m_active)
        ColorPanel::sharedColorPanel().setColor(color);
    QWidget::update();
}

void ColorWell::activate()
{
    if (m_active || !isEnabled())
        return;
    // Must come before this well is made the target, because the previous well's deactivate() sets
    // the panel's target to null.
    if (ColorWell* previous = activeWellSlot())
        previous->deactivate();
    m_active = true;
    activeWellSlot() = this;
    ColorPanel& panel = ColorPanel::sharedColorPanel();
    panel.setTargetWell(this);
    panel.setColor(m_color);
    panel.orderFront();
    QWidget::update();
}

void ColorWell::deactivate()
{
    if (!m_active)
        return;
    m_active = false;
    if (activeWellSlot() == this)
        activeWellSlot() = nullptr;
    ColorPanel::sharedColorPanel().setTargetWell(nullptr);
    QWidget::update();
}

ColorWell* ColorWell::activeWell()
{
    return activeWellSlot();
}

void ColorWell::takeColorFromPanel(const Color& color)
{
    if (!m_active || !isEnabled())
        return;
    // Assigned directly, as setColor() would send the colour back to the panel.
    m_color = color;
    QWidget::update();
    emit colorChosen(color);
}

QSize ColorWell::sizeHint() const
{
    return {kWellWidth, kWellHeight};
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(frame, palette().button());
    painter.setPen(palette().dark().color());
    painter.drawRect(frame);
    // Keeps the margins even. At 44 by 23 an inactive swatch covers x 3 to 40, leaving 3 pixels
    // each side; an active one covers 4 to 39, leaving the outline and the 3-pixel rim.
    const int inset = m_active ? kActiveRimWidth + 1 : 3;
    const QRect swatch = frame.adjusted(inset, inset, -inset + 1, -inset + 1);
    if (m_active)
        painter.fillRect(frame.adjusted(1, 1, 0, 0), palette().highlight());
    for (int y = swatch.top(); y < swatch.bottom(); y += kCheckerSquare)
        for (int x = swatch.left(); x < swatch.right(); x += kCheckerSquare)
            if (((x - swatch.left()) / kCheckerSquare + (y - swatch.top()) / kCheckerSquare) % 2)
                painter.fillRect(QRect(x, y, kCheckerSquare, kCheckerSquare).intersected(swatch), Qt::lightGray);
    painter.fillRect(swatch, m_color.brush());
    // A half-opaque white veil pales the colour of a disabled well.
    if (!isEnabled())
        painter.fillRect(swatch, QColor(255, 255, 255, 128));
}
