#pragma once
// The canvas view as the accessibility system sees it: a group whose children are the view's
// graphics, front-most first, each an AccessibleGraphic; a hit test finds the graphic under a
// screen point (the view itself over empty canvas), and the focus is the single selected graphic.
// The view keeps one element per graphic, registered with the accessibility system and made
// again when its graphic is gone, so that every query about a graphic meets the same element.
#include <QAccessibleWidget>
#include <QHash>

class AccessibleGraphic;
class Graphic;
class GraphicView;

class GraphicViewAccessibility : public QAccessibleWidget {
public:
    explicit GraphicViewAccessibility(GraphicView* view);
    ~GraphicViewAccessibility() override;

    // Makes the accessibility system ask this class about canvas views; once per process.
    static void install();
    // The element of graphic in view (made and registered on first use).
    static AccessibleGraphic* elementFor(GraphicView* view, Graphic* graphic);

    QAccessible::Role role() const override { return QAccessible::Grouping; }
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    GraphicView* graphicView() const;
    AccessibleGraphic* element(Graphic* graphic) const;

    mutable QHash<const Graphic*, QAccessible::Id> m_elements;
};
