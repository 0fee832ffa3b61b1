#include "archiving/GraphicsBuiltAhead.h"

#include "graphics/Graphic.h"
#include "images/ImageReference.h"

#include "KytoFoundation/KFDictionaryReader.h"

namespace GraphicsBuiltAheadDetail {

const QString GraphicsListKey = QStringLiteral("GraphicsList");

} // namespace GraphicsBuiltAheadDetail

GraphicsBuiltAhead::GraphicsBuiltAhead() = default;
GraphicsBuiltAhead::~GraphicsBuiltAhead() = default;

void GraphicsBuiltAhead::build(const QVariant& entry)
{
    if (m_failed)
        return;
    m_entries.append(entry);
    if (entry.typeId() != QMetaType::QVariantMap) {
        m_graphics.append(Ref<Graphic>());
        return;
    }
    try {
        const KFDictionaryReader reader(*static_cast<const QVariantMap*>(entry.constData()));
        m_graphics.append(Graphic::graphicWithPropertyListReader(reader, this));
    } catch (...) {
        // The load builds the graphics itself and meets the same failure in its own way.
        m_failed = true;
        m_entries.clear();
        m_graphics.clear();
    }
}

PropertyList::EntryTap GraphicsBuiltAhead::tap()
{
    return {GraphicsBuiltAheadDetail::GraphicsListKey, [this](const QVariant& entry) { build(entry); }};
}

bool GraphicsBuiltAhead::standsFor(const QVariantList& entries, qint32 loadingVersion, bool labelOffsetsMayBeReversed) const
{
    if (m_failed || m_askedForImage || m_askedForLayer || !errors().isEmpty() || entries.size() != m_entries.size()
        || loadingVersion != this->loadingVersion()
        || (m_askedForLabelOffsets && labelOffsetsMayBeReversed != PropertyListImportContext::labelOffsetsMayBeReversed()))
        return false;
    // The very dictionaries the graphics were built from, not equal copies: an entry the reader
    // replaced after it was heard of stands for nothing.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariant& mine = m_entries[i];
        const QVariant& theirs = entries[i];
        if (mine.typeId() != theirs.typeId())
            return false;
        if (mine.typeId() == QMetaType::QVariantMap) {
            const auto* map = static_cast<const QVariantMap*>(mine.constData());
            if (!map->isSharedWith(*static_cast<const QVariantMap*>(theirs.constData())) || map->isEmpty())
                return false;
        }
    }
    return true;
}

QList<Ref<Graphic>> GraphicsBuiltAhead::takeGraphics()
{
    m_entries.clear();
    return std::exchange(m_graphics, {});
}

Ref<ImageReference> GraphicsBuiltAhead::imageReferenceFromIdentifier(const QVariant& identifier)
{
    m_askedForImage = true;
    return PropertyListImportContext::imageReferenceFromIdentifier(identifier);
}

bool GraphicsBuiltAhead::labelOffsetsMayBeReversed() const
{
    m_askedForLabelOffsets = true;
    return PropertyListImportContext::labelOffsetsMayBeReversed();
}

KMLayer* GraphicsBuiltAhead::layerFromIdentifier(const QVariant& identifier, bool amongShared)
{
    m_askedForLayer = true;
    return PropertyListImportContext::layerFromIdentifier(identifier, amongShared);
}
