// Opening native documents: from a location, a file wrapper or a flat file's bytes; loading the
// document dictionary with the conversions of older versions; and the one warning that lists
// what could not be loaded.
#include "document/GraphDocument.h"

#include "document/GraphDocumentKeys.h"
#include "document/GraphDocumentUpgrades.h"
#include "document/KMModel.h"
#include "document/NativeFileData.h"
#include "document/NativeFileEnumerations.h"
#include "document/TakenSheetTitles.h"

#include "MorvaneShapes.h"
#include "archiving/GraphicsBuiltAhead.h"
#include "archiving/NonFatalErrors.h"
#include "archiving/PropertyListImportContext.h"
#include "graphics/Graphic.h"
#include "images/FileReference.h"
#include "images/ImageReference.h"

#include "AppKit/PrintInfo.h"
#include "Foundation/BackgroundRelease.h"
#include "Foundation/DateDescription.h"
#include "Foundation/FileWrapper.h"
#include "Foundation/KMError.h"
#include "Foundation/PropertyListEntryTap.h"
#include "Foundation/UndoManager.h"
#include "KytoFoundation/KFDictionary.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace GraphDocumentLoadingDetail {

// Turns a native document on disk into a filled GraphDocument. A flat file's bytes or a package
// wrapper are first read into one dictionary, from which loadPropertyListRepresentation rebuilds
// images, settings, master canvases and canvases, in that order, because later parts look up
// earlier ones through the shared import context. An image or canvas that cannot be read is
// reported to that context and left out while the rest goes on loading. The gathered errors are
// shown together once the load is over, through a presenter that all documents share.
constexpr int kCanvasErrorCode = 1;
constexpr int kImageErrorCode = 4;
// Image numbers are 32-bit: a stored counter is kept where giving out the next number cannot
// overflow.
constexpr qint64 kLargestImageCounter = std::numeric_limits<qint32>::max() - 1;


// The static lives inside the function, so it is built on first use and a presenter can be
// installed before any document exists. Callers get a reference, and setLoadWarningPresenter
// assigns through it.
GraphDocument::LoadWarningPresenter& loadWarningPresenter()
{
    static GraphDocument::LoadWarningPresenter presenter;
    return presenter;
}

// A date stored as its standard text ("2008-05-14 10:31:00 +0200"); null for anything else.
QVariant dateFromStandardText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return {};
    const QDateTime date = dateFromDescription(value.toString());
    return date.isValid() ? QVariant(date) : QVariant();
}

// Raises instead of returning an empty map: both canvas loops call this inside their try block, so
// a malformed entry becomes a warning and its canvas is taken out, where an empty map would pass
// for a real entry.
QVariantMap canvasEntry(const QVariant& entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        throw std::invalid_argument("the canvas entry is not a dictionary");
    return entry.toMap();
}

KMError canvasError(qsizetype index, qsizetype count, const char* what)
{
    return NonFatalErrors::error(kCanvasErrorCode, QStringLiteral("Error while reading canvas %d/%d: %@"),
                                 {QString::number(index), QString::number(count), QString::fromUtf8(what)});
}

// Undo registration and the document's notifications stay off while a dictionary loads and
// come back on every way out, also when a reader raises.
class LoadingScope {
public:
    // The undo manager is used unchecked here and again in the destructor, so it must not be null
    // and must outlive the scope.
    LoadingScope(GraphDocument& document, UndoManager* undo) : m_document(document), m_undo(undo)
    {
        m_undo->disableUndoRegistration();
        m_document.disallowNotifications();
    }
    ~LoadingScope()
    {
        m_undo->enableUndoRegistration();
        m_document.allowNotifications();
    }
    // A copy would run the destructor a second time and enable undo registration and notifications
    // once more than they were disabled.
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    GraphDocument& m_document;
    UndoManager* m_undo;
};

} // namespace GraphDocumentLoadingDetail

bool GraphDocument::isNativeType(const QString& type)
{
    // Visio's XML drawings are read by an importer even where the program declares it edits them.
    if (type == QLatin1String("VisioXMLDrawingType"))
        return false;
    return type == FormatTypeName || type == StencilTypeName || type == TemplateTypeName || type == DiagramStyleTypeName;
}

// Only a package is handled here. A wrapper that is a plain file hands its bytes to readFromData,
// so flat files take one route however they arrive. The document is left as it was when the
// container cannot be read, since loading starts only once there is a dictionary.
bool GraphDocument::readFromFileWrapper(const FileWrapper& wrapper, const QString& type, KMError* error)
{
    if (!isNativeType(type))
        return setError(error, NativeFileData::unknownFileTypeError());
    if (!wrapper.isDirectory())
        return readFromData(wrapper.regularFileContents(), type, error);
    const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    const std::optional<QVariantMap> dictionary = readNativeContainerFromFileWrapper(wrapper, context.get(), error);
    if (!dictionary)
        return false;
    loadPropertyListRepresentation(*dictionary, context.get());
    possiblyPresentWarnings(context->errors());
    // setFileURL computes this flag, so it speaks of the location the document had when this read
    // ran; a location set later does not make the document read-only at this point.
    if (m_loadWasFromAppWrapper)
        setReadOnly(true);
    return true;
}

// Reads the bytes as a regular-file wrapper, with a tap that hands entries to the graphics builder
// while parsing is still under way. Whatever is raised by parsing or loading ends as an
// unknown-format error carrying the exception's text. The order of the later steps matters: finish
// building, load, let go of unused graphics, and only then give the tree away.
bool GraphDocument::readFromData(const QByteArray& data, const QString& type, KMError* error)
{
    using namespace GraphDocumentLoadingDetail;
    if (!isNativeType(type))
        return setError(error, NativeFileData::unknownFileTypeError());
    const Ref<PropertyListImportContext> context = makeRef<PropertyListImportContext>();
    bool loaded = false;
    try {
        // The graphics of the file's own canvas are built on pool threads as their entries are read:
        // a large file is parsed meanwhile on another thread, and its values built on this one.
        Ref<GraphicsBuiltAhead> ahead = makeRef<GraphicsBuiltAhead>();
        const PropertyList::EntryTap tap = ahead->tap();
        const std::shared_ptr<FileWrapper> file = FileWrapper::regularFileWithContents(data);
        std::optional<QVariantMap> dictionary = readNativeContainerFromFileWrapper(*file, context.get(), error, &tap);
        // Before the load, which may register shapes and line ends that the pool threads read.
        if (dictionary)
            ahead->finish();
        // Without a dictionary the context gets a null reference, since there will be no load to
        // take the graphics.
        context->setGraphicsBuiltAhead(dictionary ? ahead : Ref<GraphicsBuiltAhead>());
        loaded = dictionary.has_value();
        if (loaded)
            loadPropertyListRepresentation(*dictionary, context.get());
        // Graphics built ahead and not taken hold entries of the tree: they go before it.
        context->setGraphicsBuiltAhead({});
        QVariantList entriesHeard = ahead->takeEntries();
        ahead.reset();
        // The read tree is no longer needed once the document is built from it; freeing a large
        // one node by node would add a good part of the reading time to the open. The holds on its
        // graphics' entries go with it: letting go of each here would wait on its memory.
        if (dictionary) {
            // One variant takes over both the dictionary and the entries the tap heard, so a
            // single object can be moved to the background release. The two locals are emptied
            // right after, or they would still share the data and free it on this thread.
            QVariant tree(QVariantList{QVariant(*dictionary), QVariant(entriesHeard)});
            // The tree's last holds are then the ones handed over.
            dictionary.reset();
            entriesHeard.clear();
            releaseInBackground(std::move(tree), data.size());
        }
    } catch (const std::exception& exception) {
        qWarning().noquote() << "Exception while loading a document:" << exception.what();
        return setError(error, NativeFileData::unknownFormatError(QString::fromUtf8(exception.what())));
    }
    // Outside the try block on purpose: an exception from the warning presenter must not be
    // reported as an unreadable file after the document has loaded.
    if (loaded)
        possiblyPresentWarnings(context->errors());
    return loaded;
}

// Replaces the document's canvases with those of the dictionary. Single bad images and canvases
// are reported to the context; anything raised outside their try blocks leaves this method with
// the document partly filled, while the scope object still restores undo and notifications.
void GraphDocument::loadPropertyListRepresentation(const QVariantMap& d, PropertyListImportContext* context)
{
    using namespace GraphDocumentLoadingDetail;
    // A missing version counts as the current one. The clamp is done in 64 bits before narrowing:
    // a stored 4294967297 becomes 2147483647, where a bare cast would make it 1 and pass a newer
    // document off as a very old one.
    const qint32 version = qint32(std::clamp<qint64>(integerForKey(d, GraphDocumentKeys::Version).value_or(KMImportContext::kCurrentLoadingVersion),
                                                     std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
    // A newer version is only noted; the load goes on and reads what it can.
    if (version > KMImportContext::kCurrentLoadingVersion)
        m_loadWasFromNewerVersion = true;
    const LoadingScope loading(*this, m_undoManager.get());
    context->setLoadingVersion(version);
    if (GraphDocumentUpgrades::labelOffsetsMayBeReversed(d, version))
        context->setLabelOffsetsMayBeReversed(true);

    // Walks a copy of the list, so changes to m_masterModels during these calls cannot upset the
    // loop. The back pointers are cleared because a canvas held elsewhere outlives the lists and
    // must not go on pointing at this document.
    for (const Ref<KMModel>& master : QList<Ref<KMModel>>(m_masterModels)) {
        master->setDocument(nullptr);
        master->clearDependentModels();
    }
    m_masterModels.clear();
    for (const Ref<KMModel>& model : std::as_const(m_models))
        model->setDocument(nullptr);
    m_models.clear();

    // Has to come before any canvas is read: it registers each image with the context under its
    // stored ID, and the canvases load with that same context.
    loadImages(d, context, version);
    // Without a stored counter the present value stays. Otherwise it is held between 1 and the
    // limit: 0 becomes 1, and 2147483647 becomes 2147483646, which still leaves room to add one.
    if (const std::optional<qint64> counter = integerForKey(d, GraphDocumentKeys::ImageCounter))
        m_imageCounter = qint32(std::clamp<qint64>(*counter, 1, kLargestImageCounter));

    acceptPrintInfo(GraphDocumentUpgrades::printInfoFromDocument(d));
    setUseEntireImageablePageBounds(boolForKey(d, GraphDocumentKeys::UseEntirePage, false));
    updatePrintMargins();
    if (d.contains(GraphDocumentKeys::PageBreaks))
        m_pageBreaksVisible = isYesForKey(d, GraphDocumentKeys::PageBreaks);
    setValueForKey(d.value(GraphDocumentKeys::Creator), QStringLiteral("creator"));
    setValueForKey(d.value(GraphDocumentKeys::Modifier), QStringLiteral("lastModifier"));
    m_userData = dictionaryForKey(d, GraphDocumentKeys::UserInfo);
    // Text that is no valid date arrives as a null value, so a damaged date clears the property
    // and does not stop the load.
    setValueForKey(dateFromStandardText(d.value(GraphDocumentKeys::CreationDate)), QStringLiteral("creationDate"));
    setValueForKey(dateFromStandardText(d.value(GraphDocumentKeys::ModificationDate)), QStringLiteral("lastModificationDate"));
    // Each table row pairs a key with a pointer to a bool member. A flag whose key is absent keeps
    // the value it had.
    for (const StoredFlag& stored : storedViewFlags())
        if (const QString name = QString::fromLatin1(stored.key); d.contains(name))
            this->*stored.flag = isYesForKey(d, name);
    // A document that stores no file type is marked as following the preference, which
    // preferredFileType then looks up each time it is asked.
    m_preferredFileType = d.contains(GraphDocumentKeys::FileType) ? KMSaveAsFlatFileEnumeration().valueOfObject(d.value(GraphDocumentKeys::FileType))
                                                  : PreferenceFileType;
    // Absence means yes: only a stored value that does not read as yes turns the previews off.
    m_saveQuickLookFiles = !d.contains(GraphDocumentKeys::SaveQuickLookFiles) || isYesForKey(d, GraphDocumentKeys::SaveQuickLookFiles);
    if (d.value(GraphDocumentKeys::WindowInfo).typeId() == QMetaType::QVariantMap)
        m_windowInfo = d.value(GraphDocumentKeys::WindowInfo).toMap();
    if (d.value(GraphDocumentKeys::InterfaceInfo).typeId() == QMetaType::QVariantMap)
        m_interfaceInfo = d.value(GraphDocumentKeys::InterfaceInfo).toMap();

    // Masters load before the canvases, and each is registered with the context by index, so that
    // it is already known when a canvas is read.
    const QVariantList masters = GraphDocumentUpgrades::masterSheetEntries(d, version);
    TakenSheetTitles masterTitles;
    masterTitles.titles.reserve(masters.size());
    for (qsizetype j = 0; j < masters.size(); ++j) {
        // Adopted without the per-insertion title check, which would walk every canvas read so
        // far: the check below keeps the taken titles in one set for the whole read.
        const Ref<KMModel> master = KMModel::createMasterModel();
        // Added before it is loaded, so the master already has its document while reading; the
        // catch block below takes it out again if the reading fails.
        addMasterModel(master);
        try {
            master->loadPropertyListRepresentation(canvasEntry(masters[j]), context, false);
            // Order matters here. The check needs the title and identifier that loading brought,
            // and the title is recorded only afterwards, or the master would clash with itself and
            // be renamed.
            checkSheetTitleForInsertedModel(master.get(), true, masterTitles);
            // The index is the entry's place in the file, not in m_masterModels. If entry 1 of 3
            // fails, entry 2 is still registered as 2 although it now sits at position 1, so
            // references by file index keep their meaning.
            context->setModelForIndex(master.get(), quint32(j));
            masterTitles.take(master->sheetTitle(), master->uniqueID());
        } catch (const std::exception& exception) {
            context->nonFatalError(canvasError(j, masters.size(), exception.what()));
            removeModel(master.get());
        }
    }
    // Stands between two loops that both register from index 0; keep it after the last master and
    // before the first canvas.
    context->flushModelIdentifiers();

    // A dictionary without a list of sheets is itself the single canvas, so the whole of it is
    // read as entry 0 of 1.
    const QVariantList canvases = d.contains(GraphDocumentKeys::Sheets) ? arrayForKey(d, GraphDocumentKeys::Sheets) : QVariantList{d};
    TakenSheetTitles canvasTitles;
    canvasTitles.titles.reserve(canvases.size());
    for (qsizetype j = 0; j < canvases.size(); ++j) {
        const Ref<KMModel> model = makeRef<KMModel>();
        addModel(model);
        try {
            const QVariantMap entry = canvasEntry(canvases[j]);
            // The mark is stored on a canvas but applies to the whole document. One marked canvas
            // is enough, and nothing in this loop takes the mark back.
            if (isYesForKey(entry, GraphDocumentKeys::IsPalette))
                setIsPalette(true);
            model->loadPropertyListRepresentation(entry, context, false);
            checkSheetTitleForInsertedModel(model.get(), false, canvasTitles);
            context->setModelForIndex(model.get(), quint32(j));
            canvasTitles.take(model->sheetTitle(), model->uniqueID());
        } catch (const std::exception& exception) {
            context->nonFatalError(canvasError(j, canvases.size(), exception.what()));
            removeModel(model.get());
        }
    }
    // Jumps name canvases by index: they resolve once every canvas is read.
    for (const QList<Ref<KMModel>>* list : {&m_masterModels, &m_models})
        for (const Ref<KMModel>& model : *list)
            model->forEachGraphic([this](Graphic* graphic) { graphic->restoreArchivedJump(m_models); });
    // Reads the scale from the stored entries, starting from the print info accepted earlier, so
    // it must follow that step. A null result means there is nothing to replace.
    if (const Ref<PrintInfo> scaled = GraphDocumentUpgrades::printInfoWithCanvasScale(*printInfo(), canvases))
        acceptPrintInfo(scaled);

    // Waits until the canvases are read, because one of them may have just made the document a
    // palette, which changes the second argument.
    applyLoadedColorProfile(d.value(GraphDocumentKeys::ColorProfile), isPalette() || isTemplate() || isDiagramStyle());
    // A document is never left without a canvas, whether the stored list was empty or every entry
    // failed. This addModel goes through the undoable insertion, which leaves no undo entry
    // because the loading scope is still in force.
    if (m_models.isEmpty())
        addModel();
    GraphDocumentUpgrades::attachOrphanedMasterModels(*this);
}

// Each entry ends in one of three ways: the image has something to draw and is kept and
// registered; it is a link whose file gave no image, reported with its path; or it failed,
// reported with the reason. With three entries of which one is a broken link, two images are
// registered, one error is noted, and the canvases still load.
void GraphDocument::loadImages(const QVariantMap& d, PropertyListImportContext* context, qint32 version)
{
    using namespace GraphDocumentLoadingDetail;
    const QVariantList entries = arrayForKey(d, GraphDocumentKeys::Images);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Ref<ImageReference> reference = makeRef<ImageReference>();
        QString failure;
        try {
            if (entries[i].typeId() != QMetaType::QVariantMap)
                throw std::invalid_argument("the image entry is not a dictionary");
            const QVariantMap entry = entries[i].toMap();
            reference->loadPropertyListRepresentation(entry, nullptr, version);
            const Ref<Image> image = reference->image();
            // An image object alone is not enough: one without representations has nothing to draw
            // and is handled as a failure.
            if (image && !image->representations().isEmpty()) {
                m_imageReferences.append(reference);
                context->setImageReference(reference.get(), entry.value(GraphDocumentKeys::ImageID));
                continue;
            }
            if (reference->isAlias()) {
                context->nonFatalError(NonFatalErrors::error(kImageErrorCode, QStringLiteral("Unable to find linked image: %@"),
                                                             {linkedImagePath(*reference)}));
                continue;
            }
            failure = reference->imageError().localizedDescription();
        } catch (const std::exception& exception) {
            failure = QString::fromUtf8(exception.what());
        }
        const QString reason = NonFatalErrors::localizedText(QStringLiteral("Unable to load image %d of %d: %@"),
                                                             {QString::number(i), QString::number(entries.size()), failure});
        context->nonFatalError(KMError(KMErrorDomain, kImageErrorCode,
                                       MorvaneLocalizedString(QStringLiteral("Unable to load embedded image")), reason));
    }
}

// Works out the path to name in the warning, without checking that anything exists there. A
// relative link is resolved against the document's folder: for "/work/plans/house", the link
// "../img/roof.png" gives "/work/img/roof.png". Without a relative path the alias's stored path is
// used, or an empty string when there is no alias.
QString GraphDocument::linkedImagePath(ImageReference& reference) const
{
    FileReference* file = reference.fileReference();
    if (const QString relative = file->relativePath(); !relative.isEmpty()) {
        // While the document has no local location, the name of the file being read stands in for
        // it.
        const QString documentPath = m_fileURL.isLocalFile() ? m_fileURL.toLocalFile() : m_readingFilename;
        return QDir::cleanPath(QFileInfo(documentPath).absolutePath() + QLatin1Char('/') + relative);
    }
    const Ref<KFAlias> alias = file->alias();
    return alias ? alias->storedPath() : QString();
}

// Replaces the presenter for every document in the process. Passing an empty function sends later
// warnings to the log instead.
void GraphDocument::setLoadWarningPresenter(LoadWarningPresenter presenter)
{
    GraphDocumentLoadingDetail::loadWarningPresenter() = std::move(presenter);
}

// Folds all errors into one warning, one description per line, so three bad images interrupt the
// user once. Does nothing for an empty list. Also used after duplicating a canvas, hence the
// fallback to a file name when the document has no display name.
void GraphDocument::possiblyPresentWarnings(const QList<KMError>& errors)
{
    if (errors.isEmpty())
        return;
    QString name = displayName();
    if (name.isEmpty())
        name = QFileInfo(m_fileURL.isLocalFile() ? m_fileURL.toLocalFile() : m_readingFilename).fileName();
    LoadWarning warning;
    warning.message = NonFatalErrors::localizedText(QStringLiteral("There was a problem while loading \"%@\"."), {name});
    QStringList descriptions;
    for (const KMError& error : errors)
        descriptions.append(error.localizedDescription());
    warning.informativeText = descriptions.join(QLatin1Char('\n'));
    if (const LoadWarningPresenter& presenter = GraphDocumentLoadingDetail::loadWarningPresenter())
        presenter(*this, warning);
    else
        qWarning().noquote() << warning.message << '\n' << warning.informativeText;
}

void GraphDocument::markChangedByReadingOtherContents()
{
    m_readOtherContents = true;
}
