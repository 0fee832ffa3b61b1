// A subgraph's style goes by role: its background, its lines, its other graphics and its nested
// subgraphs each take the style of a representative of their role.
#include "graphics/Subgraph.h"

#include "graphics/ShapedGraphic.h"
#include "lines/LineGraphic.h"

namespace SubgraphStylesDetail {

const QString SubgraphStyleKey = QStringLiteral("SubgraphStyle");
const QString BackgroundStyleKey = QStringLiteral("BackgroundStyle");
const QString GraphicStyleKey = QStringLiteral("GraphicStyle");
const QString LineStyleKey = QStringLiteral("LineStyle");

// A missing key and a value of another type both come back as an empty map, so callers need no
// check of their own.
QVariantMap mapValue(const QVariantMap& dictionary, const QString& key)
{
    const QVariant value = dictionary.value(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

template <typename Kind>
Graphic* firstOfKind(const QList<Ref<Graphic>>& graphics)
{
    for (const Ref<Graphic>& graphic : graphics)
        if (dynamic_cast<Kind*>(graphic.get()))
            return graphic.get();
    return nullptr;
}

QVariantMap styleOf(const Graphic* graphic, quint32 filterMask)
{
    QVariantMap style;
    graphic->addStyleToDictionary(filterMask, style);
    return style;
}

// Both absent, or both present and similar.
bool similarOrAbsent(const Graphic* one, const Graphic* other, qint32 filterStyles)
{
    // One side missing is enough for true: a role that just one of the two subgraphs fills does
    // not decide the comparison.
    if (!one || !other)
        return true;
    return one->isSimilarToGraphic(other, filterStyles);
}

} // namespace SubgraphStylesDetail

using namespace SubgraphStylesDetail;

Graphic* Subgraph::findALine() const
{
    return firstOfKind<LineGraphic>(subGraphics());
}

Graphic* Subgraph::findASubGraph() const
{
    return firstOfKind<Subgraph>(subGraphics());
}

Graphic* Subgraph::findAShapeOrTable() const
{
    const QList<Ref<Graphic>> members = subGraphics();
    if (Graphic* shape = firstOfKind<ShapedGraphic>(members))
        return shape;
    // Without a shaped graphic the first member stands in, whatever its kind, so in a subgraph of
    // lines alone a line represents the graphics too.
    return members.isEmpty() ? nullptr : members.first().get();
}

bool Subgraph::canApplyStyle(const QVariantMap& styleDictionary) const
{
    return !isLocked() && styleDictionary.contains(SubgraphStyleKey);
}

void Subgraph::applyStyle(const QVariantMap& styleDictionary)
{
    const QVariant entryValue = styleDictionary.value(SubgraphStyleKey);
    if (entryValue.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap entry = entryValue.toMap();
    const QVariantMap background = mapValue(entry, BackgroundStyleKey);
    // The test is for the key, not for a usable value: an absent role falls back to the
    // background's style, while a present but malformed one becomes an empty map.
    const QVariantMap graphicStyle = entry.contains(GraphicStyleKey) ? mapValue(entry, GraphicStyleKey) : background;
    const QVariantMap lineStyle = entry.contains(LineStyleKey) ? mapValue(entry, LineStyleKey) : background;
    // The fallback here is the whole incoming dictionary, because a nested subgraph looks up
    // SubgraphStyleKey again; the same entry thus reaches deeper levels.
    const QVariantMap nestedStyle = entry.contains(SubgraphStyleKey) ? mapValue(entry, SubgraphStyleKey) : styleDictionary;
    // Goes through subGraphics() rather than graphics(), so the members hidden by a collapse are
    // styled as well.
    for (const Ref<Graphic>& member : subGraphics()) {
        if (dynamic_cast<LineGraphic*>(member.get()))
            member->applyStyle(lineStyle);
        else if (dynamic_cast<Subgraph*>(member.get()))
            member->applyStyle(nestedStyle);
        else
            member->applyStyle(graphicStyle);
    }
    if (Graphic* back = backgroundGraphic())
        back->applyStyle(background);
}

void Subgraph::addStyleToDictionary(quint32 filterMask, QVariantMap& dictionary) const
{
    // Without a background the dictionary stays untouched, so it gains no entry that canApplyStyle
    // would accept.
    Graphic* back = backgroundGraphic();
    if (!back)
        return;
    QVariantMap entry{{BackgroundStyleKey, styleOf(back, filterMask)}};
    // A role without a member leaves its key out, which applyStyle reads as "use the fallback".
    if (const Graphic* line = findALine())
        entry.insert(LineStyleKey, styleOf(line, filterMask));
    if (const Graphic* shape = findAShapeOrTable())
        entry.insert(GraphicStyleKey, styleOf(shape, filterMask));
    // The nested map carries its own SubgraphStyleKey inside this one, the shape applyStyle
    // expects when it passes the value on to a nested subgraph.
    if (const Graphic* nested = findASubGraph())
        entry.insert(SubgraphStyleKey, styleOf(nested, filterMask));
    dictionary.insert(SubgraphStyleKey, entry);
}

bool Subgraph::isSimilarToGraphic(const Graphic* other, qint32 filterStyles) const
{
    const auto* subgraph = dynamic_cast<const Subgraph*>(other);
    if (!subgraph)
        return false;
    // Unlike the other roles, the background has to exist on both sides; a subgraph lacking one is
    // similar to nothing.
    const Graphic* back = backgroundGraphic();
    const Graphic* otherBack = subgraph->backgroundGraphic();
    if (!back || !otherBack || !back->isSimilarToGraphic(otherBack, filterStyles))
        return false;
    return similarOrAbsent(findALine(), subgraph->findALine(), filterStyles)
        && similarOrAbsent(findAShapeOrTable(), subgraph->findAShapeOrTable(), filterStyles)
        && similarOrAbsent(findASubGraph(), subgraph->findASubGraph(), filterStyles);
}
