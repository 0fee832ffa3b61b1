#pragma once
// What the outline of a canvas's graphics is built from, apart from where the graphics stand and
// what their texts say: the graphics in their order with their layers, locks and kinds, group
// members, the ends and the attached points of lines, and the canvas's rank groups. Two equal
// values give the same tree of topics, so an outline need not be built again for a change that
// leaves them equal (a layout that only moves graphics).
#include <QList>
#include <QtGlobal>

#include <vector>

class Graphic;
class KMModel;

class OutlineInputs {
public:
    OutlineInputs() = default;
    // The inputs of LayoutManager::outlineForGraphics(graphics, canvas).
    static OutlineInputs of(const QList<Graphic*>& graphics, const KMModel* canvas);
    bool operator==(const OutlineInputs& other) const = default;

private:
    void addGraphic(const Graphic* graphic);
    void add(quintptr token) { m_tokens.push_back(token); }
    void add(const void* pointer) { m_tokens.push_back(quintptr(pointer)); }

    std::vector<quintptr> m_tokens;
};
