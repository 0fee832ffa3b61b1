/*
 * Turns canvases, layers and the looks of single graphics into small QImages, and registers the
 * functions that do so with the model classes. Canvas and layer pictures choose a rectangle to
 * show, derive one scale for both axes from it and hand the graphics to a KMGraphic2Image; the
 * sidebar ones first drop graphics too small to matter. Style chits instead draw one sample into a
 * transparent image from newChitImage. An empty master's thumbnail also borrows a preview from
 * another document's first canvas.
 */
#include "drawing/KMCanvasImages.h"

#include "drawing/KMGraphic2Image.h"
#include "inspectors/KMStyleCell.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "document/KMOutlineStyleReference.h"
#include "graphics/RenderingView.h"
#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"
#include "shapes/Shape.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"

#include "AppKit/Font.h"
#include "AppKit/TextAttributeNames.h"
#include "KytoFoundation/RefList.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace {

// The style parts a solid graphic's chit shows: fill, stroke, shadow, image and shape.
constexpr quint32 kSolidChitStyleMask = 0x1 | 0x2 | 0x4 | 0x10 | 0x20;
constexpr double kCanvasImageMargin = 8;          // points around the graphics
constexpr double kCanvasThumbnailSmallest = 0.25; // points at the thumbnail's scale
constexpr double kLayerThumbnailSmallest = 0.5;
constexpr double kProtoLetterSize = 36;

// Takes the smaller ratio so that both sides fit: an area of 1000 by 500 in a size of 100 by 100
// gives min(0.1, 0.2) = 0.1, a picture of 100 by 50. Callers make sure that neither side of area
// is zero.
double fittingScale(QSizeF size, QSizeF area)
{
    return std::min(size.width() / area.width(), size.height() / area.height());
}

// The graphics whose bounds at the scale are wider and higher than the smallest size worth
// drawing; none when the whole canvas would be under the minimum side.
QList<Ref<Graphic>> visibleAtScale(const QList<Ref<Graphic>>& graphics, QSizeF canvasSize, double scale, double smallest)
{
    QList<Ref<Graphic>> drawn;
    // A canvas of 1000 by 400 at scale 0.01 would be 10 by 4 points; the height is under 5, so no
    // graphic is drawn.
    if (scale * canvasSize.width() < KMCanvasImages::kThumbnailMinimumSide
        || scale * canvasSize.height() < KMCanvasImages::kThumbnailMinimumSide)
        return drawn;
    for (const Ref<Graphic>& graphic : graphics) {
        const QRectF bounds = graphic->bounds();
        // Both sides have to pass: at scale 0.1 a smallest of 0.25 keeps graphics over 2.5 points
        // wide and high.
        if (bounds.width() * scale > smallest && bounds.height() * scale > smallest)
            drawn.append(graphic);
    }
    return drawn;
}

qreal screenPixelRatio()
{
    // qGuiApp is null when no application object exists; one pixel per point is used then.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

} // namespace

void KMCanvasImages::install()
{
    KMModel::setImageGenerator(&KMCanvasImages::generateImageWithSides);
    KMCanvas::setSidebarIconDrawer(&KMCanvasImages::sidebarIcon);
    SolidGraphic::setImageChitDrawer(&KMCanvasImages::solidImageChit);
    LineGraphic::setImageChitDrawer(&KMCanvasImages::lineImageChit);
}

QImage KMCanvasImages::generateImageWithSides(KMModel& canvas, QSizeF size, bool allowCaching, bool capScale,
                                              bool background)
{
    const QList<Ref<Graphic>> graphics = canvas.allGraphics();
    Graphic* backgroundGraphic = canvas.backgroundGraphic();
    const StrokeStyleElement* backgroundStroke =
        backgroundGraphic && backgroundGraphic->style() ? backgroundGraphic->style()->strokeStyle() : nullptr;
    // A background graphic with a drawn stroke sets the frame exactly, without the margin.
    // Otherwise drawing bounds of 84 by 34 grow by 8 on each side to 100 by 50.
    QRectF rect = backgroundStroke && backgroundStroke->draws()
                      ? backgroundGraphic->bounds()
                      : KMModel::drawingBoundsForGraphics(rawPointers(graphics))
                            .adjusted(-kCanvasImageMargin, -kCanvasImageMargin, kCanvasImageMargin, kCanvasImageMargin);
    // Flat bounds would make fittingScale divide by zero.
    rect.setWidth(std::max(rect.width(), 1.0));
    rect.setHeight(std::max(rect.height(), 1.0));
    double scale = fittingScale(size, rect.size());
    // The cap stops small drawings from being enlarged: 50 by 50 points in a size of 200 by 200
    // stays at scale 1 instead of 4.
    if (capScale)
        scale = std::min(scale, 1.0);
    KMGraphic2Image renderer(graphics, &canvas);
    renderer.setDrawBackground(background);
    if (background)
        renderer.setBackgroundGraphic(Ref<Graphic>(backgroundGraphic));
    renderer.setScale(scale);
    renderer.setBounds(rect);
    renderer.setThinnestPossibleLine(0.5);
    renderer.setAllowCaching(allowCaching);
    return renderer.image();
}

QImage KMCanvasImages::canvasSidebarIcon(KMModel& canvas, QSizeF size)
{
    if (!canvas.document())
        return {};
    const QSizeF canvasSize = canvas.iconCanvasSize();
    if (canvasSize.isEmpty())
        return {};
    const double scale = std::min(fittingScale(size, canvasSize), 1.0);
    // The filter needs the final scale, so it follows the cap. Only the graphics it keeps are
    // updated and drawn below.
    const QList<Ref<Graphic>> candidates = visibleAtScale(canvas.allGraphics(), canvasSize, scale, kCanvasThumbnailSmallest);
    for (const Ref<Graphic>& graphic : candidates)
        graphic->updateDisplayContentsForModel(&canvas);
    KMGraphic2Image renderer(candidates, &canvas);
    renderer.setUseChitImages(true);
    renderer.setDrawBackground(true);
    renderer.setAllowCaching(false);
    renderer.setScale(scale);
    renderer.setBounds(QRectF(QPointF(0, 0), canvasSize));
    renderer.setThinnestPossibleLine(0.4);
    if (canvas.isMasterModel()) {
        renderer.setGrid(canvas.gridInfo());
        renderer.setCanvasOrigin(canvas.canvasOrigin());
    }
    renderer.setBackgroundGraphic(Ref<Graphic>(canvas.backgroundGraphic()));
    QImage thumbnail = renderer.image();
    // The style lookup is only for masters with nothing to draw. The candidates are those left
    // after the size filter, so a master whose graphics are all too small gets here as well.
    if (!canvas.isMasterModel() || !candidates.isEmpty() || thumbnail.isNull())
        return thumbnail;
    // An empty master of a diagram style shows the style's own first canvas.
    const Ref<KMOutlineStyleReference> style = canvas.outlineStyleReference();
    GraphDocument* styleDocument = style ? style->outlineStyleDocument() : nullptr;
    if (!styleDocument || styleDocument->models().isEmpty())
        return thumbnail;
    // Fitted to the finished thumbnail, capped at scale 1 and without a background, so the
    // thumbnail's own background stays visible around it.
    const QImage preview =
        styleDocument->models().first()->generateImageWithSides(QSizeF(thumbnail.size()), false, true, false);
    if (preview.isNull())
        return thumbnail;
    QPainter painter(&thumbnail);
    // Centres the preview: 40 by 20 in a thumbnail of 100 by 60 goes to (30, 20).
    painter.drawImage(QPoint((thumbnail.width() - preview.width()) / 2, (thumbnail.height() - preview.height()) / 2), preview);
    return thumbnail;
}

QImage KMCanvasImages::layerSidebarIcon(KMLayer& layer, QSizeF size)
{
    KMModel* canvas = layer.model();
    if (!canvas || !canvas->document())
        return {};
    const QSizeF canvasSize = canvas->canvasSize();
    if (canvasSize.isEmpty())
        return {};
    // Uncapped, unlike the canvas icon: a canvas of 50 by 50 in a size of 100 by 100 is drawn at
    // scale 2.
    const double scale = fittingScale(size, canvasSize); // a layer's thumbnail fills its size
    KMGraphic2Image renderer(visibleAtScale(layer.graphics(), canvasSize, scale, kLayerThumbnailSmallest), nullptr);
    // Clones of a master's layer are told apart by their tint; either colour is laid down at 30
    // per cent opacity.
    QColor background = dynamic_cast<KMLayerClone*>(&layer) ? KMLayerClone::masterLayerColor() : QColor(Qt::white);
    background.setAlphaF(0.3f);
    renderer.setBackgroundColor(background);
    renderer.setUseChitImages(true);
    renderer.setAllowCaching(false);
    renderer.setDrawBackground(true);
    renderer.setScale(scale);
    renderer.setBounds(QRectF(QPointF(0, 0), canvasSize));
    renderer.setThinnestPossibleLine(0.5);
    renderer.setIgnoreVisibility(true);
    return renderer.image();
}

QImage KMCanvasImages::sidebarIcon(KMCanvas& canvasOrLayer, QSizeF size)
{
    if (auto* canvas = dynamic_cast<KMModel*>(&canvasOrLayer))
        return canvasSidebarIcon(*canvas, size);
    if (auto* layer = dynamic_cast<KMLayer*>(&canvasOrLayer))
        return layerSidebarIcon(*layer, size);
    return {};
}

RenderingView& KMCanvasImages::chitRenderingView()
{
    // The same 14-point view with a thinnest line of 2 as the style lists' swatches.
    return KMStyleCell::renderingView();
}

// Each call builds a new shape, so a caller can restyle it without affecting other chits.
Ref<ShapedGraphic> KMCanvasImages::protoShape()
{
    Ref<ShapedGraphic> proto = Graphic::create<ShapedGraphic>();
    proto->setShape(Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
    proto->setBounds(QRectF(8, 8, 56, 56));
    proto->setTextContents(AttributedString(
        QStringLiteral("A"),
        TextAttributes{{NSFontAttributeName, QVariant::fromValue(Font::fontWithName(QStringLiteral("Helvetica"), kProtoLetterSize))}}));
    proto->setTextScale(QRectF(0, -0.05, 1.0, 0.95));
    return proto;
}

QImage KMCanvasImages::newChitImage()
{
    const qreal ratio = screenPixelRatio();
    // Rounds up so that a fractional ratio loses no edge: at 1.25, 18 points are 22.5 pixels and
    // the image gets 23.
    const int side = int(std::ceil(kChitSide * ratio));
    QImage chit(side, side, QImage::Format_ARGB32_Premultiplied);
    chit.setDevicePixelRatio(ratio);
    // A new QImage's pixels are uninitialised, so they must be cleared before anything is blended
    // over them.
    chit.fill(Qt::transparent);
    return chit;
}

QImage KMCanvasImages::solidImageChit(SolidGraphic* graphic)
{
    if (!graphic)
        return {};
    Ref<ShapedGraphic> proto = protoShape();
    QVariantMap style;
    graphic->addStyleToDictionary(kSolidChitStyleMask, style);
    proto->applyStyle(style);
    auto* shaped = dynamic_cast<ShapedGraphic*>(graphic);
    // Set after applyStyle so that this shape is the one that stays. The copy keeps the prototype
    // from sharing the graphic's own Shape object.
    proto->setShape(shaped && shaped->shape() ? shaped->shape()->copy()
                                              : Shape::shapeWithShapeName(QStringLiteral("Rectangle")));
    ImageFill* imageFill = graphic->imageFill();
    proto->setImageReference(Ref<ImageReference>(imageFill ? imageFill->imageReference() : nullptr));

    TextArea* text = graphic->textArea();
    if (text && text->contentsLength() > 0) {
        // The length check above guarantees a first character; its attributes stand for the whole
        // text.
        TextAttributes attributes = text->contents()->attributesAtIndex(0);
        const QVariant font = attributes.value(NSFontAttributeName);
        // Keeps the family but fixes the size, so 12-point and 72-point text of one family give
        // the same letter.
        const Font letterFont = font.canConvert<Font>() && !font.value<Font>().isNull()
                                    ? Font::fontWithName(font.value<Font>().familyName(), kProtoLetterSize)
                                    : Font::systemFontOfSize(kProtoLetterSize);
        attributes.insert(NSFontAttributeName, QVariant::fromValue(letterFont));
        // Without its own paragraph style the letter takes the prototype's alignment.
        attributes.remove(NSParagraphStyleAttributeName);
        proto->setTextContents(AttributedString(QStringLiteral("A"), attributes));
        proto->setTextScale(QRectF(0, 0, 1.0, 0.95));
    } else {
        // A graphic without text must not show the "A" that protoShape put there.
        proto->setTextContents(AttributedString());
    }

    QImage chit = newChitImage();
    QPainter painter(&chit);
    // The prototype's 56-point square lands on 14 points centred in the 18-point chit.
    painter.scale(0.25, 0.25);
    painter.translate(2, 2);
    chitRenderingView().drawSingleGraphic(painter, proto.get(), true, true);
    painter.end();
    return chit;
}

QImage KMCanvasImages::lineImageChit(LineGraphic* line)
{
    if (!line)
        return {};
    // Created on the first call and reused by all later ones, so the line has to be set before
    // each drawing.
    static KMStyleCell* const cell = new KMStyleCell;
    cell->setCellStyle(KMStyleCell::AllStyles, Ref<Graphic>(line));
    QImage chit = newChitImage();
    cell->drawStyleChit(chit);
    cell->setCellStyle(KMStyleCell::AllStyles, {}); // the shared cell keeps no graphic alive
    return chit;
}
