/*
 * Builds a preference pane whose controls are a view of the stored defaults: an action writes the
 * new value first, and updateUI then reads the values back into the controls. Actions hang on
 * signals of user input, so that refreshing the controls does not write to the defaults again. A
 * separate sheet, built when first asked for, picks the template for new documents; its category
 * list decides which tiles are shown, and the tiles are matched to templates by row number.
 * Changes of units also lead to a refresh, gathered into one per turn of the event loop.
 */
#include "shell/KMGeneralPreferences.h"

#include "shell/KMDocumentController.h"
#include "shell/KMPreferences.h"
#include "shell/KytoMorvaneBundle.h"
#include "shell/MorvaneAppDelegate.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"
#include "document/GraphDocument.h"
#include "document/KMTemplateReference.h"
#include "geometry/KMScale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace KMGeneralPreferencesDetail {

constexpr float kAutosaveOnInterval = 120.0f; // seconds, when the box is checked
// Equals kAutosaveOnInterval in minutes (120 / 60), so the greyed text shows what checking the box
// would give; change the two together.
constexpr int kAutosaveOffMinutes = 2;        // what the field shows while autosave is off
constexpr int kStepperMinimum = 30;           // seconds
constexpr int kStepperMaximum = 3600;
constexpr int kStepperIncrement = 30;
// These strings are the names the choices are stored under; renaming one leaves a user's existing
// setting unread.
const QString kAlwaysUseSmallKnobs = QStringLiteral("AlwaysUseSmallKnobs");
const QString kClickThroughUnfilled = QStringLiteral("ClickThroughUnfilledObjects");
const QString kShowGraphicIDs = QStringLiteral("ShowGraphicIDs");

QString minutesText(int minutes)
{
    // Two whole phrases are looked up, rather than a number joined to a word, so each can be
    // translated by itself; the number goes in after the lookup.
    return (minutes == 1 ? KMLocalizedString(QStringLiteral("%1 minute")) : KMLocalizedString(QStringLiteral("%1 minutes"))).arg(minutes);
}

} // namespace KMGeneralPreferencesDetail

using namespace KMGeneralPreferencesDetail;

KMGeneralPreferences::AutosaveDisplay KMGeneralPreferences::autosaveDisplay(float interval)
{
    // The bounds are tested before the cast because converting a float outside the range of int is
    // undefined. float(INT_MAX) rounds up to 2147483648, hence the strict comparison. A NaN fails
    // both tests and gives 0, which is off.
    const int seconds = interval > 0 && interval < float(INT_MAX) ? int(interval) : 0;
    // Tested on whole seconds, so 0.5 becomes 0 and counts as off.
    const bool on = seconds >= 1;
    // Minutes are rounded down: 150 seconds gives a stepper value of 150 and the text for 2
    // minutes. When off, the stepper value is 0 and the text comes from kAutosaveOffMinutes.
    return {on, on, seconds, on ? minutesText(seconds / 60) : minutesText(kAutosaveOffMinutes), on};
}

QString KMGeneralPreferences::returnHint(bool returnInsertsNewline)
{
    // The hint names the opposite of what the plain key does: when Return inserts a line,
    // Alt+Return is the way to end editing.
    return returnInsertsNewline ? KMLocalizedString(QStringLiteral("Press Alt+Return to end editing"))
                                : KMLocalizedString(QStringLiteral("Press Alt+Return to begin a new line of text"));
}

QString KMGeneralPreferences::tabHint(bool tabInsertsTab)
{
    return tabInsertsTab ? KMLocalizedString(QStringLiteral("Press Alt+Tab to edit the next shape"))
                         : KMLocalizedString(QStringLiteral("Press Alt+Tab to insert a tab character"));
}

KMGeneralPreferences::KMGeneralPreferences(QWidget* parent) : KAPreferenceClient(KMLocalizedString(QStringLiteral("General")), parent)
{
    // Installed on the pane before anything else because addCheckbox fetches it again through
    // layout(). Rows appear in the order they are added.
    auto* layout = new QFormLayout(this);

    auto* templates = new QWidget(this);
    auto* templateRows = new QVBoxLayout(templates);
    templateRows->setContentsMargins(0, 0, 0, 0);
    m_askForTemplate = new QRadioButton(KMLocalizedString(QStringLiteral("Show the template chooser")), templates);
    // Has no text yet; updateUI writes it with the title of the current default template. Both
    // radio buttons have the same parent, which makes them exclusive without a button group.
    m_useTemplate = new QRadioButton(templates);
    m_templateChooseButton = new QPushButton(KMLocalizedString(QStringLiteral("Choose Template\u2026")), templates);
    templateRows->addWidget(m_askForTemplate);
    auto* useRow = new QHBoxLayout;
    useRow->addWidget(m_useTemplate);
    useRow->addWidget(m_templateChooseButton);
    useRow->addStretch();
    templateRows->addLayout(useRow);
    // The template picker writes the same choice; here the radio rows only show and set it.
    connect(m_askForTemplate, &QRadioButton::clicked, this, [this] {
        defaults().setBool(false, UseDocumentTemplateForNewDocuments);
        valuesHaveChanged();
    });
    connect(m_useTemplate, &QRadioButton::clicked, this, [this] {
        defaults().setBool(true, UseDocumentTemplateForNewDocuments);
        valuesHaveChanged();
    });
    connect(m_templateChooseButton, &QPushButton::clicked, this, [this] { templateChooseButtonAction(); });
    layout->addRow(KMLocalizedString(QStringLiteral("New documents:")), templates);

    auto* autosave = new QHBoxLayout;
    m_autosaveCheckbox = new QCheckBox(KMLocalizedString(QStringLiteral("Autosave every")), this);
    m_autosaveStepper = new QSpinBox(this);
    m_autosaveStepper->setRange(kStepperMinimum, kStepperMaximum);
    m_autosaveStepper->setSingleStep(kStepperIncrement);
    m_autosaveStepper->setSuffix(KMLocalizedString(QStringLiteral(" s")));
    m_minutesField = new QLabel(this);
    autosave->addWidget(m_autosaveCheckbox);
    autosave->addWidget(m_autosaveStepper);
    autosave->addWidget(m_minutesField);
    autosave->addStretch();
    // clicked is sent for user input and not for setChecked, so updateUI can set the box without
    // storing an interval.
    connect(m_autosaveCheckbox, &QCheckBox::clicked, this, [this] { autosaveCheckboxAction(); });
    connect(m_autosaveStepper, &QSpinBox::editingFinished, this, [this] { autosaveStepperAction(); });
    // valueChanged is also sent when code sets the value, so a change counts as the user's only
    // while the stepper has the focus or the mouse is over it. This stores each arrow step at
    // once, without waiting for editingFinished.
    connect(m_autosaveStepper, qOverload<int>(&QSpinBox::valueChanged), this, [this](int) {
        if (m_autosaveStepper->hasFocus() || m_autosaveStepper->underMouse())
            autosaveStepperAction();
    });
    layout->addRow(KMLocalizedString(QStringLiteral("Autosave:")), autosave);

    addCheckbox(KMLocalizedString(QStringLiteral("Reopen the documents open at quit")), RememberOpenDocumentsKey);
    addCheckbox(KMLocalizedString(QStringLiteral("Create a new document at launch")), OpenUntitledKey);

    auto* editing = new QWidget(this);
    auto* editingRows = new QVBoxLayout(editing);
    editingRows->setContentsMargins(0, 0, 0, 0);
    // The Return and Tab buttons share one parent, where Qt would treat all four as a single
    // exclusive set. A group for each pair lets one Return choice and one Tab choice be checked
    // together.
    auto* returnGroup = new QButtonGroup(this);
    m_returnInserts = new QRadioButton(KMLocalizedString(QStringLiteral("Return inserts a new line")), editing);
    m_returnEnds = new QRadioButton(KMLocalizedString(QStringLiteral("Return ends editing")), editing);
    returnGroup->addButton(m_returnInserts);
    returnGroup->addButton(m_returnEnds);
    m_returnText = new QLabel(editing);
    auto* tabGroup = new QButtonGroup(this);
    m_tabInserts = new QRadioButton(KMLocalizedString(QStringLiteral("Tab inserts a tab character")), editing);
    m_tabMovesOn = new QRadioButton(KMLocalizedString(QStringLiteral("Tab edits the next shape")), editing);
    tabGroup->addButton(m_tabInserts);
    tabGroup->addButton(m_tabMovesOn);
    m_tabText = new QLabel(editing);
    for (QWidget* row : std::initializer_list<QWidget*>{m_returnInserts, m_returnEnds, m_returnText, m_tabInserts, m_tabMovesOn, m_tabText})
        editingRows->addWidget(row);
    connect(returnGroup, &QButtonGroup::buttonClicked, this, [this] { returnNewlineMatrixAction(); });
    connect(tabGroup, &QButtonGroup::buttonClicked, this, [this] { tabMatrixAction(); });
    layout->addRow(KMLocalizedString(QStringLiteral("Text editing:")), editing);

    addCheckbox(KMLocalizedString(QStringLiteral("Always use small handles")), kAlwaysUseSmallKnobs);
    addCheckbox(KMLocalizedString(QStringLiteral("Click through unfilled shapes")), kClickThroughUnfilled);
    addCheckbox(KMLocalizedString(QStringLiteral("Show notes and user data in mouse tips")), DisplayMouseTipsKey);
    // Made by hand instead of through addCheckbox because its action must also post a
    // notification. It is therefore not in m_checkboxes, and defaultKeys and updateUI handle its
    // key separately.
    m_showGraphicIDs = new QCheckBox(KMLocalizedString(QStringLiteral("Show graphic identifiers in the list")), this);
    connect(m_showGraphicIDs, &QCheckBox::clicked, this, [this] { showGraphicIDsButtonAction(); });
    layout->addRow(QString(), m_showGraphicIDs);

    NotificationCenter::defaultCenter().addObserver(this, UnitChangeNotification, nullptr, [this](const Notification&) { unitsChanged(); });
    // Comes last because updateUI uses the controls made above without testing them for null.
    updateUI();
}

KMGeneralPreferences::~KMGeneralPreferences()
{
    // The observer's handler captures this pane, so it must not stay registered after the pane is
    // gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QCheckBox* KMGeneralPreferences::addCheckbox(const QString& title, const QString& key)
{
    auto* box = new QCheckBox(title, this);
    static_cast<QFormLayout*>(layout())->addRow(QString(), box);
    // Being in this list is what makes updateUI refresh the box and defaultKeys report its key, so
    // a new plain check box needs only one addCheckbox call.
    m_checkboxes.append({box, key});
    // box and key are captured by value because the connection outlives this call.
    connect(box, &QCheckBox::clicked, this, [this, box, key] { checkboxAction(box, key); });
    return box;
}

QStringList KMGeneralPreferences::defaultKeys() const
{
    // Keys without an entry in m_checkboxes are named here; those of the plain check boxes are
    // added by the loop.
    QStringList keys{AutosaveIntervalKey, ReturnInsertsNewlineKey, TabInsertsTabKey, kShowGraphicIDs, NewDocumentTemplateKey,
                     RememberOpenPalettesKey};
    for (const auto& [box, key] : m_checkboxes)
        keys.append(key);
    return keys;
}

void KMGeneralPreferences::updateUI()
{
    // May be null, in which case the row shows its label without a title.
    const Ref<ResourceReference> standard = MorvaneAppDelegate::defaultTemplate();
    m_useTemplate->setText(KMLocalizedString(QStringLiteral("Use Template: ")) + (standard ? standard->title() : QString()));
    (defaults().boolForKey(UseDocumentTemplateForNewDocuments) ? m_useTemplate : m_askForTemplate)->setChecked(true);

    const bool returnInserts = defaults().boolForKey(ReturnInsertsNewlineKey);
    (returnInserts ? m_returnInserts : m_returnEnds)->setChecked(true);
    m_returnText->setText(returnHint(returnInserts));
    const bool tabInserts = defaults().boolForKey(TabInsertsTabKey);
    (tabInserts ? m_tabInserts : m_tabMovesOn)->setChecked(true);
    m_tabText->setText(tabHint(tabInserts));

    for (const auto& [box, key] : m_checkboxes)
        box->setChecked(defaults().boolForKey(key));
    m_showGraphicIDs->setChecked(defaults().boolForKey(kShowGraphicIDs));

    const AutosaveDisplay shown = autosaveDisplay(defaults().floatForKey(AutosaveIntervalKey));
    m_autosaveCheckbox->setChecked(shown.checked);
    m_autosaveStepper->setEnabled(shown.stepperEnabled);
    m_minutesField->setEnabled(shown.minutesEnabled);
    m_minutesField->setText(shown.minutesText);
    // Setting the value can send valueChanged while the stepper has the focus, which would store
    // the value and enter updateUI again. The spin box also clamps to its range, so the 0 of an
    // autosave that is off appears as 30; the blocker keeps that 30 from being stored as an
    // interval.
    const QSignalBlocker quiet(m_autosaveStepper);
    m_autosaveStepper->setValue(shown.stepperValue);
}

void KMGeneralPreferences::restoreDefaultsNoPrompt()
{
    KAPreferenceClient::restoreDefaultsNoPrompt();
    // Restoring can change the graphic identifiers choice without going through
    // showGraphicIDsButtonAction, so the same notification is posted here, after the base class
    // has finished.
    NotificationCenter::defaultCenter().post(ListViewPreferencesDidChangeNotification, this);
}

void KMGeneralPreferences::unitsChanged()
{
    // Many unit changes in a row give one refresh.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Runs when control returns to the event loop. Passing this as the context drops the call if
    // the pane is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a unit change that arrives during updateUI queues another
        // one.
        m_refreshQueued = false;
        updateUI();
    });
}

void KMGeneralPreferences::autosaveCheckboxAction()
{
    // Checking the box starts from 120 seconds each time, not from an interval used earlier; 0 is
    // the stored form of off.
    defaults().setFloat(m_autosaveCheckbox->isChecked() ? kAutosaveOnInterval : 0.0f, AutosaveIntervalKey);
    defaults().userDefaults().synchronize();
    // Posted after the value is stored, so an observer that reads the interval gets the new one.
    NotificationCenter::defaultCenter().post(AutosavePreferencesDidChangeNotification, this);
    updateUI();
}

void KMGeneralPreferences::autosaveStepperAction()
{
    // The spin box keeps its value between 30 and 3600, so this path cannot turn autosave off;
    // only the check box does.
    defaults().setFloat(float(m_autosaveStepper->value()), AutosaveIntervalKey);
    defaults().userDefaults().synchronize();
    NotificationCenter::defaultCenter().post(AutosavePreferencesDidChangeNotification, this);
    updateUI();
}

void KMGeneralPreferences::returnNewlineMatrixAction()
{
    // Reading one button is enough, as the group keeps exactly one of the pair checked after a
    // click.
    defaults().setBool(m_returnInserts->isChecked(), ReturnInsertsNewlineKey);
    valuesHaveChanged();
}

void KMGeneralPreferences::tabMatrixAction()
{
    defaults().setBool(m_tabInserts->isChecked(), TabInsertsTabKey);
    valuesHaveChanged();
}

void KMGeneralPreferences::checkboxAction(QCheckBox* box, const QString& key)
{
    defaults().setBool(box->isChecked(), key);
    valuesHaveChanged();
}

void KMGeneralPreferences::showGraphicIDsButtonAction()
{
    defaults().setBool(m_showGraphicIDs->isChecked(), kShowGraphicIDs);
    valuesHaveChanged();
    // Comes after the store, so that a list which redraws on this notification reads the new
    // choice.
    NotificationCenter::defaultCenter().post(ListViewPreferencesDidChangeNotification, this);
}

void KMGeneralPreferences::templateChooseButtonAction()
{
    KMTemplateReference::allReferences(true);
    // Fetched anew each time the sheet opens, while the sheet itself is built once and used again.
    m_resources = KMTemplateReference::referencesAndCategories();
    if (!m_templateWindow) {
        m_templateWindow = new QDialog(this);
        m_templateWindow->setWindowTitle(KMLocalizedString(QStringLiteral("Choose Template")));
        auto* rows = new QVBoxLayout(m_templateWindow);
        auto* lists = new QHBoxLayout;
        m_sourceList = new QListWidget(m_templateWindow);
        m_templateView = new QListWidget(m_templateWindow);
        m_templateView->setViewMode(QListView::IconMode);
        lists->addWidget(m_sourceList, 1);
        lists->addWidget(m_templateView, 3);
        rows->addLayout(lists);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_templateWindow);
        // A button with ActionRole sends neither accepted nor rejected, so customize needs its own
        // connection and the sheet is not closed by the click itself.
        QPushButton* customizeButton = buttons->addButton(KMLocalizedString(QStringLiteral("Customize\u2026")), QDialogButtonBox::ActionRole);
        rows->addWidget(buttons);
        connect(m_sourceList, &QListWidget::currentRowChanged, this, [this] { updateReferenceMatrix(); });
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { okayAction(); });
        connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelAction(); });
        connect(customizeButton, &QPushButton::clicked, this, [this] { customize(); });
    }
    updateSourceList();
    // Called directly because updateSourceList blocks the signal that would otherwise fill the
    // tiles.
    updateReferenceMatrix();
    m_templateView->setFocus();
    m_templateWindow->setWindowModality(Qt::WindowModal);
    // open returns at once; the result arrives later through okayAction or cancelAction.
    m_templateWindow->open();
}

void KMGeneralPreferences::updateSourceList()
{
    // Clearing and selecting both change the current row, and each change would rebuild the tiles
    // from a half-filled list. The caller has to call updateReferenceMatrix afterwards.
    const QSignalBlocker quiet(m_sourceList);
    m_sourceList->clear();
    m_sourceList->addItem(KMLocalizedString(QStringLiteral("All")));
    for (const ResourceCategory& category : m_resources)
        m_sourceList->addItem(QStringLiteral("    ") + category.name); // indent level 1
    // Row 0 is the entry for all templates, so category i sits at row i + 1.
    m_sourceList->setCurrentRow(0);
}

void KMGeneralPreferences::updateReferenceMatrix()
{
    const int row = m_sourceList->currentRow();
    m_shownTemplates.clear();
    // Row 3 shows m_resources.at(2). Row 0, or -1 when no row is current, falls through to the
    // children of all categories joined in order.
    if (row > 0 && row - 1 < m_resources.size()) {
        m_shownTemplates = m_resources.at(row - 1).children;
    } else {
        for (const ResourceCategory& category : m_resources)
            m_shownTemplates += category.children;
    }
    m_templateView->clear();
    const Ref<ResourceReference> standard = MorvaneAppDelegate::defaultTemplate();
    for (const Ref<ResourceReference>& reference : m_shownTemplates) {
        // One tile is added for each entry of m_shownTemplates in the same order; selectedTemplate
        // relies on this to use a tile's row as an index.
        m_templateView->addItem(reference->title());
        // Compared by location, so two reference objects for the same template match. If several
        // tiles match, the last one becomes current.
        if (standard && reference->location() == standard->location())
            m_templateView->setCurrentRow(m_templateView->count() - 1);
    }
}

Ref<ResourceReference> KMGeneralPreferences::selectedTemplate() const
{
    // The view does not exist until the sheet has been opened once; -1 then leads to a null
    // result.
    const int row = m_templateView ? m_templateView->currentRow() : -1;
    // An item can be current without being selected, so both are checked before the row counts as
    // a choice.
    return row >= 0 && row < m_shownTemplates.size() && m_templateView->currentItem() && m_templateView->currentItem()->isSelected()
               ? m_shownTemplates.at(row)
               : Ref<ResourceReference>();
}

void KMGeneralPreferences::okayAction()
{
    // With no tile selected the stored template stays as it is, and the sheet still closes.
    if (const Ref<ResourceReference> chosen = selectedTemplate())
        defaults().setObject(chosen->location().toLocalFile(), NewDocumentTemplateKey);
    m_templateWindow->done(1);
    m_templateWindow->hide();
    // Puts the title of the newly stored template on the radio row.
    updateUI();
}

void KMGeneralPreferences::cancelAction()
{
    m_templateWindow->done(0);
    m_templateWindow->hide();
}

void KMGeneralPreferences::customize()
{
    const Ref<ResourceReference> chosen = selectedTemplate();
    // Without a selection the sheet stays open and nothing happens.
    if (!chosen)
        return;
    KMDocumentController& controller = KMDocumentController::sharedDocumentController();
    if (chosen->isInternal()) {
        // A built-in template opens as an editable copy; the sheet stays for another choice.
        controller.newDocumentFromTemplate(chosen->location());
        return;
    }
    // Any other template is opened from its own location, not as a new document made from it. The
    // default template is not changed by customizing.
    KMError error;
    if (!controller.openDocumentWithContentsOfURL(chosen->location(), true, &error))
        qWarning().noquote() << error.displayString();
    // The sheet closes whether or not the document opened; a failure is written to the log.
    cancelAction();
}
