/*
 * Shows the tools in a table, where hot keys are edited and rows dragged into a new order, beside
 * groups of radio buttons for how tools and line drawing behave. Table rows match the shared tool
 * manager's list index for index, and the page changes that list directly. A change is written to
 * the defaults first, then announced with ActiveToolPreferencesDidChangeNotification. The page
 * observes the same notification: it rebuilds the table for other senders, but only refreshes the
 * buttons and hints for its own posts.
 */
#include "shell/KMModePreferences.h"

#include "shell/KMDividerLineCell.h"
#include "shell/KMModeTableView.h"
#include "shell/KytoMorvaneBundle.h"
#include "tools/KMModePreferenceExtension.h"
#include "tools/KMTool.h"
#include "tools/KMToolManager.h"
#include "tools/KMToolNotifications.h"

#include "Foundation/NotificationCenter.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

const QString KMModePreferences::DragType = QStringLiteral("MyPrivateTableViewDataType");

namespace KMModePreferencesDetail {

// These two booleans map to their buttons in opposite ways: true is row 0 for ending a line and
// row 1 for creating a label. The click handlers and updateUI must agree on this.
const QString kDoubleClickEndsLine = QStringLiteral("DoubleClickEndsLine");
const QString kDoubleClickCreatesLabel = QStringLiteral("DoubleClickCreatesLabel");

// One cell serves the divider's row everywhere.
KMDividerLineCell* sharedDividerLineCell()
{
    // Made at first use and owned by the application. The tables only borrow it as a row delegate,
    // so it outlives any one preference page.
    static KMDividerLineCell* cell = new KMDividerLineCell(qApp);
    return cell;
}

} // namespace KMModePreferencesDetail

using namespace KMModePreferencesDetail;

// Turns a drop on a row into a drop in the gap below it: onto row 2 becomes gap 3. A drop between
// rows already names its gap and stays as it is.
int KMModePreferences::validatedDropRow(int proposedRow, bool ontoRow)
{
    return ontoRow ? proposedRow + 1 : proposedRow;
}

// The gap is counted with the dragged row still in place, while the result is its index after the
// move. Dragging row 1 to gap 4 gives 3, because the rows in between move up by one; dragging row
// 4 to gap 1 gives 1. Gaps 1 and 2 both leave row 1 where it is.
int KMModePreferences::targetRowForDrop(int sourceRow, int dropRow)
{
    return sourceRow < dropRow ? dropRow - 1 : dropRow;
}

KMModePreferences::KMModePreferences(QWidget* parent) : KAPreferenceClient(KMLocalizedString(QStringLiteral("Tools")), parent)
{
    auto* layout = new QHBoxLayout(this);
    m_toolTable = new KMModeTableView(this, this);
    m_toolTable->setColumnCount(3);
    m_toolTable->setHorizontalHeaderLabels({KMLocalizedString(QStringLiteral("Tool")), QString(), KMLocalizedString(QStringLiteral("Hot Key"))});
    m_toolTable->verticalHeader()->hide();
    m_toolTable->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::ResizeToContents);
    m_toolTable->horizontalHeader()->setSectionResizeMode(kImageColumn, QHeaderView::ResizeToContents);
    m_toolTable->horizontalHeader()->setStretchLastSection(true);
    m_toolTable->setMinimumWidth(240); // pixels: name, picture and hot key side by side
    layout->addWidget(m_toolTable, 1);

    auto* choices = new QVBoxLayout;
    // Has to be the second item of the outer layout, and there before the first addMatrix call,
    // which finds this column by that position.
    layout->addLayout(choices);
    // The row number itself is stored as the StickyBehavior integer, so reordering these texts
    // would change the meaning of values already saved.
    m_persistent = addMatrix(KMLocalizedString(QStringLiteral("A chosen tool stays active")),
                             {KMLocalizedString(QStringLiteral("Until another tool is chosen")),
                              KMLocalizedString(QStringLiteral("For one use, unless chosen with a double click")),
                              KMLocalizedString(QStringLiteral("For one use"))});
    m_optionToInspect = addMatrix(KMLocalizedString(QStringLiteral("Alt-click on a tool")),
                                  {KMLocalizedString(QStringLiteral("Chooses the tool for one use")),
                                   KMLocalizedString(QStringLiteral("Inspects the tool"))});
    m_lineCreationHint = new QLabel(this);
    m_lineCreation = addMatrix(KMLocalizedString(QStringLiteral("Drawing a line point by point")),
                               {KMLocalizedString(QStringLiteral("A double click ends the line")),
                                KMLocalizedString(QStringLiteral("A click on the last point ends the line"))},
                               m_lineCreationHint);
    m_lineEditingHint = new QLabel(this);
    m_lineEditing = addMatrix(KMLocalizedString(QStringLiteral("A double click on a line")),
                              {KMLocalizedString(QStringLiteral("Adds a point")), KMLocalizedString(QStringLiteral("Creates a label"))},
                              m_lineEditingHint);
    choices->addStretch();

    // idClicked comes from clicks only, not from setChecked, so updateUI can set the buttons
    // without writing the defaults again.
    connect(m_persistent, &QButtonGroup::idClicked, this, [this](int row) {
        defaults().setInteger(row, ToolDefaultsKeys::StickyBehavior);
        defaults().autoSynchronize();
        updateUI();
    });
    connect(m_optionToInspect, &QButtonGroup::idClicked, this, [this](int row) {
        defaults().setBool(row == 1, ToolDefaultsKeys::ToolsOptionClickToInspect);
        defaults().autoSynchronize();
    });
    connect(m_lineCreation, &QButtonGroup::idClicked, this, [this](int row) {
        defaults().setBool(row == 0, kDoubleClickEndsLine);
        valuesHaveChanged();
    });
    connect(m_lineEditing, &QButtonGroup::idClicked, this, [this](int row) {
        defaults().setBool(row == 1, kDoubleClickCreatesLabel);
        valuesHaveChanged();
    });
    NotificationCenter::defaultCenter().addObserver(this, ActiveToolPreferencesDidChangeNotification, nullptr,
                                                    [this](const Notification& note) {
                                                        // The page's own posts come from setHotKey and
                                                        // acceptDrop, which have already brought the table
                                                        // up to date; a reload would replace the cells,
                                                        // perhaps while a hot key is being edited.
                                                        if (note.sender != this)
                                                            reloadTable();
                                                        updateUI();
                                                    });
    reloadTable();
    updateUI();
}

KMModePreferences::~KMModePreferences()
{
    // The observer captures this page, so it must be gone before the page is.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Each button's id is its row, which lets the click handlers receive a row and updateUI find a
// button by one. The hint, if given, goes inside the box below the buttons.
QButtonGroup* KMModePreferences::addMatrix(const QString& title, const QStringList& rows, QLabel* hint)
{
    auto* box = new QGroupBox(title, this);
    auto* column = new QVBoxLayout(box);
    auto* group = new QButtonGroup(this);
    for (int row = 0; row < rows.size(); ++row) {
        auto* button = new QRadioButton(rows.at(row), box);
        group->addButton(button, row);
        column->addWidget(button);
    }
    if (hint)
        column->addWidget(hint);
    static_cast<QBoxLayout*>(static_cast<QHBoxLayout*>(layout())->itemAt(1)->layout())->addWidget(box);
    return group;
}

// Null for a row outside the list, such as -1 for no row.
KMTool* KMModePreferences::toolAtRow(int row) const
{
    const QList<KMTool*>& tools = KMToolManager::sharedToolManager().allTools();
    return row >= 0 && row < tools.size() ? tools.at(row) : nullptr;
}

void KMModePreferences::reloadTable()
{
    const QList<KMTool*>& tools = KMToolManager::sharedToolManager().allTools();
    // Delegates belong to row numbers, not to cells, so the old ones are taken off before the row
    // count changes. Otherwise a divider's line would stay on a row that now shows an ordinary
    // tool.
    for (int row = 0; row < m_toolTable->rowCount(); ++row)
        m_toolTable->setItemDelegateForRow(row, nullptr);
    m_toolTable->setRowCount(int(tools.size()));
    for (int row = 0; row < tools.size(); ++row) {
        KMTool* tool = tools.at(row);
        auto* name = new QTableWidgetItem(tool->localizedLabel());
        auto* image = new QTableWidgetItem;
        const QImage picture = tool->image();
        if (!picture.isNull())
            image->setData(Qt::DecorationRole, QPixmap::fromImage(picture));
        auto* hotKey = new QTableWidgetItem(tool->toolTipHotKeyString());
        for (QTableWidgetItem* cell : {name, image})
            cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        // Only the hot key can be edited, but all three cells can start a drag, so a row can be
        // picked up anywhere.
        hotKey->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        hotKey->setForeground(isRowInConflict(row) ? Qt::red : Qt::black);
        m_toolTable->setItem(row, kNameColumn, name);
        m_toolTable->setItem(row, kImageColumn, image);
        m_toolTable->setItem(row, kHotKeyColumn, hotKey);
        // A divider can still be selected and dragged like a tool; it only loses the editing of
        // its hot key and is drawn by the shared line cell.
        if (tool->isDivider()) {
            m_toolTable->setItemDelegateForRow(row, sharedDividerLineCell());
            for (QTableWidgetItem* cell : {name, image, hotKey})
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
        }
    }
}

void KMModePreferences::updateUI()
{
    m_optionToInspect->button(defaults().boolForKey(ToolDefaultsKeys::ToolsOptionClickToInspect) ? 1 : 0)->setChecked(true);
    // The stored integer may match none of the three rows, in which case the selection stays as it
    // is. The other groups read booleans, so their button always exists.
    if (QAbstractButton* sticky = m_persistent->button(int(defaults().integerForKey(ToolDefaultsKeys::StickyBehavior))))
        sticky->setChecked(true);
    m_lineCreation->button(defaults().boolForKey(kDoubleClickEndsLine) ? 0 : 1)->setChecked(true);
    m_lineEditing->button(defaults().boolForKey(kDoubleClickCreatesLabel) ? 1 : 0)->setChecked(true);
    m_lineCreationHint->setText(lineCreationText());
    m_lineEditingHint->setText(lineEditingText());
}

void KMModePreferences::valuesHaveChanged()
{
    KAPreferenceClient::valuesHaveChanged(); // refreshes the hints bound to the line choices
}

void KMModePreferences::restoreDefaultsNoPrompt()
{
    // The order matters: the defaults are reset, the manager then reloads its tools from them, and
    // only then can the table be rebuilt from the manager's list.
    KAPreferenceClient::restoreDefaultsNoPrompt();
    KMToolManager::sharedToolManager().reloadTools();
    reloadTable();
    updateUI();
}

QStringList KMModePreferences::defaultKeys() const
{
    return {ToolDefaultsKeys::ToolOrdering, ToolDefaultsKeys::ToolHotKeys, ToolDefaultsKeys::StickyBehavior,
            ToolDefaultsKeys::ToolsOptionClickToInspect, kDoubleClickEndsLine, kDoubleClickCreatesLabel};
}

// Stores one character as the tool's hot key. A value that is not a string is refused with a beep;
// a longer text keeps its first character, so "abc" becomes "a", and the localized word for Space,
// in any case, becomes a blank.
void KMModePreferences::setHotKey(int row, const QVariant& value)
{
    KMTool* tool = toolAtRow(row);
    if (!tool)
        return;
    if (value.typeId() != QMetaType::QString) {
        QApplication::beep();
        return;
    }
    QString key = value.toString();
    if (key.compare(KMLocalizedString(QStringLiteral("Space")), Qt::CaseInsensitive) == 0)
        key = QStringLiteral(" ");
    // The map is read whole, changed in one entry and written back, so the other tools keep their
    // keys. Entries go by label() and not by the localized label, so they survive a change of
    // language.
    QVariantMap hotKeys = toolHotKeysDefaults(defaults());
    hotKeys.insert(tool->label(), key.left(1));
    defaults().setObject(hotKeys, ToolDefaultsKeys::ToolHotKeys);
    // Every row's colour may change: a conflict involves two rows.
    for (int other = 0; other < m_toolTable->rowCount(); ++other) {
        if (QTableWidgetItem* cell = m_toolTable->item(other, kHotKeyColumn)) {
            // While a hot key editor is open, the edited row's text is left alone so as not to
            // overwrite what is being typed; its colour is still updated.
            if (other != row || !m_toolTable->hotKeyEditor())
                cell->setText(toolAtRow(other) ? toolAtRow(other)->toolTipHotKeyString() : QString());
            cell->setForeground(isRowInConflict(other) ? Qt::red : Qt::black);
        }
    }
    m_toolTable->viewport()->update();
    NotificationCenter::defaultCenter().post(ActiveToolPreferencesDidChangeNotification, this);
}

bool KMModePreferences::isRowInConflict(int row) const
{
    const KMTool* tool = toolAtRow(row);
    const char16_t key = tool ? tool->hotKey() : char16_t(0);
    // Zero means the tool has no hot key, so tools without one never conflict with each other.
    if (key == 0)
        return false;
    for (const KMTool* other : KMToolManager::sharedToolManager().allTools())
        if (other != tool && other->hotKey() == key)
            return true;
    return false;
}

// Moves a tool in the manager's own list, not in a copy, so the new order holds at once for the
// rest of the program. dropRow is a gap and may equal the number of tools, meaning after the last
// one; sourceRow must be an existing row.
void KMModePreferences::acceptDrop(int sourceRow, int dropRow)
{
    QList<KMTool*>& tools = KMToolManager::sharedToolManager().allTools();
    if (sourceRow < 0 || sourceRow >= tools.size() || dropRow < 0 || dropRow > tools.size())
        return;
    const int target = targetRowForDrop(sourceRow, dropRow);
    tools.move(sourceRow, target);
    reloadTable();
    m_toolTable->selectRow(target);
    // Saved before the notification goes out, so that observers reading the defaults find the new
    // order.
    saveOrderPreferences();
    NotificationCenter::defaultCenter().post(ActiveToolPreferencesDidChangeNotification, this);
}

// Writes one class name per tool in list order, dividers included, replacing the stored order as a
// whole.
void KMModePreferences::saveOrderPreferences()
{
    QVariantList names;
    const KMToolManager& manager = KMToolManager::sharedToolManager();
    for (const KMTool* tool : manager.allTools())
        names.append(manager.classNameOfTool(tool));
    defaults().setObject(names, ToolDefaultsKeys::ToolOrdering);
}

// The hint follows the choice: if a double click ends the line it says so, otherwise it tells how
// to add a point with Alt.
QString KMModePreferences::lineCreationText() const
{
    return defaults().boolForKey(kDoubleClickEndsLine) ? KMLocalizedString(QStringLiteral("Double-click to end the line"))
                                                       : KMLocalizedString(QStringLiteral("Alt-click to add a point"));
}

// Names the action the plain double click does not do: with labels chosen, Alt adds a point, and
// the other way round.
QString KMModePreferences::lineEditingText() const
{
    return defaults().boolForKey(kDoubleClickCreatesLabel) ? KMLocalizedString(QStringLiteral("Alt-double-click to add a point"))
                                                           : KMLocalizedString(QStringLiteral("Alt-double-click to add a label"));
}
