/*
 * Paints a title strip of fixed height: a base fill, a darker lower fill, the title text and last
 * a thin line at the bottom. paintEvent() calls headerTitle() and hasFocus() anew on each paint
 * and passes the text to drawTitle(), so an override takes effect at the next repaint with nothing
 * to invalidate here.
 */
#include "window/KMCanvasHeader.h"

#include "window/KMCanvasTableCell.h"
#include "window/MorvaneWindowController.h"

#include "shell/KytoMorvaneBundle.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

KMCanvasHeader::KMCanvasHeader(MorvaneWindowController* controller, QWidget* parent)
    : QWidget(parent), m_morvaneWindowController(controller)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString KMCanvasHeader::headerTitle() const { return KMLocalizedString(QStringLiteral("Canvases")); }

bool KMCanvasHeader::hasFocus() const { return false; }

QSize KMCanvasHeader::sizeHint() const { return {120, kHeight}; }

void KMCanvasHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool focused = hasFocus();
    const QColor base = focused ? QApplication::palette().color(QPalette::Highlight).lighter(160) : QColor::fromRgbF(0.98, 0.98, 0.98);
    const QRectF bounds = rect();
    // At the fixed height of 20 the upper band is 10.8 high and the lower one gets the remaining
    // 9.2.
    const qreal top = std::trunc(bounds.height()) * 0.54;
    painter.fillRect(QRectF(bounds.x(), bounds.y(), bounds.width(), top), base);
    QColor lower = base.toHsv();
    // Hue, saturation and alpha stay as they are; the unfocused value of 0.98 drops to about 0.92.
    lower.setHsvF(lower.hsvHueF(), lower.hsvSaturationF(), lower.valueF() * 0.94, lower.alphaF());
    painter.fillRect(QRectF(bounds.x(), bounds.y() + top, bounds.width(), bounds.height() - top), lower);
    drawTitle(painter, headerTitle(), bounds.adjusted(5, 0, -5, 0));
    // The line along the foot, on whole pixels.
    painter.fillRect(QRect(int(bounds.x()), int(bounds.bottom()) - 1, int(bounds.width()) + 1, 1), QColor(Qt::lightGray));
}

void KMCanvasHeader::drawTitle(QPainter& painter, const QString& title, const QRectF& rect) const
{
    painter.setFont(KMCanvasTableCell::titleFont());
    painter.setPen(Qt::black);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, title);
}
