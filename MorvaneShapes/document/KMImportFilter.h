#pragma once
// The base of every import plug-in's reader. It keeps the process-wide table from document type
// names to the plug-in classes that read them, makes a filter for a type, settles where the
// imported graphics go (a new document, a new canvas in a document, or a given canvas), asks the
// user when that is open, runs the plug-in's reader inside one change batch of the target canvas,
// and offers the plug-ins helpers to collect and connect graphics and to turn exceptions into
// errors.
#include "KytoFoundation/KFObject.h"
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <exception>

class GraphDocument;
class Graphic;
class KFPluginBundle;
class KMError;
class KMModel;
class LineGraphic;

// The platform's domain of status codes, with the two the import reports.
extern const QString NSOSStatusErrorDomain;
constexpr int kImportUserInteractionNotAllowed = -1713;
constexpr int kImportUserCanceled = -1279;

// Where an import goes and whether the user may be asked, as a script passes them.
struct KMImportSettings {
    // "target": a canvas (KMModel) or a document (GraphDocument); any other object is refused.
    bool hasTarget = false;
    Ref<KFObject> target;
    // "interact": whether the user may be asked for what is missing.
    bool interact = true;
};

class KMImportFilter : public KFObject {
public:
    enum TargetChoice { TargetNotSettled = 0, TargetNewDocument = 1, TargetNewCanvas = 2, TargetGivenCanvas = 3 };

    // The registrant name under which plug-in descriptions reach registerItemName.
    static const QString RegistrantName;
    // The user default that remembers the panel's choice.
    static const QString ImportNewCanvasKey; // "ImportNewCanvas"

    KMImportFilter();
    ~KMImportFilter() override;

    // ---- The type table -------------------------------------------------------------------------
    // Enters the plug-in class under every key of the description's "types" dictionary; a later
    // registration of a type replaces the earlier one. Called by the bundle registry.
    static void registerItemName(const QString& className, KFPluginBundle* bundle,
                                 const QVariantMap& description);
    // Makes the table receive the bundle registry's import items.
    static void installBundleRegistrant();
    // A new filter of the class registered for type (its bundle loaded on first use), or empty
    // when no plug-in reads the type.
    static Ref<KMImportFilter> importFilterForType(const QString& type);
    static bool canImportType(const QString& type);
    static QStringList registeredTypes();
    // Forgets every registration (tests).
    static void resetRegistrations();

    // ---- One import -----------------------------------------------------------------------------
    void setFileType(const QString& type) { m_typeToBeOpened = type; }
    const QString& typeToBeOpened() const { return m_typeToBeOpened; }
    const QUrl& fileToBeOpened() const { return m_fileToBeOpened; }
    int targetChoice() const { return m_targetChoice; }
    GraphDocument* document() const { return m_document; }
    KMModel* model() const { return m_model; }

    // The import driver of the document controller: settles the target, makes or finds the
    // document and canvas, and reads the file inside one change batch of the canvas. Returns the
    // document (new or the target's), or empty with error.
    Ref<GraphDocument> newDocumentFromLocation(const QUrl& url, KMError* error,
                                               const KMImportSettings* settings = nullptr);
    // Imports into the first canvas of a document being opened from a foreign file type.
    bool readFromLocation(const QUrl& url, GraphDocument* document, KMError* error);

    // Settles the target from the settings, asking the user when settings are incomplete and
    // interaction is allowed; false with error on a bad target, refused interaction or Cancel.
    bool setupForURL(const QUrl& url, const KMImportSettings* settings, KMError* error);
    bool settingsAreComplete();

    // The panel's state: whether the choice is shown, which row is chosen (0 a new document,
    // 1 a new canvas in the current document) and whether it can be changed.
    struct PanelState {
        bool choicePresent = true;
        int chosenRow = 0;
        bool choiceEnabled = false;
    };
    const PanelState& panelState() const { return m_panel; }
    bool haveOfferedPanel() const { return m_haveOfferedPanel; }
    void updateUI();
    // Panel actions.
    void importAsCanvasMatrixAction(int row);

    // Reads fileToBeOpened into model (and document). Every plug-in provides it; the base
    // raises.
    virtual bool readFromFileWithError(KMError* error);

    // ---- Helpers for plug-ins -------------------------------------------------------------------
    void addLine(const Ref<Graphic>& line);
    void addOther(const Ref<Graphic>& graphic);
    // Adds the collected lines, then the other graphics, to layer 0 of model: the other graphics
    // lie in front of the lines.
    void addLinesAndOthersToModel();
    static void connectLine(LineGraphic* line, Graphic* tailGraphic, Graphic* headGraphic);
    KMError errorFromException(const std::exception& exception) const;

protected:
    // Shows the panel modally; true for OK, false for Cancel. The base shows a small dialog;
    // tests answer without one.
    virtual bool runModalPanel();

private:
    QUrl m_fileToBeOpened;
    QString m_typeToBeOpened;
    PanelState m_panel;
    bool m_haveOfferedPanel = false;
    int m_targetChoice = TargetNotSettled;
    GraphDocument* m_document = nullptr; // not owned
    KMModel* m_model = nullptr;          // not owned
    QList<Ref<Graphic>> m_allLines;
    QList<Ref<Graphic>> m_allOthers;
};

// Rejects truncated XML before a plug-in parses it: the data must end (past trailing white
// space) in ">" within its last 10 bytes. False with error (KMErrorDomain 3) otherwise.
bool preCheckXML(const QByteArray& data, KMError* error);
