#pragma once
// One thumbnail of the presentation's strip: the canvas's picture with a soft shadow and a grey
// frame, its title in white below, and a rounded backing while it is the canvas shown.
#include <QImage>
#include <QRectF>
#include <QString>

class QColor;
class QPainter;

class KMPresentationCanvasCell {
public:
    static constexpr qreal kCellSide = 100;       // points
    static constexpr qreal kIconSide = 75;        // points, the thumbnail's largest side
    static constexpr qreal kIconTopInset = 5;     // points below the cell's top
    static constexpr qreal kTitleHeight = 15;     // points
    static constexpr qreal kTitleBottomInset = 2; // points above the cell's bottom
    static constexpr qreal kSelectedRadius = 10;  // points
    static constexpr qreal kSelectedAlpha = 0.5;

    QString stringValue() const { return m_title; }
    void setStringValue(const QString& title) { m_title = title; }
    // The canvas's thumbnail.
    const QImage& representedObject() const { return m_icon; }
    void setRepresentedObject(const QImage& icon) { m_icon = icon; }

    // Where a thumbnail of imageSize goes in a cell of frame: scaled down (never up) until its
    // larger side is kIconSide, centred across, kIconTopInset below the top.
    static QRectF iconRect(QSizeF imageSize, const QRectF& frame);
    QRectF iconRect(const QRectF& frame) const;
    // The cell's drawing in frame; selected cells get a backing in the strip's colour.
    void drawInteriorWithFrame(QPainter& painter, const QRectF& frame, bool selected, const QColor& background) const;

private:
    void drawCanvasIcon(QPainter& painter, const QRectF& frame) const;
    void drawText(QPainter& painter, const QRectF& frame) const;

    QString m_title;
    QImage m_icon;
};
