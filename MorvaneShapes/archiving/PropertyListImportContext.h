#pragma once
// The import context of files, the clipboard and other transfers: it loads the custom shapes and
// line ends that travelled with each canvas, turns stored identifiers back into objects,
// collects non-fatal errors, and carries the format version of the archive being read.
#include "archiving/GraphicIDsRegisteredAhead.h"
#include "archiving/ImportContextBase.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QMap>

#include <optional>
#include <utility>

class GraphicsBuiltAhead;

class PropertyListImportContext : public KFObject, public ImportContextBase {
public:
    // Codes of the non-fatal errors this context reports itself.
    static constexpr int kCustomDefinitionErrorCode = 1; // a custom shape or line end unreadable
    static constexpr int kUnknownShapeErrorCode = 5;     // a shape name the registry lacks

    PropertyListImportContext();
    ~PropertyListImportContext() override;
    PropertyListImportContext(const PropertyListImportContext&) = delete;
    PropertyListImportContext& operator=(const PropertyListImportContext&) = delete;

    qint32 loadingVersion() const override { return m_loadingVersion; }
    void setLoadingVersion(qint32 version) { m_loadingVersion = version; }

    void setImageReference(ImageReference* reference, const QVariant& identifier);
    Ref<ImageReference> imageReferenceFromIdentifier(const QVariant& identifier) override;

    // Canvas registrations keep the canvases alive for the load; this context looks none up.
    void setModelForIdentifier(KMModel* model, const QVariant& identifier) override;
    void setModelForIndex(KMModel* model, quint32 index);
    void flushModelIdentifiers();
    // Not offered: canvas and graphic-index references are resolved by the document once every
    // canvas exists. Raises.
    KMModel* modelFromIdentifier(const QVariant& identifier) override;
    Graphic* graphicFromIndexIdentifier(const QVariant& identifier) override;

    // Loads the canvas's "ExportShapes" and "ExportLineEnds" (registering them) before anything
    // else of the canvas is read; one bad entry is reported and skipped.
    void beginModelImport(const QVariantMap& modelDictionary, KMModel* model) override;
    void finishModelImport() override;

    // A null identifier is layer 0; an index past the layers (or before any were handed in)
    // is no layer.
    KMLayer* layerFromIdentifier(const QVariant& identifier, bool amongShared) override;

    // A custom shape that travelled with the canvas (a copy), else the registry's shape of the
    // name; an unknown name gives the registry's replacement shape and a non-fatal error.
    Ref<Shape> shapeFromIdentifier(const QVariant& identifier) override;
    // A custom line end that travelled with the canvas (a copy), a legacy arrow number, or the
    // registry's line end of the name; none for "0" or an unknown name.
    Ref<LineEnd> lineEndFromIdentifier(const QVariant& identifier) override;

    // Graphics built while the file was still being read. The first canvas to ask takes them when
    // they stand for its graphics list and this context would have answered their questions the
    // same way: no custom shapes or line ends read in this load, the same loading version and
    // label-offset setting, no clash with a graphic ID registered already. Otherwise they are let go
    // and the canvas builds its own.
    void setGraphicsBuiltAhead(Ref<GraphicsBuiltAhead> graphics);
    // The graphics built ahead for a canvas's graphics list, one for each entry (null where an entry
    // gives none), each with the layer number its entry holds under "Layer" (none where it holds
    // none or no integer), or none when the canvas must build its own; asked once the canvas's
    // import began.
    struct BuiltAhead {
        QList<Ref<Graphic>> graphics;
        QList<std::optional<qint64>> layerNumbers;
        // The identifiers the graphics register on their canvas, where one table stands for them.
        std::optional<GraphicIDsRegisteredAhead::Registered> uniqueIDs;
    };
    std::optional<BuiltAhead> takeGraphicsBuiltAhead(const QVariantList& entries);

    void setLabelOffsetsMayBeReversed(bool flag);
    bool labelOffsetsMayBeReversed() const override { return m_labelOffsetsMayBeReversed; }
    void labelOffsetMayBeReversed(KMLabelConnection* connection, const QPointF& savedLocation) override;
    void fixReversedLabelOffsets() override;

private:
    void loadCustomShape(const QVariantMap& entry);
    void loadCustomLineEnd(const QVariantMap& entry);
    // Loads each dictionary of entries; one that raises is logged, reported and skipped.
    void loadEntries(const QVariantList& entries, void (PropertyListImportContext::*load)(const QVariantMap&),
                     const QString& errorFormat, const char* logPrefix);

    QHash<qint64, Ref<ImageReference>> m_imageReferences;
    QHash<qint64, Ref<KMModel>> m_modelsByIdentifier;
    QMap<quint32, Ref<KMModel>> m_modelsByIndex;
    // Per-canvas tables, present between beginModelImport and finishModelImport.
    QHash<QString, Ref<Shape>> m_importShapes;
    QHash<QString, Ref<LineEnd>> m_importLineEnds;
    bool m_labelOffsetsMayBeReversed = false;
    std::optional<QList<std::pair<Ref<KMLabelConnection>, QPointF>>> m_labelConnectionsToCheck;
    qint32 m_loadingVersion = kCurrentLoadingVersion;
    Ref<GraphicsBuiltAhead> m_graphicsBuiltAhead;
    bool m_readCustomDefinitions = false; // custom shapes or line ends, which change the registries
};
