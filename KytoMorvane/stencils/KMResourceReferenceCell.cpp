/*
 * Lays out and paints one row: an optional icon at the left and a single elided title line beside
 * it. setItem or setString fixes the content; drawInterior then takes both rectangles from
 * calculateImageRect, draws the icon, reports its place to the listener and hands the text
 * rectangle to drawText. The editor rectangle comes from the same geometry, so moving the text
 * moves the editor too. The listener is shared by all cells, while type, title and item belong to
 * one cell.
 */
#include "stencils/KMResourceReferenceCell.h"

#include "stencils/KMStencilBrowserMessage.h"

#include "AppKit/TextAttributeNames.h"

#include <QPainter>

namespace {

KMResourceReferenceCell::IconFrameListener& iconFrameListener()
{
    static KMResourceReferenceCell::IconFrameListener listener;
    return listener;
}

// The titles of a source list.
const QColor kSourceListActive = QColor::fromRgbF(97 / 255.0f, 110 / 255.0f, 128 / 255.0f);
const QColor kSourceListInactive = QColor::fromRgbF(95 / 255.0f, 96 / 255.0f, 96 / 255.0f);

} // namespace

void KMResourceReferenceCell::setIconFrameListener(IconFrameListener listener)
{
    // An empty function turns the reports off, since drawInterior tests the listener before
    // calling it.
    iconFrameListener() = std::move(listener);
}

void KMResourceReferenceCell::setItem(const Ref<KMResourceItem>& item)
{
    m_item = item;
    // The title is copied here, so a later change of the item's title shows only after another
    // setItem.
    m_title = item ? item->displayTitle() : QString();
}

void KMResourceReferenceCell::setString(const QString& string)
{
    // Without an item the row has no icon, makes no listener call and takes no colour from a
    // message.
    m_item = Ref<KMResourceItem>();
    m_title = string;
}

QImage KMResourceReferenceCell::iconWithFrame(const QRectF& frame) const
{
    Q_UNUSED(frame);
    if (m_type == 1 || !m_item)
        return {};
    return m_item->icon();
}

// Either output may be null. For a source-list frame 200 by 20 at (0, 0) whose item has an icon,
// side is 18, the image is (2, 1, 18, 18) and the text starts at x 24, 176 wide and 2 points up. A
// progress indicator takes 16 instead, centred at y 2. With neither, the image rectangle stays
// empty and the text gets the full width.
void KMResourceReferenceCell::calculateImageRect(QRectF* image, QRectF* text, const QRectF& frame, bool sourceList) const
{
    qreal side = 0;
    if (m_item && m_type == 0) {
        if (m_item->wantsProgressIndicator())
            side = kProgressSide;
        else if (!m_item->icon().isNull())
            side = frame.height() - 2;
    }
    QRectF textRect = frame;
    QRectF imageRect;
    if (side > 0) {
        const QRectF slice(frame.x() + kIconLeft, frame.y(), side, frame.height());
        imageRect = QRectF(slice.x(), slice.y() + (slice.height() - side) / 2, side, side);
        const qreal textLeft = slice.right() + kIconGap;
        textRect = QRectF(textLeft, frame.y(), frame.right() - textLeft, frame.height());
    }
    textRect.translate(0, sourceList ? -kSourceListShift : kSourceListShift);
    if (image)
        *image = imageRect;
    if (text)
        *text = textRect;
}

QRectF KMResourceReferenceCell::textRectForFrame(const QRectF& frame, bool sourceList) const
{
    QRectF text;
    calculateImageRect(nullptr, &text, frame, sourceList);
    return text;
}

QRectF KMResourceReferenceCell::editorRectForFrame(const QRectF& frame, bool sourceList) const
{
    return textRectForFrame(frame, sourceList).adjusted(0, 0, 0, -3);
}

QFont KMResourceReferenceCell::titleFont(const RowState& state) const
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(kFontSize);
    if (m_type == 1)
        font.setItalic(true);
    else if (state.sourceList || state.highlighted)
        font.setBold(true);
    return font;
}

QColor KMResourceReferenceCell::titleColor(const RowState& state) const
{
    if (m_type == 1)
        return state.highlighted && state.active ? QColor(Qt::white) : QColor(Qt::darkGray);
    if (state.sourceList)
        return state.active ? kSourceListActive : kSourceListInactive;
    if (state.highlighted)
        return state.active ? QColor(Qt::white) : QColor(Qt::darkGray);
    return Qt::black;
}

void KMResourceReferenceCell::drawInterior(QPainter& painter, const QRectF& frame, const RowState& state) const
{
    QRectF image;
    QRectF text;
    calculateImageRect(&image, &text, frame, state.sourceList);
    const QImage icon = iconWithFrame(frame);
    if (!icon.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(image, icon);
        painter.restore();
    }
    // The item may want a progress indicator before it has an icon, so the report does not depend
    // on an icon having been drawn.
    if (m_item && (!icon.isNull() || m_item->wantsProgressIndicator()) && iconFrameListener())
        iconFrameListener()(image, m_item.get());
    drawText(painter, text, state);
}

void KMResourceReferenceCell::drawText(QPainter& painter, const QRectF& rect, const RowState& state) const
{
    QRectF place = rect.translated(kTextInset, rect.height() > kTallRow ? kTextInset : 0);
    // Cancels the upward shift calculateImageRect gave a source-list text; the two must change
    // together.
    if (state.sourceList)
        place.translate(0, kSourceListShift);
    place.setHeight(std::min(place.height(), kMaxTextHeight));
    const QFont font = titleFont(state);
    painter.save();
    painter.setFont(font);
    // A light shadow under source-list and highlighted titles, one point down.
    if (m_type == 0 && (state.sourceList || state.highlighted)) {
        // The shadow is painted before the title so that the title covers it. Only a highlighted,
        // active row outside a source list gets a dark one.
        painter.setPen(state.highlighted && state.active && !state.sourceList ? QColor(0, 0, 0, 90) : QColor(Qt::white));
        painter.drawText(place.translated(0, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(m_title, Qt::ElideMiddle, place.width()));
    }
    QColor colour = titleColor(state);
    // A message row shows in its own colour: grey for news, red for an error.
    if (const auto* message = dynamic_cast<const KMStencilBrowserMessage*>(m_item.get()); message && !message->displayTitle().isEmpty()) {
        // Reading index 0 needs at least one character, hence the test for an empty title. A
        // colour found here wins over titleColor, even in a highlighted row.
        const QVariant own = message->attributedDisplayTitle().attributesAtIndex(0).value(NSForegroundColorAttributeName);
        if (own.canConvert<QColor>())
            colour = own.value<QColor>();
    }
    painter.setPen(colour);
    const Qt::TextElideMode elide = m_type == 1 ? Qt::ElideRight : Qt::ElideMiddle;
    painter.drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(m_title, elide, place.width()));
    painter.restore();
}
