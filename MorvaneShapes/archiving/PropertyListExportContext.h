#pragma once
// The export context of files and the clipboard: it hands out identifiers while a document or
// one canvas is written, and collects what must travel with the archive: the custom shapes and
// line ends met on each canvas, the layers the graphics lie on, and the images met.
#include "archiving/KMModelExportContext.h"

#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

class GraphDocument;

class PropertyListExportContext : public KFObject, public KMModelExportContext {
public:
    // A context for a whole document: graphics archive their layers; each canvas is let go when
    // its export finishes. No canvas is current until beginModelExport.
    explicit PropertyListExportContext(GraphDocument* document);
    // A context for one canvas, or for graphics on no canvas (null): the canvas export begins at
    // once and the canvas is kept until the context goes. includeMasters makes the layer
    // snapshot the combined layers (shared layers of master canvases included).
    static Ref<PropertyListExportContext> createWithModel(KMModel* model, bool includeLayers,
                                                         bool includeMasters = false);
    ~PropertyListExportContext() override;
    PropertyListExportContext(const PropertyListExportContext&) = delete;
    PropertyListExportContext& operator=(const PropertyListExportContext&) = delete;

    void beginModelExport(KMModel* model) override;
    // Adds "ExportShapes", "ExportLineEnds" (when any were met) and "Layers" (when layers are
    // included) to the canvas dictionary and drops the per-canvas tables.
    void finishModelExport(QVariantMap& modelDictionary) override;

    bool includesLayers() const override { return m_includeLayerInfo; }
    bool keepsGraphicArchives() const override { return m_keepsGraphicArchives; }
    void setKeepsGraphicArchives(bool keeps) { m_keepsGraphicArchives = keeps; }
    // The image references met so far, each once (by equality); the document stores their data.
    const QList<Ref<ImageReference>>& imageReferences() const { return m_exportImages; }

    QVariant identifierForModel(KMModel* model) override;
    QVariant identifierForImageReference(ImageReference* reference) override;
    QVariant identifierForGraphicByIndex(Graphic* graphic) override;
    QVariant identifierForGraphicByID(Graphic* graphic) override;
    QVariant identifierForShape(Shape* shape) override;
    QVariant identifierForLineEnd(LineEnd* lineEnd) override;
    QVariant identifierForLayer(KMLayer* layer) override;
    QVariant identifierForSharedLayer(KMLayer* layer) override;

private:
    void beginExport(KMModel* model);
    void clearCanvasTables();

    Ref<GraphDocument> m_document;
    QList<Ref<ImageReference>> m_exportImages;
    Ref<KMModel> m_model;
    // Custom shapes and line ends met on the current canvas by name, the first one met under a
    // name winning; the name lists keep the order they were met in.
    QHash<QString, Ref<Shape>> m_exportShapes;
    QStringList m_exportShapeNames;
    QHash<QString, Ref<LineEnd>> m_exportLineEnds;
    QStringList m_exportLineEndNames;
    // The layer snapshot of the current canvas, present while layer information is included.
    std::optional<QList<Ref<KMLayer>>> m_exportLayers;
    bool m_includeLayerInfo = false;
    bool m_includeClones = false;
    bool m_isDocumentContext = false;
    bool m_keepsGraphicArchives = false;
};
