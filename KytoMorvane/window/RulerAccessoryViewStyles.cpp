// The style bar's class operations: combined values read from graphics, values written to them
// (each write one bracket per canvas and one undo name), and the conversions between the
// controls' tags and the model's values.
#include "window/RulerAccessoryView.h"

#include "inspectors/StylishInspectorPanel.h"
#include "window/KMRulerView.h"

#include "MorvaneShapes.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/Subgraph.h"
#include "lines/LineGraphic.h"
#include "shapes/LineEnd.h"
#include "styles/FillStyleElement.h"
#include "styles/LineStyleElement.h"
#include "styles/MorvaneStyle.h"
#include "styles/ShadowStyleElement.h"
#include "styles/StrokeStyleElement.h"

#include "AppKit/Workspace.h"
#include "Foundation/UndoManager.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace RulerAccessoryViewStylesDetail {

// The stroke width a typed or stepped value may take.
constexpr double kMaxStrokeWidth = 1000; // points
// A single stroke made double is four times as wide with a gap of half of it, and back.
constexpr float kDoubleStrokeWidthFactor = 4;
constexpr float kDoubleStrokeGap = 0.5f;
// The slider's alternate increment, used while Shift is held.
constexpr double kAngleAlternateIncrement = 15; // degrees
constexpr double kFullTurn = 360;               // degrees

// Only lines have a line element in their style: the cheap test comes first, so that the cast
// is paid for lines alone (the bar reads every selected graphic several times per update).
const LineGraphic* asLine(const Graphic* graphic)
{
    // The style is read without making one, and a null graphic or a null style simply gives null,
    // so callers can pass whatever they hold and test the result alone.
    const MorvaneStyle* style = graphic ? graphic->styleForReading() : nullptr;
    return style && style->lineStyle() ? dynamic_cast<const LineGraphic*>(graphic) : nullptr;
}
// The const added for the shared test is taken off again. The argument came in non-const, so no
// caller gains write access it did not have.
LineGraphic* asLine(Graphic* graphic) { return const_cast<LineGraphic*>(asLine(static_cast<const Graphic*>(graphic))); }

// Declared without a body on purpose of the lookup: a kind of element that has no specialisation
// below fails at link time instead of quietly finding nothing.
template <typename Element>
Element* elementOf(const MorvaneStyle* style);
// The element may be null, which addElements tests before it appends. It comes back writable even
// from a const style, so only elements gathered with forWriting may be changed.
template <>
FillStyleElement* elementOf<FillStyleElement>(const MorvaneStyle* style) { return style->fillStyle(); }
template <>
StrokeStyleElement* elementOf<StrokeStyleElement>(const MorvaneStyle* style) { return style->strokeStyle(); }
template <>
ShadowStyleElement* elementOf<ShadowStyleElement>(const MorvaneStyle* style) { return style->shadowStyle(); }

// The elements of one kind of the graphics, depth first, as the inspectors gather them: locked
// members are skipped, a subgraph gives its background graphic's, any other group its members'.
// The graphics given are the inspected ones, which have no locked graphic among them already
// (asking again costs a walk up to a line for every label, on every read of every graphic).
// Reading takes a graphic's style as it reads (a style not made yet is its class's default);
// writing makes the graphic's own.
template <typename Element>
void addElements(QList<Element*>& elements, const QList<Graphic*>& graphics, bool forWriting, bool members = false)
{
    for (Graphic* graphic : graphics) {
        if (!graphic || (members && graphic->isLocked()))
            continue;
        // The cheap asGroup() test keeps the cast to Subgraph for groups alone. The subgraph has
        // to be singled out before the general case, or its members would be gathered instead of
        // its background.
        if (const Group* group = graphic->asGroup()) {
            if (auto* subgraph = dynamic_cast<Subgraph*>(graphic)) {
                if (Graphic* background = subgraph->backgroundGraphic())
                    if (Element* element = elementOf<Element>(forWriting ? background->style() : background->styleForReading()))
                        elements.append(element);
                // Reached with or without a background graphic, so a subgraph that has none gives
                // no element and its members are still left out.
                continue;
            }
            // The last argument turns on the locked test for everything below the top level. A
            // group of one shape and an inner group of two gives three elements, in member order,
            // if each has one of this kind.
            addElements(elements, group->memberGraphics(), forWriting, true);
            continue;
        }
        if (const MorvaneStyle* style = forWriting ? graphic->style() : graphic->styleForReading())
            if (Element* element = elementOf<Element>(style))
                elements.append(element);
    }
}

// Reads by default. Whoever means to change the elements must pass true, as changeElements does,
// since a style taken for reading may be its class's default and not the graphic's own.
template <typename Element>
QList<Element*> elementsOf(const QList<Graphic*>& graphics, bool forWriting = false)
{
    QList<Element*> elements;
    addElements(elements, graphics, forWriting);
    return elements;
}

// One edit: every canvas concerned gathers its change notices until the edit is done, then each
// distinct undo manager of those canvases names the step. Nothing concerned: no bracket, no name
// (the prototypes of a tool belong to no canvas).
void bracket(const QList<KMModel*>& concerned, const QString& undoName, const std::function<void()>& change)
{
    // The list passed in may hold nulls and repeats. Each canvas is kept once, because every
    // accumulateGraphicChanges() below is matched by exactly one flushGraphicChanges().
    QList<KMModel*> canvases;
    for (KMModel* canvas : concerned)
        if (canvas && !canvases.contains(canvas))
            canvases.append(canvas);
    // All canvases start gathering before the change runs, since one change may touch graphics on
    // several of them.
    for (KMModel* canvas : canvases)
        canvas->accumulateGraphicChanges();
    // Runs even when no canvas is left in the list, so graphics without a canvas are changed too,
    // just without notices gathered or a step named.
    change();
    QList<UndoManager*> named;
    for (KMModel* canvas : canvases) {
        // The gathered changes are flushed before the step is named. Two canvases that share one
        // undo manager are both flushed, but the manager gets its name once.
        canvas->flushGraphicChanges();
        UndoManager* undo = canvas->undoManager();
        if (undo && !named.contains(undo)) {
            undo->setActionName(MorvaneUndoActionName(undoName));
            named.append(undo);
        }
    }
}

// Gives one entry per graphic, with repeats and nulls left for bracket() to drop. The graphics
// themselves must not be null, which holds for lists that went through
// _inspectableGraphicsFromArray.
QList<KMModel*> canvasesOf(const QList<Graphic*>& graphics)
{
    QList<KMModel*> canvases;
    for (Graphic* graphic : graphics)
        canvases.append(graphic->model());
    return canvases;
}

// Asks the elements and not the selected graphics for their canvas, because the elements may
// belong to group members or to a subgraph's background.
template <typename Element>
QList<KMModel*> canvasesOfElements(const QList<Element*>& elements)
{
    QList<KMModel*> canvases;
    for (Element* element : elements)
        canvases.append(element->graphModel());
    return canvases;
}

// Gathers the elements for writing, then applies the change to each inside one bracket. Graphics
// without such an element are passed over, and if none has one the call returns early, leaving no
// named step behind. The change must suit every element, whatever its current values.
template <typename Element>
void changeElements(const QList<Graphic*>& graphics, const QString& undoName, const std::function<void(Element&)>& change)
{
    const QList<Element*> elements = elementsOf<Element>(graphics, true);
    if (elements.isEmpty())
        return;
    bracket(canvasesOfElements(elements), undoName, [&] {
        for (Element* element : elements)
            change(*element);
    });
}

// Looks only at the graphics given and does not go into groups, unlike elementsOf. It uses
// lineElement(), so it is for writers; readers go through lineElementForReading().
QList<LineStyleElement*> lineStylesOf(const QList<Graphic*>& graphics)
{
    QList<LineStyleElement*> styles;
    for (Graphic* graphic : graphics)
        if (LineGraphic* line = asLine(graphic))
            if (LineStyleElement* style = line->lineElement())
                styles.append(style);
    return styles;
}

} // namespace RulerAccessoryViewStylesDetail

using namespace RulerAccessoryViewStylesDetail;

// Keeps the order of the graphics, which matters because the readers below start from the first
// one. A graphic that belongs to no document is kept, so only a document that is read-only rules
// its graphics out.
QList<Graphic*> RulerAccessoryView::_inspectableGraphicsFromArray(const QList<Graphic*>& graphics)
{
    QList<Graphic*> inspectable;
    for (Graphic* graphic : graphics) {
        if (!graphic || graphic->isLocked())
            continue;
        if (const GraphDocument* document = graphic->graphDocument(); document && document->readOnly())
            continue;
        inspectable.append(graphic);
    }
    return inspectable;
}

// ---- Readers ---------------------------------------------------------------------------------

QRectF RulerAccessoryView::_boundsForGraphics(const QList<Graphic*>& graphics, MixedAttributes* mixed)
{
    // With nothing selected the rectangle is null and mixed is left as it was.
    if (graphics.isEmpty())
        return {};
    const KMModel* canvas = graphics.first()->model();
    // Positions are given relative to the canvas origin: with the origin at x 100, a graphic whose
    // left edge is at 130 reads as 30. _setBoundsAttribute adds the origin back. The first
    // graphic's canvas supplies the origin for all of them.
    const QPointF origin = canvas ? canvas->canvasOrigin() : QPointF();
    const QRectF first = graphics.first()->bounds().translated(-origin);
    bool differ[4] = {};
    for (qsizetype i = 1; i < graphics.size(); ++i) {
        const QRectF other = graphics[i]->bounds().translated(-origin);
        differ[0] = differ[0] || other.x() != first.x();
        differ[1] = differ[1] || other.y() != first.y();
        differ[2] = differ[2] || other.width() != first.width();
        differ[3] = differ[3] || other.height() != first.height();
        // Once all four values are known to differ, the remaining graphics can add nothing.
        if (differ[0] && differ[1] && differ[2] && differ[3])
            break;
    }
    static const char* const names[4] = {"x", "y", "width", "height"};
    // Names are only added, so the caller's set must start out empty if it is to describe this
    // selection alone.
    if (mixed)
        for (int i = 0; i < 4; ++i)
            if (differ[i])
                mixed->insert(QString::fromLatin1(names[i]));
    // The first graphic's values come back even for attributes that differ; only the names in
    // mixed tell the caller not to show them as common.
    return first;
}

// Counts the colours a fill shows: 0 when it is missing or not drawn, 1 for solid, 2 for a blend
// and 3 for a triple blend. _fillStyleForGraphics relies on this order to know which colours a
// fill can supply.
int RulerAccessoryView::_numColorsForFillStyle(const FillStyleElement* fill)
{
    if (!fill || !fill->draws())
        return 0;
    if (fill->fillType() == FillStyleElement::SolidFill)
        return 1;
    return fill->tripleBlend() ? 3 : 2;
}

// The drawing flag is asked before the type, because _setFillTypeTag turns a fill off without
// touching its type. A linear fill that is turned off therefore reads as FillNone.
int RulerAccessoryView::_fillTypeTagForStyle(const FillStyleElement* fill)
{
    if (!fill || !fill->draws())
        return FillNone;
    switch (fill->fillType()) {
    case FillStyleElement::SolidFill:
        return FillSolid;
    case FillStyleElement::LinearFill:
        return fill->tripleBlend() ? FillTripleLinear : FillLinear;
    case FillStyleElement::RadialFill:
        return fill->tripleBlend() ? FillTripleRadial : FillRadial;
    default:
        return FillNone;
    }
}

// Folds the fills into one for the controls: starting from the first, it takes over colours the
// result lacks and notes attributes that differ. With a red solid fill and then a linear blend
// from red to blue, the type is mixed and the result is a linear blend with blue as gradient
// colour, while neither of these two colours counts as mixed.
Ref<FillStyleElement> RulerAccessoryView::_fillStyleForGraphics(const QList<Graphic*>& graphics, MixedAttributes* mixed)
{
    // The fill elements as the inspector panes find them.
    QList<FillStyleElement*> fills;
    for (StyleElement* element : StylishInspectorPanel::styleElementsNamed(FillElementName, graphics))
        if (auto* fill = dynamic_cast<FillStyleElement*>(element))
            fills.append(fill);
    if (fills.isEmpty())
        return {};
    // A copy, so that the changes made while combining stay out of the document's own element.
    Ref<StyleElement> copied = fills.first()->copy();
    Ref<FillStyleElement> combined(static_cast<FillStyleElement*>(copied.get()));
    int maxColors = _numColorsForFillStyle(fills.first());
    MixedAttributes found;
    bool colourMixed = false, middleMixed = false, gradientMixed = false, angleMixed = false, tripleMixed = false;
    for (qsizetype i = 1; i < fills.size(); ++i) {
        const FillStyleElement* fill = fills[i];
        const int n = _numColorsForFillStyle(fill);
        // A fill that is not drawn has no type worth comparing, but its count still tells: beside
        // a solid fill 0 differs from 1 and the type is mixed, while two undrawn fills agree.
        if ((n != 0 && fill->fillType() != combined->fillType()) || n != maxColors)
            found.insert(QStringLiteral("fillType"));
        // A blend among other fills shows as a linear blend, so that its colours have wells.
        if (n == 2 && combined->fillType() != FillStyleElement::LinearFill) {
            combined->setDraws(true);
            combined->setFillType(FillStyleElement::LinearFill);
        }
        // The colours the combined fill lacked come from the first fill that has them.
        for (int position = maxColors + 1; position <= n; ++position) {
            // Positions count the colours in the order fills gain them: plain, gradient, middle.
            // They are not the positions of _setFillColorAtPosition, where 1 is the middle colour
            // and 2 the gradient colour.
            if (position == 1)
                combined->setColor(fill->color());
            else if (position == 2)
                combined->setGradientColor(fill->gradientColor());
            else
                combined->setMiddleColor(fill->middleColor());
        }
        // Each comparison stops once its attribute is known to be mixed.
        if (!colourMixed && !(fill->color() == combined->color()))
            colourMixed = true;
        if (!middleMixed && !(fill->middleColor() == combined->middleColor()))
            middleMixed = true;
        if (!gradientMixed && !(fill->gradientColor() == combined->gradientColor()))
            gradientMixed = true;
        angleMixed = angleMixed || fill->gradientAngle() != combined->gradientAngle();
        tripleMixed = tripleMixed || fill->tripleBlend() != combined->tripleBlend();
        // The count only grows, so colours already taken are not replaced by later fills. A solid
        // fill after a blend then has 1 against 2 and marks the type as mixed.
        maxColors = std::max(maxColors, n);
    }
    const std::pair<bool, const char*> flags[] = {{colourMixed, "color"},
                                                  {middleMixed, "middleColor"},
                                                  {gradientMixed, "gradientColor"},
                                                  {angleMixed, "gradientAngle"},
                                                  {tripleMixed, "tripleBlend"}};
    for (const auto& [isMixed, name] : flags)
        if (isMixed)
            found.insert(QString::fromLatin1(name));
    if (mixed)
        mixed->unite(found);
    return combined;
}

// Returns a copy of the first stroke adjusted for the attributes that differ, or null if no stroke
// is found. The copy carries the first stroke's gap, width, pattern and join even when these are
// mixed, so callers need the names in mixed to tell.
Ref<StrokeStyleElement> RulerAccessoryView::_strokeForGraphics(const QList<Graphic*>& graphics, MixedAttributes* mixed,
                                                               int* numLines, int* numShapes)
{
    if (numLines || numShapes) {
        // Counts the graphics as given, so a group is one shape whatever it holds. The counts are
        // filled in before the early return, and are valid even if there are no strokes.
        int lines = 0;
        for (const Graphic* graphic : graphics)
            lines += asLine(graphic) ? 1 : 0;
        if (numLines)
            *numLines = lines;
        if (numShapes)
            *numShapes = int(graphics.size()) - lines;
    }
    const QList<StrokeStyleElement*> strokes = elementsOf<StrokeStyleElement>(graphics);
    if (strokes.isEmpty())
        return {};
    Ref<StyleElement> copied = strokes.first()->copy();
    Ref<StrokeStyleElement> combined(static_cast<StrokeStyleElement*>(copied.get()));
    // Each attribute is compared until the first difference marks it mixed.
    enum { Colour, Draws, Gap, Width, Thin, Pattern, Join, Cap, Count };
    // These names must stay in the order of the enum, which indexes them as well as the flags.
    static const char* const names[Count] = {"strokeColor", "draws", "gapWidth", "lineWidth",
                                             "neverDrawThinnerThanOnePoint", "linePattern", "lineJoin", "lineCap"};
    bool isMixed[Count] = {};
    for (qsizetype i = 1; i < strokes.size(); ++i) {
        const StrokeStyleElement* stroke = strokes[i];
        if (!isMixed[Colour] && !(stroke->color() == combined->color())) {
            // From here on the colour is a neutral white. The flag also keeps later strokes from
            // being compared with this white, which none of the graphics need have.
            isMixed[Colour] = true;
            combined->setColor(Color::whiteColor());
        }
        if (!isMixed[Draws] && stroke->draws() != combined->draws()) {
            // If only some strokes are drawn, the combined one counts as drawn, whichever came
            // first.
            isMixed[Draws] = true;
            combined->setDraws(true);
        }
        isMixed[Gap] = isMixed[Gap] || stroke->gapWidth() != combined->gapWidth();
        isMixed[Width] = isMixed[Width] || stroke->lineWidth() != combined->lineWidth();
        isMixed[Thin] = isMixed[Thin] || stroke->neverDrawThinnerThanOnePoint() != combined->neverDrawThinnerThanOnePoint();
        isMixed[Pattern] = isMixed[Pattern] || stroke->linePattern() != combined->linePattern();
        isMixed[Join] = isMixed[Join] || stroke->lineJoin() != combined->lineJoin();
        if (!isMixed[Cap] && stroke->lineCap() != combined->lineCap()) {
            isMixed[Cap] = true;
            combined->setLineCap(0);
        }
    }
    if (mixed)
        for (int k = 0; k < Count; ++k)
            if (isMixed[k])
                mixed->insert(QString::fromLatin1(names[k]));
    return combined;
}

// Joins the tags with a bitwise or, so a straight and a curved line together give LineTypeHeading
// | LineStraight | LineCurved. Graphics that are not lines add nothing, and without lines the
// heading tag is left alone.
int RulerAccessoryView::_lineTypeTagForGraphics(const QList<Graphic*>& graphics)
{
    int tag = LineTypeHeading;
    for (Graphic* graphic : graphics)
        if (const LineGraphic* line = asLine(graphic))
            if (const LineStyleElement* style = line->lineElementForReading())
                tag |= _tagForLineType(style->lineType());
    return tag;
}

// Combined like the line type tags, but from the stroke elements, so members of groups count as
// well. A join that _tagForLineJoinStyle does not know adds nothing new.
int RulerAccessoryView::_strokeCornerTypeTagForGraphics(const QList<Graphic*>& graphics)
{
    int tag = CornerHeading;
    for (const StrokeStyleElement* stroke : elementsOf<StrokeStyleElement>(graphics))
        tag |= _tagForLineJoinStyle(int(stroke->lineJoin()));
    return tag;
}

// Appends each distinct name once, in the order met, to lists that are not cleared first. A line
// without a head or tail adds nothing to that list, so an empty list can mean either no lines or
// lines with bare ends.
void RulerAccessoryView::getLineHeadEndNames(QStringList& headNames, QStringList& tailNames, const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics) {
        const LineGraphic* line = asLine(graphic);
        const LineStyleElement* style = line ? line->lineElementForReading() : nullptr;
        if (!style)
            continue;
        if (const LineEnd* head = style->headArrow(); head && !headNames.contains(head->lineEndName()))
            headNames.append(head->lineEndName());
        if (const LineEnd* tail = style->tailArrow(); tail && !tailNames.contains(tail->lineEndName()))
            tailNames.append(tail->lineEndName());
    }
}

// The result says only whether anything is selected; state tells whether shadows are drawn and
// must not be null. If the graphics have no shadow elements at all, it stays StateOn.
bool RulerAccessoryView::_shadowabilityAppliesToAnyGraphicsInArray(const QList<Graphic*>& graphics, int* state)
{
    *state = StateOn;
    if (graphics.isEmpty())
        return false;
    const QList<ShadowStyleElement*> shadows = elementsOf<ShadowStyleElement>(graphics);
    // The first shadow sets the state and the first one that disagrees makes it mixed, which no
    // later shadow could change.
    for (qsizetype i = 0; i < shadows.size(); ++i) {
        const int drawn = shadows[i]->draws() ? StateOn : StateOff;
        if (i == 0) {
            *state = drawn;
        } else if (drawn != *state) {
            *state = StateMixed;
            break;
        }
    }
    return true;
}

// A line has three flags where other graphics have one. If it allows connections but may not have
// connections made, or shapes become its labels, the line is mixed on its own.
int RulerAccessoryView::_connectabilityCellStateForGraphic(const Graphic* graphic)
{
    const bool allows = graphic->allowConnections();
    if (const LineGraphic* line = asLine(graphic))
        if (line->allowConnectionsToBeMade() != allows || line->allowShapesToBecomeLabels() != allows)
            return StateMixed;
    return allows ? StateOn : StateOff;
}

bool RulerAccessoryView::_connectabilityEnabledForGraphics(const QList<Graphic*>& graphics, int* state)
{
    *state = StateOn;
    if (graphics.isEmpty())
        return false;
    *state = _connectabilityCellStateForGraphic(graphics.first());
    // A mixed first graphic ends the loop before it starts, because one mixed line already makes
    // the whole selection mixed.
    for (qsizetype i = 1; i < graphics.size() && *state != StateMixed; ++i)
        if (_connectabilityCellStateForGraphic(graphics[i]) != *state)
            *state = StateMixed;
    return true;
}

// ---- Tags ------------------------------------------------------------------------------------

int RulerAccessoryView::_lineTypeForTag(int tag)
{
    switch (tag) {
    case LineStraight:
        return LineStyleElement::StraightLine;
    case LineCurved:
        return LineStyleElement::CurvedLine;
    case LineOrthogonal:
        return LineStyleElement::OrthogonalLine;
    case LineBezier:
        return LineStyleElement::BezierLine;
    default:
        return -1;
    }
}

// An unknown type maps to the heading tag, which _lineTypeTagForGraphics already starts from, so
// it leaves the combined tag unchanged.
int RulerAccessoryView::_tagForLineType(int lineType)
{
    switch (lineType) {
    case LineStyleElement::StraightLine:
        return LineStraight;
    case LineStyleElement::CurvedLine:
        return LineCurved;
    case LineStyleElement::OrthogonalLine:
        return LineOrthogonal;
    case LineStyleElement::BezierLine:
        return LineBezier;
    default:
        return LineTypeHeading;
    }
}

int RulerAccessoryView::_tagForLineJoinStyle(int join)
{
    switch (join) {
    case 0:
        return CornerMiter;
    case 1:
        return CornerRound;
    case 2:
        return CornerBevel;
    default:
        return CornerHeading;
    }
}

// The inverse of _tagForLineJoinStyle. The -1 for other tags has to be caught before the value is
// made unsigned for the stroke.
int RulerAccessoryView::_lineJoinStyleForTag(int tag)
{
    switch (tag) {
    case CornerMiter:
        return 0;
    case CornerRound:
        return 1;
    case CornerBevel:
        return 2;
    default:
        return -1;
    }
}

// Tags start at 1, so tag 3 names the end at index 2. Tag 0 and anything past the list give a null
// string, which _setArrowTypeFromIndex reads as no end at all.
QString RulerAccessoryView::_lineEndNameForTag(int tag)
{
    const QList<Ref<LineEnd>>& ends = LineEnd::allLineEnds();
    if (tag < 1 || tag > ends.size())
        return {};
    return ends.at(tag - 1)->lineEndName();
}

// Whole steps from 1 point up, halvings below: 1 gives 0 and 3 gives 2, while 0.5 gives -1 and
// 0.25 gives -2. Widths in between are rounded, so 2.5 gives 2.
int RulerAccessoryView::stepForStrokeWidth(double width)
{
    if (width >= 1)
        return int(std::lround(width - 1));
    // Written as a negated test so that NaN ends here along with zero and negative widths, before
    // the logarithm.
    if (!(width > 0))
        return -2;
    // Thinner strokes stay at the lowest step: 0.1 has a logarithm of about -3.3, rounds to -3 and
    // is raised to -2.
    return std::max(-2, int(std::lround(std::log2(width))));
}

// Undoes stepForStrokeWidth for its exact widths. The step must be -2 or more, since below that
// the last line would give a negative width.
double RulerAccessoryView::strokeWidthForStep(int step)
{
    if (step == -2)
        return 0.25;
    if (step == -1)
        return 0.5;
    return step + 1;
}

// ---- Writers ---------------------------------------------------------------------------------

void RulerAccessoryView::_setBoundsAttribute(int tag, double value, const QList<Graphic*>& graphics)
{
    // Tags 0 to 3 stand for x, y, width and height, in the order _boundsForGraphics names them. A
    // value that is not finite is refused before it can reach any graphic.
    if (graphics.isEmpty() || tag < 0 || tag > 3 || !std::isfinite(value))
        return;
    bracket(canvasesOf(graphics), QStringLiteral("Set Bounds"), [&] {
        for (Graphic* graphic : graphics) {
            const KMModel* canvas = graphic->model();
            // Each graphic uses the origin of its own canvas: a typed x of 30 with the origin at
            // 100 puts the left edge at 130. Moving an edge keeps the size, and setting a size
            // keeps the left or top edge.
            const QPointF origin = canvas ? canvas->canvasOrigin() : QPointF();
            QRectF bounds = graphic->bounds();
            if (tag == 0)
                bounds.moveLeft(origin.x() + value);
            else if (tag == 1)
                bounds.moveTop(origin.y() + value);
            else if (tag == 2)
                bounds.setWidth(value);
            else
                bounds.setHeight(value);
            // A graphic already at these bounds is not manipulated at all.
            if (bounds == graphic->bounds())
                continue;
            // Manipulated, so that the step restores the graphic and any group around it.
            graphic->startBoundsManipulation();
            graphic->setBounds(bounds);
            graphic->stopBoundsManipulation();
        }
    });
}

void RulerAccessoryView::_setFillTypeTag(int tag, const QList<Graphic*>& graphics)
{
    // A range test, so it depends on the fill tags running in order from FillNone to
    // FillTripleRadial.
    if (tag < FillNone || tag > FillTripleRadial)
        return;
    changeElements<FillStyleElement>(graphics, QStringLiteral("Set Fill Type"), [tag](FillStyleElement& fill) {
        if (tag == FillNone) {
            // Only drawing is turned off. The type and colours are not touched here.
            fill.setDraws(false);
            return;
        }
        fill.setDraws(true);
        if (tag == FillSolid) {
            fill.setFillType(FillStyleElement::SolidFill);
            return;
        }
        const bool radial = tag == FillRadial || tag == FillTripleRadial;
        fill.setFillType(radial ? FillStyleElement::RadialFill : FillStyleElement::LinearFill);
        // Set both ways, so that choosing FillLinear after FillTripleLinear drops the third colour
        // again. The tag chosen is then the one _fillTypeTagForStyle reads back.
        fill.setTripleBlend(tag == FillTripleLinear || tag == FillTripleRadial);
    });
}

void RulerAccessoryView::_setFillColorAtPosition(int position, const Color& color, const QList<Graphic*>& graphics)
{
    // Indexed by position: 0 is the plain colour, 1 the middle and 2 the gradient colour, matching
    // the branches below.
    static const char* const undoNames[3] = {"Set Fill Color", "Set Middle Blend Color", "Set Blend Color"};
    if (position < 0 || position > 2)
        return;
    changeElements<FillStyleElement>(graphics, QString::fromLatin1(undoNames[position]),
                                     [&](FillStyleElement& fill) {
                                         if (position == 0)
                                             fill.setColor(color);
                                         else if (position == 1)
                                             fill.setMiddleColor(color);
                                         else
                                             fill.setGradientColor(color);
                                     });
}

// The sign is dropped and full turns removed, so -45 gives 45 and 370 gives 10. With shift the
// angle goes to the nearest multiple of 15: 52 becomes 45, and 358 becomes 360, which is not
// wrapped to 0.
double RulerAccessoryView::fillAngleForValue(double value, bool shift)
{
    double angle = std::fmod(std::abs(value), kFullTurn);
    if (shift)
        angle = std::round(angle / kAngleAlternateIncrement) * kAngleAlternateIncrement;
    return angle;
}

// Stores the angle as given; wrapping and snapping belong to fillAngleForValue, which callers
// apply first if they want them.
void RulerAccessoryView::_setFillAngle(double degrees, const QList<Graphic*>& graphics)
{
    changeElements<FillStyleElement>(graphics, QStringLiteral("Set Blend Rotation"),
                                     [degrees](FillStyleElement& fill) { fill.setGradientAngle(float(degrees)); });
}

void RulerAccessoryView::_setShadowed(bool shadowed, const QList<Graphic*>& graphics)
{
    changeElements<ShadowStyleElement>(graphics, QStringLiteral("Shadow"),
                                       [shadowed](ShadowStyleElement& shadow) { shadow.setDraws(shadowed); });
}

void RulerAccessoryView::_setStrokeColor(const Color& color, const QList<Graphic*>& graphics)
{
    changeElements<StrokeStyleElement>(graphics, QStringLiteral("Set Stroke Color"),
                                       [&color](StrokeStyleElement& stroke) { stroke.setColor(color); });
}

bool RulerAccessoryView::_setStrokeThickness(double width, const QList<Graphic*>& graphics)
{
    // NaN has to go first: it fails the comparisons inside clamp and would come out unchanged.
    if (std::isnan(width))
        return false;
    // A width out of range is still applied at the nearest limit: 1200 beeps, sets 1000 and
    // returns false. The result tells whether the value was taken as given, not whether any stroke
    // changed.
    const double clamped = std::clamp(width, 0.0, kMaxStrokeWidth);
    const bool inRange = clamped == width;
    if (!inRange)
        Workspace::sharedWorkspace().beep();
    changeElements<StrokeStyleElement>(graphics, QStringLiteral("Set Line Width"),
                                       [clamped](StrokeStyleElement& stroke) { stroke.setLineWidth(float(clamped)); });
    return inRange;
}

void RulerAccessoryView::_setStrokeTypeFromTag(int tag, const QList<Graphic*>& graphics)
{
    if (tag < StrokeNone || tag > StrokeDouble)
        return;
    changeElements<StrokeStyleElement>(graphics, QStringLiteral("Stroke"), [tag](StrokeStyleElement& stroke) {
        if (tag == StrokeNone) {
            stroke.setDraws(false);
            return;
        }
        stroke.setDraws(true);
        // A gap of 0 marks a single stroke, and the gap test keeps a repeated choice from scaling
        // twice. A single stroke of 2 points made double gets width 8 and gap 0.5, and made single
        // again goes back to 8 / 4 = 2.
        if (tag == StrokeSingle && stroke.gapWidth() != 0) {
            stroke.setLineWidth(stroke.lineWidth() / kDoubleStrokeWidthFactor);
            stroke.setGapWidth(0);
        } else if (tag == StrokeDouble && stroke.gapWidth() == 0) {
            stroke.setGapWidth(kDoubleStrokeGap);
            stroke.setLineWidth(stroke.lineWidth() * kDoubleStrokeWidthFactor);
        }
    });
}

// Only lines among the graphics change, but the canvases come from all the graphics given. A tag
// without a line type returns before any bracket is opened.
void RulerAccessoryView::_setLineTypeFromTag(int tag, const QList<Graphic*>& graphics)
{
    const int type = _lineTypeForTag(tag);
    if (type < 0 || graphics.isEmpty())
        return;
    bracket(canvasesOf(graphics), QStringLiteral("Set Line"), [&] {
        for (LineStyleElement* style : lineStylesOf(graphics))
            style->setLineType(type);
    });
}

void RulerAccessoryView::_setStrokeCornerTypeFromTag(int tag, const QList<Graphic*>& graphics)
{
    const int join = _lineJoinStyleForTag(tag);
    if (join < 0)
        return;
    changeElements<StrokeStyleElement>(graphics, QStringLiteral("Set Stroke Corner Style"),
                                       [join](StrokeStyleElement& stroke) { stroke.setLineJoin(quint32(join)); });
}

void RulerAccessoryView::_setArrowTypeFromIndex(int tag, bool isTail, const QList<Graphic*>& graphics)
{
    // Tag 0 is allowed and means no end; the others must name an entry of the list.
    if (tag < 0 || tag > LineEnd::allLineEnds().size())
        return;
    const QList<LineStyleElement*> styles = lineStylesOf(graphics);
    if (styles.isEmpty())
        return;
    const QString name = _lineEndNameForTag(tag);
    bracket(canvasesOfElements(styles), QStringLiteral("Set Line End"), [&] {
        for (LineStyleElement* style : styles) {
            // Each line gets an end of its own: ends keep their placement on their line.
            const Ref<LineEnd> end = name.isNull() ? Ref<LineEnd>() : LineEnd::lineEndWithName(name);
            // A null reference takes the head or tail off the line.
            isTail ? style->setTailArrow(end) : style->setHeadArrow(end);
        }
    });
}

// Sets all three flags of a line together, so that _connectabilityCellStateForGraphic then reads
// it as plainly on or off. Other graphics have just the one flag.
void RulerAccessoryView::_setConnectability(bool allow, const QList<Graphic*>& graphics)
{
    if (graphics.isEmpty())
        return;
    bracket(canvasesOf(graphics), QStringLiteral("Set Allows Connections"), [&] {
        for (Graphic* graphic : graphics) {
            graphic->setAllowConnections(allow);
            if (LineGraphic* line = asLine(graphic)) {
                line->setAllowConnectionsToBeMade(allow);
                line->setAllowShapesToBecomeLabels(allow);
            }
        }
    });
}
