// Drops onto the canvas: graphics in the application's format placed where their dragged image is
// released (snapped to the grid, Command connecting them to the selection), a colour or style on
// the graphic under the mouse, image files as image graphics, URLs and other files as click
// actions, and other images and text as new graphics. Each drop is one named undo step.
#include "canvas/GraphicView.h"

#include "canvas/FileListImages.h"
#include "canvas/GraphicViewEditSupport.h"

#include "tools/PasteboardHelper.h"

#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMMagneticGraphic.h"
#include "graphics/KMSelection.h"
#include "graphics/Link.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/SolidGraphic.h"
#include "images/FileReference.h"
#include "images/ImageReference.h"
#include "lines/LineGraphic.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/StrokeStyleElement.h"
#include "text/TextArea.h"

#include "MorvaneShapes.h"
#include "AppKit/Color.h"
#include "AppKit/QtEventSource.h"
#include "Foundation/UndoManager.h"
#include "Graphics/Image.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageReader>
#include <QFileInfo>
#include <QMimeData>

#include <cmath>

namespace GraphicViewDropsDetail {

// Styles are recognised by this exact text, both when a drag is judged and when the drop reads the
// property list.
const QString kStyleType = QStringLiteral("KytoMorvane Style Format");
// Highlight modes of a target graphic.
constexpr int kHighlightFill = 1;
constexpr int kHighlightStroke = 8;
constexpr int kHighlightText = 16;
// The drop rectangle is redrawn this much beyond itself, for its outline.
constexpr qreal kDropRectMargin = 5; // points

// Goes by the name alone, so a drag can be answered without opening the file: "Photo.PNG" gives
// the suffix "png", which is looked up among the formats Qt can read. A name without a suffix
// counts as no image. Whether the content can be read shows only at the drop.
bool isImageFile(const QString& path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    return !suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix);
}

// The mode is compared as a whole number, not bit by bit, and whatever is neither stroke nor text
// colours the fill. A graphic that lacks the style element or text area in question is left
// unchanged.
void colorGraphic(Graphic* graphic, const Color& color, const QColor& qcolor, int mode)
{
    MorvaneStyle* style = graphic->style();
    if (mode == kHighlightStroke) {
        if (style && style->strokeStyle()) {
            // Switched on as well as coloured, since a new colour on a stroke that is not drawn
            // would not show.
            style->strokeStyle()->setDraws(true);
            style->strokeStyle()->setColor(color);
        }
    } else if (mode == kHighlightText) {
        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic); solid && solid->textArea())
            solid->textArea()->changeTextColor(qcolor);
    } else if (style && style->fillStyle()) {
        style->fillStyle()->setDraws(true);
        style->fillStyle()->setColor(color);
    }
}

} // namespace GraphicViewDropsDetail

using namespace GraphicViewDropsDetail;
using namespace GraphicViewEditSupport;

// Images and text are not in this list. An empty answer for these types is what sends the callers
// on to look for an image, RTF or a plain string, so a drag that carries a URL and its text is
// handled as a URL.
QStringList GraphicView::acceptedDropTypes()
{
    return {kStyleType, PasteboardHelper::GraphicPboardType, Pasteboard::ColorType, Pasteboard::FilenamesType,
            Pasteboard::URLType};
}

// Foretells what concludeDragOperation will do and has to be kept in step with it. A URL, for
// instance, becomes the link of a graphic under the mouse, and on empty canvas a new text graphic,
// hence a copy there. Colours and files that are not images need a graphic to land on.
int GraphicView::dragOperationForDraggingInfo(const DraggingInfo& info) const
{
    const QString type = info.pasteboard.availableTypeFromArray(acceptedDropTypes());
    const bool overGraphic = graphicUnderPoint(info.location) != nullptr;
    if (type == Pasteboard::URLType)
        return overGraphic ? DragOperationLink : DragOperationCopy;
    if (type == PasteboardHelper::GraphicPboardType)
        return DragOperationCopy;
    if (type == Pasteboard::ColorType)
        return overGraphic ? DragOperationCopy : DragOperationNone;
    if (type == kStyleType && overGraphic)
        return DragOperationCopy;
    if (type == Pasteboard::FilenamesType) {
        // The first file alone decides the answer, however many are dragged.
        const QStringList files = info.pasteboard.filenames();
        // The same key makes concludeDragOperation pass alias to addImage.
        if (!files.isEmpty() && isImageFile(files.first()))
            return info.modifiers.testFlag(ModifierFlag::Control) ? DragOperationLink : DragOperationCopy;
        return overGraphic ? DragOperationLink : DragOperationNone;
    }
    // Reached without an accepted type, and also by a style that is not over a graphic.
    const bool imageOrText = info.pasteboard.hasImage()
        || !info.pasteboard.availableTypeFromArray({Pasteboard::RTFType, Pasteboard::StringType}).isEmpty();
    return imageOrText ? DragOperationCopy : DragOperationNone;
}

int GraphicView::draggingEntered(const DraggingInfo& info)
{
    // Unpacked once, when the drag comes in, because draggingUpdated needs the graphics again at
    // each movement to place the drop rectangle. They serve for measuring; the drop unpacks its
    // own set. If nothing can be unpacked the list is empty.
    m_temporaryDropableGraphics = PasteboardHelper::pasteboardGraphics(info.pasteboard, graphModel()).value_or(QList<Ref<Graphic>>());
    checkForDragTarget(info);
    return dragOperationForDraggingInfo(info);
}

int GraphicView::draggingUpdated(const DraggingInfo& info)
{
    checkForDragTarget(info);
    return dragOperationForDraggingInfo(info);
}

// Puts back all the state a drag leaves in the view: target, unpacked graphics and drop rectangle.
// It also ends each drop, so it has to cope with a drag that never had a target or a rectangle.
void GraphicView::draggingExited()
{
    setTargetGraphic(nullptr, 0, 0);
    m_temporaryDropableGraphics.clear();
    const QRectF old = m_dropTargetRect;
    m_drawTheDropTargetRect = false;
    setNeedsDisplayInRect(old.adjusted(-kDropRectMargin, -kDropRectMargin, kDropRectMargin, kDropRectMargin));
}

// Sets the feedback that the drop later relies on: concludeDragOperation takes its target from
// targetGraphic and the place of dropped graphics from m_dropTargetRect, without working out
// either again. Graphics get a rectangle, and the other types a highlighted target.
void GraphicView::checkForDragTarget(const DraggingInfo& info)
{
    const QString type = info.pasteboard.availableTypeFromArray(
        {PasteboardHelper::GraphicPboardType, Pasteboard::ColorType, Pasteboard::FilenamesType});
    // The old place is marked for redrawing before m_dropTargetRect is overwritten, or the
    // previous outline would stay on the screen.
    if (m_drawTheDropTargetRect)
        setNeedsDisplayInRect(m_dropTargetRect.adjusted(-kDropRectMargin, -kDropRectMargin, kDropRectMargin, kDropRectMargin));
    if (type == PasteboardHelper::GraphicPboardType) {
        const QList<Graphic*> graphics = rawGraphics(m_temporaryDropableGraphics);
        const QPointF offset = adjustedOffsetForGraphics(graphics, info);
        m_dropTargetRect = KMModel::boundsForGraphics(graphics).translated(offset);
        m_drawTheDropTargetRect = true;
        setNeedsDisplayInRect(m_dropTargetRect.adjusted(-kDropRectMargin, -kDropRectMargin, kDropRectMargin, kDropRectMargin));
        return;
    }
    Graphic* hit = graphicUnderPoint(info.location, HitMasterLayers);
    if (hit) {
        Graphic* outermost = hit->greatestAncestor();
        // The lock is looked up on the outermost group, so a graphic inside a locked group is
        // refused too. With the target cleared, a drop here acts as if no graphic were under the
        // mouse.
        if ((outermost ? outermost : hit)->isLocked()) {
            if (targetGraphic())
                setTargetGraphic(nullptr, 0, 0);
            return;
        }
    }
    // Only a colour depends on which part of the graphic is under the mouse; anything else
    // highlights it as a fill.
    const int mode = hit && type == Pasteboard::ColorType ? hit->highlightStyleForPoint(info.location, this) : kHighlightFill;
    // The target is set again only when the graphic or its mode differs, so small movements over
    // the same part cost nothing.
    if (hit != targetGraphic() || (hit && mode != targetHighlightMode()))
        setTargetGraphic(hit, -1, hit ? mode : 0);
}

// Answers how far to move the graphics so that they land where their dragged image shows them,
// after Shift alignment and grid snapping. The graphics are only measured here;
// adjustPositionsForGraphics moves them. An empty list or a missing model gives a zero offset.
QPointF GraphicView::adjustedOffsetForGraphics(const QList<Graphic*>& graphics, const DraggingInfo& info) const
{
    KMModel* model = graphModel();
    if (graphics.isEmpty() || !model)
        return {};
    // Negative sizes, such as those of an unset QSizeF, become 0 and so count as no image.
    const QSizeF image = info.imageSize.expandedTo(QSizeF(0, 0));
    const QPointF at = info.imageLocation;
    const QRectF drawing = KMModel::drawingBoundsForGraphics(graphics);
    const QRectF bounds = KMModel::boundsForGraphics(graphics);
    // How much smaller the dragged image is than the graphics; without an image the graphics'
    // top-left lands on the drop point.
    const qreal l = drawing.width() > 0 && image.width() > 0 ? image.width() / drawing.width() : 0.0;
    // drawing is what the image shows and bounds is what gets aligned, so the gap between them
    // shrinks with the image. With drawing.x 90, bounds.x 100, an image at 300 and l 0.5, the
    // offset is 210 - 10 * 0.5 = 205 and the bounds start at 305, where the half-size image shows
    // them. With l at 0 they start at 300. The image's height is taken off y because imageLocation
    // is its bottom-left corner.
    QPointF offset(std::floor((at.x() - drawing.x()) - (bounds.x() - drawing.x()) * (1 - l)),
                   std::floor((at.y() - image.height() - drawing.y()) - (bounds.y() - drawing.y()) * (1 - l)));
    QPointF origin = bounds.topLeft() + offset;
    const bool one = graphics.size() == 1;
    const bool snapEdges = !one || graphics.first()->gridEdges();
    const QList<Graphic*> selected = selectedGraphics();
    // Shift lines a single graphic up with the single selected one along the axis where they are
    // already closer. Dropped at (120, 43) with the selected one at (20, 40), the distances are
    // 100 and 3, so y becomes 40 and x stays.
    if (one && info.modifiers.testFlag(ModifierFlag::Shift) && selected.size() == 1) {
        const QPointF s = selected.first()->bounds().topLeft();
        if (std::abs(origin.x() - s.x()) > std::abs(origin.y() - s.y()))
            origin.setY(s.y());
        else
            origin.setX(s.x());
        // Worked out again from the aligned corner, because the snapping below adds its correction
        // to this offset.
        offset = origin - bounds.topLeft();
    }
    if (snapEdges) {
        // Adds just the distance to the grid: if gridPoint answers 100 for a corner at 97, the
        // offset grows by 3. Several graphics are moved as one block by their common corner, which
        // keeps their distances to each other.
        offset += model->gridPoint(origin) - origin;
    } else {
        // A single graphic that does not snap by its edges has its centre put on the grid instead.
        const QPointF centre = origin + QPointF(bounds.width(), bounds.height()) * 0.5;
        offset += model->gridPoint(centre) - centre;
    }
    return offset;
}

// Moves freshly unpacked graphics into place, before they are added to the canvas.
void GraphicView::adjustPositionsForGraphics(const QList<Graphic*>& graphics, const DraggingInfo& info)
{
    if (graphics.isEmpty())
        return;
    // A rectangle on show wins over a new calculation, so the graphics land exactly where the user
    // saw it. That requires the rectangle to be still in force, so draggingExited must not run
    // before this.
    const QPointF offset = m_drawTheDropTargetRect ? m_dropTargetRect.topLeft() - KMModel::boundsForGraphics(graphics).topLeft()
                                                   : adjustedOffsetForGraphics(graphics, info);
    for (auto it = graphics.crbegin(); it != graphics.crend(); ++it)
        (*it)->moveBy(offset.x(), offset.y());
    // A separate pass, so that label locations are computed once everything, the labels' lines
    // included, has been moved.
    for (Graphic* graphic : graphics)
        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic); solid && solid->isLineLabel())
            solid->computeLabelLocation();
}

// Chooses one branch by pasteboard type, carries the drop out and names the undo step. After
// accumulateGraphicChanges every branch has to run on to the end, where flushGraphicChanges and
// draggingExited close the drop; a return from inside a branch would skip both.
void GraphicView::concludeDragOperation(const DraggingInfo& info)
{
    KMModel* model = graphModel();
    KMSelection* selected = selection();
    GraphDocument* document = model ? model->document() : nullptr;
    if (!model || !selected) {
        draggingExited();
        return;
    }
    const QString type = info.pasteboard.availableTypeFromArray(acceptedDropTypes());
    Graphic* target = targetGraphic();
    const QPointF point = info.location;
    // Paired with flushGraphicChanges at the end. The check for a missing model or selection comes
    // earlier, so that its return leaves nothing open.
    model->accumulateGraphicChanges();
    // The graphics an action or colour goes to: every unlocked selected graphic when the target is
    // among them, else the target alone.
    const auto receivers = [&](Graphic* onto) {
        QList<Graphic*> list;
        if (onto && selected->graphicIsSelected(onto)) {
            for (Graphic* graphic : selected->selectedGraphics())
                if (!graphic->isLocked())
                    list.append(graphic);
        } else if (onto) {
            list.append(onto);
        }
        return list;
    };

    if (type == Pasteboard::URLType) {
        const QString url = info.pasteboard.url().toString();
        const Ref<Link> link = Link::linkWithPropertyList({{QStringLiteral("url"), url}});
        if (target) {
            for (Graphic* graphic : receivers(target))
                graphic->setLink(link);
        } else {
            // Text that comes with the URL serves as the visible title; if it is blank or just
            // repeats the URL, the URL itself is shown.
            const QString title = info.pasteboard.stringForType(Pasteboard::StringType).trimmed();
            Graphic* text = newGraphicWithText(title.isEmpty() || title == url ? url : title, point);
            text->setLink(link);
        }
        nameUndoAction(model, "Dropped Link");
    } else if (type == PasteboardHelper::GraphicPboardType) {
        PasteboardHelper helper;
        helper.unloadFromPasteboard(info.pasteboard, model, false);
        const QList<Ref<Graphic>> dropped = helper.graphics();
        if (!dropped.isEmpty()) {
            const bool command = info.modifiers.testFlag(ModifierFlag::Command);
            // Taken before the selection is cleared, as these are the graphics to connect to.
            // Without Command the list is empty and the connecting loops below do nothing.
            const QList<Graphic*> previous = command ? selected->selectedGraphics() : QList<Graphic*>();
            // Holds references for as long as the raw pointers in previous are used, since
            // clearing the selection could otherwise let go of them.
            const QList<Ref<Graphic>> keepPrevious(previous.begin(), previous.end());
            const QList<Graphic*> raw = rawGraphics(dropped);
            adjustPositionsForGraphics(raw, info);
            selected->beginSelectionChange();
            selected->clearSelection();
            addGraphics(dropped);
            selected->selectGraphics(raw);
            selected->endSelectionChange();
            for (Graphic* made : raw) {
                if (!dynamic_cast<KMMagneticGraphic*>(made))
                    continue;
                // Each dropped magnetic graphic is connected to each one selected before: two
                // dropped on three selected make six lines.
                for (Graphic* old : previous) {
                    if (!dynamic_cast<KMMagneticGraphic*>(old))
                        continue;
                    // Option is tested first and so wins over Shift. It makes the dropped graphic
                    // a sibling: if a line runs from A to the old graphic, a new one runs from A
                    // to the dropped graphic, and the old graphic itself gets no line.
                    if (info.modifiers.testFlag(ModifierFlag::Option)) {
                        // Collected first, so that no line is made while the old graphic's
                        // connected lines are being walked.
                        QList<Graphic*> parents;
                        for (Graphic* connected : old->connectedLines())
                            if (auto* line = dynamic_cast<LineGraphic*>(connected);
                                line && line->headGraphic() == old && dynamic_cast<KMMagneticGraphic*>(line->tailGraphic()))
                                parents.append(line->tailGraphic());
                        for (Graphic* parent : parents)
                            newLineBetweenTailAndHead(parent, made);
                    } else if (info.modifiers.testFlag(ModifierFlag::Shift)) {
                        // Shift turns the line round, with the dropped graphic as the tail;
                        // without it the line runs from the old graphic to the dropped one.
                        newLineBetweenTailAndHead(made, old);
                    } else {
                        newLineBetweenTailAndHead(old, made);
                    }
                }
            }
        }
        nameUndoAction(model, "Dropped Graphic");
    } else if (type == Pasteboard::ColorType) {
        const std::optional<QColor> dropped = info.pasteboard.color();
        if (target && dropped) {
            QColor opaque = *dropped;
            // Transparency is discarded: a half-transparent red is applied as solid red.
            opaque.setAlphaF(1.0);
            const Color color = Color::colorWithCalibratedRed(opaque.redF(), opaque.greenF(), opaque.blueF(), 1.0);
            // The part under the mouse on the target decides for all receivers, so a drop on its
            // stroke colours the stroke of every receiving graphic.
            const int mode = targetHighlightMode();
            for (Graphic* graphic : receivers(target))
                colorGraphic(graphic, color, opaque, mode);
            nameUndoAction(model, mode == kHighlightStroke ? "Set Stroke Color" : mode == kHighlightText ? "Set Text Color" : "Set Fill Color");
        }
    } else if (type == kStyleType) {
        // Styles travel as plain property lists: nothing on a pasteboard is ever unarchived into
        // objects of types it names.
        const QVariant style = info.pasteboard.propertyListForType(kStyleType);
        // A property list that is not a map, or a drop without a target, changes nothing and names
        // no undo step.
        if (target && style.typeId() == QMetaType::QVariantMap) {
            if (selected->graphicIsSelected(target)) {
                for (Graphic* graphic : selected->selectedGraphics())
                    graphic->applyStyle(style.toMap());
            } else {
                target->applyStyle(style.toMap());
            }
            nameUndoAction(model, "Set Style");
        }
    } else if (type == Pasteboard::FilenamesType) {
        const QStringList files = info.pasteboard.filenames();
        const bool alias = info.modifiers.testFlag(ModifierFlag::Control);
        QStringList imageFiles;
        for (const QString& path : files)
            if (isImageFile(path))
                imageFiles.append(path);
        const FileListImages readFiles(imageFiles);
        readFiles.presentRefusalsLater(this);
        if (files.size() == 1 && !readFiles.refusals().isEmpty()) {
            // Not a file at all (a pipe or a device named like a picture): neither placed nor linked.
        } else if (files.size() == 1) {
            const QString& path = files.first();
            // Stays null for a file that is not an image by its name, as such a file was never put
            // in imageFiles. "notes.txt" therefore goes on to the link branch, where it becomes
            // the target's click action.
            const Ref<Image> image = readFiles.images().isEmpty() ? Ref<Image>() : readFiles.images().first().image;
            if (image && document) {
                // Added to the document once; all graphics that receive the image share this
                // reference.
                const Ref<ImageReference> reference = document->addImage(image, path, alias);
                auto* solidTarget = dynamic_cast<SolidGraphic*>(target);
                // Only solid graphics can take the image. If the target is of another kind, such
                // as a line, or there is none, a new image graphic is made at the drop point.
                if (reference && solidTarget && selected->graphicIsSelected(target)) {
                    for (Graphic* graphic : receivers(target))
                        if (auto* solid = dynamic_cast<SolidGraphic*>(graphic))
                            solid->setImageReference(reference);
                } else if (reference && solidTarget) {
                    solidTarget->setImageReference(reference);
                } else if (reference) {
                    makeNewImageWithReference(reference, point);
                }
                nameUndoAction(model, "Dropped Image");
            } else if (target) {
                const Ref<FileReference> file = FileReference::createWithPath(path);
                const Ref<Link> link = Link::linkWithPropertyList({{QStringLiteral("fileReference"), file->propertyListRepresentation()}});
                for (Graphic* graphic : receivers(target))
                    graphic->setLink(link);
                nameUndoAction(model, "Dropped Link");
            }
        } else {
            // With several files the target plays no part and files that are not images are passed
            // over. Without grid information the step is 0 and the images lie on top of each
            // other.
            const float spacing = model->gridInfo() ? model->gridInfo()->gridSpacing() : 0.0f;
            QPointF at = point;
            for (const FileListImages::Entry& file : readFiles.images()) {
                if (!document)
                    continue;
                if (const Ref<ImageReference> reference = document->addImage(file.image, file.path, alias)) {
                    makeNewImageWithReference(reference, at);
                    // Advances only after an image has been placed, so a failed one leaves no gap:
                    // with a spacing of 10, images dropped at (100, 100) go to (100, 100), (110,
                    // 110) and so on.
                    at += QPointF(spacing, spacing);
                }
            }
            nameUndoAction(model, "Dropped Images");
        }
    } else if (info.pasteboard.hasImage()) {
        if (const Ref<ImageReference> reference = imageReferenceFromPasteboard(info.pasteboard)) {
            // A solid target takes the image; otherwise a new graphic is made, with the image's
            // own height taken off y. A picture 200 high dropped at y 500 is placed at y 300.
            if (auto* solid = dynamic_cast<SolidGraphic*>(target))
                solid->setImageReference(reference);
            else
                makeNewImageWithReference(reference, QPointF(info.imageLocation.x(), info.imageLocation.y() - reference->originalSize().height()));
            nameUndoAction(model, "Dropped Image");
        }
    } else {
        const QList<Ref<Graphic>> texts = graphicsFromPasteboard(info.pasteboard, true);
        if (!texts.isEmpty()) {
            // An unset image size has a negative height, which would push the text down instead of
            // up.
            const qreal imageHeight = std::max<qreal>(info.imageSize.height(), 0);
            const QPointF origin = model->gridPoint(QPointF(info.imageLocation.x(), info.imageLocation.y() - imageHeight));
            const QList<Graphic*> raw = rawGraphics(texts);
            for (Graphic* graphic : raw)
                graphic->moveBy(origin.x(), origin.y());
            selected->beginSelectionChange();
            selected->clearSelection();
            addGraphics(texts);
            selected->selectGraphics(raw);
            selected->endSelectionChange();
            nameUndoAction(model, "Dropped Text");
        }
    }
    model->flushGraphicChanges();
    // Comes last because it clears the target and the drop rectangle that the branches above read.
    draggingExited();
    setFocus(Qt::OtherFocusReason);
}

// ---- Qt drags --------------------------------------------------------------------------------

namespace GraphicViewDropsDetail {

// Qt's drop events give the pointer but not the dragged picture's place or size, so the pointer
// stands for both locations and the size is zero. adjustedOffsetForGraphics then puts the top-left
// corner of the graphics' bounds at the pointer, before snapping.
GraphicView::DraggingInfo infoForDrop(const GraphicView& view, const QDropEvent& event)
{
    const QPointF location = view.convertFromWidget(event.position());
    return {Pasteboard::pasteboardForMimeData(event.mimeData()), location, location, QSizeF(0, 0),
            QtEventSource::modifierFlagsFromQt(event.modifiers())};
}

// Answers a drag over the view with the operation a drop would perform.
void answerDrag(QDragMoveEvent& event, int operation)
{
    if (operation == GraphicView::DragOperationNone) {
        event.ignore();
        return;
    }
    // Followed by accept rather than acceptProposedAction, which would put the proposed action
    // back in place of this one.
    event.setDropAction(operation == GraphicView::DragOperationLink ? Qt::LinkAction : Qt::CopyAction);
    event.accept();
}

} // namespace GraphicViewDropsDetail

void GraphicView::dragEnterEvent(QDragEnterEvent* event)
{
    answerDrag(*event, draggingEntered(infoForDrop(*this, *event)));
}

void GraphicView::dragMoveEvent(QDragMoveEvent* event)
{
    answerDrag(*event, draggingUpdated(infoForDrop(*this, *event)));
}

// Qt sends this when a drag leaves or is cancelled, but not after a drop, which is why
// concludeDragOperation cleans up for itself.
void GraphicView::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggingExited();
    event->accept();
}

void GraphicView::dropEvent(QDropEvent* event)
{
    concludeDragOperation(infoForDrop(*this, *event));
    event->acceptProposedAction();
}
