/*
 * Builds the accessory widget of an export panel and keeps its option groups matched to the format
 * chosen in its pop-up. The constructor creates the groups once, all hidden, and setSavePanel
 * fills the pop-up, puts the accessory into the panel and picks a format. From there
 * fileTypePopUpAction, fileTypeDidChange and updateUI lead to rebuildOptions, which asks each
 * group whether it applies and stacks those that do. Until setSavePanel has installed a panel,
 * updateUI does nothing. The last format and the panel's frame are kept in the export preferences,
 * so they outlast the helper.
 */
#include "export/KMExportHelper.h"
#include "export/KMExportHelperSupport.h"

#include "drawing/KMGraphic2Image.h"
#include "inspectors/UnitTextField.h"
#include "shell/KMAbstractDocument.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"
#include "window/MorvaneWindowController.h"

#include "AppKit/Pasteboard.h"
#include "AppKit/Workspace.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Graphics/ImageQuickTimeExport.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "document/KMLayer.h"
#include "document/KMModel.h"
#include "geometry/KMScale.h"
#include "graphics/Graphic.h"
#include "graphics/KMSelection.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

namespace KMExportHelperDetail {

// The heights compared are sums of whole size hints and spacings, so a real change is at least 1
// and passes this; equal totals leave the panel alone.
constexpr double kExportPanelResizeTolerance = 0.1; // points
constexpr int kJPEGQualitySliderWidth = 240;         // pixels: room for the labels at its two ends

// Types the export panel never offers: written only by import filters' own tools.
const QStringList& unofferedExportTypes()
{
    // Built on the first call and kept. setSavePanel drops these types even when the document says
    // it can write them.
    static const QStringList types{QStringLiteral("VisioBinaryDrawingType"), QStringLiteral("VisioBinaryTemplateType"),
                                   QStringLiteral("VisioBinaryStencilType"), QStringLiteral("VisioXMLTemplateType"),
                                   QStringLiteral("VisioXMLStencilType")};
    return types;
}

// The pop-up's titles of the application's document types.
QString exportTypeTitle(const QString& type)
{
    // The keys must match the document's type names exactly. The values are the English titles,
    // translated only when one is looked up, so the table itself does not depend on the language.
    static const QHash<QString, const char*> titles{
        {QStringLiteral("KytoMorvane Format"), "KytoMorvane Document"},
        {QStringLiteral("KytoMorvane Template"), "KytoMorvane Template"},
        {QStringLiteral("KytoMorvane Stencil"), "KytoMorvane Stencil"},
        {QStringLiteral("KytoMorvane Diagram Style"), "KytoMorvane Diagram Style"},
        {QStringLiteral("PDF"), "PDF Document"},
        {QStringLiteral("PNG"), "PNG Image"},
        {QStringLiteral("TIFF"), "TIFF Image"},
        {QStringLiteral("JPEG Format"), "JPEG Image"},
        {QStringLiteral("GIF Format"), "GIF Image"},
        {QStringLiteral("BMP"), "BMP Image"},
        {QStringLiteral("EPS Format"), "Encapsulated PostScript"},
        {QStringLiteral("PICT"), "PICT Picture"},
        {QStringLiteral("Photoshop"), "Photoshop Image"},
        {QStringLiteral("VisioXMLDrawingType"), "Visio XML Drawing"},
        {QStringLiteral("KytoOutliner v3"), "KytoOutliner Document"},
        {QStringLiteral("HTML Image Map"), "HTML Image Map"},
        {QStringLiteral("Scalable Vector Graphics XML File Type"), "SVG Drawing"},
    };
    // value() gives a null pointer for a type not in the table, which sends it on to the lookup by
    // extension.
    if (const char* title = titles.value(type))
        return KMLocalizedString(QLatin1String(title));
    // The desktop's description of files with the type's extension.
    const QString extension = KMAbstractDocument::extensionForType(type);
    // MatchExtension looks at the name alone, so no such file has to exist; the part before the
    // dot is only there to make a file name.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    // The default MIME type is Qt's answer for an extension it does not know. Its general
    // description would mislead in a pop-up, so the title stays empty and the extension is logged.
    if (mime.isDefault() || mime.comment().isEmpty()) {
        qWarning().noquote() << QStringLiteral("Error getting KindString for %1").arg(extension);
        return {};
    }
    return mime.comment();
}


// Whether the file at path (links followed) carries the immutable attribute.
bool isLockedFile(const QString& path)
{
    // canonicalFilePath is empty when nothing exists at the path or a link leads nowhere. A new
    // destination therefore counts as not locked.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    // O_NONBLOCK keeps the open from waiting when the path is a pipe without a writer, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile. A file that cannot be
    // opened for reading is reported as not locked.
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // A file system without such attributes makes ioctl fail, which also means not locked. The
    // answer is stored first so that the descriptor is closed on both outcomes.
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    ::close(fd);
    return immutable;
}

// One presenter serves all helpers in the process. It is returned by reference so that
// setAlertPresenter can assign it and showAlert can read it; while it is empty, showAlert uses a
// message box.
KMExportHelper::AlertPresenter& exportAlertPresenter()
{
    static KMExportHelper::AlertPresenter presenter;
    return presenter;
}

// The export panel's frame as the user left it, under the platform's saved-frame key.
const QString kExportPaneFrameKey = QStringLiteral("NSWindow Frame ExportPaneFrame");
constexpr int kMinimumSavedSide = 100; // pixels: a smaller saved frame is damaged, not a choice

// Reads back what savePanelFrame wrote: "10 20 800 600" becomes x 10, y 20, width 800, height 600.
// An empty string splits into no parts and so gives no frame, as does any part that is not a whole
// number.
std::optional<QRect> savedPanelFrame()
{
    const QStringList parts = exportPreferences().objectForKey(kExportPaneFrameKey).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Only the size is tested. x and y may be negative, as they are on a screen to the left of or
    // above the main one.
    if (values[2] < kMinimumSavedSide || values[3] < kMinimumSavedSide)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

// The order x, y, width, height and the single spaces are the format savedPanelFrame parses;
// change both together.
void savePanelFrame(const QRect& frame)
{
    exportPreferences().setObject(QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
                                  kExportPaneFrameKey);
}

} // namespace KMExportHelperDetail

using namespace KMExportHelperDetail;

// The views exist before the observer is added, so a unit change can never reach a helper without
// its controls. The observer is registered under this, which is what the destructor removes.
KMExportHelper::KMExportHelper(KMAbstractDocument& document) : m_document(document)
{
    buildViews();
    NotificationCenter::defaultCenter().addObserver(this, UnitChangeNotification, nullptr, [this](const Notification&) { unitsChanged(); });
}

// The observer's callback holds this, so it has to go before the object does. m_exportView is a
// guarded pointer: if a panel was destroyed with the accessory inside, it is already null and the
// delete does nothing; otherwise Qt takes the accessory out of its parent as it is deleted.
KMExportHelper::~KMExportHelper()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    delete m_exportView.data();
}

QFileDialog* KMExportHelper::savePanel() const { return m_savePanel.data(); }

void KMExportHelper::setAlertPresenter(AlertPresenter presenter) { exportAlertPresenter() = std::move(presenter); }

// Needs m_exportOptionsView, which becomes the group's parent and owner. The group joins the
// layout only when rebuildOptions shows it, and its object name is what shownGroups reports.
QWidget* KMExportHelper::makeGroup(const char* name)
{
    auto* group = new QWidget(m_exportOptionsView);
    group->setObjectName(QLatin1String(name));
    group->hide();
    return group;
}

// Runs once, from the constructor. Later rebuilds only hide, show and restack these widgets, so
// the member pointers stay good as long as the accessory lives.
void KMExportHelper::buildViews()
{
    // It has no parent yet, so the helper owns it until setSavePanel places it in a panel.
    m_exportView = new QWidget;
    m_exportView->setObjectName(QStringLiteral("exportView"));
    auto* column = new QVBoxLayout(m_exportView);
    auto* formatRow = new QHBoxLayout;
    formatRow->addStretch();
    formatRow->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Export format:")), m_exportView));
    m_fileTypePopUp = new QComboBox(m_exportView);
    m_fileTypePopUp->setObjectName(QStringLiteral("myFileTypePopUp"));
    formatRow->addWidget(m_fileTypePopUp);
    formatRow->addStretch();
    column->addLayout(formatRow);
    m_exportOptionsView = new QWidget(m_exportView);
    m_exportOptionsView->setObjectName(QStringLiteral("exportOptionsView"));
    auto* stack = new QVBoxLayout(m_exportOptionsView);
    stack->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_exportOptionsView);
    // activated is sent for a choice by the user, not for setCurrentIndex, which is why
    // setSavePanel calls fileTypePopUpAction itself.
    connect(m_fileTypePopUp, &QComboBox::activated, this, [this] { fileTypePopUpAction(); });

    const auto row = [](QWidget* group) {
        auto* layout = new QHBoxLayout(group);
        layout->setContentsMargins(0, 2, 0, 2);
        return layout;
    };
    // clicked is sent for the user's clicks but not for setChecked, so loading a box from the
    // preferences does not run its action.
    const auto check = [this](QWidget* group, const char* title, void (KMExportHelper::*action)()) {
        auto* box = new QCheckBox(KMLocalizedString(QLatin1String(title)), group);
        connect(box, &QCheckBox::clicked, this, [this, action] { (this->*action)(); });
        return box;
    };
    // The tag is stored as the item's data, so an action can read the tag whatever the item's
    // position or translated title.
    const auto popUp = [this](QWidget* group, std::initializer_list<std::pair<const char*, int>> items, void (KMExportHelper::*action)()) {
        auto* box = new QComboBox(group);
        for (const auto& [title, tag] : items)
            box->addItem(KMLocalizedString(QLatin1String(title)), tag);
        connect(box, &QComboBox::activated, this, [this, action] { (this->*action)(); });
        return box;
    };
    // A group that holds one checkbox and nothing else.
    const auto checkGroup = [&](QWidget*& group, const char* name, QCheckBox*& box, const char* title,
                                void (KMExportHelper::*action)()) {
        // group and box are references to the helper's members. The group must be assigned first,
        // since it is the parent of the checkbox.
        group = makeGroup(name);
        box = check(group, title, action);
        row(group)->addWidget(box);
    };

    m_areaControlsView = makeGroup("areaControlsView");
    {
        QHBoxLayout* layout = row(m_areaControlsView);
        layout->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Export area:")), m_areaControlsView));
        m_areaPopUp = popUp(m_areaControlsView,
                            {{"Current selection", AreaSelection}, {"All graphics", AreaAllGraphics}, {"Custom region", AreaRegion},
                             {"Entire canvas", AreaWholeCanvas}, {"All canvases", AreaAllCanvases}},
                            &KMExportHelper::areaMatrixAction);
        layout->addWidget(m_areaPopUp);
        layout->addStretch();
    }
    checkGroup(m_nonPrintingLayersView, "nonPrintingLayersView", m_nonPrintingCheckbox, "Include non-printing layers", &KMExportHelper::nonPrintingLayersAction);

    m_regionControlsView = makeGroup("regionControlsView");
    {
        auto* grid = new QGridLayout(m_regionControlsView);
        grid->setContentsMargins(0, 2, 0, 2);
        const char* titles[] = {"X:", "Y:", "Width:", "Height:"};
        for (int index = 0; index < 4; ++index) {
            // Two pairs to a row, labels in columns 0 and 2 and fields in 1 and 3. Index 3, the
            // height, gives row 1 with its label in column 2 and its field in column 3.
            grid->addWidget(new QLabel(KMLocalizedString(QLatin1String(titles[index])), m_regionControlsView), index / 2, (index % 2) * 2);
            m_regionFields[index] = new UnitTextField(m_regionControlsView);
            connect(m_regionFields[index], &QLineEdit::editingFinished, this, [this, index] {
                // editingFinished also comes when the focus merely leaves the field. The modified
                // flag is set by typing and cleared by setText, so tabbing through stores nothing.
                if (m_regionFields[index]->isModified())
                    regionFieldAction();
            });
            grid->addWidget(m_regionFields[index], index / 2, (index % 2) * 2 + 1);
        }
    }
    m_borderControlsView = makeGroup("borderControlsView");
    {
        QHBoxLayout* layout = row(m_borderControlsView);
        m_borderCheckbox = check(m_borderControlsView, "Add a border of", &KMExportHelper::borderAction);
        m_borderAmountField = new UnitTextField(m_borderControlsView);
        connect(m_borderAmountField, &QLineEdit::editingFinished, this, [this] {
            if (m_borderAmountField->isModified())
                borderAmountAction();
        });
        layout->addWidget(m_borderCheckbox);
        layout->addWidget(m_borderAmountField);
        layout->addStretch();
    }
    m_scaleControlsView = makeGroup("scaleControlsView");
    {
        QHBoxLayout* layout = row(m_scaleControlsView);
        layout->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Scale:")), m_scaleControlsView));
        m_scaleField = new QDoubleSpinBox(m_scaleControlsView);
        // The spin box starts at 0, so setting this range moves its value to the minimum. The
        // signal is connected only further down, so that this first change does not run
        // scaleAction.
        m_scaleField->setRange(kMinimumScalePercent, kMaximumScalePercent);
        m_scaleField->setDecimals(1);
        m_scaleField->setSuffix(QStringLiteral(" %"));
        // Without this, typing 150 would report 1, then 15, then 150, and run the action for each.
        // Now the value is reported once typing is finished.
        m_scaleField->setKeyboardTracking(false);
        // Unlike clicked and activated, valueChanged is also sent when code sets the value, so
        // loading the field reaches scaleAction; m_updating is there to tell the two apart.
        connect(m_scaleField, &QDoubleSpinBox::valueChanged, this, [this] { scaleAction(); });
        layout->addWidget(m_scaleField);
        layout->addStretch();
    }
    m_resolutionControlsView = makeGroup("resolutionControlsView");
    {
        QHBoxLayout* layout = row(m_resolutionControlsView);
        m_resolutionIntroText = new QLabel(KMLocalizedString(QStringLiteral("Resolution:")), m_resolutionControlsView);
        m_pixelsPerUnitField = new QLineEdit(m_resolutionControlsView);
        m_pixelsPerUnitField->setAlignment(Qt::AlignRight);
        connect(m_pixelsPerUnitField, &QLineEdit::editingFinished, this, [this] {
            if (m_pixelsPerUnitField->isModified())
                pixelsPerUnitAction();
        });
        m_unitPopUp = popUp(m_resolutionControlsView, {{"pixels per inch", ResolutionPerInch}, {"pixels per centimetre", ResolutionPerCentimeter}},
                            &KMExportHelper::unitPopUpAction);
        layout->addWidget(m_resolutionIntroText);
        layout->addWidget(m_pixelsPerUnitField);
        layout->addWidget(m_unitPopUp);
        layout->addStretch();
    }
    m_epsPreviewTypeControlsView = makeGroup("epsPreviewTypeControlsView");
    {
        QHBoxLayout* layout = row(m_epsPreviewTypeControlsView);
        layout->addWidget(new QLabel(KMLocalizedString(QStringLiteral("EPS preview:")), m_epsPreviewTypeControlsView));
        // Tags and indexes are the same here, so the loop below turns off DOS WMF, EPSI and Mac
        // PICT and leaves None and DOS TIFF to choose from.
        m_epsPreviewTypePopUp = popUp(m_epsPreviewTypeControlsView,
                                      {{"None", 0}, {"DOS TIFF", 1}, {"DOS WMF", 2}, {"EPSI", 3}, {"Mac PICT", 4}},
                                      &KMExportHelper::epsPreviewTypeAction);
        // Only the previews the EPS writer can put in the file are offered.
        for (int index = 2; index < 5; ++index)
            setPopUpItemEnabled(m_epsPreviewTypePopUp, index, false);
        layout->addWidget(m_epsPreviewTypePopUp);
        layout->addStretch();
    }
    m_compressionControlsView = makeGroup("compressionControlsView");
    {
        auto* grid = new QGridLayout(m_compressionControlsView);
        grid->setContentsMargins(0, 2, 0, 2);
        grid->addWidget(new QLabel(KMLocalizedString(QStringLiteral("JPEG quality:")), m_compressionControlsView), 0, 0, 1, 2);
        m_compressionSlider = new QSlider(Qt::Horizontal, m_compressionControlsView);
        m_compressionSlider->setRange(0, kJPEGQualitySteps);
        m_compressionSlider->setMinimumWidth(kJPEGQualitySliderWidth);
        // This comes at each step of a drag and also when code moves the slider, so m_updating
        // matters here as it does for the scale field.
        connect(m_compressionSlider, &QSlider::valueChanged, this, [this] { setCompressionFactorAction(); });
        grid->addWidget(m_compressionSlider, 1, 0, 1, 2);
        grid->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Smaller file")), m_compressionControlsView), 2, 0, Qt::AlignLeft);
        grid->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Better quality")), m_compressionControlsView), 2, 1, Qt::AlignRight);
    }
    checkGroup(m_transparencyControlsView, "transparencyControlsView", m_backgroundCheckbox, "Transparent background", &KMExportHelper::setBackgroundAction);
    checkGroup(m_notesControlsView, "notesControlsView", m_notesCheckbox, "Include notes as annotations", &KMExportHelper::setIncludeNotesAction);

    m_morvaneControlsView = makeGroup("morvaneControlsView");
    {
        auto* layout = new QVBoxLayout(m_morvaneControlsView);
        layout->setContentsMargins(0, 2, 0, 2);
        m_readOnlyCheckbox = check(m_morvaneControlsView, "Read-only", &KMExportHelper::setReadOnlyAction);
        m_copyImagesCheckbox = check(m_morvaneControlsView, "Copy linked images into the document", &KMExportHelper::setCopyImagesAction);
        auto* formRow = new QHBoxLayout;
        formRow->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Save as:")), m_morvaneControlsView));
        m_exportPreferredTypePopUp = popUp(m_morvaneControlsView, {{"Flat file", 0}, {"Automatic", 1}, {"Package", 2}},
                                           &KMExportHelper::exportPreferredFileTypeAction);
        formRow->addWidget(m_exportPreferredTypePopUp);
        formRow->addStretch();
        layout->addWidget(m_readOnlyCheckbox);
        layout->addWidget(m_copyImagesCheckbox);
        layout->addLayout(formRow);
    }
    checkGroup(m_fileCompressionView, "fileCompressionView", m_exportCompressedCheckbox, "Compress", &KMExportHelper::setCompressAction);
    checkGroup(m_quickLookView, "quickLookView", m_exportQuickLookCheckbox, "Save a preview with the document", &KMExportHelper::setQuickLookAction);

    m_imageTypeControlsView = makeGroup("imageTypeControlsView");
    {
        QHBoxLayout* layout = row(m_imageTypeControlsView);
        layout->addWidget(new QLabel(KMLocalizedString(QStringLiteral("Image type:")), m_imageTypeControlsView));
        // A button group is exclusive by default, so one kind is chosen at a time. The ids are the
        // HTMLImageTag values, and idClicked comes only from clicks, not from setChecked.
        m_HTMLTypeMatrix = new QButtonGroup(m_imageTypeControlsView);
        const std::pair<const char*, int> kinds[] = {{"JPEG", HTMLImageJPEG}, {"TIFF", HTMLImageTIFF}, {"GIF", HTMLImageGIF}, {"PNG", HTMLImagePNG}};
        for (const auto& [title, tag] : kinds) {
            auto* button = new QRadioButton(QLatin1String(title), m_imageTypeControlsView);
            m_HTMLTypeMatrix->addButton(button, tag);
            layout->addWidget(button);
        }
        connect(m_HTMLTypeMatrix, &QButtonGroup::idClicked, this, [this] { HTMLTypeMatrixAction(); });
        layout->addStretch();
    }
}

// A null panel only replaces the stored panel and action. Otherwise the frame is noted first, the
// options are built in the middle and the frame is put back last, because building the options
// resizes a visible panel.
void KMExportHelper::setSavePanel(QFileDialog* panel, SaveTypeAction saveTypeAction)
{
    m_savePanel = panel;
    m_saveTypeAction = std::move(saveTypeAction);
    if (!panel)
        return;
    // The panel opens at the size it last had; installing the accessory does not change it.
    std::optional<QRect> frame;
    // A panel not yet on screen has no settled geometry to keep, so frame stays empty for it. For
    // a visible one the geometry is read back after the saved frame is set, which gives the frame
    // the panel really took.
    if (panel->isVisible()) {
        if (const std::optional<QRect> saved = savedPanelFrame())
            panel->setGeometry(*saved);
        frame = panel->geometry();
    }

    // Cleared so that installing again does not list the types twice. Each item carries its type
    // name as data, which the other methods read instead of the title.
    m_fileTypePopUp->clear();
    for (const QString& type : m_document.writableTypesForSaveOperation(KMAbstractDocument::SaveToOperation)) {
        // Skipping types without an extension also means exportTypeTitle has one to look up for
        // any type missing from its table.
        if (unofferedExportTypes().contains(type) || KMAbstractDocument::extensionForType(type).isEmpty())
            continue;
        m_fileTypePopUp->addItem(exportTypeTitle(type), type);
    }

    // The accessory takes the place of the panel's own type chooser, below the file list.
    for (const char* name : {"fileTypeCombo", "fileTypeLabel"})
        if (auto* own = panel->findChild<QWidget*>(QLatin1String(name)))
            own->hide();
    // rowCount() is the index after the last row, so a grid of 4 rows gets the accessory as row 4,
    // across all columns. Either branch makes the panel its parent and so its owner.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(m_exportView, grid->rowCount(), 0, 1, grid->columnCount());
    else
        m_exportView->setParent(panel);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    m_exportView->show();

    // findData gives -1 when the remembered type is not among those listed for this document, and
    // the first entry is taken. With an empty list nothing is selected and fileTypeDidChange
    // returns early.
    const int last = m_fileTypePopUp->findData(exportPreferences().objectForKey(kLastExportTypeKey).toString());
    m_fileTypePopUp->setCurrentIndex(last < 0 ? 0 : last);
    fileTypePopUpAction();
    // The panel is tested again because fileTypePopUpAction ran the caller's own action. The
    // minimum height set by the rebuild still holds, so a frame too low for the options comes out
    // taller.
    if (frame && m_savePanel)
        m_savePanel->setGeometry(*frame);
    connect(panel, &QDialog::finished, this, [this] { savePanelWillClose(); });
}

// The panel's own handling runs first because it may change the default suffix, which
// rebuildOptions then reads as the required file type.
void KMExportHelper::fileTypePopUpAction()
{
    const QString type = m_fileTypePopUp->currentData().toString();
    if (m_saveTypeAction && !type.isEmpty())
        m_saveTypeAction(type);
    fileTypeDidChange();
}

void KMExportHelper::fileTypeDidChange()
{
    // A value still being typed belongs to the previous format, so it is committed while
    // m_fileType still names that one.
    endEditing();
    const QVariant type = m_fileTypePopUp->currentData();
    if (!type.isValid())
        return;
    m_fileType = type.toString();
    // An encoder chosen by name gives the file its extension.
    const QString encoderExtension = ImageQuickTimeExport::availableExportTypes().value(m_fileType);
    // This has to come before updateUI, since rebuildOptions reads the suffix back from the panel.
    if (!encoderExtension.isEmpty() && m_savePanel)
        m_savePanel->setDefaultSuffix(encoderExtension);
    exportPreferences().setObject(m_fileType, kLastExportTypeKey);
    exportPreferences().userDefaults().synchronize();
    updateUI();
}

void KMExportHelper::updateUI()
{
    if (!m_savePanel)
        return;
    // Hiding a group takes the focus from a field in it, which commits the field and asks for
    // another rebuild: that one runs once this one is over.
    if (m_rebuilding) {
        m_rebuildPending = true;
        return;
    }
    const QScopedValueRollback<bool> rebuilding(m_rebuilding, true);
    do {
        // Cleared before the pass, not after, so that a request made during the pass is kept.
        // Several requests in one pass lead to a single further pass.
        m_rebuildPending = false;
        rebuildOptions();
    } while (m_rebuildPending && m_savePanel);
}

// Works in two halves: the groups load their controls and say whether they apply, then the stack
// is emptied and filled again. It uses m_savePanel untested and relies on updateUI having checked
// it.
void KMExportHelper::rebuildOptions()
{
    m_requiredFileType = m_savePanel->defaultSuffix();
    m_fileType = m_fileTypePopUp->currentData().toString();
    const bool imageType = updateImageTypeControls();

    // The earlier value is put back at the end instead of false, so a caller that had already set
    // the flag keeps it set.
    const bool updating = m_updating;
    m_updating = true;
    QList<QWidget*> shown;
    // The order of the calls below is the order on screen. Each update runs before collect looks
    // at its answer, so controls of groups that do not apply are loaded too. The contains test
    // matters for m_fileCompressionView, which two of the calls name.
    const auto collect = [&shown](bool applies, std::initializer_list<QWidget*> views) {
        if (applies)
            for (QWidget* view : views)
                if (!shown.contains(view))
                    shown.append(view);
    };
    collect(updateAreaControls(), {m_areaControlsView});
    collect(updateNonPrintingLayersView(), {m_nonPrintingLayersView});
    collect(updateRegionControls(), {m_regionControlsView});
    collect(updateBorderControls(), {m_borderControlsView});
    collect(updateScaleControls(), {m_scaleControlsView});
    collect(updateResolutionControls(), {m_resolutionControlsView});
    collect(updatePreviewTypeControls(), {m_epsPreviewTypeControlsView});
    collect(updateCompressionControls(), {m_compressionControlsView});
    collect(updateTransparencyControls(), {m_transparencyControlsView});
    collect(updateNotesControlsView(), {m_notesControlsView});
    collect(updateMorvaneControls(), {m_morvaneControlsView, m_fileCompressionView, m_quickLookView});
    collect(updateOutlinerControls(), {m_fileCompressionView});
    collect(imageType, {m_imageTypeControlsView});
    m_updating = updating;

    auto* stack = static_cast<QVBoxLayout*>(m_exportOptionsView->layout());
    // A copy, because hide() can take the focus from a field and set off its signals while the
    // loop runs.
    const QList<QWidget*> previouslyShown = m_shownGroups;
    for (QWidget* group : previouslyShown) {
        stack->removeWidget(group);
        group->hide();
    }
    double total = 0;
    for (QWidget* group : shown) {
        stack->addWidget(group, 0, Qt::AlignHCenter);
        group->show();
        // Each group counts with one spacing: groups of 30 and 40 with a spacing of 6 give 36 + 46
        // = 82.
        total += group->sizeHint().height() + stack->spacing();
    }
    const double previous = m_optionsHeight;
    m_optionsHeight = total;
    m_shownGroups = shown;
    // Lays the groups out now instead of on the next event, before the panel's own size is
    // changed.
    stack->activate();

    // The panel grows or shrinks with its options, and never below what they need.
    m_savePanel->setMinimumHeight(int(std::max(kMinimumPanelHeight, total + kPanelHeightBesideOptions)));
    // Only the difference is applied, so height the user added is kept: options going from 82 to
    // 150 take a panel of 500 to 568. Going back from 430 would give 362, which the minimum of 375
    // overrides. A hidden panel gets only the new minimum.
    if (m_savePanel->isVisible() && std::abs(total - previous) > kExportPanelResizeTolerance)
        m_savePanel->resize(m_savePanel->width(), std::max(m_savePanel->minimumHeight(), int(m_savePanel->height() + total - previous)));
}

QStringList KMExportHelper::shownGroups() const
{
    QStringList names;
    for (const QWidget* group : m_shownGroups)
        names.append(group->objectName());
    return names;
}

// Takes the accessory back out of the panel, so the helper owns it again and can install it in
// another one.
void KMExportHelper::invalidate()
{
    if (m_savePanel && m_exportView && m_exportView->parent() == m_savePanel.data()) {
        m_exportView->hide();
        m_exportView->setParent(nullptr);
    }
    // With no panel set, later calls of updateUI, such as those for a change of units, return at
    // once.
    m_savePanel = nullptr;
    m_saveTypeAction = nullptr;
}

// Reached from the panel's finished signal, when it is already hidden, so isVisible() could not
// tell whether it had been used. The Qt attribute tested below is set once show or hide was called
// on it; a panel never shown leaves the saved frame alone.
void KMExportHelper::savePanelWillClose()
{
    endEditing();
    // The sheet has ended and the panel is hidden; it keeps the frame it was shown at.
    if (m_savePanel && m_savePanel->testAttribute(Qt::WA_WState_ExplicitShowHide))
        savePanelFrame(m_savePanel->geometry());
}

// A rebuild makes each group load its controls again, which is how the fields come to follow the
// new unit.
void KMExportHelper::unitsChanged() { updateUI(); }

// Only the immutable attribute is tested, not ordinary write permission. A path where nothing
// exists yet passes.
bool KMExportHelper::isValidFilename(const QString& path)
{
    if (!isLockedFile(path))
        return true;
    showAlert(KMLocalizedString(QStringLiteral("Save")), KMLocalizedString(QStringLiteral("The existing file cannot be overwritten.")));
    return false;
}

void KMExportHelper::showAlert(const QString& title, const QString& text)
{
    if (const AlertPresenter& presenter = exportAlertPresenter()) {
        presenter(title, text);
        return;
    }
    // The title serves as both window title and main text, with the explanation below it. The
    // panel, if there is one, is the parent, so the box opens over it; exec() returns only when
    // the user has dismissed it.
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::Ok, m_savePanel ? static_cast<QWidget*>(m_savePanel.data()) : nullptr);
    box.setInformativeText(text);
    box.exec();
}

void KMExportHelper::beep() { Workspace::sharedWorkspace().beep(); }
