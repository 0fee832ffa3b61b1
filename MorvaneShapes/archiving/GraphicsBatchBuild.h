#pragma once
// The graphics of one run of a graphics list's entries, built with an import context of its own
// that notes each question it could not answer as the load would. Runs of one list are built side
// by side on several threads, each with its own context, and joined in order afterwards.
#include "archiving/PropertyListImportContext.h"

#include <QList>
#include <QVariant>

#include <optional>

class Graphic;

class GraphicsBatchBuild : public PropertyListImportContext {
public:
    explicit GraphicsBatchBuild(QVariantList entries);
    ~GraphicsBatchBuild() override;

    // Builds the graphic of each entry, as the canvas reader would: none for an entry that is no
    // dictionary or that gives no graphic. After an exception nothing more is built and the batch
    // has failed. Runs on any one thread at a time; never throws.
    void build();

    // One for each entry once built (null where an entry gave none); empty after a failure.
    QList<Ref<Graphic>> takeGraphics();
    // The layer number each entry holds under "Layer", read as the load reads it (none where it
    // holds none or no integer): the load asks for it beside each graphic, and reading it here
    // spares the load a visit to every entry, far off in memory by then.
    QList<std::optional<qint64>> takeLayerNumbers();
    // Whether the graphics stand for what the load would build with no images, no layers handed
    // in, no errors reported, and nothing thrown; the label-offset question is answered apart.
    bool builtWithoutQuestions() const;
    bool askedForLabelOffsets() const { return m_askedForLabelOffsets; }

    // What this context cannot know ahead of the load: it notes that it was asked.
    Ref<ImageReference> imageReferenceFromIdentifier(const QVariant& identifier) override;
    bool labelOffsetsMayBeReversed() const override;
    KMLayer* layerFromIdentifier(const QVariant& identifier, bool amongShared) override;

private:
    QVariantList m_entries;
    QList<Ref<Graphic>> m_graphics;
    QList<std::optional<qint64>> m_layerNumbers;
    bool m_failed = false;
    bool m_askedForImage = false;
    bool m_askedForLayer = false;
    mutable bool m_askedForLabelOffsets = false;
};
