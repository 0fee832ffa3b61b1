#pragma once
// The writers of the export types that are not drawn pictures: Visio XML drawings, outliner
// documents, HTML image maps and SVG. Each writer installs itself here when the program starts;
// Save To offers a type only while its writer is installed, so a type is never offered that
// would then fail.
#include "KytoFoundation/Ref.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class FileWrapper;
class GraphDocument;
class Graphic;
class KMModel;
class KMOutlineNode;

// The whole document as a Visio 2003 XML drawing; empty on failure.
class KMVisioXMLWriter {
public:
    virtual ~KMVisioXMLWriter() = default;
    virtual QByteArray dataForMorvaneDocument(GraphDocument& document) = 0;
};

// Outliner XML, version 3.
class KMOutlinerWriter {
public:
    virtual ~KMOutlinerWriter() = default;
    // The outline tree of the graphics.
    virtual QByteArray dataForGraphics(const QList<Graphic*>& graphics, KMModel* canvas) = 0;
    // One top-level item per node.
    virtual QByteArray dataForNodes(const QList<Ref<KMOutlineNode>>& nodes) = 0;
};

// The client-side image map of graphics, alone or in an HTML page with its picture.
class KMImageMapWriter {
public:
    virtual ~KMImageMapWriter() = default;
    // The extension of the links to the pages of other canvases.
    virtual void setHTMLExtension(const QString& extension) = 0;
    virtual QByteArray imageMapRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel* canvas) = 0;
    // The page refers to imageFile by its name relative to the page.
    virtual QByteArray HTMLRepresentationOfGraphics(const QList<Graphic*>& graphics, KMModel* canvas, const QUrl& imageFile) = 0;
};

// One SVG export: canvases registered by name, then written whole or as a selection.
class KMSVGExport {
public:
    virtual ~KMSVGExport() = default;
    // No region: the export region preference for the canvas.
    virtual void addModel(KMModel* canvas, const QString& name, std::optional<QRectF> region) = 0;
    virtual void writeEntireModels() = 0;
    virtual void writeGraphics(const QList<Graphic*>& graphics) = 0;
    // Null when nothing was written; one file, or a folder of SVG files and their images.
    virtual std::shared_ptr<FileWrapper> fileWrapper() = 0;
};

class KMSVGExportFactory {
public:
    virtual ~KMSVGExportFactory() = default;
    virtual std::unique_ptr<KMSVGExport> makeExport() = 0;
};

namespace KMExportWriters {

// Installing null removes a writer (and takes its type out of Save To).
void installVisioXMLWriter(std::shared_ptr<KMVisioXMLWriter> writer);
void installOutlinerWriter(std::shared_ptr<KMOutlinerWriter> writer);
void installImageMapWriter(std::shared_ptr<KMImageMapWriter> writer);
void installSVGExportFactory(std::shared_ptr<KMSVGExportFactory> factory);

std::shared_ptr<KMVisioXMLWriter> visioXMLWriter();
std::shared_ptr<KMOutlinerWriter> outlinerWriter();
std::shared_ptr<KMImageMapWriter> imageMapWriter();
std::shared_ptr<KMSVGExportFactory> svgExportFactory();

// Whether the writer of an export type of this file is installed; true for every other type.
bool isTypeAvailable(const QString& type);

} // namespace KMExportWriters
