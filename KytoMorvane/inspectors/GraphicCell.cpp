/*
 * Draws one cell that stands for a set of graphics: a picture of a representative one above a
 * count of selected over total. Adding and removing keep the set, its index and the selected count
 * in step, while recalculateSelection counts afresh from the selections of the canvases. Clicking
 * comes in through setState, which pushes the cell's on or off state out to those selections.
 * Drawing goes from frame to interior to a cached image, which is repainted when the
 * representative's change counters move; shapes, lines and other graphics each have their own way
 * of being pictured.
 */
#include "inspectors/GraphicCell.h"

#include "window/MorvaneWindowController.h"
#include "tools/KMModeController.h"
#include "tools/KMToolPalette.h"

#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "images/ImageFill.h"
#include "lines/LineGraphic.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "text/TextArea.h"

#include "AppKit/BezierPath.h"
#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

constexpr int kLabelHeight = 20;         // points below the image well
constexpr int kWellInset = 2;            // points
constexpr int kPictureInset = 4;         // points inside the well
constexpr qreal kPictureCornerRadius = 5; // points
constexpr qreal kPictureMargin = 6;      // points around the pictured graphic
constexpr qreal kSampleTextMaxSize = 14; // points
constexpr qreal kSmallLabelSize = 8;     // points
constexpr int kLongLabel = 6;            // characters from which the label takes two lines
// Fill, stroke, shadow, image, shape and text position: what a shape's picture shows of its
// representative (its font shows in the sample text).
constexpr quint32 kShapePictureKinds = 0x137;

// Created on first use and shared by the cells, so its background and caching settings hold for
// each picture drawn through it.
RenderingView& pictureView()
{
    static RenderingView* const view = [] {
        auto* made = new RenderingView; // kept for the process: pictures are drawn on the main thread
        made->setDrawBackground(false);
        made->setAllowCaching(false);
        return made;
    }();
    return *view;
}

} // namespace

GraphicCell::GraphicCell() = default;
GraphicCell::~GraphicCell() = default;

// Null means the graphic cannot be counted or selected here: it is null, has no canvas, lies on a
// master canvas, or the cell has no window controller. Callers skip such graphics.
KMSelection* GraphicCell::selectionForGraphic(const Graphic* graphic) const
{
    KMModel* canvas = graphic ? graphic->model() : nullptr;
    if (!canvas || canvas->isMasterModel() || !m_windowController)
        return nullptr;
    return m_windowController->selectionForModel(canvas);
}

// Null and repeated graphics are ignored. The first graphic becomes the representative that is
// pictured. The count is adjusted here but m_state is not; resetState or recalculateSelection
// brings it into line.
void GraphicCell::addGraphic(Graphic* graphic)
{
    if (!graphic || m_index.contains(graphic))
        return;
    if (!m_graphic) {
        m_graphic = graphic;
        m_selectedCount = 0;
    }
    m_index.insert(graphic, m_graphics.size());
    m_graphics.push_back(Ref<Graphic>(graphic));
    if (KMSelection* selection = selectionForGraphic(graphic); selection && selection->graphicIsSelected(graphic))
        ++m_selectedCount;
}

// Removal takes constant time by moving the last graphic into the gap, so the order of the set is
// not kept. Removing A from A, B, C leaves C, B, and C's index entry changes from 2 to 0.
void GraphicCell::removeGraphic(Graphic* graphic)
{
    const auto found = m_index.constFind(graphic);
    if (found == m_index.cend())
        return;
    const Ref<Graphic> keep(graphic); // alive until the count below has asked its selection
    // Copied out before the erase, which invalidates the iterator.
    const std::size_t at = *found;
    m_index.erase(found);
    if (at + 1 != m_graphics.size()) {
        m_graphics[at] = std::move(m_graphics.back());
        m_index[m_graphics[at].get()] = at;
    }
    m_graphics.pop_back();
    // When the representative leaves, whichever graphic is now at the front takes over, so after a
    // swap this may be the one that was last.
    if (m_graphic == graphic)
        m_graphic = m_graphics.empty() ? nullptr : m_graphics.front().get();
    // Asks the selection as it is now, so the graphic should still be selected there if it was
    // counted. The test against zero keeps the count from dropping below it.
    if (KMSelection* selection = selectionForGraphic(graphic); selection && selection->graphicIsSelected(graphic) && m_selectedCount > 0
        && m_selectedCount != kNoGraphicCount)
        --m_selectedCount;
    if (!m_graphic)
        m_selectedCount = 0;
}

void GraphicCell::removeAllGraphics()
{
    m_graphics.clear();
    m_index.clear();
    m_graphic = nullptr;
    m_selectedCount = 0;
}

// For use after selections have changed outside the cell; it replaces the running count rather
// than adjusting it.
void GraphicCell::recalculateSelection()
{
    quint32 count = 0;
    for (const Ref<Graphic>& graphic : m_graphics)
        if (KMSelection* selection = selectionForGraphic(graphic.get()); selection && selection->graphicIsSelected(graphic.get()))
            ++count;
    m_selectedCount = count;
    resetState();
}

QList<Graphic*> GraphicCell::selectedGraphics() const
{
    QList<Graphic*> selected;
    for (const Ref<Graphic>& graphic : m_graphics)
        if (KMSelection* selection = selectionForGraphic(graphic.get()); selection && selection->graphicIsSelected(graphic.get()))
            selected.append(graphic.get());
    return selected;
}

void GraphicCell::resetState()
{
    // On means that the whole set is selected; 3 of 5 gives 0. The test of m_graphic keeps an
    // empty cell, where 0 equals 0, from counting as on.
    m_state = m_graphic && m_selectedCount == quint32(m_graphics.size()) ? 1 : 0;
}

void GraphicCell::setState(int state)
{
    // A partly selected cell already has state 0, so comparing states alone would ignore a request
    // to turn it off. With 3 of 5 selected, setState(0) still gets through and deselects those 3.
    if (m_graphic && (state != m_state || (state == 0 && m_selectedCount != 0))) {
        if (KMModeController* modes = m_windowController ? KMToolPalette::servingModeController(m_windowController->modeController()) : nullptr)
            modes->switchToSelectionMode();
        // One selection change per canvas, however many graphics the cell has there.
        QHash<KMSelection*, QList<Graphic*>> byCanvas;
        // Keeps the canvases in the order they were first met, since iterating the hash would give
        // an arbitrary one.
        QList<KMSelection*> order;
        for (const Ref<Graphic>& graphic : m_graphics)
            if (KMSelection* selection = selectionForGraphic(graphic.get())) {
                if (!byCanvas.contains(selection))
                    order.append(selection);
                byCanvas[selection].append(graphic.get());
            }
        for (KMSelection* selection : order) {
            if (state != 0)
                selection->selectGraphics(byCanvas.value(selection));
            else
                selection->deselectGraphics(byCanvas.value(selection));
        }
        if (state == 0)
            m_selectedCount = 0;
        else if (state == 1)
            m_selectedCount = quint32(m_graphics.size());
    }
    m_state = state;
}

// A 60 by 80 frame at the origin gives a well at (2, 2) of 56 by 56: the height loses 20 for the
// label and 4 for the insets.
QRect GraphicCell::imageWellFrameForCellFrame(const QRect& frame)
{
    return QRect(frame.x() + kWellInset, frame.y() + kWellInset, frame.width() - 2 * kWellInset,
                 frame.height() - kLabelHeight - 2 * kWellInset);
}

// The limit counts the slash too: "99/99" has five characters and stays on one line, while
// "10/100" has six and is split after the slash. The line break is also what makes
// labelUsesSmallFont choose the small font.
QString GraphicCell::labelText() const
{
    const QString text = QStringLiteral("%1/%2").arg(m_selectedCount).arg(m_graphics.size());
    if (text.size() < kLongLabel)
        return text;
    return QStringLiteral("%1/\n%2").arg(m_selectedCount).arg(m_graphics.size());
}

bool GraphicCell::labelUsesSmallFont() const { return labelText().contains(QLatin1Char('\n')); }

void GraphicCell::drawWithFrame(QPainter& painter, const QRect& frame, bool focused, const QPalette& palette)
{
    // Neighbouring cells share their one-point border lines.
    QRect r = frame;
    // Cells away from the left or top edge grow by one point that way, so their border falls on
    // the neighbour's. The interior is still laid out in the original frame and does not shift.
    if (r.x() != 0)
        r.adjust(-1, 0, 0, 0);
    if (r.y() != 0)
        r.adjust(0, -1, 0, 0);
    if (m_graphic) {
        painter.fillRect(r, Qt::white);
        painter.setPen(QPen(palette.color(QPalette::Dark), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-point inset centres the one-point pen on the pixels inside r instead of
        // straddling its edge.
        painter.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
        const QColor selected = palette.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        if (m_state == 1 || m_selectedCount == quint32(m_graphics.size()))
            painter.fillRect(r.adjusted(1, 1, -1, -1), selected);
        // The ring also appears when just some of the graphics are selected, which sets a partly
        // selected cell, with its white ground, apart from a fully selected one.
        if (m_selectedCount != 0) {
            painter.setPen(QPen(selected.darker(focused ? 130 : 110), 2));
            painter.drawRect(QRectF(r).adjusted(2, 2, -2, -2));
        }
    }
    drawInteriorWithFrame(painter, frame, palette);
}

void GraphicCell::highlight(QPainter& painter, const QRect& frame, const QPalette& palette)
{
    painter.fillRect(frame, palette.color(QPalette::Active, QPalette::Highlight).darker(120));
    drawInteriorWithFrame(painter, frame, palette);
}

void GraphicCell::drawInteriorWithFrame(QPainter& painter, const QRect& frame, const QPalette& palette)
{
    if (!m_graphic)
        return;
    if (m_windowController) {
        QFont font = painter.font();
        if (labelUsesSmallFont())
            font.setPointSizeF(kSmallLabelSize);
        painter.save();
        painter.setFont(font);
        painter.setPen(palette.color(QPalette::WindowText));
        // The label starts 22 above the bottom of the frame, exactly where the image well ends.
        painter.drawText(QRect(frame.x(), frame.y() + frame.height() - 22, frame.width(), kLabelHeight), Qt::AlignCenter, labelText());
        painter.restore();
    }
    const QRect picture = imageWellFrameForCellFrame(frame).adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
    // Checked before the cache is made, because an image of empty size would be null and could not
    // be painted on.
    if (picture.isEmpty())
        return;
    if (needNewCache())
        drawCacheImage(picture.size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(picture, kPictureCornerRadius, kPictureCornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.drawImage(QRectF(picture.topLeft(), QSizeF(picture.size())), m_graphicImage);
    painter.restore();
}

// The two counters are summed, so a change to either the drawing or the shadow makes the picture
// stale. drawCacheImage stores the same sum, and the two expressions must stay alike.
bool GraphicCell::needNewCache() const
{
    return m_graphicImage.isNull() || !m_graphic
        || m_cacheDrawingCount != m_graphic->drawingChangeCount() + m_graphic->shadowChangeCount();
}

void GraphicCell::drawCacheImage(QSize size)
{
    if (!m_graphic)
        return;
    if (m_graphicImage.isNull()) {
        // Sharp on screens of two device pixels a point; the picture keeps its size for the cell's life.
        m_graphicImage = QImage(size * 2, QImage::Format_ARGB32_Premultiplied);
        m_graphicImage.setDevicePixelRatio(2);
    }
    // The image is reused between drawings, so the old picture has to be wiped first.
    m_graphicImage.fill(Qt::transparent);
    // Size in points, not pixels: a 48 by 48 picture is held in 96 by 96 pixels, and the drawing
    // methods below work in the 48 by 48 space.
    const QRectF rect(QPointF(0, 0), QSizeF(m_graphicImage.deviceIndependentSize()));
    {
        QPainter painter(&m_graphicImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0.5, 0.5);
        if (dynamic_cast<ShapedGraphic*>(m_graphic))
            drawShapeInRect(painter, rect);
        else if (dynamic_cast<LineGraphic*>(m_graphic))
            drawLineInRect(painter, rect);
        else
            drawGroupInRect(painter, rect);
    }
    m_cacheDrawingCount = m_graphic->drawingChangeCount() + m_graphic->shadowChangeCount();
}

void GraphicCell::drawShapeInRect(QPainter& painter, const QRectF& rect)
{
    const QRectF r = rect.adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
    if (!m_protoShape) {
        m_protoShape = Graphic::create<ShapedGraphic>();
        m_protoShape->disallowNotifications();
    }
    m_protoShape->setBounds(r);
    QVariantMap style;
    m_graphic->addStyleToDictionary(kShapePictureKinds, style);
    m_protoShape->applyStyle(style);
    auto* solid = dynamic_cast<SolidGraphic*>(m_graphic);
    ImageFill* fill = solid ? solid->imageFill() : nullptr;
    m_protoShape->setImageReference(Ref<ImageReference>(fill ? fill->imageReference() : nullptr));
    pictureView().drawSingleGraphic(painter, m_protoShape.get(), true, true);
    TextArea* text = solid ? solid->textArea() : nullptr;
    if (!text || text->contentsLength() == 0)
        return;
    QVariantMap attributes = text->startingFontAttributes();
    Font font;
    if (const QVariant value = attributes.value(NSFontAttributeName); value.canConvert<Font>())
        font = value.value<Font>();
    if (font.isNull())
        font = Font::systemFontOfSize(Font::systemFontSize());
    // Larger fonts are cut to the limit, while smaller ones keep their size: 36 becomes 14, 9
    // stays 9.
    if (font.pointSize() > kSampleTextMaxSize)
        font = font.fontWithSize(kSampleTextMaxSize);
    const QString sample = QStringLiteral("Aa");
    const QRectF b = QFontMetricsF(font.qFont()).boundingRect(sample);
    const QPointF c = m_protoShape->bounds().center();
    painter.save();
    // Keeps the sample text inside the shape's outline.
    if (BezierPath* outline = m_protoShape->outlinePath())
        painter.setClipPath(outline->toQPainterPath(), Qt::IntersectClip);
    painter.setFont(font.qFont());
    painter.setPen(Qt::black);
    // The sample's box is centred on the shape (its top a little lower, as text sits).
    painter.drawText(QPointF(c.x() - b.width() / 2 - b.x(), c.y() - b.height() / 2 + 2 - b.y()), sample);
    painter.restore();
}

// Must be called with a line as the representative, as the cast below is unchecked; drawCacheImage
// tests for that first.
void GraphicCell::drawLineInRect(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.translate(rect.x(), rect.y());
    // Lines are drawn at half size, their strokes, heads and shadows too.
    painter.scale(0.5, 0.5);
    const auto* line = static_cast<LineGraphic*>(m_graphic);
    const LineStyleElement* element = line->style() ? line->style()->lineStyle() : nullptr;
    // Places the middle point. At 0.5 it lies halfway between the ends, giving a straight line; at
    // 0.25 it moves left, so the other line types show their bend.
    const qreal k = element && element->lineType() != 0 ? 0.25 : 0.5;
    if (!m_protoLine) {
        m_protoLine = Graphic::create<LineGraphic>();
        m_protoLine->disallowNotifications();
    }
    const qreal w = rect.width();
    const qreal h = rect.height();
    // Coordinates are doubled to undo the half scale. For a 48 by 48 rect the ends are (6, 90) and
    // (90, 6), which land at (3, 45) and (45, 3).
    const QPointF points[3] = {{6, 2 * h - 6}, {2 * w * k, h}, {2 * w - 6, 6}};
    m_protoLine->setPoints(points, 3);
    if (m_protoLine->style() && line->style()) {
        if (LineStyleElement* own = m_protoLine->style()->lineStyle())
            own->setLineType(1);
        m_protoLine->style()->copyStyle(line->style());
    }
    pictureView().drawSingleGraphic(painter, m_protoLine.get(), true, true);
    painter.restore();
}

// Draws the real graphic, scaled down so its longer side fits and never enlarged. With 36 points
// available, a 200 by 100 group is scaled by 0.18 to 36 by 18, while a 20 by 10 one keeps its
// size.
void GraphicCell::drawGroupInRect(QPainter& painter, const QRectF& rect)
{
    const QRectF b = m_graphic->bounds();
    const QRectF r = rect.adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
    qreal s = 1;
    if (b.width() > b.height())
        s = b.width() >= r.width() && b.width() > 0 ? r.width() / b.width() : 1;
    else
        s = b.height() >= r.height() && b.height() > 0 ? r.height() / b.height() : 1;
    painter.save();
    painter.translate(r.x(), r.y());
    painter.scale(s, s);
    // Applied to the graphic's coordinates before the scale, this brings its top left corner to
    // the origin, so the picture starts at the corner of r wherever the graphic lies on its
    // canvas.
    painter.translate(-b.x(), -b.y());
    pictureView().drawSingleGraphic(painter, m_graphic, true, true);
    painter.restore();
}
