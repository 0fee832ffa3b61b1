// The canvas commands that lay graphics out and grow diagrams: layout of the canvas or the
// selection, directional selection, copies beside graphics with their lines, new siblings,
// parents and children, combining shapes into one registered shape, removing line points and
// scrolling the selection into view.
#include "canvas/GraphicView.h"

#include "document/GraphDocument.h"
#include "document/KMLayer.h"
#include "document/KMLayerClone.h"
#include "document/KMModel.h"
#include "geometry/BooleanPathOperations.h"
#include "graphics/Connection.h"
#include "graphics/KMSelection.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/SolidGraphic.h"
#include "layout/LayoutDisplay.h"
#include "layout/LayoutInfo.h"
#include "layout/LayoutManager.h"
#include "lines/LineGraphic.h"
#include "shapes/LoadableShape.h"
#include "shapes/Shape.h"
#include "text/KMTextStorage.h"
#include "text/TextArea.h"
#include "tools/KMModeController.h"
#include "shell/KMAbstractDocument.h"
#include "window/MorvaneWindowController.h"

#include "MorvaneShapes.h"

#include "Foundation/AttributedString.h"
#include "Foundation/KMError.h"
#include "Foundation/NSRange.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFLocalizedString.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

// The archive's whole style filter: every aspect of a style.
constexpr quint32 kAllStyleAspects = 0xFFFFFF;

// The key doubles as the lookup name in the "UndoStrings" table of the shapes bundle, so the
// literals passed in below must match the table's keys.
QString undoString(const char* key)
{
    return KFLocalizedString(QString::fromLatin1(key), QStringLiteral("UndoStrings"), MorvaneShapesBundleIdentifier);
}

// A graphic that belongs to no layer fails the test too, so callers need no layer check of their
// own.
bool isUnlockedOnOpenLayer(const Graphic* graphic)
{
    const KMLayer* layer = graphic->layer();
    return !graphic->isLocked() && layer && layer->isVisible() && !layer->isLocked();
}

// Null means the graphic is null or sits on no canvas; callers comparing two canvases have to
// allow for it.
KMModel* canvasOf(const Graphic* graphic)
{
    const KMLayer* layer = graphic ? graphic->layer() : nullptr;
    return layer ? layer->model() : nullptr;
}

// Null stands both for a graphic that is not a connecting line and for a line whose tail is
// attached to nothing; callers cannot tell the two apart.
Graphic* lineTail(Graphic* line)
{
    auto* ends = dynamic_cast<LinelikeConnectingGraphic*>(line);
    return ends ? ends->tailGraphic() : nullptr;
}

Graphic* lineHead(Graphic* line)
{
    auto* ends = dynamic_cast<LinelikeConnectingGraphic*>(line);
    return ends ? ends->headGraphic() : nullptr;
}

// The line's points become exactly these two.
void setEndPoints(LineGraphic* line, QPointF tail, QPointF head)
{
    // Points go from the last to the first, so the index to remove is valid on each round until
    // none are left. A line copied from another thus loses the bends it came with.
    while (line->pointCount() > 0)
        line->removePointAtIndex(line->pointCount() - 1);
    line->addPoint(tail);
    line->addPoint(head);
}

// Directions are numbered 0 left, 1 up, 2 right and 3 down throughout this code. Another value
// comes back unchanged, and the offset code then applies no step for it.
int oppositeDirection(int direction)
{
    switch (direction) {
    case 0:
        return 2;
    case 2:
        return 0;
    case 1:
        return 3;
    case 3:
        return 1;
    default:
        return direction;
    }
}

// The window side of a layout run on a canvas shown in a document window.
class GraphicViewLayoutDisplay : public LayoutDisplay {
public:
    // The one display object lives as long as the program, longer than a canvas view may. The
    // guarded pointer turns null when the view is destroyed, which is why the methods test it
    // before use.
    QPointer<GraphicView> view;

    // The model is compared because the shared display may have been pointed at another canvas
    // since the layout run obtained it. A hidden window counts as not showing.
    bool isShowingModel(const KMModel* model) const override
    {
        return view && view->graphModel() == model && view->window() && view->window()->isVisible();
    }
    void displayNow() override
    {
        // Marking the view alone would wait for the event loop; the repaint draws it before this
        // call returns.
        if (view) {
            view->setNeedsDisplay();
            view->repaint();
        }
    }
    void layoutDidFinish() override
    {
        if (!view)
            return;
        view->scrollSelectionToVisible();
        view->setNeedsDisplay();
    }
    void layoutWasCutShort(const QString& message) override
    {
        if (!view)
            return;
        // A sheet on the canvas's window: the layout is done and stays, the note does not block.
        auto* note = new QMessageBox(QMessageBox::Information, MorvaneLocalizedString(QStringLiteral("Layout")), message,
                                     QMessageBox::Ok, view->window());
        // The box is opened without waiting for an answer, so it has to outlive this method. It is
        // allocated on the heap and deletes itself when closed.
        note->setAttribute(Qt::WA_DeleteOnClose);
        note->setWindowModality(Qt::WindowModal);
        note->open();
    }
    void layoutDidFail(const KMError& error) override
    {
        if (!view)
            return;
        // A layout ends after its program answers, long after the command returned: a sheet on
        // the canvas's window says why nothing moved.
        auto* alert = new QMessageBox(QMessageBox::Warning, error.localizedDescription(), error.localizedDescription(),
                                      QMessageBox::Ok, view->window());
        // The description serves as title and text, and the reason goes beneath it.
        alert->setInformativeText(error.localizedFailureReason());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    }
};

// Answers the display for the first window of the model's document that shows this canvas, or null
// when there is none. The object is static: callers must not delete it, and the next successful
// lookup points it at another view. A failed lookup leaves the previous view in place.
LayoutDisplay* displayForModel(KMModel* model)
{
    static GraphicViewLayoutDisplay display;
    auto* document = model ? dynamic_cast<KMAbstractDocument*>(model->document()) : nullptr;
    if (!document)
        return nullptr;
    for (KMAbstractWindowController* controller : document->windowControllers())
        if (auto* window = dynamic_cast<MorvaneWindowController*>(controller))
            if (GraphicView* view = window->graphicView(); view && view->graphModel() == model) {
                display.view = view;
                return &display;
            }
    return nullptr;
}

// Layout runs find the window of their canvas through this, from the start of the program.
const bool displayFinderInstalled = (LayoutDisplay::setFinder(&displayForModel), true);

} // namespace

// ---- Layout ---------------------------------------------------------------------------------

bool GraphicView::autoLayout(KMError* error)
{
    KMModel* model = graphModel();
    if (!model)
        return false;
    // A text edit in progress ends before the engine is fetched and run, so the layout starts from
    // a canvas no longer being edited.
    endEditing();
    const Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(model);
    const bool started = engine->layout(error);
    // The layout may still be running when this is reached. The step is named here only if the
    // engine does not say that it records undo together with its results.
    if (started && !engine->recordsUndoWithResults())
        if (UndoManager* undo = model->undoManager())
            undo->setActionName(undoString("Layout"));
    return started;
}

// Works like autoLayout on the selected graphics. Without a canvas or a selection object it
// returns false and leaves error untouched; a selection that exists but is empty is still passed
// to the engine.
bool GraphicView::autoLayoutSelection(KMError* error)
{
    KMModel* model = graphModel();
    if (!model || !selection())
        return false;
    endEditing();
    const Ref<LayoutManager> engine = LayoutManager::layoutManagerForModel(model);
    const bool started = engine->layoutGraphics(selection()->selectedGraphics(), false, error);
    if (started && !engine->recordsUndoWithResults())
        if (UndoManager* undo = model->undoManager())
            undo->setActionName(undoString("Layout"));
    return started;
}

// ---- Directional selection ------------------------------------------------------------------

Graphic* GraphicView::graphicInDirection(int direction) const
{
    const QList<Graphic*> selected = selection() ? selection()->selectedGraphics() : QList<Graphic*>();
    if (selected.isEmpty())
        return nullptr;
    // With several graphics selected, the search starts from the last one in the selection's list.
    const Graphic* reference = selected.last();
    const QPointF c = reference->bounds().center();
    // Distances are compared as squares, which spares the root. The starting limit is the squared
    // canvas diagonal: on an 800 by 600 canvas it is 1000000, so a graphic whose center is more
    // than 1000 away is not found.
    qreal best = m_canvasSize.width() * m_canvasSize.width() + m_canvasSize.height() * m_canvasSize.height();
    Graphic* answer = nullptr;
    for (const Ref<Graphic>& candidate : graphics()) {
        if (!dynamic_cast<SolidGraphic*>(candidate.get()) || !isUnlockedOnOpenLayer(candidate.get()))
            continue;
        // The difference runs from the candidate to the reference, so a candidate to the left
        // gives a positive x and one above a positive y. The reference itself gives (0, 0), which
        // fits no cone, so it needs no separate exclusion.
        const QPointF d = c - candidate->bounds().center();
        bool inCone = false;
        // Each direction covers a quarter of the plane. With the reference at (100, 100), a
        // candidate at (40, 80) gives (60, 20) and lies left, since 60 > 20. One at (40, 40) gives
        // (60, 60): the comparisons are strict, so an exact diagonal belongs to no direction.
        switch (direction) {
        case 0:
            inCone = d.x() > 0 && d.x() > std::abs(d.y());
            break;
        case 1:
            inCone = d.y() > 0 && d.y() > std::abs(d.x());
            break;
        case 2:
            inCone = d.x() < 0 && -d.x() > std::abs(d.y());
            break;
        case 3:
            inCone = d.y() < 0 && -d.y() > std::abs(d.x());
            break;
        default:
            break;
        }
        if (!inCone)
            continue;
        const qreal distance = d.x() * d.x() + d.y() * d.y();
        // At equal distance the later graphic in the list wins, because the comparison includes
        // equality.
        if (distance <= best) {
            best = distance;
            answer = candidate.get();
        }
    }
    return answer;
}

// Returns false with a beep when nothing lies that way, leaving the selection as it was. The
// delayed scroll is tied to the view, so it lapses if the view is destroyed first.
bool GraphicView::selectGraphicInDirection(int direction)
{
    Graphic* found = graphicInDirection(direction);
    if (!found) {
        if (KMModel* model = graphModel(); model && model->document())
            model->document()->beep();
        return false;
    }
    // The selection is used unchecked because graphicInDirection finds nothing without one.
    selection()->clearAndSelectGraphic(found);
    // After the current event, as the keyboard command that asked for it ends.
    QTimer::singleShot(0, this, [this] { scrollSelectionToVisible(); });
    return true;
}

// ---- Placing new graphics -------------------------------------------------------------------

int GraphicView::offsetDirectionForParentGraphicAndSibling(Graphic* parent, Graphic* sibling) const
{
    const KMModel* model = graphModel();
    const LayoutInfo* info = model ? model->layoutInfo() : nullptr;
    if (info && info->layoutType() == 1) {
        // Both tables are indexed by orientation. Orientation 0 puts a child to the right (2) and
        // siblings below one another (3); orientation 1 puts a child below (3) and siblings to the
        // right (2). Orientations 2 and 3 grow left and up, again with siblings placed across the
        // direction of growth.
        static constexpr int withSibling[] = {3, 2, 3, 2};
        static constexpr int withoutSibling[] = {2, 3, 0, 1};
        const int orientation = info->hierarchicalOrientation();
        // An orientation outside the tables answers right instead of indexing past their ends.
        if (orientation < 0 || orientation > 3)
            return 2;
        return sibling ? withSibling[orientation] : withoutSibling[orientation];
    }
    // Siblings line up across the way from parent to child. A parent centered at (100, 100) and a
    // sibling at (250, 120) differ by (150, 20), mostly sideways, so the next sibling goes below
    // (3). An equal difference on both axes gives right (2).
    if (sibling && parent) {
        const QPointF d = sibling->bounds().center() - parent->bounds().center();
        return std::abs(d.x()) > std::abs(d.y()) ? 3 : 2;
    }
    // With no parent to compare against, a new sibling goes below. A lone parent gets its child to
    // the right, and with neither the answer is below.
    if (sibling)
        return 3;
    return parent ? 2 : 3;
}

void GraphicView::offsetGraphicFromGraphicInDirection(Graphic* graphic, Graphic* reference, int direction) const
{
    // Without a canvas the spacing is zero and the step is just the reference's own size.
    const KMModel* model = graphModel();
    const qreal columnSpacing = model ? model->columnSpacing() : 0;
    const qreal rowSpacing = model ? model->rowSpacing() : 0;
    const QRectF r = reference->frame();
    const QRectF n = graphic->frame();
    const QSizeF size = reference->bounds().size();
    // The first part of the move brings the two frames' top left corners together, wherever the
    // graphic was before; the switch then adds one step. For a reference framed at (100, 100) with
    // bounds 80 wide and a column spacing of 20, direction 2 puts the graphic's frame at (200,
    // 100).
    QPointF delta = r.topLeft() - n.topLeft();
    switch (direction) {
    case 0:
        delta += QPointF(-(size.width() + columnSpacing), 0);
        break;
    case 1:
        delta += QPointF(0, -(size.height() + rowSpacing));
        break;
    case 2:
        delta += QPointF(size.width() + columnSpacing, 0);
        break;
    case 3:
        delta += QPointF(0, size.height() + rowSpacing);
        break;
    default:
        break;
    }
    graphic->moveBy(delta.x(), delta.y());
}

// A sibling takes precedence over the parent as the reference. With neither, the frame's top left
// corner goes to one column and one row spacing from the origin, for example (20, 30) for spacings
// of 20 and 30, or to (0, 0) without a canvas.
void GraphicView::offsetGraphicFromParentAndSibling(Graphic* graphic, Graphic* parent, Graphic* sibling) const
{
    if (parent || sibling) {
        offsetGraphicFromGraphicInDirection(graphic, sibling ? sibling : parent,
                                            offsetDirectionForParentGraphicAndSibling(parent, sibling));
        return;
    }
    const KMModel* model = graphModel();
    const QPointF origin = graphic->frame().topLeft();
    const QPointF target = model ? QPointF(model->columnSpacing(), model->rowSpacing()) : QPointF();
    graphic->moveBy(target.x() - origin.x(), target.y() - origin.y());
}

Graphic* GraphicView::newGraphicInDirection(int direction, Graphic* oldGraphic)
{
    // Only solid graphics and groups can be copied beside themselves; anything else answers null,
    // which newGraphicsInDirection skips.
    if (!oldGraphic || (!dynamic_cast<SolidGraphic*>(oldGraphic) && !oldGraphic->asGroup()))
        return nullptr;
    const Ref<Graphic> copy = oldGraphic->copy();
    if (!copy)
        return nullptr;
    // The copy starts without the original's notes.
    copy->setNotes(AttributedString());
    // The copy is moved before it joins a layer, so it is already in its final place when the
    // canvas receives it.
    offsetGraphicFromGraphicInDirection(copy.get(), oldGraphic, direction);
    KMModel* model = graphModel();
    KMLayer* active = layerToAddGraphics();
    auto* clone = dynamic_cast<KMLayerClone*>(active);
    // The copy normally goes where new graphics go. It joins the original's own layer instead when
    // the original is on another canvas, or when the active layer is a clone of some layer other
    // than the original's.
    if (canvasOf(oldGraphic) != model || (clone && clone->masterLayer() != oldGraphic->layer())) {
        if (KMLayer* layer = oldGraphic->layer())
            layer->addGraphics({copy});
    } else {
        addGraphic(copy);
    }
    // The copy replaces the whole selection, so a caller that works through several selected
    // graphics must take its list beforehand.
    selection()->clearAndSelectGraphic(copy.get());
    scrollSelectionToVisible();
    return copy.get();
}

// The line runs from the original as tail to the copy as head. If the line is refused, the copy
// still stays on the canvas and is returned.
Graphic* GraphicView::newConnectedGraphicInDirection(int direction, Graphic* oldGraphic)
{
    Graphic* made = newGraphicInDirection(direction, oldGraphic);
    if (made)
        newLineBetweenTailAndHead(oldGraphic, made);
    return made;
}

QList<Graphic*> GraphicView::newGraphicsInDirection(int direction, bool connected)
{
    // The list is taken before the loop because making a copy replaces the selection.
    QList<Graphic*> selected = selection() ? selection()->selectedGraphics() : QList<Graphic*>();
    KMModel* model = graphModel();
    // Copies are made in canvas order, not in the order of selection: graphics picked at indexes
    // 7, 2 and 5 are copied as 2, 5, 7.
    if (model)
        std::stable_sort(selected.begin(), selected.end(),
                         [model](Graphic* a, Graphic* b) { return model->indexOfGraphic(a) < model->indexOfGraphic(b); });
    QList<Graphic*> made;
    for (Graphic* graphic : selected)
        if (Graphic* copy = connected ? newConnectedGraphicInDirection(direction, graphic) : newGraphicInDirection(direction, graphic))
            made.append(copy);
    // A single copy is already selected by newGraphicInDirection. With two or more, each call
    // cleared the selection left by the one before, so the copies are selected together here.
    if (made.isEmpty()) {
        if (model && model->document())
            model->document()->beep();
    } else if (made.size() >= 2) {
        selection()->selectGraphics(made);
    }
    return made;
}

LineGraphic* GraphicView::newLineBetweenTailAndHead(Graphic* tail, Graphic* head)
{
    if (!tail || !head)
        return nullptr;
    KMModel* tailCanvas = canvasOf(tail);
    KMModel* headCanvas = canvasOf(head);
    // Ends on two different canvases cannot be joined. An end with no canvas passes here, and the
    // choice of layer further down decides.
    if (tailCanvas && headCanvas && tailCanvas != headCanvas)
        return nullptr;
    // An end on a locked clone layer refuses the line before anything has been created.
    for (const Graphic* end : {tail, head})
        if (auto* clone = dynamic_cast<const KMLayerClone*>(end->layer()); clone && clone->isLocked())
            return nullptr;
    // The new line takes after one already in the diagram: the first line connected to the tail,
    // or failing that the first at the head.
    Graphic* templateLine = nullptr;
    for (Graphic* end : {tail, head}) {
        const QList<Graphic*> lines = end->connectedLines();
        if (!lines.isEmpty()) {
            templateLine = lines.first();
            break;
        }
    }
    // The sources are tried in turn: the neighboring line, then the current tools' line prototype,
    // then a plain new line. The next source is used only when the one before yields nothing.
    Ref<Graphic> made;
    if (templateLine) {
        made = templateLine->copy();
    } else if (KMModeController* modes = modeController()) {
        if (Graphic* prototype = modes->linePrototype())
            made = prototype->copy();
    }
    if (!made)
        made = Graphic::create<LineGraphic>();
    // Connected lines need not be LineGraphic objects; if the copy is of another kind, no line is
    // made and the canvas stays untouched.
    auto* line = dynamic_cast<LineGraphic*>(made.get());
    if (!line)
        return nullptr;
    setEndPoints(line, tail->bounds().center(), head->bounds().center());

    KMLayer* layer = layerToAddGraphics();
    KMModel* layerCanvas = layer ? layer->model() : nullptr;
    auto* clone = dynamic_cast<KMLayerClone*>(layer);
    // The layer for new graphics is used only if it is on the head's canvas and, for a clone, if
    // its master is on that canvas too. Otherwise the line goes to the head's own layer, or to the
    // tail's when the head has none.
    if (!layer || layerCanvas != headCanvas || (clone && clone->masterLayer() && clone->masterLayer()->model() != headCanvas))
        layer = head->layer() ? head->layer() : tail->layer();
    if (!layer || !layer->model())
        return nullptr;
    // The range holds the layer's first index and its count, so their sum is the place just after
    // its last graphic: (4, 3) covers 4 to 6 and gives 7. An empty layer has no first index, and
    // the line then goes to the end of the canvas's list.
    const std::pair<qsizetype, qsizetype> range = layer->graphicRange();
    const qsizetype back = range.first == NSNotFound ? layer->model()->graphicCount() : range.first + range.second;
    layer->model()->insertGraphic(made, back, layer);
    // The ends are connected once the line is on the canvas, replacing whatever a copied line was
    // attached to. The path is reset only after both ends are set, so it is worked out from the
    // final connections.
    line->setTail(tail->newConnectionAtPoint(tail->bounds().center(), 0));
    line->setHead(head->newConnectionAtPoint(head->bounds().center(), 0));
    line->resetPath();
    line->didChange(0x10);
    return line;
}

Graphic* GraphicView::newSibling(Graphic* graphic)
{
    if (!graphic)
        return nullptr;
    struct Incoming {
        LineGraphic* line;
        Graphic* parent;
    };
    // The incoming lines are gathered before the sibling is made. Only those with a different
    // graphic at the tail count, so loops on the graphic and lines with a loose tail are not
    // repeated for the sibling.
    QList<Incoming> incoming;
    for (Graphic* connected : graphic->connectedLines()) {
        auto* line = dynamic_cast<LineGraphic*>(connected);
        if (line && line->headGraphic() == graphic && line->tailGraphic() && line->tailGraphic() != graphic)
            incoming.append({line, line->tailGraphic()});
    }
    // The graphic itself is passed as the sibling with no parent, so the copy goes below it unless
    // a hierarchical layout says otherwise.
    Graphic* sibling = newGraphicInDirection(offsetDirectionForParentGraphicAndSibling(nullptr, graphic), graphic);
    if (!sibling)
        return nullptr;
    // The sibling gets a line from each gathered parent, copied from the original line to keep its
    // style but made straight. A graphic with two parents therefore yields a sibling with two
    // lines.
    for (const Incoming& in : incoming) {
        const Ref<Graphic> copy = in.line->copy();
        auto* line = dynamic_cast<LineGraphic*>(copy.get());
        if (!line)
            continue;
        setEndPoints(line, in.parent->bounds().center(), sibling->bounds().center());
        addGraphic(copy);
        // The target info of the original's connections is handed on, so the copied line attaches
        // to the parent and the sibling the way the original line did.
        line->setTail(in.parent->newConnectionAtPoint(in.parent->bounds().center(), in.line->tail()->targetInfo()));
        line->setHead(sibling->newConnectionAtPoint(sibling->bounds().center(), in.line->head()->targetInfo()));
        line->resetPath();
        line->didChange(0x10);
    }
    return sibling;
}

Graphic* GraphicView::newParent(Graphic* graphic)
{
    if (!graphic)
        return nullptr;
    const QList<Graphic*> lines = graphic->connectedLines();
    Graphic* made = nullptr;
    bool found = false;
    // The search runs backward and stops at the last line whose head is this graphic; earlier
    // incoming lines have no say.
    for (qsizetype i = lines.size(); i-- > 0;) {
        if (lineHead(lines[i]) != graphic)
            continue;
        found = true;
        // With a parent present, the new one is a copy of that parent placed as its sibling. A
        // line with a loose tail counts as no parent and leads to the fallback below.
        if (Graphic* existing = lineTail(lines[i]))
            made = newGraphicInDirection(offsetDirectionForParentGraphicAndSibling(nullptr, existing), existing);
        else
            found = false;
        break;
    }
    // The first parent is a copy of the graphic itself, placed opposite to where a child would go:
    // if children go right (2), it goes left (0). If a parent was found but could not be copied,
    // this is not tried and the result is null.
    if (!found)
        made = newGraphicInDirection(oppositeDirection(offsetDirectionForParentGraphicAndSibling(graphic, nullptr)), graphic);
    if (made)
        newLineBetweenTailAndHead(made, graphic);
    return made;
}

Graphic* GraphicView::newChild(Graphic* graphic)
{
    if (!graphic)
        return nullptr;
    Graphic* existing = nullptr;
    const QList<Graphic*> lines = graphic->connectedLines();
    // The last outgoing line names the existing child beside which the new one will go.
    for (qsizetype i = lines.size(); i-- > 0;)
        if (lineTail(lines[i]) == graphic) {
            existing = lineHead(lines[i]);
            break;
        }
    // The child is a copy of the graphic, not of its existing child. It is first placed as an only
    // child, then moved next to the existing one if there is one. The existing child is looked up
    // beforehand, since afterwards the new line would be among the candidates.
    Graphic* child = newConnectedGraphicInDirection(offsetDirectionForParentGraphicAndSibling(graphic, nullptr), graphic);
    if (child && existing)
        offsetGraphicFromGraphicInDirection(child, existing, offsetDirectionForParentGraphicAndSibling(nullptr, existing));
    return child;
}

// ---- Shapes ---------------------------------------------------------------------------------

bool GraphicView::formCombinationOfShapes(PathCombination combination)
{
    KMModel* model = graphModel();
    const auto refuse = [model] {
        if (model && model->document())
            model->document()->beep();
        return false;
    };
    if (!model || !selection())
        return refuse();
    // The shapes are collected in canvas order, whatever order they were selected in, so the
    // result does not depend on how the user picked them.
    QList<ShapedGraphic*> eligible;
    for (const Ref<Graphic>& graphic : model->graphics())
        if (auto* shaped = dynamic_cast<ShapedGraphic*>(graphic.get());
            shaped && selection()->graphicIsSelected(shaped) && isUnlockedOnOpenLayer(shaped))
            eligible.append(shaped);
    if (eligible.size() < 2)
        return refuse();
    // The last shape in canvas order is the base: it lends its style and its place on the canvas
    // to the result.
    ShapedGraphic* base = eligible.last();
    QList<BezierPath> outlines;
    // Outlines are listed from the last shape to the first, so the base's comes first if it has
    // one. The order matters for subtraction, where swapping the outlines changes the result.
    for (qsizetype i = eligible.size(); i-- > 0;)
        if (BezierPath* outline = eligible[i]->solidPath())
            outlines.append(*outline);
    std::optional<BezierPath> combined;
    // A failure in the path geometry is treated like an empty result and ends in the same refusal.
    try {
        combined = formPathFromComplexPaths(outlines, combination);
    } catch (const std::exception&) {
        combined.reset();
    }
    if (!combined)
        return refuse();
    QRectF bounds;
    // This call yields both the name, by which the shape is fetched again below, and the bounds
    // the new graphic takes. An empty name means there is no usable shape.
    const QString name = LoadableShape::nameForPath(nullptr, &*combined, &bounds);
    if (name.isEmpty())
        return refuse();

    // The refusals are all above this point, so a refused combination leaves the canvas and the
    // selection as they were.
    selection()->beginSelectionChange();
    selection()->clearSelection();
    const Ref<ShapedGraphic> made = Graphic::create<ShapedGraphic>();
    QVariantMap style;
    base->addStyleToDictionary(kAllStyleAspects, style);
    // The stroke entry is taken out as a copy, so the changed map must be put back. The zero
    // radius keeps the base's corner rounding from being applied to the combined outline.
    QVariantMap stroke = style.value(QStringLiteral("stroke")).toMap();
    stroke.insert(QStringLiteral("CornerRadius"), 0.0);
    style.insert(QStringLiteral("stroke"), stroke);
    made->applyStyle(style);
    made->setBounds(bounds);
    made->setShape(Shape::shapeWithShapeName(name));
    // Texts are joined as plain strings, one to a line, from the last shape to the first: shapes
    // reading A, B and C in canvas order give C, B, A. Shapes without text add no blank line.
    QStringList texts;
    for (qsizetype i = eligible.size(); i-- > 0;)
        if (TextArea* text = eligible[i]->textArea(); text && text->contentsLength() > 0)
            texts.append(text->contents()->attributedString().string());
    if (!texts.isEmpty())
        made->setTextContents(AttributedString(texts.join(QLatin1Char('\n'))));
    // The result takes the base's place first, so it is on the canvas when lines are connected to
    // it.
    model->replaceGraphic(base, made);
    for (qsizetype i = eligible.size(); i-- > 0;) {
        ShapedGraphic* shape = eligible[i];
        const QList<Graphic*> lines = shape->connectedLines();
        for (qsizetype j = lines.size(); j-- > 0;) {
            auto* line = dynamic_cast<LineGraphic*>(lines[j]);
            if (!line)
                continue;
            const Ref<Connection> end = made->newConnectionAtPoint(made->bounds().center(), 0);
            // One end is moved per visit. A line between two of the combined shapes is met once
            // from each of them, so its head moves on one visit and its tail on the other, and
            // both finish on the new shape.
            if (line->headGraphic() == shape)
                line->setHead(end);
            else
                line->setTail(end);
            line->resetPath();
        }
    }
    // The count starts one short, so the base, already replaced above, is skipped: with three
    // shapes, indexes 1 and 0 are deleted. This comes after the lines have been moved, so they no
    // longer end on the shapes being deleted.
    for (qsizetype i = eligible.size() - 1; i-- > 0;)
        eligible[i]->deleteGraphic();
    selection()->selectGraphic(made.get());
    selection()->endSelectionChange();
    return true;
}

namespace {

// A combination that made a shape names its undo step.
bool combineNamed(GraphicView* view, PathCombination combination, const char* actionName)
{
    const bool made = view->formCombinationOfShapes(combination);
    // Only a successful combination sets the name; after a refusal, the name would land on an
    // earlier, unrelated step.
    if (made && view->graphModel() && view->graphModel()->undoManager())
        view->graphModel()->undoManager()->setActionName(undoString(actionName));
    return made;
}

} // namespace

bool GraphicView::unionShapes() { return combineNamed(this, PathCombination::Union, "Union"); }
bool GraphicView::subtractShapes() { return combineNamed(this, PathCombination::Subtraction, "Subtraction"); }
bool GraphicView::intersectShapes() { return combineNamed(this, PathCombination::Intersection, "Intersection"); }

void GraphicView::removePointsAction()
{
    // A target graphic outside the selection is handled alone. If it is part of the selection, or
    // there is no target, the whole selection is handled.
    Graphic* target = targetGraphic();
    QList<Graphic*> graphics;
    if (target && selection() && !selection()->graphicIsSelected(target))
        graphics = {target};
    else if (selection())
        graphics = selection()->selectedGraphics();
    for (qsizetype i = graphics.size(); i-- > 0;)
        if (auto* line = dynamic_cast<LineGraphic*>(graphics[i]))
            line->removeExtraPoints(false);
    if (graphModel() && graphModel()->undoManager())
        graphModel()->undoManager()->setActionName(undoString("Remove Points"));
}
