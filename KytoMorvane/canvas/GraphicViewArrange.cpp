// The canvas view's commands that arrange what is on the canvas: text alignment inside
// graphics, alignment and distribution, guides, relationship selections, stacking order within a
// layer, same size, grid commands, hyphenation and page breaks.
#include "canvas/GraphicView.h"

#include "guides/KMManualGuide.h"
#include "canvas/GraphicViewEditSupport.h"

#include "tools/AlignHelper.h"
#include "tools/TextAlignHelper.h"

#include "document/GraphDocument.h"
#include "document/GridInfo.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/KMSelection.h"
#include "lines/LineGraphic.h"
#include "text/TextArea.h"

#include "AppKit/MenuItem.h"

using GraphicViewEditSupport::nameUndoAction;

namespace GraphicViewArrangeDetail {

// The run of graphic's own layer in the list of the canvas that keeps that layer (a shared
// layer's run lies in its master canvas): start, count, the canvas, and where graphic lies.
struct LayerRun {
    // The canvas that keeps the layer, which need not be the one the view shows. Moves have to go
    // to this model, because start, count and index are positions in its list.
    KMModel* model = nullptr;
    KMLayer* layer = nullptr;
    // First position of the layer's run. Position start is the front of the layer and start +
    // count - 1 its back.
    qsizetype start = 0;
    qsizetype count = 0;
    // Stays NSNotFound when the graphic cannot be restacked, and callers test this field alone.
    // When it is set, model and layer are not null and start <= index < start + count.
    qsizetype index = NSNotFound;
};

// Finds where a graphic stands within its layer. The result is a snapshot: moving a graphic shifts
// others, so the stacking loops ask again for each graphic instead of reusing an earlier run.
LayerRun layerRunOf(Graphic* graphic)
{
    LayerRun run;
    run.layer = graphic->layer();
    run.model = run.layer ? run.layer->model() : nullptr;
    // A graphic without a layer, or a layer without a canvas, returns with index still NSNotFound,
    // so the callers skip it.
    if (!run.model)
        return run;
    // The layer reports the position of its first graphic and their number as a pair. The start
    // can be NSNotFound, which is why it is tested before any arithmetic is done with it below.
    std::tie(run.start, run.count) = run.layer->graphicRange();
    const qsizetype index = run.model->indexOfGraphic(graphic);
    // Members of groups are not in the canvas's list; they keep their order in their group.
    if (run.start != NSNotFound && index != NSNotFound && index >= run.start && index < run.start + run.count)
        run.index = index;
    return run;
}

} // namespace GraphicViewArrangeDetail

// ---- Text alignment inside graphics ---------------------------------------------------------

void GraphicView::alignText(int alignment)
{
    KMModel* model = graphModel();
    // The helper takes 0 for left, 1 for center, 2 for right and 3 for justified, as the command
    // table passes them. Without a canvas there is no undo manager, and null is passed.
    TextAlignHelper().align(alignment, selectedGraphics(), model ? model->undoManager() : nullptr);
}

void GraphicView::placeText(int placement)
{
    KMModel* model = graphModel();
    // Vertical placement has its own numbers: 0 top, 1 middle, 2 bottom. It is separate from
    // alignText, so "alignMiddleCenter:" calls both.
    TextAlignHelper().place(placement, selectedGraphics(), model ? model->undoManager() : nullptr);
}

// ---- Alignment and distribution ---------------------------------------------------------------

void GraphicView::alignSelectionAsRow(int alignment, int spacing)
{
    AlignHelper().makeRow(alignment, spacing, selectedGraphics(), graphModel(), false);
}

void GraphicView::alignSelectionAsColumn(int alignment, int spacing)
{
    AlignHelper().makeColumn(alignment, spacing, selectedGraphics(), graphModel(), false);
}

// ---- Guides and page breaks -------------------------------------------------------------------

void GraphicView::showGuides()
{
    if (GraphDocument* document = graphModel() ? graphModel()->document() : nullptr) {
        // The setting belongs to the document, not to this view, and the canvas has to be redrawn
        // for the change to show.
        document->setShowGuides(!document->showGuides());
        setNeedsDisplay();
    }
}

void GraphicView::lockGuides()
{
    if (GraphDocument* document = graphModel() ? graphModel()->document() : nullptr)
        document->setLockGuides(!document->lockGuides());
}

void GraphicView::toggleSmartAndDistanceGuides()
{
    if (GraphDocument* document = graphModel() ? graphModel()->document() : nullptr) {
        // The pair is switched as one: it turns on only when both kinds are off. With smart guides
        // on and distance guides off, the result is false and both end up off, so the two agree
        // after each call.
        const bool on = !(document->smartGuidesEnabled() || document->distanceGuidesEnabled());
        document->setSmartGuidesEnabled(on);
        document->setDistanceGuidesEnabled(on);
    }
}

void GraphicView::toggleSmartGuides()
{
    if (GraphDocument* document = graphModel() ? graphModel()->document() : nullptr)
        document->setSmartGuidesEnabled(!document->smartGuidesEnabled());
}

void GraphicView::toggleDistanceGuides()
{
    if (GraphDocument* document = graphModel() ? graphModel()->document() : nullptr)
        document->setDistanceGuidesEnabled(!document->distanceGuidesEnabled());
}

void GraphicView::clearGuides()
{
    KMModel* model = graphModel();
    if (!model)
        return;
    // The loop walks its own copy of the list, so removing guides from the model does not disturb
    // the iteration. Going from last to first removes the later guides before the earlier ones.
    const QList<Ref<KMManualGuide>> horizontal = model->horizontalGuides();
    for (auto it = horizontal.crbegin(); it != horizontal.crend(); ++it)
        model->removeHorizontalGuide(it->get());
    const QList<Ref<KMManualGuide>> vertical = model->verticalGuides();
    for (auto it = vertical.crbegin(); it != vertical.crend(); ++it)
        model->removeVerticalGuide(it->get());
    setNeedsDisplay();
}

void GraphicView::togglePageBreaks()
{
    if (GraphDocument* document = graphModel() ? graphModel()->document() : nullptr) {
        document->setPageBreaksVisible(!document->pageBreaksVisible());
        setNeedsDisplay();
    }
}

// ---- Relationship selections ------------------------------------------------------------------

void GraphicView::selectRelationship(Relationship relationship, const QList<Graphic*>& start)
{
    KMModel* model = graphModel();
    KMSelection* sel = selection();
    if (!model || !sel)
        return;
    // The result is worked out completely before the selection changes, since start is often the
    // current selection itself.
    QList<Graphic*> found;
    switch (relationship) {
    case Relationship::Similar:
        found = model->similarGraphics(start);
        break;
    case Relationship::Related:
        found = model->relatedGraphics(start);
        break;
    case Relationship::Ancestors:
        found = model->ancestorGraphics(start);
        break;
    case Relationship::Descendents:
        found = model->descendentGraphics(start);
        break;
    }
    // The found graphics replace the selection, and an empty result is passed on as well.
    sel->clearAndSelectGraphics(found);
}

void GraphicView::selectRelated()
{
    QList<Graphic*> start = selectedGraphics();
    KMModel* model = graphModel();
    // With nothing selected, the search starts from all graphics that have connected lines and lie
    // on visible, unlocked layers. Unconnected graphics are left out of this starting set.
    if (start.isEmpty() && model) {
        for (const Ref<Graphic>& graphic : model->allGraphics()) {
            const KMLayer* layer = graphic->layer();
            if (layer && layer->isVisible() && !layer->isLocked() && !graphic->connectedLines().isEmpty())
                start.append(graphic.get());
        }
    }
    selectRelationship(Relationship::Related, start);
}

void GraphicView::selectRelationshipToTarget(Relationship relationship)
{
    // Without a target the call does nothing and the current selection stays; otherwise the target
    // alone is the starting set.
    if (Graphic* target = targetGraphic())
        selectRelationship(relationship, {target});
}

// ---- Stacking order within layers -------------------------------------------------------------

void GraphicView::bringGraphicsToFront(const QList<Graphic*>& graphics)
{
    const QList<Graphic*> list = filterLockedGraphics(graphics);
    if (list.isEmpty())
        return;
    // Each graphic goes to the very front, so the list is taken from its last to its first to keep
    // the order. In a layer A B C D with B and D chosen, D goes first, giving D A B C, and then B,
    // giving B D A C.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const auto run = GraphicViewArrangeDetail::layerRunOf(*it);
        if (run.index != NSNotFound)
            run.model->moveGraphicToIndexLayer(*it, run.start, run.layer);
    }
    nameUndoAction(graphModel(), "Bring To Front");
}

void GraphicView::bringGraphicsForward(const QList<Graphic*>& graphics)
{
    const QList<Graphic*> list = filterLockedGraphics(graphics);
    if (list.isEmpty())
        return;
    for (Graphic* graphic : list) {
        const auto run = GraphicViewArrangeDetail::layerRunOf(graphic);
        // The graphic at the front of its layer has nowhere to go, and moving it further would
        // leave the layer's run. Working from front to back lets neighbors move together: C and D
        // in A B C D give A C B D and then A C D B.
        if (run.index != NSNotFound && run.index > run.start)
            run.model->moveGraphicToIndexLayer(graphic, run.index - 1, run.layer);
    }
    nameUndoAction(graphModel(), "Bring Forward");
}

void GraphicView::sendGraphicsToBack(const QList<Graphic*>& graphics)
{
    const QList<Graphic*> list = filterLockedGraphics(graphics);
    if (list.isEmpty())
        return;
    // Here the list runs forward, because each graphic lands behind the one before it. With B and
    // D chosen in A B C D, B goes first, giving A C D B, and then D, giving A C B D. The target
    // index start + count is one past the layer's last graphic.
    for (Graphic* graphic : list) {
        const auto run = GraphicViewArrangeDetail::layerRunOf(graphic);
        if (run.index != NSNotFound)
            run.model->moveGraphicToIndexLayer(graphic, run.start + run.count, run.layer);
    }
    nameUndoAction(graphModel(), "Send To Back");
}

void GraphicView::sendGraphicsBackward(const QList<Graphic*>& graphics)
{
    const QList<Graphic*> list = filterLockedGraphics(graphics);
    if (list.isEmpty())
        return;
    // Taken from back to front, so that a neighbor behind has already made room. For A and B in A
    // B C D, B moves to index 3, giving A C B D, and A then to index 2, giving C A B D.
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        const auto run = GraphicViewArrangeDetail::layerRunOf(*it);
        // An index behind the graphic lands one place earlier: two behind moves it one back.
        if (run.index != NSNotFound && run.index < run.start + run.count - 1)
            run.model->moveGraphicToIndexLayer(*it, run.index + 2, run.layer);
    }
    nameUndoAction(graphModel(), "Send Backward");
}

QList<Graphic*> GraphicView::orderedSelectedGraphics() const
{
    // The stacking loops above rely on the order of this list to keep the chosen graphics in
    // sequence, so selectedGraphics() is no substitute for it.
    KMSelection* sel = selection();
    return sel ? sel->orderedSelectedGraphics() : QList<Graphic*>();
}

QList<Graphic*> GraphicView::targetGraphicList() const
{
    Graphic* target = targetGraphic();
    // A list of one or none lets the target commands use the same stacking methods as the
    // selection; an empty list makes them return early.
    return target ? QList<Graphic*>{target} : QList<Graphic*>();
}

// ---- Same size --------------------------------------------------------------------------------

bool GraphicView::makeSameWidthHeight(bool width, bool height)
{
    const QList<Graphic*> selected = selectedGraphics();
    QList<Graphic*> changing = AlignHelper::moveableGraphics(selected);
    const QList<Graphic*> locked = AlignHelper::lockedGraphics(selected);
    Graphic* reference = nullptr;
    // A locked graphic cannot change, so the first one sets the size and every moveable graphic
    // follows it. Otherwise the first moveable graphic that is not a line sets it.
    if (!locked.isEmpty()) {
        reference = locked.first();
    } else {
        qsizetype at = 0;
        while (at < changing.size() && dynamic_cast<LineGraphic*>(changing.at(at)))
            ++at;
        // Only lines, or nothing at all, leaves no reference, so nothing changes.
        if (at == changing.size())
            return false;
        reference = changing.at(at);
        // The reference and any lines before it drop out; only the graphics after it are resized.
        changing = changing.mid(at + 1);
    }
    const qreal referenceWidth = reference->bounds().width();
    const qreal referenceHeight = reference->bounds().height();
    bool changed = false;
    for (Graphic* graphic : changing) {
        QRectF r = graphic->bounds();
        const KMModel* model = graphic->model();
        if (height && r.height() != referenceHeight) {
            // The canvas's row alignment decides which edge stays put: 0 the top, 1 the middle, 2
            // the bottom. For a graphic at y 100 with height 20 and a reference height of 50, the
            // top moves to 85 for the middle and to 70 for the bottom.
            const int anchor = model ? model->rowAlignment() : 0;
            if (anchor == 1)
                r.moveTop(r.y() - (referenceHeight - r.height()) / 2);
            else if (anchor == 2)
                r.moveTop(r.y() - (referenceHeight - r.height()));
            // The top has to be moved before this, since the shift is computed from the old
            // height, and setHeight keeps the top and moves the bottom.
            r.setHeight(referenceHeight);
            graphic->setBounds(r);
            changed = true;
        }
        // The rectangle already carries any new height, so setting the bounds again for the width
        // keeps it.
        if (width && r.width() != referenceWidth) {
            const int anchor = model ? model->columnAlignment() : 0;
            if (anchor == 1)
                r.moveLeft(r.x() - (referenceWidth - r.width()) / 2);
            else if (anchor == 2)
                r.moveLeft(r.x() - (referenceWidth - r.width()));
            r.setWidth(referenceWidth);
            graphic->setBounds(r);
            changed = true;
        }
    }
    return changed;
}

void GraphicView::makeSameSize(bool width, bool height)
{
    // The undo step is named only if some size really changed; otherwise the name would fall on an
    // earlier step.
    if (makeSameWidthHeight(width, height))
        nameUndoAction(graphModel(), width && height ? "Make Same Size" : width ? "Make Same Width" : "Make Same Height");
}

void GraphicView::sizeSelectionToFitImage()
{
    const QList<Graphic*> selected = selectedGraphics();
    for (Graphic* graphic : selected)
        graphic->sizeToFitImage();
    if (!selected.isEmpty())
        nameUndoAction(graphModel(), "Size to Fit Image");
}

void GraphicView::makeSelectionNaturalSize()
{
    const QList<Graphic*> selected = selectedGraphics();
    for (Graphic* graphic : selected)
        graphic->makeNaturalSize();
    if (!selected.isEmpty())
        nameUndoAction(graphModel(), "Make Natural Size");
}

// ---- Grid -------------------------------------------------------------------------------------

void GraphicView::toggleSnapsToGrid()
{
    if (GridInfo* grid = graphModel() ? graphModel()->gridInfo() : nullptr)
        grid->setSnapsToGrid(!grid->snapsToGrid());
}

void GraphicView::snapsToGridMenuAction(QObject* sender)
{
    // The new value follows the menu item's state, not the grid's: an item that is on turns
    // snapping off, and an item in another state turns it on.
    if (GridInfo* grid = graphModel() ? graphModel()->gridInfo() : nullptr)
        grid->setSnapsToGrid(MenuItem::fromSender(sender).state() != MenuItem::OnState);
}

void GraphicView::showsGridMenuAction()
{
    if (GridInfo* grid = graphModel() ? graphModel()->gridInfo() : nullptr) {
        grid->setShowsGrid(!grid->showsGrid());
        setNeedsDisplay();
    }
}

void GraphicView::gridCenters()
{
    KMModel* model = graphModel();
    const QList<Graphic*> selected = selectedGraphics();
    if (!model || selected.isEmpty())
        return;
    for (Graphic* graphic : selected) {
        const QPointF center = graphic->center();
        const QPointF snapped = model->forceGridPoint(center);
        // The whole graphic moves by the offset of its center, so its size stays. A center at
        // (103, 47) that snaps to (100, 50) moves it by (-3, 3).
        if (snapped != center)
            graphic->moveBy(snapped.x() - center.x(), snapped.y() - center.y());
    }
    nameUndoAction(model, "Grid Centers");
}

void GraphicView::adjustSelectionToGrid(bool position, bool size)
{
    KMModel* model = graphModel();
    if (!model)
        return;
    const QList<Graphic*> selected = selectedGraphics();
    // Bounds are recorded in the order of selected, so entry k of both lists belongs to the same
    // graphic in the comparison below.
    QList<QRectF> before;
    for (const Graphic* graphic : selected)
        before.append(graphic->bounds());
    if (!model->adjustGraphicsToGrid(selected, position, size))
        return;
    // The canvas answers for every graphic it treated; a selection the grid already fits changed
    // nothing, and naming a step then would relabel the previous one.
    for (qsizetype k = 0; k < selected.size(); ++k) {
        if (selected.at(k)->bounds() != before.at(k)) {
            nameUndoAction(model, position ? "Align Objects to Grid" : "Size Objects to Grid");
            return;
        }
    }
}

// ---- Hyphenation ------------------------------------------------------------------------------

int GraphicView::allowHyphenation(bool apply)
{
    QList<TextArea*> texts;
    // While a graphic is being edited, only its texts count and the selection is ignored.
    if (Graphic* edited = editingGraphic())
        edited->addEditableText(texts);
    else
        for (Graphic* graphic : selectedGraphics())
            graphic->addEditableText(texts);
    if (texts.isEmpty())
        return -1;
    // The value is true as soon as one text does not allow hyphenation, so a mixed set is switched
    // on as a whole and only a set that allows it throughout is switched off. Texts that are on
    // and off both become on, and a second call turns both off.
    bool value = false;
    for (const TextArea* text : texts)
        value = value || !text->allowsHyphenation();
    if (apply)
        for (TextArea* text : texts)
            text->setAllowsHyphenation(value);
    // The result is the value that was set or, with apply false, the one that would be set: 1 for
    // on, 0 for off. The -1 above means that there was no text to act on.
    return value ? 1 : 0;
}
