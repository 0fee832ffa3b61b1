// The canvas view's clipboard: copy (the graphic format with images for other programs, or as
// script text), cut, paste through the paste cascade, duplicate, and what pasteboards of other
// kinds yield: image files side by side, an image centred in view, text as a frameless text
// graphic.
#include "canvas/GraphicView.h"

#include "canvas/FileListImages.h"
#include "canvas/GraphicViewEditSupport.h"

#include "scripting/GraphicScripting.h"
#include "tools/KMGraphicTool.h"
#include "tools/KMModeController.h"
#include "tools/KMTextTool.h"
#include "tools/PasteboardHelper.h"

#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "images/ImageReference.h"
#include "lines/LineGraphic.h"
#include "text/TextArea.h"

#include "MorvaneShapes.h"
#include "AppKit/RTFReader.h"
#include "Foundation/AttributedString.h"
#include "Foundation/UndoManager.h"
#include "Graphics/Image.h"

#include <QFileInfo>
#include <QTimer>

#include <cmath>

namespace GraphicViewClipboardDetail {

// Width a pasted text is measured at before it is fitted: wide enough for any line.
constexpr float kUnboundedTextWidth = 1000000; // points
// Autosizing codes of a pasted text graphic: fit the text, or wrap at the canvas width.
constexpr qint32 kAutosizeToText = 1;
constexpr qint32 kAutosizeWrapped = 2;

// PNG is added for the programs of this platform, which read neither PICT nor TIFF reliably.
QStringList copyTypes()
{
    return {PasteboardHelper::GraphicPboardType, Pasteboard::PICTType, Pasteboard::PDFType, Pasteboard::TIFFType,
            Pasteboard::PNGType};
}

// Yields 0 without a model or grid info; a fresh cascade step is then zero and repeated pastes
// land on the same spot.
float gridSpacing(KMModel* model)
{
    return model && model->gridInfo() ? model->gridInfo()->gridSpacing() : 0.0f;
}

bool snapsToGrid(KMModel* model)
{
    return model && model->gridInfo() && model->gridInfo()->snapsToGrid();
}

// graphics in the canvas's order, whatever the order they were selected in.
QList<Graphic*> inCanvasOrder(KMModel* model, const QList<Graphic*>& graphics)
{
    // Walking the model's list gives the order. Graphics the model does not list are dropped, and
    // one listed twice is taken at its first place.
    QList<Graphic*> ordered;
    for (const Ref<Graphic>& graphic : model->allGraphics())
        if (graphics.contains(graphic.get()) && !ordered.contains(graphic.get()))
            ordered.append(graphic.get());
    return ordered;
}

} // namespace GraphicViewClipboardDetail

using namespace GraphicViewClipboardDetail;
using namespace GraphicViewEditSupport;

// ---- Copying --------------------------------------------------------------------------------

void GraphicView::copyGraphics(const QList<Graphic*>& graphics, const QStringList& types, double pixelsPerPoint,
                               Pasteboard& pasteboard)
{
    KMModel* model = graphModel();
    if (!model)
        return;
    // A click made before the copy no longer decides where the next paste goes.
    m_maybeUseLastMouseClickForPaste = false;
    // The write has to come before resetPasteCascade, which records the change count that this
    // write leaves behind.
    MorvaneView::copyGraphics(withLabelsInCanvasOrder(graphics, model), types, pixelsPerPoint, pasteboard);
    if (types.contains(PasteboardHelper::GraphicPboardType))
        resetPasteCascade(pasteboard);
}

// Makes the selection the start of a cascade. With number 1 the first paste lands one step away:
// at a grid spacing of 10, a selection at (100, 50) is pasted at (110, 60) and then at (120, 70),
// as long as it is in view and the layer stays the same. The recorded change count is how
// pasteFromPasteboard recognises this copy.
void GraphicView::resetPasteCascade(const Pasteboard& pasteboard)
{
    m_layerOfLastCopyOperation = m_activeLayer.get();
    m_lastPasteLocation = KMModel::boundsForGraphics(selectedGraphics()).topLeft();
    m_pasteboardChangeCount = pasteboard.changeCount();
    m_pasteCascadeNumber = 1;
    const float spacing = gridSpacing(graphModel());
    m_pasteCascadeDelta = QPointF(spacing, spacing);
}

// With nothing selected this returns before touching the pasteboard, so its earlier contents
// survive.
void GraphicView::copy()
{
    KMSelection* selected = selection();
    if (!selected || selected->selectedGraphics().isEmpty())
        return;
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    copyGraphics(selected->orderedSelectedGraphics(), copyTypes(), 1.0, pasteboard);
}

void GraphicView::copyAsType(const QString& type)
{
    KMSelection* selected = selection();
    if (!selected || selected->selectedGraphics().isEmpty())
        return;
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    copyGraphics(selected->orderedSelectedGraphics(), {type}, 1.0, pasteboard);
}

// Writes the text without copyGraphics, so the cascade and a remembered click stay as they are;
// the next paste notices the new change count and restarts the cascade.
void GraphicView::copyAsAppleScript()
{
    KMSelection* selected = selection();
    KMModel* model = graphModel();
    if (!model || !selected || selected->selectedGraphics().isEmpty())
        return;
    const QString text = GraphicScripting::copyAsAppleScriptText(inCanvasOrder(model, selected->orderedSelectedGraphics()));
    Pasteboard pasteboard = Pasteboard::generalPasteboard();
    pasteboard.declareTypes({Pasteboard::StringType});
    pasteboard.setString(text, Pasteboard::StringType);
}

void GraphicView::cut()
{
    // Copying comes first because it reads the selection that the deletion then removes.
    copy();
    deleteSelection();
    nameUndoAction(graphModel(), "Cut");
}

void GraphicView::copyTargetToToolbar()
{
    Graphic* target = targetGraphic();
    KMModeController* modes = modeController();
    // A null or non-graphic tool ends as a null pointer here. An empty answer to the query below
    // means the favorites already cover this graphic, so no second entry is added.
    const auto* tool = target && modes ? dynamic_cast<const KMGraphicTool*>(modes->toolForGraphic(target)) : nullptr;
    if (tool && !tool->uniqueGraphicsUnrepresentedByFavorites({target}).isEmpty())
        modes->addGraphicToFavorites(target);
}

void GraphicView::duplicate()
{
    KMSelection* selected = selection();
    if (!selected || selected->selectedGraphics().isEmpty())
        return;
    // The cascade goes on from the last duplicate: the step in force before this copy stays.
    const QPointF step = m_pasteCascadeDelta;
    // A pasteboard of its own keeps the user's clipboard untouched. It also escapes the rule in
    // pasteFromPasteboard that pastes in place on another layer.
    Pasteboard pasteboard = Pasteboard::pasteboardWithUniqueName();
    copyGraphics(selected->orderedSelectedGraphics(), {PasteboardHelper::GraphicPboardType}, 1.0, pasteboard);
    // copyGraphics has just reset the step to the grid spacing. With the old step back, a
    // duplicate dragged away sets the distance for the next one: a step of (10, 10) and a drag by
    // (30, 0) give (40, 10), so a duplicate now at (140, 60) is followed by one at (180, 70).
    m_pasteCascadeDelta = step;
    pasteFromPasteboard(pasteboard, true);
    QPointer<GraphicView> self(this);
    // Runs on the next turn of the event loop. The view is the timer's context, so the call is
    // dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->scrollSelectionToVisible();
    });
}

// The point is a candidate: pasteFromPasteboard uses it if it is still in view, and the next copy
// or successful paste discards it.
void GraphicView::setLastMouseClickForPaste(QPointF point)
{
    m_maybeUseLastMouseClickForPaste = true;
    m_lastMouseClickLocation = point;
}

// Both values change, so the move counts as the new distance as well as the new start. Pasted at
// (110, 60) with step (10, 10) and moved by (5, 20), the graphics are at (115, 80), the step is
// (15, 30) and the next paste goes to (130, 110).
void GraphicView::pastedGraphicsMovedBy(QPointF offset)
{
    m_pasteCascadeDelta += offset;
    m_lastPasteLocation += offset;
}

// ---- Pasting --------------------------------------------------------------------------------

void GraphicView::pasteFromPasteboard(const Pasteboard& pasteboard, bool preserveStyle)
{
    KMModel* model = graphModel();
    KMSelection* selected = selection();
    if (!model || !selected)
        return;
    const float spacing = gridSpacing(model);
    // A different change count means the contents are not those of the last copy or paste here.
    // Number 0 then stands for a first paste with no earlier place to step away from.
    if (pasteboard.changeCount() != m_pasteboardChangeCount) {
        m_pasteboardChangeCount = pasteboard.changeCount();
        m_pasteCascadeNumber = 0;
        m_pasteCascadeDelta = QPointF(spacing, spacing);
    }
    QPointF step = m_pasteCascadeDelta;
    if (!snapsToGrid(model)) {
        // Whole device pixels, so that cascaded copies line up with the screen's pixels.
        const QSizeF pixel = convertRectFromWidget(QRectF(0, 0, 1, 1)).size();
        // The guard keeps a zero size out of std::remainder, which would return NaN. At 0.5 canvas
        // units to a pixel, a step of 10.3 becomes 10.5.
        if (pixel.width() > 0)
            step.setX(step.x() - std::remainder(step.x(), pixel.width()));
        if (pixel.height() > 0)
            step.setY(step.y() - std::remainder(step.y(), pixel.height()));
    }
    // When nothing usable is found, the cascade number and the remembered click are kept for the
    // next attempt.
    const QList<Ref<Graphic>> pasted = graphicsFromPasteboard(pasteboard, preserveStyle);
    if (pasted.isEmpty())
        return;
    // These pointers are borrowed; the list above keeps the graphics alive until addGraphics has
    // taken them.
    const QList<Graphic*> raw = rawGraphics(pasted);
    const QRectF bounds = KMModel::boundsForGraphics(raw);
    const QRectF visible = visibleRect();
    QPointF offset;
    const bool useClick = m_maybeUseLastMouseClickForPaste && visible.contains(m_lastMouseClickLocation);
    if (useClick) {
        // Centres the graphics on the click: 60 by 40 graphics and a click at (200, 150) give the
        // corner (170, 130), before gridPoint adjusts it.
        offset = model->gridPoint(QPointF(m_lastMouseClickLocation.x() - std::rint(bounds.width() * 0.5),
                                          m_lastMouseClickLocation.y() - std::rint(bounds.height() * 0.5)))
            - bounds.topLeft();
    } else if (m_pasteCascadeNumber == 0 || m_pasteCascadeNumber == 1) {
        // The test is on the place the graphics bring with them. If that is in view, number 0
        // leaves them there and number 1 puts them one step beyond the last location; otherwise
        // they are centred in the visible area.
        if (visible.intersects(bounds))
            offset = m_pasteCascadeNumber == 1 ? step + m_lastPasteLocation - bounds.topLeft() : QPointF();
        else
            offset = model->gridPoint(visible.center() - QPointF(bounds.width(), bounds.height()) * 0.5) - bounds.topLeft();
    } else {
        // From the second paste on, the cascade continues from the last place whether or not that
        // is in view.
        offset = step + m_lastPasteLocation - bounds.topLeft();
    }
    // A click in view takes precedence over this rule. Recording the layer below lets the next
    // paste there cascade again.
    if (pasteboard.isGeneralPasteboard() && m_activeLayer.get() != m_layerOfLastCopyOperation.get() && !useClick) {
        // Pasting onto another layer than the copy came from puts the copy in place there.
        m_layerOfLastCopyOperation = m_activeLayer.get();
        offset = QPointF();
    }
    QPointF origin = bounds.topLeft() + offset;
    // Each axis wraps by itself: on a canvas 600 wide, a corner at x 605 goes back to 0 while y
    // keeps its step. Just the corner is tested, so graphics may still reach past the right or
    // bottom edge.
    if (origin.x() < 0 || origin.x() >= m_canvasSize.width())
        origin.setX(0);
    if (origin.y() < 0 || origin.y() >= m_canvasSize.height())
        origin.setY(0);
    // Computed again because the wrap may have changed the corner; the cascade then continues from
    // the wrapped place.
    offset = origin - bounds.topLeft();
    m_lastPasteLocation = origin;

    selected->beginSelectionChange();
    selected->clearSelection();
    // Notifications stay off until all graphics and labels are in place, so observers do not see a
    // half-moved group.
    for (Graphic* graphic : raw) {
        graphic->disallowNotifications();
        graphic->moveBy(offset.x(), offset.y());
    }
    // Label places are computed in a second pass, when the lines pasted with them have moved too.
    for (Graphic* graphic : raw)
        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic); solid && solid->isLineLabel())
            solid->computeLabelLocation();
    for (Graphic* graphic : raw)
        graphic->allowNotifications();
    addGraphics(pasted);
    selected->selectGraphics(raw);
    ++m_pasteCascadeNumber;
    // The step is kept as rounded, so later pastes and duplicates build on whole pixels.
    m_pasteCascadeDelta = step;
    m_maybeUseLastMouseClickForPaste = false;
    selected->endSelectionChange();
    nameUndoAction(model, "Paste");
}

// The first kind that matches wins: graphics, files, image, text. A file list that yields no image
// ends the search, while an image that cannot be added falls through to the text. The graphics are
// not yet in the model; the caller places and adds them.
QList<Ref<Graphic>> GraphicView::graphicsFromPasteboard(const Pasteboard& pasteboard, bool preserveStyle)
{
    KMModel* model = graphModel();
    GraphDocument* document = model ? model->document() : nullptr;
    if (!model)
        return {};
    const QString type = pasteboard.availableTypeFromArray({PasteboardHelper::GraphicPboardType, Pasteboard::FilenamesType});
    if (type == PasteboardHelper::GraphicPboardType) {
        PasteboardHelper helper;
        helper.unloadFromPasteboard(pasteboard, model, false);
        QList<Ref<Graphic>> graphics = helper.graphics();
        // Copies of locked graphics arrive unlocked.
        for (auto it = graphics.rbegin(); it != graphics.rend(); ++it)
            (*it)->setIsLocked(false);
        return graphics;
    }
    if (type == Pasteboard::FilenamesType) {
        QList<Ref<Graphic>> images;
        if (!document)
            return images;
        const FileListImages files(pasteboard.filenames());
        files.presentRefusalsLater(this);
        // The left edge of the next image: widths of 100 and 50 give images at x 0 and x 100. A
        // file that cannot be added leaves no gap.
        qreal x = 0;
        for (const FileListImages::Entry& file : files.images()) {
            const Ref<ImageReference> reference = document->addImage(file.image, file.path, m_pasteImagesAsAliases);
            if (!reference)
                continue;
            Ref<ShapedGraphic> graphic = newGraphicWithImageReference(reference);
            graphic->moveBy(x, 0);
            x = graphic->bounds().right();
            images.append(graphic);
        }
        return images;
    }
    if (pasteboard.hasImage()) {
        if (const Ref<ImageReference> reference = imageReferenceFromPasteboard(pasteboard)) {
            Ref<ShapedGraphic> graphic = newGraphicWithImageReference(reference);
            const QRectF visible = visibleRect();
            const QRectF bounds = graphic->bounds();
            // The graphic is centred here because a first paste, with cascade number 0, leaves
            // graphics that are in view where they are.
            const QPointF origin = model->forceGridPoint(visible.center() - QPointF(bounds.width(), bounds.height()) * 0.5);
            graphic->moveBy(origin.x() - bounds.x(), origin.y() - bounds.y());
            return {graphic};
        }
    }
    if (!pasteboard.availableTypeFromArray({Pasteboard::RTFType, Pasteboard::StringType}).isEmpty()) {
        const KMModeController* modes = modeController();
        Graphic* prototype = modes ? modes->textToolPrototype() : nullptr;
        // Copying the text tool's prototype gives the pasted text that tool's current style; a
        // plain shape made into free text stands in when there is none.
        Ref<Graphic> copy = prototype ? prototype->copy() : Ref<Graphic>(Graphic::create<ShapedGraphic>());
        auto* solid = dynamic_cast<SolidGraphic*>(copy.get());
        if (!solid || !solid->textArea())
            return {};
        if (!prototype)
            KMTextTool::makeFreeText(solid);
        std::optional<AttributedString> styled;
        // The result stays empty when styles are not wanted, no RTF is offered or it cannot be
        // read; the plain string is used then.
        if (preserveStyle && !pasteboard.availableTypeFromArray({Pasteboard::RTFType}).isEmpty())
            styled = RTFReader::attributedStringFromRTF(pasteboard.dataForType(Pasteboard::RTFType));
        if (styled)
            solid->textArea()->setContents(*styled);
        else
            solid->textArea()->setContents(pasteboard.stringForType(Pasteboard::StringType));
        // On a canvas 600 wide, text needing 450 gets a box that fits it, while text needing 600
        // or more wraps in a box 600 wide.
        const QSizeF needed = solid->textArea()->requiredSize(kUnboundedTextWidth);
        if (needed.width() < m_canvasSize.width()) {
            solid->setAutosizing(kAutosizeToText);
        } else {
            solid->setAutosizing(kAutosizeWrapped);
            QRectF bounds = solid->bounds();
            bounds.setWidth(m_canvasSize.width());
            solid->setBounds(bounds);
        }
        solid->textArea()->resizeIfNeeded();
        solid->sizeToFitText();
        // Fitting can shift the box, so it is moved to the canvas origin last; pasteFromPasteboard
        // starts from there.
        solid->moveBy(-solid->bounds().x(), -solid->bounds().y());
        return {copy};
    }
    return {};
}

Ref<ImageReference> GraphicView::imageReferenceFromPasteboard(const Pasteboard& pasteboard)
{
    KMModel* model = graphModel();
    GraphDocument* document = model ? model->document() : nullptr;
    if (!document || !pasteboard.hasImage())
        return {};
    const QImage pixels = pasteboard.image();
    if (pixels.isNull())
        return {};
    const Ref<ImageReference> reference = document->addImage(Image::imageWithBitmap(pixels));
    if (reference) {
        const QVariant linkBack = pasteboard.propertyListForType(QStringLiteral("LinkBackData"));
        // A missing property, or one that is not a map, stores an empty map.
        reference->setLinkBackProperties(linkBack.typeId() == QMetaType::QVariantMap ? linkBack.toMap() : QVariantMap());
    }
    return reference;
}

// The graphic starts at (0, 0), which callers rely on when they move it by an offset. The
// reference must not be null.
Ref<ShapedGraphic> GraphicView::newGraphicWithImageReference(const Ref<ImageReference>& reference) const
{
    Ref<ShapedGraphic> graphic = Graphic::create<ShapedGraphic>();
    QSizeF size = reference->originalSize();
    // A reference without a usable original size takes the size of its loaded image, if there is
    // one.
    if (size.width() == 0 || size.height() == 0)
        if (const Ref<Image> image = reference->image())
            size = image->size();
    graphic->reallySetBounds(QRectF(QPointF(0, 0), size));
    KMTextTool::makeFreeText(graphic.get());
    graphic->setImageReference(reference);
    return graphic;
}

void GraphicView::makeNewImageWithReference(const Ref<ImageReference>& reference, QPointF point)
{
    Ref<ShapedGraphic> graphic = newGraphicWithImageReference(reference);
    graphic->reallySetBounds(QRectF(point, graphic->bounds().size()));
    addGraphic(graphic);
    if (KMSelection* selected = selection())
        selected->clearAndSelectGraphic(graphic.get());
}

Graphic* GraphicView::newGraphicWithText(const QString& text, QPointF point)
{
    Ref<ShapedGraphic> graphic = Graphic::create<ShapedGraphic>();
    KMTextTool::makeFreeText(graphic.get());
    graphic->setAutosizing(kAutosizeToText);
    if (TextArea* area = graphic->textArea())
        area->setContents(text);
    // Set after the text so that the size current by then is kept and just the corner moves to the
    // point.
    graphic->reallySetBounds(QRectF(point, graphic->bounds().size()));
    addGraphic(graphic);
    if (KMSelection* selected = selection())
        selected->clearAndSelectGraphic(graphic.get());
    // The caller gets a borrowed pointer: the local reference ends here, and what addGraphic
    // stored keeps the graphic alive.
    return graphic.get();
}
