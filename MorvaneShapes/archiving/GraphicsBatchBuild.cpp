#include "archiving/GraphicsBatchBuild.h"

#include "graphics/CommonGraphicClass.h"
#include "graphics/SolidGraphic.h"
#include "images/ImageReference.h"

#include "KytoFoundation/KFDictionary.h"
#include "KytoFoundation/KFDictionaryReader.h"

namespace GraphicsBatchBuildDetail {

const QString LayerKey = QStringLiteral("Layer");

// What placing a graphic on its canvas asks of its text, answered here on the building thread
// and noted in the graphic: the placing then reads neither its characters nor, for a text
// without tags, its text at all, far off in this thread's memory. (The members of a group are
// asked when placed.)
void noteWhetherTextIsQuiet(Graphic& graphic)
{
    // A cast that searches the class tree (as it must for a shape) costs a good part of what the
    // scan spares: the common classes are told apart first.
    SolidGraphic* solid = nullptr;
    switch (commonGraphicClass(graphic)) {
    case CommonGraphicClass::Solid:
        solid = static_cast<SolidGraphic*>(&graphic);
        break;
    case CommonGraphicClass::Line:
        break;
    case CommonGraphicClass::Other:
        solid = dynamic_cast<SolidGraphic*>(&graphic);
        break;
    }
    if (solid)
        solid->noteWhetherTextIsQuiet();
}

} // namespace GraphicsBatchBuildDetail

GraphicsBatchBuild::GraphicsBatchBuild(QVariantList entries)
    : m_entries(std::move(entries))
{
}

GraphicsBatchBuild::~GraphicsBatchBuild() = default;

void GraphicsBatchBuild::build()
{
    m_graphics.reserve(m_entries.size());
    m_layerNumbers.reserve(m_entries.size());
    // Each graphic registers its identifier here: room for them all at once, not in steps.
    reserveGraphics(m_entries.size());
    try {
        for (const QVariant& entry : std::as_const(m_entries)) {
            if (entry.typeId() != QMetaType::QVariantMap) {
                m_graphics.append(Ref<Graphic>());
                m_layerNumbers.append(std::nullopt);
                continue;
            }
            const KFDictionaryReader reader(*static_cast<const QVariantMap*>(entry.constData()));
            Ref<Graphic> graphic = Graphic::graphicWithPropertyListReader(reader, this);
            if (graphic)
                GraphicsBatchBuildDetail::noteWhetherTextIsQuiet(*graphic);
            m_graphics.append(std::move(graphic));
            const QVariant* layer = reader.find(GraphicsBatchBuildDetail::LayerKey);
            m_layerNumbers.append(layer ? integerFromValue(*layer) : std::nullopt);
        }
    } catch (...) {
        // The load builds the graphics itself and meets the same failure in its own way.
        m_failed = true;
        m_graphics.clear();
        m_layerNumbers.clear();
    }
}

QList<Ref<Graphic>> GraphicsBatchBuild::takeGraphics()
{
    return std::exchange(m_graphics, {});
}

QList<std::optional<qint64>> GraphicsBatchBuild::takeLayerNumbers()
{
    return std::exchange(m_layerNumbers, {});
}

bool GraphicsBatchBuild::builtWithoutQuestions() const
{
    return !m_failed && !m_askedForImage && !m_askedForLayer && errors().isEmpty()
           && m_graphics.size() == m_entries.size();
}

Ref<ImageReference> GraphicsBatchBuild::imageReferenceFromIdentifier(const QVariant& identifier)
{
    m_askedForImage = true;
    return PropertyListImportContext::imageReferenceFromIdentifier(identifier);
}

bool GraphicsBatchBuild::labelOffsetsMayBeReversed() const
{
    m_askedForLabelOffsets = true;
    return PropertyListImportContext::labelOffsetsMayBeReversed();
}

KMLayer* GraphicsBatchBuild::layerFromIdentifier(const QVariant& identifier, bool amongShared)
{
    m_askedForLayer = true;
    return PropertyListImportContext::layerFromIdentifier(identifier, amongShared);
}
