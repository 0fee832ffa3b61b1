/*
 * Collects canvases, gives each a filter of its own, and turns what the filters wrote into one SVG
 * file or a folder. Calls come in a fixed order: addModel for each canvas, then writeEntireModels
 * or writeGraphics, then fileWrapper. The filters hold a plain pointer back to the wrapper, which
 * stores image files and answers which file name or canvas a link leads to. Canvas and image names
 * go through one shared set of used names, so no two files in the folder clash.
 */
#include "export/KMSVGExportWrapper.h"

#include "export/KMSVGExportFilter.h"
#include "shell/KMPreferences.h"

#include "Foundation/FileWrapper.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/DocumentJump.h"
#include "graphics/Graphic.h"
#include "images/ImageReference.h"

#include <QUrl>

namespace {

// File names are cut to this many characters before their extension.
constexpr qsizetype kMaxFilenameLength = 150;
constexpr char kCanvasExtension[] = "svg";

// The characters a file name of the package keeps; every run of others becomes one "_".
bool isFilenameCharacter(QChar character)
{
    const char16_t c = character.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
           || QStringView(u"_-(),+=;").contains(character);
}

// An underscore in the text is itself a kept character and does not join a run: "Plan: A/B" gives
// "Plan_A_B", but "a_ b" gives "a__b". A dot is not kept, so the result never carries an
// extension.
QString withSafeCharacters(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    bool inRun = false;
    for (const QChar character : text) {
        if (isFilenameCharacter(character)) {
            safe += character;
            inRun = false;
        } else if (!inRun) {
            safe += QLatin1Char('_');
            inRun = true;
        }
    }
    return safe;
}

// A relative reference to a file of the package: the name as a URL path, colons escaped so that
// no name reads as a scheme.
QString urlPathReference(const QString& name)
{
    // Slashes are left as they are; a space is escaped, so "Plan 1.svg" becomes "Plan%201.svg".
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
}

// Every export gets a fresh wrapper, so used names, filters and stored images never carry over
// from one export to the next.
class SVGExportFactory : public KMSVGExportFactory {
public:
    std::unique_ptr<KMSVGExport> makeExport() override { return std::make_unique<KMSVGExportWrapper>(); }
};

} // namespace

KMSVGExportWrapper::KMSVGExportWrapper() : m_resourcesWrapper(FileWrapper::directoryWithFileWrappers()) {}

KMSVGExportWrapper::~KMSVGExportWrapper()
{
    // The image tables are declared after the filters and so are destroyed before them. Clearing
    // the back pointers first keeps a filter from reaching a half-destroyed wrapper.
    for (Registered& each : m_filterByModel)
        each.filter->setResourceWrapper(nullptr);
}

void KMSVGExportWrapper::install()
{
    KMExportWriters::installSVGExportFactory(std::make_shared<SVGExportFactory>());
}

// Compares canvases by address. The result points into the vector, so it holds only until the next
// canvas is registered.
const KMSVGExportWrapper::Registered* KMSVGExportWrapper::registered(const KMModel* canvas) const
{
    for (const Registered& each : m_filterByModel)
        if (each.canvas.get() == canvas)
            return &each;
    return nullptr;
}

KMSVGExportFilter* KMSVGExportWrapper::addModel(KMModel* canvas, const std::optional<QRectF>& region)
{
    if (!canvas || registered(canvas))
        return nullptr;
    // Canvas files and image files share the folder: the images keep clear of the canvases' names.
    const QString title = canvas->safeTitle();
    QString filename = title + QLatin1Char('.') + QLatin1String(kCanvasExtension);
    // A title that is safe as it stands is kept unchanged, spaces included where the check allows
    // them. Otherwise the sheet title is cleaned and numbered.
    if (title.isEmpty() || !FileWrapper::isSafeFilename(filename) || m_usedFilenames.contains(filename.toLower()))
        filename = uniqueFilename(canvas->sheetTitle(), QLatin1String(kCanvasExtension));
    // uniqueFilename has already noted its own result; this covers the title taken directly. Lower
    // case keeps "Plan.svg" and "plan.svg" apart on file systems that ignore case.
    m_usedFilenames.insert(filename.toLower());
    auto filter = std::make_unique<KMSVGExportFilter>();
    filter->setResourceWrapper(this);
    filter->setDrawBackground(KMPreferences::drawTIFFBackground());
    filter->setIgnorePrintableSetting(KMPreferences::exportNonPrintingLayers());
    const QRectF rect = region ? *region : KMPreferences::exportRegionForGraphics(nullptr, canvas);
    filter->setupForRect(rect, canvas, canvas->document());
    // The wrapper owns the filter. The pointer handed out survives growth of the vector, because
    // only the unique_ptr moves and not the filter.
    KMSVGExportFilter* made = filter.get();
    m_filterByModel.push_back(Registered{Ref<KMModel>(canvas), std::move(filter), filename});
    return made;
}

void KMSVGExportWrapper::addModel(KMModel* canvas, const QString& name, std::optional<QRectF> region)
{
    Q_UNUSED(name);
    addModel(canvas, region);
}

// Each pass covers all canvases before the next starts. A jump can lead to another canvas, so the
// targets of the last canvas must be declared before the first canvas's graphics are written.
void KMSVGExportWrapper::writeEntireModels()
{
    const auto graphicsOf = [](const KMModel* canvas) {
        QList<Graphic*> graphics;
        for (const Ref<Graphic>& graphic : canvas->allGraphics())
            graphics.append(graphic.get());
        return graphics;
    };
    for (Registered& each : m_filterByModel)
        each.filter->beginModel(each.canvas.get());
    for (Registered& each : m_filterByModel)
        each.filter->declareJumpTargetsForGraphics(graphicsOf(each.canvas.get()), each.canvas.get());
    for (Registered& each : m_filterByModel)
        each.filter->writeGraphics(graphicsOf(each.canvas.get()));
    for (Registered& each : m_filterByModel)
        each.filter->endModel();
}

void KMSVGExportWrapper::writeGraphics(const QList<Graphic*>& graphics)
{
    // Parallel to m_filterByModel: groups[i] holds the graphics of canvas i in the order given.
    // Graphics of canvases that were not registered land in no group and are left out.
    std::vector<QList<Graphic*>> groups(m_filterByModel.size());
    for (Graphic* graphic : graphics) {
        if (!graphic)
            continue;
        for (size_t index = 0; index < m_filterByModel.size(); ++index)
            if (m_filterByModel[index].canvas.get() == graphic->model())
                groups[index].append(graphic);
    }
    // Canvases without a graphic in the list are still begun and ended, since fileWrapper asks
    // every filter for its document.
    for (Registered& each : m_filterByModel)
        each.filter->beginModel(each.canvas.get());
    for (size_t index = 0; index < m_filterByModel.size(); ++index)
        if (!groups[index].isEmpty())
            m_filterByModel[index].filter->declareJumpTargetsForGraphics(groups[index], m_filterByModel[index].canvas.get());
    for (size_t index = 0; index < m_filterByModel.size(); ++index)
        if (!groups[index].isEmpty())
            m_filterByModel[index].filter->writeGraphics(groups[index]);
    for (Registered& each : m_filterByModel)
        each.filter->endModel();
}

std::shared_ptr<FileWrapper> KMSVGExportWrapper::fileWrapper()
{
    if (m_filterByModel.empty())
        return {};
    QByteArray lastDocument;
    for (Registered& each : m_filterByModel) {
        lastDocument = each.filter->xmlData();
        m_resourcesWrapper->addRegularFileWithContents(lastDocument, each.filename);
    }
    // Images were added while the graphics were written, so they count too: one canvas without
    // images gives 1 and a plain file, one canvas with one image gives 2 and the folder.
    const qsizetype count = m_resourcesWrapper->fileWrappers().size();
    if (count == 0)
        return {};
    if (count == 1)
        return FileWrapper::regularFileWithContents(lastDocument);
    return m_resourcesWrapper;
}

QString KMSVGExportWrapper::referenceToImage(ImageReference* image)
{
    if (!image)
        return QString();
    // An image shown several times is stored once, and later requests reuse its name.
    const auto known = m_nameByImage.constFind(image);
    if (known != m_nameByImage.constEnd())
        return urlPathReference(known.value());
    const std::shared_ptr<FileWrapper> stored = image->fileWrapper();
    // A linked image whose path now names a folder (or nothing) has no data to store.
    if (!stored || !stored->isRegularFile())
        return QString();
    KMError error;
    const QByteArray contents = stored->regularFileContents(&error);
    // Null contents without an error are accepted as an empty file; only a reported error gives
    // up.
    if (contents.isNull() && !error.isNull())
        return QString();
    QString base = stored->preferredFilename();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is no extension: ".png" stays whole and later becomes "r_png", while
    // "photo.old.png" is cut to "photo.old".
    if (dot > 0)
        base.truncate(dot);
    const QString name = uniqueFilename(base, image->originalExtension());
    // A copy: the document's own image stays as it is.
    if (m_resourcesWrapper->addRegularFileWithContents(contents, name) != name)
        return QString();
    m_nameByImage.insert(image, name);
    m_storedImages.append(Ref<ImageReference>(image));
    return urlPathReference(name);
}

QString KMSVGExportWrapper::referenceToModel(KMModel* target, KMModel* from) const
{
    if (!target)
        return QString();
    // Tested before the look-up, so a canvas's link to itself is answered even if the canvas is
    // not registered.
    if (target == from)
        return QString(QLatin1String(""));
    const Registered* entry = registered(target);
    return entry ? urlPathReference(entry->filename) : QString();
}

KMModel* KMSVGExportWrapper::modelForJump(const DocumentJump* jump, KMModel* from) const
{
    if (!jump)
        return nullptr;
    switch (jump->type()) {
    case DocumentJump::SelectGraphic:
    case DocumentJump::ViewPoint:
    case DocumentJump::ZoomRect:
    case DocumentJump::ArbitraryModel:
        return jump->model();
    case DocumentJump::PreviousModel:
    case DocumentJump::NextModel: {
        const GraphDocument* document = from ? from->document() : nullptr;
        if (!document)
            return nullptr;
        // Neighbours follow the document's order, not the order of registration. The canvas found
        // may therefore be unregistered, and referenceToModel then returns null for it.
        const QList<Ref<KMModel>>& canvases = document->models();
        qsizetype index = -1;
        for (qsizetype each = 0; each < canvases.size(); ++each)
            if (canvases.at(each).get() == from)
                index = each;
        if (index < 0)
            return nullptr;
        index += jump->type() == DocumentJump::NextModel ? 1 : -1;
        // There is no wrapping round: with three canvases, next from index 2 gives 3 and previous
        // from index 0 gives -1, both null.
        return index >= 0 && index < canvases.size() ? canvases.at(index).get() : nullptr;
    }
    default:
        return nullptr;
    }
}

KMSVGExportFilter* KMSVGExportWrapper::filterForModel(const KMModel* canvas) const
{
    const Registered* entry = canvas ? registered(canvas) : nullptr;
    return entry ? entry->filter.get() : nullptr;
}

QString KMSVGExportWrapper::uniqueFilename(const QString& base, const QString& extension)
{
    QString name = withSafeCharacters(base);
    if (name.size() > kMaxFilenameLength)
        name.truncate(kMaxFilenameLength);
    if (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('_')))
        name.prepend(QLatin1Char('r'));
    // An extension names the file's format only: it passes the same characters, and never a dot
    // or a slash that would reach outside the folder.
    const QString safeExtension = withSafeCharacters(extension);
    const auto withExtension = [&](const QString& stem) {
        return safeExtension.isEmpty() ? stem : stem + QLatin1Char('.') + safeExtension;
    };
    QString candidate = withExtension(name);
    // The number goes before the extension: "Plan.svg", then "Plan-1.svg", then "Plan-2.svg". It
    // is added after the cut, so a numbered stem can exceed the length limit by a few characters.
    for (uint suffix = 1; m_usedFilenames.contains(candidate.toLower()); ++suffix)
        candidate = withExtension(name + QStringLiteral("-%1").arg(suffix));
    m_usedFilenames.insert(candidate.toLower());
    return candidate;
}
