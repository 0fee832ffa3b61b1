/*
 * Holds a file's bytes and the picture decoded from them, and sizes and draws that picture as an
 * inline cell. Contents that give no image get a small outlined square instead.
 */
#include "AppKit/TextAttachment.h"

#include "AppKit/TextAttributeNames.h"

#include <QPainter>

namespace TextAttachmentDetail {
constexpr qreal kEmptyCellSide = 16.0;            // points
constexpr qsizetype kMaximumImageBytes = 64 << 20; // larger contents are not decoded
} // namespace TextAttachmentDetail

TextAttachment::TextAttachment(QString fileName, QByteArray contents)
    : m_fileName(std::move(fileName))
{
    setContents(contents);
}

void TextAttachment::setContents(const QByteArray& bytes)
{
    m_contents = bytes;
    // The old picture goes first, one given by setImage included, so bytes that are empty, too
    // large or not an image leave none behind.
    m_image = QImage();
    if (!bytes.isEmpty() && bytes.size() <= TextAttachmentDetail::kMaximumImageBytes)
        m_image.loadFromData(bytes);
}

QSizeF TextAttachment::cellSize() const
{
    if (m_image.isNull())
        return {TextAttachmentDetail::kEmptyCellSide, TextAttachmentDetail::kEmptyCellSide};
    // An image without a resolution counts as 2835 dots per metre, about 72 per inch, so a pixel
    // is about a point. At 5669 dots per metre, 200 pixels come to about 100 points.
    const qreal dpmX = m_image.dotsPerMeterX() > 0 ? m_image.dotsPerMeterX() : 2835;
    const qreal dpmY = m_image.dotsPerMeterY() > 0 ? m_image.dotsPerMeterY() : 2835;
    constexpr qreal kPointsPerMeter = 72.0 / 0.0254;
    return {m_image.width() * kPointsPerMeter / dpmX, m_image.height() * kPointsPerMeter / dpmY};
}

void TextAttachment::drawWithFrame(QPainter* painter, const QRectF& frame) const
{
    if (!m_image.isNull()) {
        painter->drawImage(frame, m_image);
        return;
    }
    painter->save();
    painter->setPen(QPen(Qt::gray, 0.5));
    painter->setBrush(Qt::NoBrush);
    // Inset so that the whole width of the pen stays inside the frame.
    painter->drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

AttributedString attributedStringWithAttachment(const Ref<TextAttachment>& attachment)
{
    return AttributedString(QString(QChar(NSAttachmentCharacter)),
                            {{NSAttachmentAttributeName, QVariant::fromValue(attachment)}});
}
