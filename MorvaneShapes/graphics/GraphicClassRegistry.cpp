/*
 * Turns the class name in an archive into a new graphic. The first call of shared() fills the
 * table with the built-in makers and installs the multi-text converter. The archive reader sends a
 * "MultiTextGraphic" dictionary through convertMultiText, then takes the class name from the
 * result and passes it to makeGraphic; copying a graphic goes to makeGraphic directly.
 */
#include "graphics/GraphicClassRegistry.h"

#include "graphics/ConnectedGraphic.h"
#include "graphics/Graphic.h"
#include "graphics/Group.h"
#include "graphics/ShapedGraphic.h"
#include "graphics/SolidGraphic.h"
#include "graphics/Subgraph.h"
#include "graphics/TableGroup.h"
#include "lines/LineGraphic.h"

GraphicClassRegistry& GraphicClassRegistry::shared()
{
    // Built on the first call, so a caller running during static initialisation still finds the
    // table filled.
    static GraphicClassRegistry registry;
    return registry;
}

GraphicClassRegistry::GraphicClassRegistry()
{
    registerClass(QStringLiteral("Graphic"), [] { return Graphic::createToRead<Graphic>(); });
    registerClass(QStringLiteral("Group"), [] { return Ref<Graphic>(Graphic::createToRead<Group>()); });
    // Archived as "Group" with "isSubgraph"; the archive reader asks for it by this name.
    registerClass(QStringLiteral("Subgraph"), [] { return Ref<Graphic>(Graphic::createToRead<Subgraph>()); });
    registerClass(QStringLiteral("TableGroup"), [] { return Ref<Graphic>(Graphic::createToRead<TableGroup>()); });
    // Set on the member directly: calling shared() here would re-enter the static that is still
    // being constructed.
    m_multiTextConverter = &TableGroup::tablePlistFromMultiTextPlist;
    registerClass(QStringLiteral("LineGraphic"), [] { return Graphic::createToRead<LineGraphic>(); });
    registerClass(QStringLiteral("ShapedGraphic"), [] { return Graphic::createToRead<ShapedGraphic>(); });
    registerClass(ConnectedGraphic::kRegisteredClassName, [] { return Ref<Graphic>(Graphic::createToRead<ConnectedGraphic>()); });
    // Canvases archive their background as a plain solid graphic.
    registerClass(QStringLiteral("SolidGraphic"), [] { return Graphic::createToRead<SolidGraphic>(); });
}

void GraphicClassRegistry::registerClass(const QString& name, Maker maker)
{
    m_makers.insert(name, std::move(maker));
}

void GraphicClassRegistry::unregisterClass(const QString& name)
{
    m_makers.remove(name);
}

Ref<Graphic> GraphicClassRegistry::makeGraphic(const QString& name) const
{
    const auto it = m_makers.constFind(name);
    // The second pair of parentheses runs the maker found, so two calls with one name run it
    // twice.
    return it == m_makers.cend() ? Ref<Graphic>() : it.value()();
}

QVariantMap GraphicClassRegistry::convertMultiText(const QVariantMap& dictionary) const
{
    return m_multiTextConverter ? m_multiTextConverter(dictionary) : dictionary;
}
