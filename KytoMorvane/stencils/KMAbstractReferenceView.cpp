/*
 * Draws a preview of one canvas of a referenced document with its title, either in the picker,
 * with the title below, or in the browser, with a title bar on top. The layout is a chain:
 * contentRect takes away the title's band, imageSizeInRect gives the preview's size, imageRect
 * places it and imageBorder grows it. The m_forUseInPicker flag switches each of these steps as
 * well as drawTitle, so the two layouts have to be changed together. Painting draws the contents
 * first and the title after them.
 */
#include "stencils/KMAbstractReferenceView.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/ResourceReference.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

KMAbstractReferenceView::KMAbstractReferenceView(QWidget* parent) : QWidget(parent) {}

KMAbstractReferenceView::~KMAbstractReferenceView() = default;

// References are compared by identity. A different one clears the remembered failure so that its
// document is tried; the same one with another index keeps it. The index is not checked here but
// in model(), where the number of canvases is known.
void KMAbstractReferenceView::setResourceReference(const Ref<ResourceReference>& reference, unsigned modelIndex)
{
    if (m_reference.get() != reference.get()) {
        m_reference = reference;
        m_documentFailed = false;
    }
    m_modelIndex = modelIndex;
}

// Remembers failure, not success: once open returns null, later calls return null without running
// it, until another reference is set. While it succeeds, open runs on every call, so any caching
// is up to the function passed in.
GraphDocument* KMAbstractReferenceView::openedDocument(const std::function<GraphDocument*()>& open) const
{
    if (m_documentFailed)
        return nullptr;
    GraphDocument* opened = open();
    m_documentFailed = opened == nullptr;
    return opened;
}

// Null stands for no document as well as for an index past the end: with two canvases, index 2
// gives null.
KMModel* KMAbstractReferenceView::model() const
{
    GraphDocument* shown = document();
    if (!shown || m_modelIndex >= unsigned(shown->models().size()))
        return nullptr;
    return shown->models().at(qsizetype(m_modelIndex)).get();
}

// Height the view needs at a given width, title and margin included.
qreal KMAbstractReferenceView::heightForWidth(qreal width) const
{
    const qreal available = width - kMargin;
    const QSizeF full = fullImageSize();
    const qreal cap = available / kAspectCap;
    qreal height = 0;
    // A preview narrower than the room keeps its own height and is not enlarged; a wider one
    // shrinks in proportion. A full size of 400 by 200 with 200 available gives 200 * 200 / 400 =
    // 100, and the cap may lower that further. The test on the width keeps a zero width from being
    // divided by.
    if (available > full.width())
        height = std::min(full.height(), cap);
    else if (full.width() > 0)
        height = std::min(full.height() * available / full.width(), cap);
    return height + referenceTitleHeight() + kMargin;
}

// The area left for the preview. With a height of 120 and a title of 20, the picker's runs from 0
// to 100 and the browser's from 20 to 120.
QRectF KMAbstractReferenceView::contentRect() const
{
    QRectF content(QPointF(0, 0), QSizeF(size()));
    content.setHeight(content.height() - referenceTitleHeight());
    if (!m_forUseInPicker)
        content.translate(0, referenceTitleHeight());
    return content;
}

QSizeF KMAbstractReferenceView::imageSizeInRect() const
{
    // The image is stored in device pixels: 400 by 300 at a ratio of 2 takes up 200 by 150 in the
    // view. Without an image the whole content area less the inset is used.
    if (!m_image.isNull())
        return QSizeF(m_image.size()) / m_image.devicePixelRatio();
    const qreal inset = m_forUseInPicker ? kPickerMargin : kMargin;
    const QRectF content = contentRect();
    return QSizeF(content.width() - inset, content.height() - inset);
}

QRectF KMAbstractReferenceView::imageRect() const
{
    const QRectF content = contentRect();
    const QSizeF imageSize = imageSizeInRect();
    // Rounded down to a whole coordinate: centring 100 in a width of 201 gives 50.5, which becomes
    // 50.
    const qreal x = std::floor(content.x() + content.width() / 2 - imageSize.width() / 2);
    // In the picker the preview stands at the bottom of the content area, so previews of different
    // heights keep the same gap above their titles; in the browser it is centred.
    const qreal y = m_forUseInPicker ? content.y() + content.height() - (imageSize.height() + kPickerImageGap)
                                     : std::floor(content.y() + content.height() / 2 - imageSize.height() / 2);
    return QRectF(QPointF(x, y), imageSize);
}

QRectF KMAbstractReferenceView::imageBorder() const
{
    const qreal grow = m_forUseInPicker ? kPickerBorder : kBrowserBorder;
    return imageRect().adjusted(-grow, -grow, grow, grow);
}

// The canvas title is added only when the document has several canvases and the index names one of
// them; otherwise the reference's title stands alone.
QString KMAbstractReferenceView::titleText() const
{
    QString title = m_reference ? m_reference->title() : QString();
    GraphDocument* shown = document();
    if (shown && shown->models().size() > 1)
        if (KMModel* canvas = model())
            title += QStringLiteral(" : ") + canvas->sheetTitle();
    return title;
}

void KMAbstractReferenceView::drawTitle(QPainter& painter) const
{
    QFont font = painter.font();
    font.setPointSizeF(kTitleFontSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const qreal width = qreal(this->width());
    if (m_forUseInPicker) {
        const QRectF strip(0, qreal(height()) - kTitleHeight, width, kTitleHeight);
        // The picker shortens a long title with an ellipsis at the right to fit the view's width.
        painter.drawText(strip, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(titleText(), Qt::ElideRight, int(width)));
        return;
    }
    // The browser's title bar: top corners round, bottom corners square.
    const QRectF strip(0, 0, width, kTitleHeight);
    // Each quadTo uses the strip's corner as its control point, so the curve starts and ends r
    // away from it and touches both edges.
    const qreal r = kTitleStripRadius;
    QPainterPath bar;
    bar.moveTo(strip.left(), strip.top() + r);
    bar.lineTo(strip.left(), strip.bottom());
    bar.lineTo(strip.right(), strip.bottom());
    bar.lineTo(strip.right(), strip.top() + r);
    bar.quadTo(strip.right(), strip.top(), strip.right() - r, strip.top());
    bar.lineTo(strip.left() + r, strip.top());
    bar.quadTo(strip.left(), strip.top(), strip.left(), strip.top() + r);
    bar.closeSubpath();
    painter.fillPath(bar, QColor::fromRgbF(0.9f, 0.9f, 0.9f));
    painter.drawText(strip.adjusted(kTitleInset, 0, -kTitleInset, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     titleText());
}

// Both steps share one painter, and drawTitle sets only the font size, the pen and what it fills.
// A transform or clip that drawContents leaves behind would therefore shift or cut the title.
void KMAbstractReferenceView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    drawContents(painter);
    drawTitle(painter);
}

// With the image gone, imageSizeInRect measures the free room again instead of the old preview.
void KMAbstractReferenceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size renders the preview anew at the next draw.
    m_image = QImage();
}
