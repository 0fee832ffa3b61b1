#pragma once
// The base of the panes that edit one style element of the selected graphics (fill, stroke and
// line, shadow, image fill): it finds the elements, decides which objects the pane takes and
// when it is dimmed, and writes an on/off state or a colour to all the elements at once, as one
// undo step, announced once per canvas.
#include "inspectors/InspectorPanel.h"

class Color;
class Graphic;
class StyleElement;

class StylishInspectorPanel : public InspectorPanel {
public:
    // The name of the element the pane edits ("fill", "stroke", "shadow").
    virtual QString styleElementName() const;

    // The elements of that name of the graphics, depth first in the given order: locked graphics
    // are skipped, a subgraph gives its background graphic's, any other group its members'.
    static QList<StyleElement*> styleElementsNamed(const QString& name, const QList<Graphic*>& graphics);
    static void _addStyles(const QString& name, QList<StyleElement*>& elements, const QList<Graphic*>& graphics);
    QList<StyleElement*> styleElements() const;
    // Whether some unlocked graphic of the list, looking into groups, has an element of the name.
    static bool containsAnyStyles(const QString& name, const QList<Graphic*>& graphics);

    bool mayInspectObject(const KIInspectedObject& object) const override;
    // Dimmed when there is nothing or only locked graphics.
    std::optional<bool> shouldBeDimmedForObjects(const KIInspectedObjects& objects) const override;

    // The write-back: state 1 turns every element on, 0 and -1 (mixed) off; a colour is given to
    // every element and turns it on (a fill that was off comes on as a solid colour).
    void setState(int state, const QString& undoString);
    void setColor(const Color& color, const QString& undoString);

private:
    template <typename Change>
    bool changeElements(const QString& undoString, Change change);
};
