#pragma once
// Graphics built from the entries of a canvas's graphics list before the document around them is
// loaded (while the rest of the file is still being read), with the import context they were built
// with. A load takes them in place of building its own only where that context answered every
// question as the load's own context would have: see PropertyListImportContext::takeGraphicsBuiltAhead.
#include "archiving/PropertyListImportContext.h"

#include "Foundation/PropertyListEntryTap.h"

#include <QList>
#include <QVariant>

class Graphic;

class GraphicsBuiltAhead : public PropertyListImportContext {
public:
    GraphicsBuiltAhead();
    ~GraphicsBuiltAhead() override;

    // Builds the graphic of the next entry, as the canvas reader would: none for an entry that is
    // no dictionary or that gives no graphic. After an exception nothing more is built and the
    // graphics are of no use.
    void build(const QVariant& entry);
    // A tap for the property-list reader that builds each entry of the root dictionary's
    // "GraphicsList" as it is read (on the reading thread); this object must outlive the read.
    PropertyList::EntryTap tap();

    // Whether the graphics built from entries stand for what a load of the same entries would
    // build with a context of this loading version and label-offset setting, no images, no custom
    // shapes or line ends, and nothing registered yet.
    bool standsFor(const QVariantList& entries, qint32 loadingVersion, bool labelOffsetsMayBeReversed) const;
    // The graphics, one for each entry (null where an entry gave none); empty after the first take.
    const QList<Ref<Graphic>>& graphics() const { return m_graphics; }
    QList<Ref<Graphic>> takeGraphics();

    // What this context cannot know ahead of the load: it notes that it was asked.
    Ref<ImageReference> imageReferenceFromIdentifier(const QVariant& identifier) override;
    bool labelOffsetsMayBeReversed() const override;
    KMLayer* layerFromIdentifier(const QVariant& identifier, bool amongShared) override;

private:
    QVariantList m_entries;
    QList<Ref<Graphic>> m_graphics;
    bool m_failed = false;
    bool m_askedForImage = false;
    bool m_askedForLayer = false;
    mutable bool m_askedForLabelOffsets = false;
};
