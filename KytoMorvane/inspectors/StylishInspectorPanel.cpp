/*
 * Finds the style elements of one kind behind the selection and changes them together. The
 * concrete page supplies the element's name through styleElementName(); styleElements() then walks
 * the selection, going into groups and passing over locked graphics. setState() and setColor()
 * hand a small change to changeElements(), which puts it between accumulateGraphicChanges() and
 * flushGraphicChanges() on the canvases involved and names the undo step afterwards.
 * mayInspectObject() and shouldBeDimmedForObjects() answer separately whether an object belongs on
 * the page and whether the page is dimmed, so a locked graphic can be accepted and still dim it.
 */
#include "inspectors/StylishInspectorPanel.h"

#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/Subgraph.h"
#include "styles/ColorStyleElement.h"
#include "styles/FillStyleElement.h"
#include "styles/MorvaneStyle.h"

#include "Foundation/UndoManager.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFCollectionAdditions.h"

namespace {

// The members whose styles speak for a group: a subgraph's background graphic is not one.
QList<Graphic*> styledMembers(const Group* group)
{
    if (const auto* subgraph = dynamic_cast<const Subgraph*>(group)) {
        QList<Graphic*> members;
        for (const Ref<Graphic>& member : subgraph->subGraphics())
            members.append(member.get());
        return members;
    }
    return group->memberGraphics();
}

} // namespace

QString StylishInspectorPanel::styleElementName() const
{
    KBRequestConcreteImplementation("StylishInspectorPanel", "styleElementName");
}

QList<StyleElement*> StylishInspectorPanel::styleElementsNamed(const QString& name, const QList<Graphic*>& graphics)
{
    QList<StyleElement*> elements;
    _addStyles(name, elements, graphics);
    return elements;
}

// Appends to the caller's list, so nested groups end up in one flat list in the order they are
// met. The lock is tested for every graphic: a locked group hides its members, and a locked member
// is passed over inside an unlocked group.
void StylishInspectorPanel::_addStyles(const QString& name, QList<StyleElement*>& elements, const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics) {
        if (graphic->isLocked())
            continue;
        // Most graphics are not groups: the cheap question comes first, the cast only for groups.
        if (const Group* group = graphic->asGroup()) {
            // A subgraph is represented here by its background graphic alone; without a background
            // it adds nothing.
            if (auto* subgraph = dynamic_cast<Subgraph*>(graphic)) {
                if (Graphic* background = subgraph->backgroundGraphic())
                    if (StyleElement* element = background->style()->styleNamed(name))
                        elements.append(element);
                continue;
            }
            _addStyles(name, elements, group->memberGraphics());
            continue;
        }
        if (StyleElement* element = graphic->style()->styleNamed(name))
            elements.append(element);
    }
}

QList<StyleElement*> StylishInspectorPanel::styleElements() const
{
    return styleElementsNamed(styleElementName(), selectedGraphics());
}

bool StylishInspectorPanel::containsAnyStyles(const QString& name, const QList<Graphic*>& graphics)
{
    for (Graphic* graphic : graphics) {
        if (graphic->isLocked())
            continue;
        if (const Group* group = graphic->asGroup()) {
            if (containsAnyStyles(name, styledMembers(group)))
                return true;
            continue;
        }
        if (graphic->styleForReading()->styleNamed(name))
            return true;
    }
    return false;
}

bool StylishInspectorPanel::mayInspectObject(const KIInspectedObject& object) const
{
    auto* graphic = dynamic_cast<Graphic*>(object.object.get());
    if (!graphic)
        return false;
    if (const Group* group = graphic->asGroup())
        return containsAnyStyles(styleElementName(), styledMembers(group));
    return graphic->styleForReading()->styleNamed(styleElementName()) != nullptr;
}

// One unlocked graphic, or one object that is no graphic, is enough for false; an empty list falls
// through to true.
std::optional<bool> StylishInspectorPanel::shouldBeDimmedForObjects(const KIInspectedObjects& objects) const
{
    for (const KIInspectedObject& object : objects) {
        const auto* graphic = dynamic_cast<const Graphic*>(object.object.get());
        if (!graphic || !graphic->isLocked())
            return false;
    }
    return true;
}

template <typename Change>
bool StylishInspectorPanel::changeElements(const QString& undoString, Change change)
{
    const QList<StyleElement*> elements = styleElements();
    if (elements.isEmpty())
        return false;
    // Many graphics changed at once are announced once per canvas.
    const QList<KMModel*> models = setByPerformingSelector(elements, [](StyleElement* element) { return element->graphModel(); });
    // The empty case has already returned, and the flush loop below runs over the same list, so
    // each accumulate is matched by a flush.
    for (KMModel* model : models)
        model->accumulateGraphicChanges();
    for (StyleElement* element : elements)
        change(element);
    for (KMModel* model : models)
        model->flushGraphicChanges();
    const QList<UndoManager*> undoManagers = setByPerformingSelector(models, [](KMModel* model) { return model->undoManager(); });
    for (UndoManager* undo : undoManagers)
        undo->setActionName(undoString);
    return true;
}

void StylishInspectorPanel::setState(int state, const QString& undoString)
{
    const bool draws = state == 1; // off and mixed both turn the element off
    // An element that is no ColorStyleElement is reached through its "draws" key instead. If there
    // was nothing to change, no refresh is asked for.
    if (changeElements(undoString, [draws](StyleElement* element) {
            if (auto* colored = dynamic_cast<ColorStyleElement*>(element))
                colored->setDraws(draws);
            else
                element->setValueForKey(QStringLiteral("draws"), draws);
        }))
        setNeedsUpdate();
}

void StylishInspectorPanel::setColor(const Color& color, const QString& undoString)
{
    const bool isFill = styleElementName() == FillElementName;
    changeElements(undoString, [&color, isFill](StyleElement* element) {
        auto* colored = dynamic_cast<ColorStyleElement*>(element);
        if (!colored) {
            element->setValueForKey(QStringLiteral("color"), QVariant::fromValue(color));
            element->setValueForKey(QStringLiteral("draws"), true);
            return;
        }
        // A fill that was off comes on as a solid colour; a drawing blend keeps its type.
        if (isFill && !colored->draws())
            if (auto* fill = dynamic_cast<FillStyleElement*>(colored))
                fill->setFillType(FillStyleElement::SolidFill);
        // The draws() test above has to come before setDraws(true); afterwards a fill that was off
        // would look like one already drawing and would keep its old type.
        colored->setColor(color);
        colored->setDraws(true);
    });
}
