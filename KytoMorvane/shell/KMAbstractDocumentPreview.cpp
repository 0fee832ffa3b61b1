/*
 * Makes small or quick pictures of the document: a PDF of its canvases, a thumbnail of the first
 * canvas, and a file icon showing the first canvas's graphics. Both thumbnail methods share one
 * renderer setup and differ only in the form of the result. The icon takes its own path: it crops
 * to the graphics, renders that area at three sizes and draws each onto a page with a cut corner.
 * No window or export preference is consulted, and a document without canvases gives empty data, a
 * null image or an icon of blank pages.
 */
#include "shell/KMAbstractDocument.h"

#include "drawing/KMGraphic2Image.h"

#include "AppKit/Pasteboard.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <memory>

namespace KMAbstractDocumentPreviewDetail {

constexpr qreal kIconBorder = 50;            // points around the graphics of the icon
constexpr qreal kLargeContent = 79;          // points: the content of the 128-point icon
constexpr qreal kMediumContent = 20;         // of the 32-point icon
constexpr qreal kSmallContent = 10;          // of the 16-point icon
constexpr qreal kTinyGraphic = 2;            // points at the icon's scale: left out below
constexpr int kIconSides[] = {128, 32, 16};  // points
// Where each icon's content is centred (x, y), points from the top left.
constexpr QPointF kContentCentres[] = {{64.5, 50.5}, {16, 13}, {8, 7}};

// rect moved (and, when larger, shrunk) to lie inside bounds.
QRectF constrainedRect(QRectF rect, const QRectF& bounds)
{
    // Size is limited before position, because std::clamp needs its lower limit not to exceed its
    // upper one. In bounds 100 wide, a rect 300 wide becomes 100 wide, and both limits for its
    // left edge are then 0.
    rect.setWidth(std::min(rect.width(), bounds.width()));
    rect.setHeight(std::min(rect.height(), bounds.height()));
    rect.moveLeft(std::clamp(rect.left(), bounds.left(), bounds.right() - rect.width()));
    rect.moveTop(std::clamp(rect.top(), bounds.top(), bounds.bottom() - rect.height()));
    return rect;
}

// A page with a folded corner around the content, as file icons of documents look.
QPixmap framedIcon(int side, const QImage& content, QPointF centre)
{
    QPixmap icon(side, side);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // A side of 128 gives a margin of 16, a fold of 25.6 and a sheet 96 wide and 127 high. The
    // half-point inset at top and bottom keeps the one-point outline inside the pixmap.
    const qreal margin = side / 8.0, fold = side / 5.0;
    const QRectF sheet(margin, 0.5, side - 2 * margin, side - 1.0);
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - fold, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + fold);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    painter.fillPath(page, Qt::white);
    painter.setPen(QPen(QColor(120, 120, 120), side >= 32 ? 1.0 : 0.5));
    painter.drawPath(page);
    // A null image leaves the page blank. Rounding down puts the content on whole pixels: an image
    // 50 high centred at 50.5 would start at 25.5 and is drawn at 25.
    if (!content.isNull())
        painter.drawImage(QPointF(std::floor(centre.x() - content.width() / 2.0), std::floor(centre.y() - content.height() / 2.0)),
                          content);
    return icon;
}

} // namespace KMAbstractDocumentPreviewDetail

QByteArray KMAbstractDocument::previewPDF() const
{
    QList<KMModel*> canvases;
    for (const Ref<KMModel>& canvas : models())
        canvases.append(canvas.get());
    if (canvases.isEmpty())
        return {};
    // The first flag stands where the export passes its non-printing preference, so the preview
    // includes those layers whatever the user has chosen. The scale is likewise fixed at 1.
    return KMGraphic2Image::PDFRepresentationOfModels(canvases, true, true, true, false, 1.0);
}

namespace KMAbstractDocumentPreviewDetail {

// The renderer of the first canvas fitting side by side points, not enlarged.
std::unique_ptr<KMGraphic2Image> thumbnailRenderer(const KMAbstractDocument& document, qreal side)
{
    // Both callers turn the null renderer into an empty result.
    if (document.models().isEmpty())
        return nullptr;
    KMModel* canvas = document.models().first().get();
    auto renderer = std::make_unique<KMGraphic2Image>(canvas->graphics(), canvas);
    renderer->setBackgroundGraphic(Ref<Graphic>(canvas->backgroundGraphic()));
    renderer->setAllowCaching(false);
    // A background graphic sets the area with its own bounds; without one the area is the canvas
    // size from the origin.
    const QRectF area = canvas->backgroundGraphic() ? canvas->backgroundGraphic()->bounds() : QRectF(QPointF(), canvas->canvasSize());
    renderer->setBounds(area);
    // The smaller ratio makes both sides fit. For a side of 200, an area of 800 by 400 gives
    // min(0.25, 0.5) = 0.25, so 200 by 100. An area of 100 by 50 skips this and keeps its size.
    if (area.width() > side || area.height() > side)
        renderer->setScale(std::min(side / area.width(), side / area.height()));
    renderer->setDrawBackground(true);
    return renderer;
}

} // namespace KMAbstractDocumentPreviewDetail

QByteArray KMAbstractDocument::thumbnailData() const
{
    const std::unique_ptr<KMGraphic2Image> renderer = KMAbstractDocumentPreviewDetail::thumbnailRenderer(*this, kThumbnailSide);
    return renderer ? renderer->representationOfType(Pasteboard::TIFFType) : QByteArray();
}

QImage KMAbstractDocument::thumbnailImage(qreal side) const
{
    const std::unique_ptr<KMGraphic2Image> renderer = KMAbstractDocumentPreviewDetail::thumbnailRenderer(*this, side);
    return renderer ? renderer->image() : QImage();
}

QIcon KMAbstractDocument::documentPreviewIcon() const
{
    using namespace KMAbstractDocumentPreviewDetail;
    // These stay null unless something is rendered below, and framedIcon then draws an empty page.
    QImage contents[3];
    if (!models().isEmpty()) {
        KMModel* canvas = models().first().get();
        const QList<Ref<Graphic>> graphics = canvas->allGraphics();
        QList<Graphic*> all;
        for (const Ref<Graphic>& graphic : graphics)
            all.append(graphic.get());
        if (!all.isEmpty()) {
            // Graphics covering (20, 20) to (120, 120) grow to (-30, -30) to (170, 170). On a
            // larger canvas the rect is then moved to start at (0, 0), still 200 wide and high.
            const QRectF rect = constrainedRect(KMModel::drawingBoundsForGraphics(all).adjusted(-kIconBorder, -kIconBorder, kIconBorder, kIconBorder),
                                                QRectF(QPointF(), canvas->canvasSize()));
            // Smaller rects are skipped, as the divisions below would give huge or infinite
            // scales.
            if (rect.width() >= 1 && rect.height() >= 1) {
                // The scale of the largest icon decides what is left out of all three. For a rect
                // 790 points square it is 0.1, so a graphic of 15 by 15 comes to 1.5 and is
                // dropped, while one of 15 by 30 is kept for its height.
                const qreal s = std::min(kLargeContent / rect.width(), kLargeContent / rect.height());
                QList<Ref<Graphic>> kept;
                for (const Ref<Graphic>& graphic : graphics)
                    if (graphic->bounds().width() * s > kTinyGraphic || graphic->bounds().height() * s > kTinyGraphic)
                        kept.append(graphic);
                KMGraphic2Image renderer(kept, canvas);
                renderer.setThinnestPossibleLine(0.5);
                renderer.setAllowCaching(true);
                renderer.setBackgroundColor(Qt::white);
                renderer.setDrawBackground(false);
                const qreal sides[] = {kLargeContent, kMediumContent, kSmallContent};
                // One renderer serves the three sizes, with bounds and scale set anew on each
                // pass.
                for (int index = 0; index < 3; ++index) {
                    renderer.setBounds(rect);
                    renderer.setScale(std::min(sides[index] / rect.width(), sides[index] / rect.height()));
                    if (!kept.isEmpty())
                        contents[index] = renderer.image();
                }
            }
        }
    }
    QIcon icon;
    // The index ties together kIconSides, kContentCentres, contents and the sides above, so all
    // four must keep the same order: large, medium, small.
    for (int index = 0; index < 3; ++index)
        icon.addPixmap(framedIcon(kIconSides[index], contents[index], kContentCentres[index]));
    return icon;
}
