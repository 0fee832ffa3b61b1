#pragma once
// The export options of the Export panel: a format pop-up that drives the panel's save type, and
// below it only the option groups that apply to the chosen format (area, non-printing layers,
// region, border, scale, resolution, EPS preview, JPEG quality, transparency, notes, the native
// format's options, compression and the HTML page's image type). Every control writes its user
// default at once; the writers read the defaults when they write.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class KMAbstractDocument;
class KMModel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QSlider;
class QWidget;
class UnitTextField;

class KMExportHelper : public QObject {
    Q_OBJECT
public:
    // Tags of the area pop-up (the values of "ExportAreaType").
    enum AreaTag { AreaSelection = 0, AreaAllGraphics = 1, AreaRegion = 2, AreaWholeCanvas = 3, AreaAllCanvases = 4 };
    // Tags of the HTML image-type choice.
    enum HTMLImageTag { HTMLImageJPEG = 0, HTMLImageTIFF = 1, HTMLImageGIF = 2, HTMLImagePNG = 3 };
    // Tags of the resolution unit pop-up.
    enum ResolutionUnitTag { ResolutionPerInch = 0, ResolutionPerCentimeter = 1 };

    // Pages wider or taller than this many points are beyond what many PDF readers open.
    static constexpr double kLargestPortablePDFSide = 14400; // points
    static constexpr double kMinimumPanelHeight = 375;       // points
    static constexpr double kPanelHeightBesideOptions = 275; // points
    // The scale field's range: beyond it a picture is unreadably small or too big to allocate.
    static constexpr double kMinimumScalePercent = 1;
    static constexpr double kMaximumScalePercent = 1000;

    // The document the panel exports; it outlives the helper.
    explicit KMExportHelper(KMAbstractDocument& document);
    ~KMExportHelper() override;
    KMExportHelper(const KMExportHelper&) = delete;
    KMExportHelper& operator=(const KMExportHelper&) = delete;

    // What choosing a format in the pop-up does to the panel: the panel's own handling of a new
    // save type (name filter and extension). The helper then follows with fileTypeDidChange.
    using SaveTypeAction = std::function<void(const QString& type)>;
    // Installs the accessory in the panel, fills the format pop-up with the document's export
    // types and selects the one last exported ("LastExportType"), else the first.
    void setSavePanel(QFileDialog* panel, SaveTypeAction saveTypeAction);
    // After the save type changed: remembers it under "LastExportType" and rebuilds.
    void fileTypeDidChange();
    // Rebuilds the option stack for the chosen format.
    void updateUI();
    // Detaches from the panel (the accessory goes with the panel).
    void invalidate();
    // The panel is about to close: a value being typed is committed.
    void savePanelWillClose();
    // Refuses a destination that may not be replaced (a locked file), with an alert.
    bool isValidFilename(const QString& path);
    void unitsChanged();

    // Group updates: each loads its controls from the defaults and answers whether it applies.
    bool updateImageTypeControls();
    bool updateAreaControls();
    bool updateNonPrintingLayersView();
    bool updateRegionControls();
    bool updateBorderControls();
    bool updateScaleControls();
    bool updateResolutionControls();
    bool updatePreviewTypeControls();
    bool updateCompressionControls();
    bool updateTransparencyControls();
    bool updateNotesControlsView();
    bool updateMorvaneControls();
    bool updateOutlinerControls();

    // The controls' actions.
    void fileTypePopUpAction();
    void areaMatrixAction();
    void HTMLTypeMatrixAction();
    void scaleAction();
    void pixelsPerUnitAction();
    // Stores a resolution given in pixels per inch (unit 0) or per centimetre (unit 1); a value
    // that is not a positive number only beeps. True when stored.
    bool updatePixelsPerUnit(int unit, double value);
    void unitPopUpAction();
    void borderAction();
    void borderAmountAction();
    void regionFieldAction();
    void setCompressionFactorAction();
    void setBackgroundAction();
    void setIncludeNotesAction();
    void nonPrintingLayersAction();
    void epsPreviewTypeAction();
    void setReadOnlyAction();
    void setCopyImagesAction();
    void exportPreferredFileTypeAction();
    void setCompressAction();
    void setQuickLookAction();

    // The alerts of the panel ("Warning: Page Size Too Large", the locked file): the program
    // shows a message box; tests record them. Null restores the message box.
    using AlertPresenter = std::function<void(const QString& title, const QString& text)>;
    static void setAlertPresenter(AlertPresenter presenter);

    // State, for the panel and for tests.
    QFileDialog* savePanel() const;
    QString fileType() const { return m_fileType; }
    QString requiredFileType() const { return m_requiredFileType; }
    QWidget* exportView() const { return m_exportView; }
    // The object names of the groups shown, top to bottom.
    QStringList shownGroups() const;
    QComboBox* fileTypePopUp() const { return m_fileTypePopUp; }
    QComboBox* areaPopUp() const { return m_areaPopUp; }
    QCheckBox* exportNonPrintingLayersCheckbox() const { return m_nonPrintingCheckbox; }
    UnitTextField* regionField(int index) const { return m_regionFields[index]; } // x, y, width, height
    QCheckBox* borderCheckbox() const { return m_borderCheckbox; }
    UnitTextField* borderAmountField() const { return m_borderAmountField; }
    QDoubleSpinBox* scaleField() const { return m_scaleField; }
    QLineEdit* pixelsPerUnitField() const { return m_pixelsPerUnitField; }
    QComboBox* unitPopUp() const { return m_unitPopUp; }
    QSlider* compressionSlider() const { return m_compressionSlider; }
    QCheckBox* notesCheckbox() const { return m_notesCheckbox; }
    QCheckBox* backgroundCheckbox() const { return m_backgroundCheckbox; }
    QButtonGroup* HTMLTypeMatrix() const { return m_HTMLTypeMatrix; }
    QComboBox* epsPreviewTypePopUp() const { return m_epsPreviewTypePopUp; }
    QCheckBox* readOnlyCheckbox() const { return m_readOnlyCheckbox; }
    QCheckBox* copyImagesCheckbox() const { return m_copyImagesCheckbox; }
    QComboBox* exportPreferredTypePopUp() const { return m_exportPreferredTypePopUp; }
    QCheckBox* exportCompressedCheckbox() const { return m_exportCompressedCheckbox; }
    QCheckBox* exportQuickLookCheckbox() const { return m_exportQuickLookCheckbox; }
    bool shownLargePDFWarning() const { return m_shownLargePDFWarning; }

private:
    void buildViews();
    void rebuildOptions();
    QWidget* makeGroup(const char* name);
    // Commits a value being typed into one of the fields before a default is read.
    void endEditing();
    // Stores the region fields; false (nothing stored) unless they name a place and a positive size.
    bool storeRegion();
    // An action that stores one control's value: commits typing, stores, syncs and rebuilds.
    void storeAndRebuild(const std::function<void()>& store);
    // The resolution field's text as a number; NaN when it is none.
    double typedResolution() const;
    void setBackgroundIsTransparent(bool transparent);
    void showAlert(const QString& title, const QString& text);
    void beep();
    // The canvas shown by the document's first window, else its first canvas.
    KMModel* currentCanvas() const;
    bool isNativeFamily() const;
    bool isOutliner() const;
    bool isVisioXML() const;
    bool extensionIsOneOf(std::initializer_list<const char*> extensions) const;
    int selectedAreaTag() const;
    void showResolution(double pixelsPerPoint, int unit);

    KMAbstractDocument& m_document;
    QPointer<QFileDialog> m_savePanel;
    SaveTypeAction m_saveTypeAction;
    bool m_shownLargePDFWarning = false;
    bool m_updating = false; // set while controls are loaded, so their signals store nothing
    bool m_rebuilding = false;
    bool m_rebuildPending = false;
    QString m_fileType;
    QString m_requiredFileType;

    QPointer<QWidget> m_exportView; // owned by the panel once installed, else by the helper
    QWidget* m_exportOptionsView = nullptr;
    QComboBox* m_fileTypePopUp = nullptr;
    QWidget* m_areaControlsView = nullptr;
    QComboBox* m_areaPopUp = nullptr;
    QWidget* m_nonPrintingLayersView = nullptr;
    QCheckBox* m_nonPrintingCheckbox = nullptr;
    QWidget* m_regionControlsView = nullptr;
    UnitTextField* m_regionFields[4] = {};
    QWidget* m_borderControlsView = nullptr;
    QCheckBox* m_borderCheckbox = nullptr;
    UnitTextField* m_borderAmountField = nullptr;
    QWidget* m_scaleControlsView = nullptr;
    QDoubleSpinBox* m_scaleField = nullptr;
    QWidget* m_resolutionControlsView = nullptr;
    QLabel* m_resolutionIntroText = nullptr;
    QLineEdit* m_pixelsPerUnitField = nullptr;
    QComboBox* m_unitPopUp = nullptr;
    QWidget* m_compressionControlsView = nullptr;
    QSlider* m_compressionSlider = nullptr;
    QWidget* m_notesControlsView = nullptr;
    QCheckBox* m_notesCheckbox = nullptr;
    QWidget* m_transparencyControlsView = nullptr;
    QCheckBox* m_backgroundCheckbox = nullptr;
    QWidget* m_imageTypeControlsView = nullptr;
    QButtonGroup* m_HTMLTypeMatrix = nullptr;
    QWidget* m_epsPreviewTypeControlsView = nullptr;
    QComboBox* m_epsPreviewTypePopUp = nullptr;
    QWidget* m_morvaneControlsView = nullptr;
    QWidget* m_fileCompressionView = nullptr;
    QWidget* m_quickLookView = nullptr;
    QCheckBox* m_readOnlyCheckbox = nullptr;
    QCheckBox* m_copyImagesCheckbox = nullptr;
    QComboBox* m_exportPreferredTypePopUp = nullptr;
    QCheckBox* m_exportCompressedCheckbox = nullptr;
    QCheckBox* m_exportQuickLookCheckbox = nullptr;
    QList<QWidget*> m_shownGroups;
    double m_optionsHeight = 0; // points: the height of the groups last shown
};
