#pragma once
// The SVG export of a document: one or several canvases, each an SVG document of its own, with
// the images they show. One file results in that SVG file alone; more in a folder whose files
// refer to one another (the graphics' jumps) and to the images by relative names.
#include "shell/KMExportWriters.h"

#include "KytoFoundation/Ref.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class DocumentJump;
class FileWrapper;
class Graphic;
class ImageReference;
class KMModel;
class KMSVGExportFilter;

class KMSVGExportWrapper : public KMSVGExport {
public:
    KMSVGExportWrapper();
    ~KMSVGExportWrapper() override;

    // Makes Save To offer SVG: installs the factory of these exports.
    static void install();

    // The canvas's new filter; null for a null canvas or one already registered. The name is not
    // used: a canvas's file is named after its safe title.
    KMSVGExportFilter* addModel(KMModel* canvas, const std::optional<QRectF>& region);
    void addModel(KMModel* canvas, const QString& name, std::optional<QRectF> region) override;
    void writeEntireModels() override;
    void writeGraphics(const QList<Graphic*>& graphics) override;
    // One SVG file, the folder, or null when nothing was registered.
    std::shared_ptr<FileWrapper> fileWrapper() override;

    // The image's relative file reference (URL-escaped), storing its file in the folder on first
    // request; null when the image has no stored data.
    QString referenceToImage(ImageReference* image);
    // "" for the same canvas, the target's URL-escaped file name, null when not registered.
    QString referenceToModel(KMModel* target, KMModel* from) const;
    // The canvas a jump leads to from canvas from, or null.
    KMModel* modelForJump(const DocumentJump* jump, KMModel* from) const;
    KMSVGExportFilter* filterForModel(const KMModel* canvas) const;
    // A file name not given out before (compared without case), made of safe characters.
    QString uniqueFilename(const QString& base, const QString& extension);

private:
    struct Registered {
        Ref<KMModel> canvas;
        std::unique_ptr<KMSVGExportFilter> filter;
        QString filename;
    };
    const Registered* registered(const KMModel* canvas) const;

    std::shared_ptr<FileWrapper> m_resourcesWrapper;
    QSet<QString> m_usedFilenames;
    // In the order registered: the passes write the canvases in this order.
    std::vector<Registered> m_filterByModel;
    QHash<const ImageReference*, QString> m_nameByImage;
    // Keeps the stored images alive while their addresses key the table above.
    QList<Ref<ImageReference>> m_storedImages;
};
