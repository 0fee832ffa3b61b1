/*
 * Turns the document into bytes, file wrappers or groups of files for the various export types.
 * dataOfType chooses the canvas or canvases from the export area preference, filters the graphics
 * by layer and hands them to a writer or to the image renderer; fileWrapperOfType wraps that data,
 * but builds SVG through its own factory. The exports that write several files steer these two
 * methods through m_savingModel, m_HTMLImageFileURL and the export preferences, which scope
 * objects reset afterwards. Empty data or a null wrapper is the sign of failure throughout, with
 * the reason placed in the error argument.
 */
#include "shell/KMAbstractDocument.h"

#include "drawing/KMGraphic2Image.h"
#include "shell/KMExportWriters.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/Pasteboard.h"
#include "Foundation/FileWrapper.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFDataCompression.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"
#include "graphics/TrackingLoop.h"
#include "layout/KMOutlineNode.h"
#include "layout/LayoutManager.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <stdexcept>

const QString KMAbstractDocument::VisioXMLDrawingType = QStringLiteral("VisioXMLDrawingType");
const QString KMAbstractDocument::OutlinerType = QStringLiteral("KytoOutliner v3");
const QString KMAbstractDocument::OutlinerExtensionType = QStringLiteral("ko3");
const QString KMAbstractDocument::HTMLImageMapType = QStringLiteral("HTML Image Map");
const QString KMAbstractDocument::SVGType = QStringLiteral("Scalable Vector Graphics XML File Type");

namespace KMAbstractDocumentExportDetail {

constexpr int kExportFailedCode = 1;      // KMErrorDomain: an export that produced no data
constexpr int kAllCanvasesPDFFailedCode = 2;
constexpr int kMaxFolderSuffix = 10000;   // "Plan-1" … before the export gives up on a free name
const QString kOutlinerContentsName = QStringLiteral("contents.xml");

// The document's own PDF type name and the pasteboard's are both accepted, so every PDF branch has
// to test through this function instead of comparing with one name.
bool isPDFType(const QString& type) { return type == KMAbstractDocument::PDFDataType || type == Pasteboard::PDFType; }

// The failure of an export; the writer's own reason, when it gave one, is what the user reads
// (a picture too large for the format says how large it would be and what the limit is).
KMError exportFailed(const QString& type, int code = kExportFailedCode, const KMError& cause = {})
{
    if (!cause.isNull()) {
        // The failure reason is preferred, and the description is the fallback for a cause that
        // carries nothing else.
        const QString reason = cause.localizedFailureReason().isEmpty() ? cause.localizedDescription() : cause.localizedFailureReason();
        return KMError(KMErrorDomain, code, KMLocalizedString(QStringLiteral("Failure when trying to produce data of type %1")).arg(type),
                       reason);
    }
    const QString text = KMLocalizedString(QStringLiteral("Failure when trying to produce data of type %1 - check the console for messages")).arg(type);
    return KMError(KMErrorDomain, code, text, text);
}

// The export preferences an export of every canvas changes for its files, put back as they were
// however it ends, so the user's own stored region survives.
class ExportAreaScope {
public:
    ExportAreaScope()
        : m_area(KMPreferences::exportAreaType()), m_region(KFPreferenceWrapper::sharedPreferenceWrapper().objectForKey(ExportRegionKey))
    {
    }
    ~ExportAreaScope()
    {
        KMPreferences::setExportAreaType(m_area);
        KFPreferenceWrapper::sharedPreferenceWrapper().setObject(m_region, ExportRegionKey); // null: none stored, as before
    }
    // A copy would put the preferences back a second time, whenever it happened to end.
    ExportAreaScope(const ExportAreaScope&) = delete;
    ExportAreaScope& operator=(const ExportAreaScope&) = delete;

private:
    int m_area;
    QVariant m_region;
};

// Holds a field at a value for one scope, then sets it to T(), not to what it held before. A
// nested use on the same field would therefore leave it empty for the rest of the outer scope.
// Only a reference is kept, so the field must outlive this object.
template <typename T>
class ResetOnExit {
public:
    ResetOnExit(T& field, T value) : m_field(field) { m_field = std::move(value); }
    ~ResetOnExit() { m_field = T(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    T& m_field;
};

// The export area with "all canvases" read as "whole canvas" for a one-canvas document.
int effectiveExportArea(const GraphDocument& document)
{
    const int area = KMPreferences::exportAreaType();
    // With one canvas, "all canvases" becomes "whole canvas", so types that can hold just one
    // canvas still export. With two canvases the area stays as it is and dataOfType refuses such
    // types.
    return area == KMPreferences::ExportAllCanvases && document.models().size() == 1 ? int(KMPreferences::ExportWholeCanvas) : area;
}

} // namespace KMAbstractDocumentExportDetail

using namespace KMAbstractDocumentExportDetail;

bool KMAbstractDocument::documentTypeSupportsMultipleModels(const QString& type)
{
    // SVG belongs here because fileWrapperOfType adds each canvas to one export. dataOfType has no
    // branch for SVG with all canvases and reports an error for it.
    return type == FormatTypeName || type == VisioXMLDrawingType || isPDFType(type) || type == OutlinerType || type == SVGType;
}

QByteArray KMAbstractDocument::dataOfType(const QString& type, KMError* error)
{
    // The Visio writer receives the whole document, so this branch comes before the area and layer
    // preferences are read. A missing writer gives empty data and ends in the same error as a
    // writer that fails.
    if (type == VisioXMLDrawingType) {
        const std::shared_ptr<KMVisioXMLWriter> writer = KMExportWriters::visioXMLWriter();
        QByteArray data = writer ? writer->dataForMorvaneDocument(*this) : QByteArray();
        if (data.isEmpty())
            setError(error, exportFailed(type));
        return data;
    }

    const int area = effectiveExportArea(*this);
    const bool nonPrinting = KMPreferences::exportNonPrintingLayers();
    if (area == KMPreferences::ExportAllCanvases) {
        QList<KMModel*> canvases;
        for (const Ref<KMModel>& canvas : models())
            canvases.append(canvas.get());
        if (type == OutlinerType) {
            const std::shared_ptr<KMOutlinerWriter> writer = KMExportWriters::outlinerWriter();
            QList<Ref<KMOutlineNode>> nodes;
            // Each canvas becomes one top-level node titled with its sheet title, with the outline
            // of its graphics as children. Three canvases give three nodes in canvas order.
            for (KMModel* canvas : canvases) {
                Ref<KMOutlineNode> node = KMOutlineNode::createWithText(canvas->sheetTitle());
                QList<Graphic*> graphics;
                for (const Ref<Graphic>& graphic : canvas->allGraphics())
                    graphics.append(graphic.get());
                node->setChildren(LayoutManager::outlineForGraphics(graphics, canvas));
                nodes.append(node);
            }
            QByteArray data = writer ? writer->dataForNodes(nodes) : QByteArray();
            // Never nothing without saying why.
            if (data.isEmpty())
                setError(error, exportFailed(type));
            return data;
        }
        if (isPDFType(type)) {
            KMError cause;
            QByteArray data = KMGraphic2Image::PDFRepresentationOfModels(canvases, nonPrinting, true, false, true,
                                                                         KMPreferences::exportScale(), &cause);
            // This failure has its own code, 2, which tells it apart from the code 1 used by the
            // other exports here. The cause, if the renderer filled it in, supplies the reason.
            if (data.isEmpty())
                setError(error, exportFailed(type, kAllCanvasesPDFFailedCode, cause));
            return data;
        }
        // Reached by the remaining types. A document with a single canvas never gets here, because
        // effectiveExportArea has already turned its area into the whole canvas.
        setError(error, KMError(KMErrorDomain, kExportFailedCode,
                                KMLocalizedString(QStringLiteral("A file of type %1 holds one canvas; every canvas cannot be written into one.")).arg(type)));
        return {};
    }

    // Areas 0 to 3: one canvas.
    auto* controller = qobject_cast<MorvaneWindowController*>(currentlyActiveController());
    // The canvas being saved comes first, then the one shown in the active window, then the first
    // of the document. While exportEachCanvas writes the third canvas, the third is used even if
    // the window shows the first. A selection export skips m_savingModel, since a selection
    // belongs to the canvas in the window.
    KMModel* canvas = area != KMPreferences::ExportSelection && m_savingModel ? m_savingModel
                      : controller && controller->currentModel()             ? controller->currentModel()
                      : models().isEmpty()                                    ? nullptr
                                                                              : models().first().get();
    if (!canvas) {
        setError(error, exportFailed(type));
        return {};
    }
    QList<Graphic*> candidates;
    // The selection counts only if the window shows the chosen canvas. Without a suitable
    // controller the whole canvas is taken instead, whereas an empty selection stays empty and
    // does not fall back to all graphics.
    if (area == KMPreferences::ExportSelection && controller && controller->currentModel() == canvas) {
        candidates = controller->currentlyActiveSelection();
    } else {
        for (const Ref<Graphic>& graphic : canvas->allGraphics())
            candidates.append(graphic.get());
    }
    // Both lists hold the same graphics in the same order: the writers take plain pointers, the
    // renderer takes references. The references also keep the graphics alive while their contents
    // are refreshed and written.
    QList<Graphic*> graphics;
    QList<Ref<Graphic>> retained;
    for (Graphic* graphic : candidates) {
        const KMLayer* layer = graphic->layer();
        // A graphic without a layer is left out, and so is one on a hidden layer, whatever the
        // preference says. A visible layer that does not print passes only when non-printing
        // layers are to be exported.
        if (layer && layer->isVisible() && (layer->isPrintable() || nonPrinting)) {
            graphics.append(graphic);
            retained.append(Ref<Graphic>(graphic));
        }
    }

    // Declared outside the block below so that undo registration is back on before the result is
    // checked and returned.
    QByteArray data;
    KMError cause;
    {
        // Refreshing text variables for the export is no edit of the user's.
        TrackingLoop::UndoRegistrationOff undoOff(undoManager());
        // Has to run before the writers, so that they find text already refreshed for this canvas.
        for (Graphic* graphic : graphics)
            graphic->updateDisplayContentsForModel(canvas);
        try {
            if (type == OutlinerType) {
                if (const std::shared_ptr<KMOutlinerWriter> writer = KMExportWriters::outlinerWriter())
                    data = writer->dataForGraphics(graphics, canvas);
                // Empty data is left uncompressed: a gzip stream of nothing still has a header and
                // trailer, and would get past the emptiness check that reports the failure.
                if (!data.isEmpty() && KMPreferences::exportOutlinerCompress())
                    data = KFDataCompression::compressedData(data, KFDataCompression::Method::Gzip);
            } else if (type == HTMLImageMapType) {
                if (const std::shared_ptr<KMImageMapWriter> writer = KMExportWriters::imageMapWriter()) {
                    writer->setHTMLExtension(extensionForType(type));
                    // The URL is valid while exportHTMLWithImage writes its page, and the writer
                    // then makes a page that goes with that image. Without it the result is the
                    // image map alone.
                    data = m_HTMLImageFileURL.isValid() ? writer->HTMLRepresentationOfGraphics(graphics, canvas, m_HTMLImageFileURL)
                                                        : writer->imageMapRepresentationOfGraphics(graphics, canvas);
                }
            } else {
                KMGraphic2Image renderer(retained, canvas, true);
                renderer.setBackgroundGraphic(Ref<Graphic>(canvas->backgroundGraphic()));
                // The loop above has already let non-printing layers through when the preference
                // asks for them, so the renderer gets the same setting and does not apply a
                // different rule.
                renderer.setIgnorePrintableSetting(nonPrinting);
                renderer.setUseOldGradients(isPDFType(type) || type == EPSDataType);
                renderer.setAllowCaching(false);
                // Without resource forks the EPS file's picture preview has nowhere to go; the
                // EPS data is the same with or without it.
                data = renderer.dataRepresentationOfType(type, &cause);
            }
        } catch (const std::exception& exception) {
            // An exception ends here as an ordinary export error. Its text goes to the console and
            // into the cause, and data is cleared so that half-finished output is never returned.
            qWarning().noquote() << QStringLiteral("Failure when trying to produce data of type %1: %2").arg(type, QString::fromUtf8(exception.what()));
            cause = KMError(KMErrorDomain, kExportFailedCode, QString::fromUtf8(exception.what()));
            data.clear();
        }
    }
    if (data.isEmpty())
        setError(error, exportFailed(type, kExportFailedCode, cause));
    return data;
}

std::shared_ptr<FileWrapper> KMAbstractDocument::fileWrapperOfType(const QString& type, KMError* error)
{
    // SVG is built canvas by canvas through the factory and never passes through dataOfType, so
    // the area has to be worked out again here.
    if (type == SVGType) {
        const std::shared_ptr<KMSVGExportFactory> factory = KMExportWriters::svgExportFactory();
        if (!factory) {
            setError(error, exportFailed(type));
            return {};
        }
        const std::unique_ptr<KMSVGExport> svg = factory->makeExport();
        const int area = effectiveExportArea(*this);
        auto* controller = qobject_cast<MorvaneWindowController*>(currentlyActiveController());
        KMModel* current = controller && controller->currentModel() ? controller->currentModel()
                           : models().isEmpty()                     ? nullptr
                                                                    : models().first().get();
        if (area == KMPreferences::ExportAllCanvases) {
            for (const Ref<KMModel>& canvas : models())
                svg->addModel(canvas.get(), canvas->safeTitle(), std::nullopt);
            svg->writeEntireModels();
        } else if (area != KMPreferences::ExportSelection) {
            // m_savingModel goes before the current canvas, as in dataOfType; otherwise
            // exportEachCanvas would write the canvas in the window over and over.
            svg->addModel(m_savingModel ? m_savingModel : current, m_savingFilename, std::nullopt);
            svg->writeEntireModels();
        } else {
            const QList<Graphic*> selection = controller ? controller->currentlyActiveSelection() : QList<Graphic*>();
            // A selection passes the region that its graphics need, where the whole-canvas
            // branches pass no region.
            svg->addModel(current, m_savingFilename, KMPreferences::exportRegionForGraphics(&selection, current));
            svg->writeGraphics(selection);
        }
        std::shared_ptr<FileWrapper> wrapper = svg->fileWrapper();
        if (!wrapper)
            setError(error, exportFailed(type));
        return wrapper;
    }
    if (type == OutlinerType || type == OutlinerExtensionType) {
        // dataOfType knows the outliner format only by OutlinerType. Passing the extension type
        // through would send it to the image renderer.
        const QByteArray data = dataOfType(OutlinerType, error);
        if (data.isEmpty())
            return {};
        // An outliner document is a folder with the data in one file inside it, not a plain file.
        std::shared_ptr<FileWrapper> folder = FileWrapper::directoryWithFileWrappers();
        folder->addRegularFileWithContents(data, kOutlinerContentsName);
        return folder;
    }
    const QByteArray data = dataOfType(type, error);
    // dataOfType has already set the error, so it is passed on as it stands.
    if (data.isEmpty())
        return {};
    return FileWrapper::regularFileWithContents(data);
}

bool KMAbstractDocument::exportEachCanvas(const QUrl& url, const QString& type, unsigned operation, KMError* error)
{
    const QString extension = extensionForType(type);
    QDir base;
    if (url.isLocalFile()) {
        // The folder is named after the file without its last extension. For "Plan.png", if "Plan"
        // and "Plan-1" exist, the loop tries suffix 1, then 2, and stops at the free name
        // "Plan-2".
        const QFileInfo file(url.toLocalFile());
        const QString basePath = file.absolutePath() + QLatin1Char('/') + file.completeBaseName();
        QString folder = basePath;
        for (int suffix = 1; QFileInfo::exists(folder) && suffix <= kMaxFolderSuffix; ++suffix)
            folder = QStringLiteral("%1-%2").arg(basePath).arg(suffix);
        // The name is tested again because the loop also ends when the suffixes run out, with a
        // folder name that is still taken.
        if (QFileInfo::exists(folder) || !QDir().mkdir(folder))
            return setError(error, KMError(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                           KMLocalizedString(QStringLiteral("The folder \u201c%1\u201d could not be made.")).arg(folder),
                                           QString(), {{NSFilePathErrorKey, folder}}));
        base = QDir(folder);
    } else {
        return setError(error, KMError(NSCocoaErrorDomain, NSFileWriteUnsupportedSchemeError,
                                       KMLocalizedString(QStringLiteral("Cannot write to a URL which is not a \"file:\" URL"))));
    }

    // Must be created before the first preference is changed, since its constructor records the
    // values that its destructor puts back.
    ExportAreaScope preferences;
    // Each file is to hold one canvas. Under "all canvases" every file would get all of them or be
    // refused, and under "selection" m_savingModel would be ignored.
    KMPreferences::setExportAreaType(KMPreferences::ExportWholeCanvas);
    bool written = true;
    // The local list holds references, so the canvases stay alive and the loop is undisturbed if
    // the document's canvases change during a write.
    const QList<Ref<KMModel>> canvases = models();
    for (const Ref<KMModel>& canvas : canvases) {
        const QString name = canvas->safeTitle() + QLatin1Char('.') + extension;
        // A canvas title never names a file outside the folder.
        if (!FileWrapper::isSafeFilename(name))
            return setError(error, exportFailed(type));
        // Lives for one pass of the loop, so m_savingModel is null again after each file and also
        // on the early ways out.
        ResetOnExit<KMModel*> saving(m_savingModel, canvas.get());
        // A canvas of 800 by 600 points gives the region (0, 0, 800, 600), in place of the region
        // the user has stored.
        KMPreferences::setExportRegion(QRectF(QPointF(), canvas->canvasSize()));
        written = writeSafelyToURL(QUrl::fromLocalFile(base.filePath(name)), type, operation, error);
        // The first failure stops the export. Files written before it, and the folder, stay on
        // disk.
        if (!written)
            break;
    }
    return written;
}

bool KMAbstractDocument::exportHTMLWithImage(const QUrl& url, unsigned operation, KMError* error)
{
    const QString imageType = KMPreferences::HTMLImageType();
    const QString imageExtension = extensionForType(imageType);
    // Both names must be known before anything is written, so a missing image extension or a URL
    // that is not a local file fails here.
    if (imageExtension.isEmpty() || !url.isLocalFile()) {
        setError(error, exportFailed(HTMLImageMapType));
        return false;
    }
    const QFileInfo page(url.toLocalFile());
    // The image goes beside the page under the same base name: "Map.html" with the extension "png"
    // gives "Map.png".
    const QUrl imageURL = QUrl::fromLocalFile(page.absolutePath() + QLatin1Char('/') + page.completeBaseName() + QLatin1Char('.') + imageExtension);
    // Must be set before the page is written, because the image map branch of dataOfType reads it
    // to choose between a full page and a bare map.
    ResetOnExit<QUrl> imageFile(m_HTMLImageFileURL, imageURL);
    // The page comes first, and if it fails no image is written. If the image fails, the page
    // already written stays.
    if (!writeToURL(url, HTMLImageMapType, operation, fileURL(), error))
        return false;
    return writeToURL(imageURL, imageType, operation, fileURL(), error);
}
