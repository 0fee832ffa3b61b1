/*
 * Shows one graphic with its name, size, notes and custom data, and lets it be dragged out.
 * heightForWidth drives the layout: it sets the widget's width, has buildTexts make the title and
 * body documents, and returns the height needed; paintEvent then draws those documents in the
 * rectangles derived from m_headerHeight. The documents are built once and kept, so setGraphic has
 * to come before the first heightForWidth. A press goes from mousePressEvent through mouseDown to
 * dragFromEvent, which fills a pasteboard and starts the drag.
 */
#include "stencils/KMStencilGraphicView.h"

#include "drawing/KMClipboardRenderer.h"
#include "shell/KytoMorvaneBundle.h"
#include "stencils/KMStencilWellView.h"
#include "tools/PasteboardHelper.h"

#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"

#include "AppKit/EventSource.h"
#include "AppKit/Pasteboard.h"
#include "AppKit/QtEventSource.h"
#include "Foundation/AttributedString.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

namespace {

QString span(const QString& text, qreal size, bool bold, const QString& colour = QStringLiteral("black"))
{
    // The size goes in first, then the other three in one arg call, so a "%1" or "%2" inside the
    // text is not taken for a placeholder. Escaping comes before the newline replacement, or the
    // br tags would be escaped too.
    return QStringLiteral("<span style=\"font-family:'Helvetica'; font-size:%1pt; color:%2;%3\">%4</span>")
        .arg(size)
        .arg(colour, bold ? QStringLiteral(" font-weight:bold;") : QString(),
             text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
}

QString heading(const QString& text, qreal size)
{
    return span(text, size, true);
}

QString bodyText(const QString& text, qreal size = KMStencilGraphicView::kBodyFontSize)
{
    return span(text, size, false);
}

// A key-value table one indent in: keys right-aligned (none shown when keys is false).
QString table(const QList<std::pair<QString, QString>>& rows, bool keys)
{
    QString html = QStringLiteral("<table style=\"margin-left:12px\" cellspacing=\"0\" cellpadding=\"1\">");
    for (const auto& [key, value] : rows) {
        html += QStringLiteral("<tr>");
        if (keys)
            html += QStringLiteral("<td align=\"right\">") + bodyText(key) + QStringLiteral("&nbsp;</td>");
        html += QStringLiteral("<td>") + bodyText(value) + QStringLiteral("</td></tr>");
    }
    return html + QStringLiteral("</table>");
}

std::unique_ptr<QTextDocument> documentWithHtml(const QString& html)
{
    auto document = std::make_unique<QTextDocument>();
    // Without the default margin, text starts at the corner of its rectangle and the measured
    // height is that of the text alone.
    document->setDocumentMargin(0);
    document->setHtml(html);
    return document;
}

qreal heightForText(QTextDocument* text, qreal width)
{
    if (!text)
        return 0;
    // The floor of 1 matters in a very narrow panel: a text width of -1 tells QTextDocument not to
    // wrap.
    text->setTextWidth(std::max<qreal>(1, width));
    return text->size().height();
}

QString dimension(Graphic* graphic, float value)
{
    KMModel* canvas = graphic->model();
    if (canvas && canvas->displayScale())
        return canvas->displayScale()->unitStringForValue(value, true);
    return QString::number(double(value));
}

} // namespace

KMStencilGraphicView::KMStencilGraphicView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent has to fill the whole exposed rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defined here because the header only forward-declares QTextDocument, and unique_ptr needs the
// full type to delete it.
KMStencilGraphicView::~KMStencilGraphicView() = default;

void KMStencilGraphicView::setGraphic(Graphic* graphic)
{
    m_graphic = Ref<Graphic>(graphic);
}

// Climbs to the nearest scroll area and takes its viewport; with none above, the parent's height
// or the view's own serves.
qreal KMStencilGraphicView::visibleContainerHeight() const
{
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up))
            return scroll->viewport()->height();
    return parentWidget() ? parentWidget()->height() : height();
}

void KMStencilGraphicView::buildTexts()
{
    // A title exists after either branch below, so it doubles as the mark that the texts are
    // built.
    if (m_title)
        return;
    Graphic* graphic = m_graphic.get();
    if (!graphic) {
        m_title = documentWithHtml(QStringLiteral("<div align=\"center\">") +
                                   span(KMLocalizedString(QStringLiteral("No Selection")), kTitleFontSize, false,
                                        QStringLiteral("grey")) +
                                   QStringLiteral("</div>"));
        // The header takes the whole pane so that titleTextRect can centre the message in it.
        m_headerHeight = visibleContainerHeight();
        return;
    }
    const QRectF bounds = graphic->bounds();
    const QString size = KMLocalizedString(QStringLiteral("w: %1, h: %2"))
                             .arg(dimension(graphic, float(bounds.width())), dimension(graphic, float(bounds.height())));
    m_title = documentWithHtml(heading(graphic->shortDescription() + QLatin1Char('\n'), kTitleFontSize) +
                               heading(KMLocalizedString(QStringLiteral("Size:")) + QLatin1Char(' '), kHeadingFontSize) +
                               bodyText(size));
    QString body;
    const QString notes = graphic->notes().string();
    if (!notes.isEmpty())
        body += heading(KMLocalizedString(QStringLiteral("Notes:")), kHeadingFontSize) + table({{QString(), notes}}, false);
    const QVariantMap data = graphic->userData();
    if (!data.isEmpty()) {
        QList<std::pair<QString, QString>> rows;
        for (auto it = data.cbegin(); it != data.cend(); ++it)
            rows.append({it.key(), it.value().toString()});
        body += heading(KMLocalizedString(QStringLiteral("Custom Data:")), kHeadingFontSize) + table(rows, true);
    }
    // With neither notes nor data m_body stays null, and heightForWidth returns the header alone.
    if (!body.isEmpty())
        m_body = documentWithHtml(body);
    // The title wraps in the width left beside the graphic, 95 less than the view's. A title 60
    // high gives 70 and is raised to 90; one 100 high gives 110.
    m_headerHeight = std::max(kMinimumHeader, heightForText(m_title.get(), width() - (kTitleLeft + kInset)) + 10);
}

qreal KMStencilGraphicView::heightForWidth(qreal width)
{
    // buildTexts measures against width(), so the resize has to come first. A width of 200.6
    // becomes 200.
    if (int(width) != this->width())
        resize(int(width), std::max(1, this->height()));
    buildTexts();
    m_headerTitleHeight = heightForText(m_title.get(), width - 10);
    if (!m_body)
        return m_headerHeight;
    // The extra 10 is kInset above and below the body, matching bodyTextRect: with a header of 90
    // and a body of 40 the panel is 140 high, and the body gets 140 - 10 - 90 = 40.
    return heightForText(m_body.get(), width - 10) + m_headerHeight + 10;
}

QRectF KMStencilGraphicView::titleTextRect() const
{
    if (m_graphic)
        return QRectF(kTitleLeft, kInset, width() - (kTitleLeft + kInset), m_headerHeight - 10);
    // Centred by height: in a header of 400 a title 30 high starts at 185. The horizontal centring
    // is in the HTML.
    return QRectF(kInset, m_headerHeight / 2 - m_headerTitleHeight / 2, width(), m_headerTitleHeight);
}

QRectF KMStencilGraphicView::bodyTextRect() const
{
    return QRectF(kInset, m_headerHeight + kInset, width() - 10, height() - 10 - m_headerHeight);
}

bool KMStencilGraphicView::drawsSeparator() const
{
    const QWidget* container = parentWidget();
    return container && container->height() - (y() + height()) > 1;
}

void KMStencilGraphicView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    // Translucent, so it has to follow the white fill.
    painter.fillRect(titleRect(), QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.4f));
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_graphic)
        KMStencilWellView::drawGraphic(painter, m_graphic.get(), graphicRect());
    const auto drawText = [&painter](QTextDocument* text, const QRectF& rect) {
        if (!text)
            return;
        painter.save();
        painter.translate(rect.topLeft());
        // Set again because heightForWidth last measured the title at another width than the one
        // it is drawn in beside a graphic.
        text->setTextWidth(std::max<qreal>(1, rect.width()));
        text->drawContents(&painter, QRectF(QPointF(), rect.size()));
        painter.restore();
    };
    drawText(m_title.get(), titleTextRect());
    drawText(m_body.get(), bodyTextRect());
    if (drawsSeparator())
        painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), Qt::black);
}

// ---- Dragging the graphic ---------------------------------------------------------------------

void KMStencilGraphicView::mousePressEvent(QMouseEvent* event)
{
    if (!QtEventSource::runMouseDown(this, event, m_eventSource, [this](const Event& down) { mouseDown(down); }))
        QWidget::mousePressEvent(event);
}

void KMStencilGraphicView::mouseDown(const Event& event)
{
    if (!m_graphic || !graphicRect().contains(event.locationInView))
        return;
    dragFromEvent(event);
}

QImage KMStencilGraphicView::dragImage() const
{
    const int side = int(kGraphicSide);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_graphic)
        KMStencilWellView::drawGraphic(painter, m_graphic.get(), QRectF(0, 0, kGraphicSide, kGraphicSide));
    return image;
}

bool KMStencilGraphicView::dragFromEvent(const Event& mouseDown)
{
    EventSource* events = m_eventSource;
    if (!events || !m_graphic)
        return false;
    // Waits without a time limit for the mouse to move or the button to come up; only a move goes
    // on to the drag.
    const std::optional<Event> next = events->nextEventMatchingMask(
        EventMasks::LeftMouseDragged | EventMasks::LeftMouseUp, EventSource::distantFuture, false);
    if (!next || next->type != EventType::LeftMouseDragged)
        return false;
    const QList<Graphic*> dragged{m_graphic.get()};
    KMModel* canvas = m_graphic->model();
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    const QStringList types{PasteboardHelper::GraphicPboardType, Pasteboard::PDFType, Pasteboard::TIFFType};
    // Types are declared before any data, the order AppKit pasteboards expect.
    pasteboard.declareTypes(types);
    const QVariantMap dictionary =
        PasteboardHelper::propertyListDictionaryForGraphics(dragged, canvas, std::nullopt, 1.0f, nullptr);
    PasteboardHelper::loadGraphics(dragged, canvas, std::nullopt, 1.0f, nullptr, pasteboard);
    KMClipboardRenderer::provideImageTypes(pasteboard, dictionary, types);
    // The picture's top-left corner lies on the graphic rectangle's.
    const QPointF grip = mouseDown.locationInView - graphicRect().topLeft();
    // A press at (25, 35) gives a grip of (20, 30), as the square starts at (5, 5).
    events->dragImage(dragImage(), grip.toPoint(), pasteboard);
    return true;
}
