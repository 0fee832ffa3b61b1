/*
 * Reads foreign files into a canvas through reader classes that plug-ins register by type name.
 * Registration fills a process-wide table, from which importFilterForType makes a filter for one
 * type. An import first settles its target (a new document, a new canvas or a given canvas) from
 * the caller's settings, from whether a document is open, or by asking the user; then it finds or
 * makes the document and canvas and calls readFromFileWithError, which a reader overrides. The
 * choice, document and canvas are kept in members, so the steps depend on their order. A separate
 * function checks cheaply whether data may be XML.
 */
#include "document/KMImportFilter.h"

#include "MorvaneShapes.h"
#include "document/DocumentControllerServices.h"
#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "graphics/Connection.h"
#include "lines/LineGraphic.h"

#include "Foundation/KMError.h"
#include "KytoBase/KBAssert.h"
#include "KytoFoundation/KFBundleRegistry.h"
#include "KytoFoundation/KFPreference.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// The domain of the two errors setupForURL gives when the user may not be asked or cancels; the
// other errors made here use KMErrorDomain.
const QString NSOSStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
const QString KMImportFilter::RegistrantName = QStringLiteral("KMImportFilter");
// Preference holding the choice last clicked in the import panel; updateUI preselects from it.
const QString KMImportFilter::ImportNewCanvasKey = QStringLiteral("ImportNewCanvas");

namespace {

// The entry of a plug-in's description that maps type names to details; only its keys are used
// here.
const QString kTypesKey = QStringLiteral("types");

// Type name -> the class that reads it. Lives for the process; main thread only.
QHash<QString, Ref<KFBundledClass>>& typeTable()
{
    // Built on first use, so a registration need not care about the order in which static objects
    // are set up.
    static QHash<QString, Ref<KFBundledClass>> table;
    return table;
}

KMError badTargetError()
{
    return KMError(KMErrorDomain, 2, MorvaneLocalizedString(QStringLiteral("Bad target for file import")));
}

// The document types an imported Visio template or stencil becomes.
const QStringList kTemplateImportTypes = {QStringLiteral("VisioBinaryTemplateType"),
                                          QStringLiteral("VisioXMLTemplateType")};
const QStringList kStencilImportTypes = {QStringLiteral("VisioBinaryStencilType"),
                                         QStringLiteral("VisioXMLStencilType")};

bool hasCurrentDocument()
{
    // Without installed services there is no current document either, so an import then heads for
    // a new document.
    const DocumentControllerServices* services = DocumentControllerServices::shared();
    return services && services->currentDocument();
}

} // namespace

KMImportFilter::KMImportFilter() = default;
KMImportFilter::~KMImportFilter() = default;

void KMImportFilter::registerItemName(const QString& className, KFPluginBundle* bundle,
                                      const QVariantMap& description)
{
    // Anything but a map is refused with a warning, and the class is registered for no type at
    // all.
    const QVariant types = description.value(kTypesKey);
    if (types.typeId() != QMetaType::QVariantMap) {
        qWarning("Import plug-in %s names no types", qPrintable(className));
        return;
    }
    // One record is shared by all the types the class reads.
    Ref<KFBundledClass> record = Ref<KFBundledClass>::create(className, Ref<KFPluginBundle>(bundle), description);
    const QVariantMap byName = types.toMap();
    for (auto type = byName.constBegin(); type != byName.constEnd(); ++type)
        typeTable().insert(type.key(), record); // a later registration of a type wins
}

void KMImportFilter::installBundleRegistrant()
{
    KFBundleRegistry::sharedRegistry().addRegistrant(
        RegistrantName, [](const QString& itemName, KFPluginBundle* bundle, const QVariantMap& description) {
            registerItemName(itemName, bundle, description);
        });
}

Ref<KMImportFilter> KMImportFilter::importFilterForType(const QString& type)
{
    // An unknown type yields a null record and so a null filter without a warning; only a class of
    // the wrong kind is logged.
    const Ref<KFBundledClass> record = typeTable().value(type);
    if (!record)
        return {};
    Ref<KMImportFilter> filter = dynamicRefCast<KMImportFilter>(record->newInstance());
    if (!filter) {
        qWarning("Import plug-in class %s is not an import filter", qPrintable(record->className()));
        return {};
    }
    filter->setFileType(type);
    return filter;
}

bool KMImportFilter::canImportType(const QString& type)
{
    // Looks at the table alone and makes no instance, so importFilterForType can still return null
    // for a type accepted here.
    return typeTable().contains(type);
}

QStringList KMImportFilter::registeredTypes()
{
    QStringList types = typeTable().keys();
    // The keys of a hash come in no fixed order; sorting makes the result repeatable.
    types.sort();
    return types;
}

void KMImportFilter::resetRegistrations()
{
    typeTable().clear();
}

Ref<GraphDocument> KMImportFilter::newDocumentFromLocation(const QUrl& url, KMError* error,
                                                           const KMImportSettings* settings)
{
    // Stored before the setup, because the panel shows the file's name and errorFromException puts
    // it in its message.
    m_fileToBeOpened = url;
    if (!setupForURL(url, settings, error))
        return {};

    DocumentControllerServices* services = DocumentControllerServices::shared();
    GraphDocument* doc = m_document ? m_document : (services ? services->currentDocument() : nullptr);
    // A new canvas needs a document to go into; without one the import falls back to a new
    // document.
    if (m_targetChoice == TargetNewCanvas && !doc)
        m_targetChoice = TargetNewDocument;

    // Owns a document made below until it is returned, as m_document is given only its plain
    // pointer.
    Ref<GraphDocument> keptDocument;
    if (m_targetChoice == TargetNewCanvas) {
        KMModel* shown = services ? services->currentModelOfFirstWindow(doc) : nullptr;
        if (!shown && !doc->models().isEmpty())
            shown = doc->models().constFirst().get();
        // Right after the canvas shown: with A, B, C and B shown, the index is 2 and the order
        // becomes A, B, new, C. When the services name none, the document's first canvas stands
        // in, and a document without canvases gets the new one at 0.
        const qsizetype index = shown ? doc->models().indexOf(Ref<KMModel>(shown)) + 1 : doc->models().size();
        Ref<KMModel> canvas = doc->addModelAtIndex(index);
        if (shown)
            canvas->takeAttributesFromModel(shown);
        if (services)
            services->displayModelInFirstWindow(doc, canvas.get());
        m_document = doc;
        m_model = canvas.get();
    } else {
        if (!m_document) {
            if (!services) {
                setError(error, badTargetError());
                return {};
            }
            // A failure here returns with whatever error the services reported through the same
            // pointer.
            keptDocument = services->makeUntitledDocumentOfType(GraphDocument::FormatTypeName, error);
            if (!keptDocument)
                return {};
            m_document = keptDocument.get();
        }
        // Settings that named a canvas have set m_model already, and it is kept.
        if (!m_model && !m_document->models().isEmpty())
            m_model = m_document->models().constFirst().get();
    }
    // An existing document is retained as well, for the length of the read and for the return.
    if (!keptDocument)
        keptDocument = Ref<GraphDocument>(m_document);
    if (!m_model) {
        setError(error, badTargetError());
        return {};
    }

    // Held by reference so that the batch is closed on the very canvas it was opened on, even if
    // the reader changes m_model.
    const Ref<KMModel> canvas(m_model);
    // One change batch of the target canvas: the whole import is announced once. Batches do not
    // nest, so an import into a canvas that is already accumulating joins that batch.
    const bool openedBatch = !canvas->isAccumlatingGraphicChanges();
    if (openedBatch)
        canvas->accumulateGraphicChanges();
    bool read = false;
    try {
        read = readFromFileWithError(error);
    } catch (const std::exception& exception) {
        // Both ways out of the read must close a batch opened here, or the canvas would go on
        // accumulating changes.
        if (openedBatch)
            canvas->flushGraphicChanges();
        setError(error, errorFromException(exception));
        return {};
    }
    if (openedBatch)
        canvas->flushGraphicChanges();
    // No error is set at this point: a reader that returns false has to fill it in itself.
    if (!read)
        return {};

    // A document that was there before the import keeps its undo history, file type and URL; what
    // follows is for new documents only.
    if (m_targetChoice == TargetNewCanvas || m_targetChoice == TargetGivenCanvas)
        return keptDocument;

    // The imported contents become the starting state of the new document, not an edit that can be
    // undone.
    keptDocument->clearUndo();
    // Only a stencil keeps the URL of the imported file, and it is made read-only along with it.
    // Templates and plain documents get an empty URL, so they are not tied to the source file.
    if (kTemplateImportTypes.contains(m_typeToBeOpened)) {
        keptDocument->setFileType(GraphDocument::TemplateTypeName);
        keptDocument->setFileURL({});
    } else if (kStencilImportTypes.contains(m_typeToBeOpened)) {
        keptDocument->setFileType(GraphDocument::StencilTypeName);
        keptDocument->setReadOnly(true);
        keptDocument->setFileURL(url);
    } else {
        keptDocument->setFileType(GraphDocument::FormatTypeName);
        keptDocument->setFileURL({});
    }
    return keptDocument;
}

// Reads into the first canvas of document. Unlike newDocumentFromLocation it opens no change batch
// and leaves undo, file type and URL alone, so a caller wanting a single announcement opens the
// batch itself.
bool KMImportFilter::readFromLocation(const QUrl& url, GraphDocument* document, KMError* error)
{
    // Fixed before the setup, which then finds the choice settled and does not ask the user.
    m_targetChoice = TargetGivenCanvas;
    m_fileToBeOpened = url;
    if (!setupForURL(url, nullptr, error))
        return false;
    m_document = document;
    // A null document and one without canvases both end in the bad target error below.
    m_model = document && !document->models().isEmpty() ? document->models().constFirst().get() : nullptr;
    if (!m_model)
        return setError(error, badTargetError());
    try {
        return readFromFileWithError(error);
    } catch (const std::exception& exception) {
        return setError(error, errorFromException(exception));
    }
}

bool KMImportFilter::setupForURL(const QUrl&, const KMImportSettings* settings, KMError* error)
{
    // Settings count only while the choice is open; a target settled earlier on this filter is not
    // replaced.
    if (m_targetChoice == TargetNotSettled && settings) {
        // hasTarget tells "no target named" from a target that is null or of another class: the
        // first leaves the choice open, the second fails in both casts and gives the bad target
        // error.
        if (settings->hasTarget) {
            if (KMModel* canvas = dynamic_cast<KMModel*>(settings->target.get())) {
                m_targetChoice = TargetGivenCanvas;
                m_model = canvas;
                m_document = canvas->document();
            } else if (GraphDocument* document = dynamic_cast<GraphDocument*>(settings->target.get())) {
                m_targetChoice = TargetNewCanvas;
                // Left null on purpose: newDocumentFromLocation adds the canvas and sets it.
                m_model = nullptr;
                m_document = document;
            } else {
                return setError(error, badTargetError());
            }
        }
        // Settings that name no target leave the choice open: a new document when none is
        // open, otherwise the user is asked (or, when asking is not allowed, the import fails).
    }
    if (!settingsAreComplete()) {
        // Null settings allow asking. With settings that name no target and forbid interaction, an
        // import fails here while a document is open, but goes into a new document when none is.
        if (settings && !settings->interact)
            return setError(error, KMError(NSOSStatusErrorDomain, kImportUserInteractionNotAllowed,
                                           MorvaneLocalizedString(QStringLiteral("User interaction not allowed")),
                                           MorvaneLocalizedString(QStringLiteral("KMImport:NoInteractionAllowed"))));
        // Settles the choice from the preference before the panel opens, so accepting it without a
        // click on either button still leaves a complete choice.
        updateUI();
        m_haveOfferedPanel = true;
        if (!runModalPanel())
            return setError(error, KMError(NSOSStatusErrorDomain, kImportUserCanceled,
                                           MorvaneLocalizedString(QStringLiteral("File import canceled by user"))));
    }
    return settingsAreComplete();
}

// Not a plain test: with no document open it also settles an open choice on a new document.
bool KMImportFilter::settingsAreComplete()
{
    if (m_targetChoice == TargetNotSettled && !hasCurrentDocument())
        m_targetChoice = TargetNewDocument;
    return m_targetChoice != TargetNotSettled;
}

void KMImportFilter::updateUI()
{
    // A given canvas leaves nothing to choose, so the panel is shown without its two buttons.
    if (m_targetChoice == TargetGivenCanvas) {
        m_panel.choicePresent = false;
        return;
    }
    const bool current = hasCurrentDocument();
    // With no document open this replaces even a choice of a new canvas.
    if (!current)
        m_targetChoice = TargetNewDocument;
    else if (m_targetChoice == TargetNotSettled)
        m_targetChoice = KFPreference::preferenceForKey(ImportNewCanvasKey)->boolValue() ? TargetNewCanvas
                                                                                           : TargetNewDocument;
    // Row 1 is the new canvas and row 0 the new document; runModalPanel uses the same numbers as
    // button ids and importAsCanvasMatrixAction reads them back.
    m_panel.chosenRow = m_targetChoice == TargetNewCanvas ? 1 : 0;
    m_panel.choiceEnabled = current;
}

void KMImportFilter::importAsCanvasMatrixAction(int row)
{
    const bool newCanvas = row == 1;
    // Written on the click itself, so the preference changes even if the panel is then cancelled.
    KFPreference::preferenceForKey(ImportNewCanvasKey)->setBoolValue(newCanvas);
    m_targetChoice = newCanvas ? TargetNewCanvas : TargetNewDocument;
    m_panel.chosenRow = newCanvas ? 1 : 0;
}

bool KMImportFilter::runModalPanel()
{
    QDialog panel;
    panel.setWindowTitle(MorvaneLocalizedString(QStringLiteral("Import")));
    auto* layout = new QVBoxLayout(&panel);
    QFileInfo file(m_fileToBeOpened.toLocalFile());
    layout->addWidget(new QLabel(MorvaneLocalizedString(QStringLiteral("Import \"%1\" as:")).arg(file.fileName())));
    // Declared after the panel and so destroyed before it, while the buttons, which the panel owns
    // through its layout, still exist.
    QButtonGroup choice;
    if (m_panel.choicePresent) {
        auto* asDocument = new QRadioButton(MorvaneLocalizedString(QStringLiteral("A new document")));
        auto* asCanvas = new QRadioButton(MorvaneLocalizedString(QStringLiteral("A new canvas in the current document")));
        choice.addButton(asDocument, 0);
        choice.addButton(asCanvas, 1);
        (m_panel.chosenRow == 1 ? asCanvas : asDocument)->setChecked(true);
        asDocument->setEnabled(m_panel.choiceEnabled);
        asCanvas->setEnabled(m_panel.choiceEnabled);
        layout->addWidget(asDocument);
        layout->addWidget(asCanvas);
        // The signal comes from clicks, not from setChecked, so preselecting a row above does not
        // write the preference.
        QObject::connect(&choice, &QButtonGroup::idClicked, &panel, [this](int row) { importAsCanvasMatrixAction(row); });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &panel, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &panel, &QDialog::reject);
    layout->addWidget(buttons);
    return panel.exec() == QDialog::Accepted;
}

// The step a reader supplies: it fills m_model from m_fileToBeOpened. Returning false and throwing
// a std::exception both make the import fail; only for an exception do the callers build the
// error.
bool KMImportFilter::readFromFileWithError(KMError*)
{
    KBRequestConcreteImplementation("KMImportFilter", "readFromFileWithError:");
}

// Lines are collected apart from other graphics, so a reader may meet both in any order; nothing
// reaches the canvas until addLinesAndOthersToModel.
void KMImportFilter::addLine(const Ref<Graphic>& line)
{
    m_allLines << line;
}

void KMImportFilter::addOther(const Ref<Graphic>& graphic)
{
    m_allOthers << graphic;
}

// Call it once, after everything is collected: the two lists are not emptied, so another call
// hands over the same graphics again. Without a canvas it does nothing.
void KMImportFilter::addLinesAndOthersToModel()
{
    if (!m_model)
        return;
    // Each batch goes in front of what the layer holds: the other graphics end up in front.
    m_model->addGraphicsToLayerIndex(m_allLines, 0);
    m_model->addGraphicsToLayerIndex(m_allOthers, 0);
}

// The arguments run tail first, then head; swapping them turns the line round.
void KMImportFilter::connectLine(LineGraphic* line, Graphic* tailGraphic, Graphic* headGraphic)
{
    if (!line)
        return;
    line->setHead(Ref<Connection>::create(headGraphic, 0));
    line->setTail(Ref<Connection>::create(tailGraphic, 0));
}

KMError KMImportFilter::errorFromException(const std::exception& exception) const
{
    // A local file is named without its folder; any other URL is given whole.
    const QString name = m_fileToBeOpened.isLocalFile() ? QFileInfo(m_fileToBeOpened.toLocalFile()).fileName()
                                                        : m_fileToBeOpened.toString();
    const QString reason = [&] {
        // A KBException carries its own reason text, which is preferred; for others what() is read
        // as UTF-8.
        if (const auto* raised = dynamic_cast<const KBException*>(&exception))
            return raised->reason();
        return QString::fromUtf8(exception.what());
    }();
    // The text marks the name's place with %@, which QString::arg does not recognise, hence the
    // replace.
    return KMError(KMErrorDomain, 2,
                   MorvaneLocalizedString(QStringLiteral("Could not import file \"%@\".")).replace(QStringLiteral("%@"), name),
                   reason, {{NSURLErrorKey, m_fileToBeOpened}});
}

// Looks only at the end of the data: going back over at most ten bytes and skipping blanks, the
// first other character must be '>'. Data ending in "</a>" and a line break passes, "</a>x" does
// not. Passing says nothing about the rest, which a parser still has to judge.
bool preCheckXML(const QByteArray& data, KMError* error)
{
    constexpr int kMinimumBytes = 10;
    constexpr int kBytesLookedAt = 10;
    const auto fail = [error] {
        const QString text =
            MorvaneLocalizedString(QStringLiteral("The file does not seem to contain a well-formed XML document."));
        return setError(error, KMError(KMErrorDomain, 3, text, text));
    };
    // Also keeps the reads of the first four bytes and the ten-byte walk inside the data.
    if (data.size() < kMinimumBytes)
        return fail();
    const auto byte = [&data](qsizetype i) { return quint8(data.at(i)); };
    // A byte order mark followed by '<' in two bytes, big-endian first and little-endian second.
    const bool utf16 = (byte(0) == 0xFE && byte(1) == 0xFF && byte(2) == 0x00 && byte(3) == 0x3C)
        || (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0x3C && byte(3) == 0x00);
    for (qsizetype i = data.size() - 1; i >= data.size() - kBytesLookedAt; --i) {
        const quint8 c = byte(i);
        if (c == '>')
            return true;
        // Tested before the blanks, which would otherwise take in zero as well. In little-endian
        // UTF-16 '>' is 3E 00, so the walk meets the zero first and must step over it; in other
        // data a zero means it is not text.
        if (c == 0) {
            if (!utf16)
                return fail();
            continue;
        }
        if (c <= 32)
            continue;
        return fail();
    }
    // Reached when all ten bytes were blanks or UTF-16 zeros, as with a long run of empty lines at
    // the end.
    return fail();
}
