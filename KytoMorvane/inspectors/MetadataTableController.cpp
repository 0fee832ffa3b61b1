/*
 * Shows the data of one subject as a table of names and values that can be edited in place.
 * Built-in rows come first and are read by property path; below them is one row for each user data
 * key, in sorted order. The model stores nothing and asks the controller by row number, and edits
 * return through setObjectValue. The cached key list m_userItems ties a row to its key, so update
 * has to renew it whenever the keys change. The name in m_justAddedItem marks a row that Escape
 * may still take away.
 */
#include "inspectors/MetadataTableController.h"

#include "inspectors/KMUtilityWindowTableView.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/GraphDocument.h"
#include "document/KMModel.h"
#include "document/KMModelNotifications.h"
#include "graphics/Graphic.h"
#include "graphics/GraphicsDidChangeFilters.h"

#include "Foundation/NotificationCenter.h"

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

const QString MetadataTableController::DisplayNameKey = QStringLiteral("displayName");
const QString MetadataTableController::PropertyPathKey = QStringLiteral("propertyPath");
const QString MetadataTableController::ReadOnlyKey = QStringLiteral("readOnly");
const QString MetadataTableController::EmptyValueKey = QStringLiteral("emptyValue");
const QString MetadataTableController::TipKey = QStringLiteral("tip");
const QString MetadataTableController::ItemNameColumn = QStringLiteral("itemName");

// The table's view of the controller's rows: every answer comes from the controller.
class MetadataTableController::TableModel : public QAbstractTableModel {
public:
    explicit TableModel(MetadataTableController* controller) : m_controller(controller) {}
    // A table has no child rows, so a valid parent must answer zero, and the same holds for the
    // columns.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_controller->numberOfRows(); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Display and editing share one value, so an editor opens with the text that the cell
            // shows.
            return m_controller->objectValue(index.column(), index.row());
        case Qt::FontRole:
            return m_controller->fontForRow(index.row());
        case Qt::ForegroundRole:
            return QApplication::palette().color(m_controller->isReadOnlyRow(index.row()) ? QPalette::Disabled : QPalette::Active,
                                                 QPalette::Text);
        case Qt::ToolTipRole:
            return m_controller->toolTip(index.row());
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return KMLocalizedString(section == NameColumn ? QStringLiteral("Key") : QStringLiteral("Value"));
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows that cannot be edited stay enabled and selectable; their look comes from the font
        // and colour roles instead.
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_controller->isEditable(index.column(), index.row()))
            flags |= Qt::ItemIsEditable;
        return flags;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        // The controller decides what is stored and may refuse, for example a name already taken.
        // The true below says only that the edit was handled.
        m_controller->setObjectValue(value, index.column(), index.row());
        return true;
    }
    void reload()
    {
        // A reset makes the view drop its selection and close open editors, so callers read the
        // selection first and restore it afterwards.
        beginResetModel();
        endResetModel();
    }

private:
    MetadataTableController* m_controller;
};

// Tells the controller when an edit begins, so that it can end the just-added state when editing
// moves to another row.
class MetadataTableController::CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(MetadataTableController* controller, QObject* parent) : QStyledItemDelegate(parent), m_controller(controller) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Returning no editor stops the edit. The call is also needed for its side effect on the
        // just-added state.
        if (!m_controller->shouldEdit(index.column(), index.row()))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

private:
    MetadataTableController* m_controller;
};

MetadataTableController::MetadataTableController(QObject* parent) : QObject(parent)
{
    m_view = new QWidget;
    m_mdataTable = new KMUtilityWindowTableView(m_view);
    m_model = new TableModel(this);
    // The table owns the model, so the two are destroyed together.
    m_model->setParent(m_mdataTable);
    m_mdataTable->setModel(m_model);
    auto* delegate = new CellDelegate(this, m_mdataTable);
    m_mdataTable->setItemDelegate(delegate);
    m_mdataTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_mdataTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Typing over a selected cell or clicking it once starts no edit, so selecting rows for
    // removal cannot change them by accident.
    m_mdataTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_mdataTable->horizontalHeader()->setStretchLastSection(true);
    m_mdataTable->verticalHeader()->hide();
    m_addSpecificPopUp = new QPushButton(QStringLiteral("+"), m_view);
    m_addSpecificPopUp->setFlat(true);
    m_addSpecificPopUp->setToolTip(KMLocalizedString(QStringLiteral("Add a key")));
    m_removeThingsButton = new QPushButton(QStringLiteral("\u2212"), m_view);
    m_removeThingsButton->setToolTip(KMLocalizedString(QStringLiteral("Remove the selected keys")));
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_mdataTable, 1);
    // The add button sits immediately left of the remove button.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch();
    buttons->addWidget(m_addSpecificPopUp);
    buttons->addWidget(m_removeThingsButton);
    layout->addLayout(buttons);

    m_enabledCellFont = m_mdataTable->font();
    m_disabledCellFont = m_enabledCellFont;
    m_disabledCellFont.setItalic(true);

    connect(m_addSpecificPopUp, &QPushButton::clicked, this, [this] { addRow(); });
    connect(m_removeThingsButton, &QPushButton::clicked, this, [this] { removeRow(); });
    // The selection model exists only since setModel above, so this connection cannot be made
    // earlier. A model reset keeps the same selection model, so the connection lasts.
    connect(m_mdataTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
    // The item delegate closes an editor with "revert" exactly for Escape.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::RevertModelCache)
                    cancelEditing();
            });
    // With no subject yet, this gives the key list its first, empty value and sets both buttons to
    // their disabled state.
    update(nullptr);
}

MetadataTableController::~MetadataTableController()
{
    // The observer blocks capture this object, so they are removed before anything else goes.
    NotificationCenter::defaultCenter().removeObserver(&m_observer);
    // A view placed in a parent widget belongs to that parent and is left alone. The pointer is
    // null if the view has already been destroyed.
    if (m_view && !m_view->parentWidget())
        delete m_view.data();
}

// ---- The subject ----------------------------------------------------------------------------

bool MetadataTableController::subjectHasUserData() const
{
    // Without a subject the three casts all give null, so the answer is false and the add button
    // stays disabled.
    KFObject* subject = m_subject.get();
    return dynamic_cast<Graphic*>(subject) || dynamic_cast<GraphDocument*>(subject) || dynamic_cast<MetadataTableSubject*>(subject);
}

QVariantMap MetadataTableController::subjectUserData() const
{
    KFObject* subject = m_subject.get();
    if (auto* graphic = dynamic_cast<Graphic*>(subject))
        return graphic->userData();
    if (auto* document = dynamic_cast<GraphDocument*>(subject))
        return document->userData();
    if (auto* other = dynamic_cast<MetadataTableSubject*>(subject))
        return other->userData();
    return {};
}

void MetadataTableController::setSubjectUserData(const QVariantMap& userData)
{
    KFObject* subject = m_subject.get();
    if (auto* graphic = dynamic_cast<Graphic*>(subject))
        graphic->setUserData(userData.isEmpty() ? QVariant() : QVariant(userData));
    else if (auto* document = dynamic_cast<GraphDocument*>(subject))
        document->setUserData(userData);
    else if (auto* other = dynamic_cast<MetadataTableSubject*>(subject))
        other->setUserData(userData);
}

QVariant MetadataTableController::subjectValue(const QString& keyPath) const
{
    KFObject* subject = m_subject.get();
    // The table's own interface is asked first here, before the document. A subject that is
    // neither, such as a plain graphic, gives an empty value, and setSubjectValue ignores it in
    // the same way.
    if (auto* other = dynamic_cast<MetadataTableSubject*>(subject))
        return other->valueForKeyPath(keyPath);
    if (auto* document = dynamic_cast<GraphDocument*>(subject))
        return document->valueForKey(keyPath);
    return {};
}

void MetadataTableController::setSubjectValue(const QVariant& value, const QString& keyPath)
{
    KFObject* subject = m_subject.get();
    if (auto* other = dynamic_cast<MetadataTableSubject*>(subject))
        other->setValueForKeyPath(value, keyPath);
    else if (auto* document = dynamic_cast<GraphDocument*>(subject))
        document->setValueForKey(value, keyPath);
}

void MetadataTableController::setBuiltins(const QList<QVariantMap>& builtins)
{
    m_builtinItems = builtins;
    // The rows selected before are kept by number, as far as the table still reaches.
    reloadData();
}

void MetadataTableController::setSubject(KFObject* subject)
{
    // Setting the same subject again changes nothing, so an open edit and the selection survive.
    if (subject == m_subject.get())
        return;
    // The refresh below resets the table, which abandons an open edit without storing it: it
    // belongs to the old subject.
    NotificationCenter::defaultCenter().removeObserver(&m_observer);
    // Cleared before the refresh, so that an editor closing during it cannot make cancelEditing
    // remove a key from the new subject.
    m_justAddedItem.clear();
    m_subject = Ref<KFObject>(subject);
    // Called without a notification, this always rebuilds the key list. If the keys differ,
    // selected rows whose key also exists in the new subject stay selected.
    update(nullptr);
    reloadData();
    if (subject)
        observeSubject();
    selectionDidChange();
}

void MetadataTableController::observeSubject()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (auto* graphic = dynamic_cast<Graphic*>(m_subject.get())) {
        // The canvas reports changes for its graphics together, so the block filters for this one.
        // A graphic that is on no canvas when it becomes the subject is not observed, and neither
        // is a subject that is neither graphic nor document.
        if (KMModel* canvas = graphic->model())
            center.addObserver(&m_observer, GraphicsDidChangeNotification, canvas, [this](const Notification& n) {
                if (GraphicsDidChangeNotificationAffectsGraphic(n, dynamic_cast<Graphic*>(m_subject.get())))
                    update(&n);
            });
    } else if (auto* document = dynamic_cast<GraphDocument*>(m_subject.get())) {
        center.addObserver(&m_observer, DocumentDidChangeNotification, document, [this](const Notification& n) { update(&n); });
    }
}

// ---- Rows -----------------------------------------------------------------------------------

int MetadataTableController::numberOfRows() const
{
    // Without a subject the built-in rows disappear as well, since there is nothing to read their
    // values from.
    if (!m_subject)
        return 0;
    return int(m_builtinItems.size() + userItems().size());
}

QVariant MetadataTableController::objectValue(int column, int row) const
{
    if (!m_subject || row < 0)
        return {};
    if (row < m_builtinItems.size()) {
        const QVariantMap& item = m_builtinItems[row];
        return column == NameColumn ? item.value(DisplayNameKey) : subjectValue(item.value(PropertyPathKey).toString());
    }
    const QStringList keys = userItems();
    // User rows are numbered after the built-in ones: with three of those, row 4 is the key at
    // index 1. A row past the end gives an empty value, which covers a view asking with an
    // outdated row.
    const qsizetype index = row - m_builtinItems.size();
    if (index >= keys.size())
        return {};
    return column == NameColumn ? QVariant(keys[index]) : subjectUserData().value(keys[index]);
}

bool MetadataTableController::isReadOnlyRow(int row) const
{
    return row >= 0 && row < m_builtinItems.size() && m_builtinItems[row].value(ReadOnlyKey).toBool();
}

QString MetadataTableController::toolTip(int row) const
{
    return row >= 0 && row < m_builtinItems.size() ? m_builtinItems[row].value(TipKey).toString() : QString();
}

const QFont& MetadataTableController::fontForRow(int row) const
{
    return isReadOnlyRow(row) ? m_disabledCellFont : m_enabledCellFont;
}

bool MetadataTableController::isEditable(int column, int row) const
{
    if (row < 0)
        return false;
    // The name of a built-in row is fixed, and its value can be edited unless the item carries
    // ReadOnlyKey. In user rows both the name and the value can be edited.
    if (row < m_builtinItems.size())
        return column != NameColumn && !m_builtinItems[row].contains(ReadOnlyKey);
    return true;
}

bool MetadataTableController::shouldEdit(int column, int row)
{
    if (!isEditable(column, row))
        return false;
    const QStringList keys = userItems();
    const qsizetype index = row - m_builtinItems.size();
    // Editing moved to another row: the row added last is an ordinary one now.
    if (row >= m_builtinItems.size() && !m_justAddedItem.isEmpty() && index < keys.size() && keys[index] != m_justAddedItem)
        m_justAddedItem.clear();
    return true;
}

bool MetadataTableController::validateRename(const QString& oldKey, const QString& newKey) const
{
    Q_UNUSED(oldKey);
    // An empty name is refused, and so is one already in use, because inserting it would overwrite
    // the other key's value.
    return !newKey.isEmpty() && subjectHasUserData() && !subjectUserData().contains(newKey);
}

void MetadataTableController::setObjectValue(const QVariant& value, int column, int row)
{
    if (!m_subject || row < 0)
        return;
    // Built-in values go to the subject by property path and never touch the user data.
    if (row < m_builtinItems.size()) {
        const QVariantMap& item = m_builtinItems[row];
        if (column != NameColumn && !item.contains(ReadOnlyKey))
            setSubjectValue(value, item.value(PropertyPathKey).toString());
        return;
    }
    const QStringList keys = userItems();
    const qsizetype index = row - m_builtinItems.size();
    if (index >= keys.size())
        return;
    const QString key = keys[index];
    // Noted before the mark is cleared further down, because a rename has to put it back under the
    // new name.
    const bool justAdded = key == m_justAddedItem;
    if (column == NameColumn) {
        const QString name = value.toString();
        if (name == key || !validateRename(key, name))
            return;
        // Storing the data may refresh the table and close the editor. While the mark is empty, a
        // call of cancelEditing during that time finds nothing to remove.
        m_justAddedItem.clear();
        QVariantMap userData = subjectUserData();
        // Moves the value to the new key, so a rename loses nothing.
        userData.insert(name, userData.take(key));
        // The cached key is renamed in place before the data is stored, so that update can follow
        // the row. With a, b, c and b renamed to d, the cache holds a, d, c and the new keys are
        // a, c, d; the selected row at index 1 is looked up as d and moves to index 2.
        if (m_userItems)
            (*m_userItems)[index] = name;
        setSubjectUserData(userData);
        // Its name may still be given again.
        if (justAdded)
            m_justAddedItem = name;
        return;
    }
    // Giving a value makes the row an ordinary one, so Escape in a later edit no longer removes
    // it.
    if (justAdded)
        m_justAddedItem.clear();
    QVariantMap userData = subjectUserData();
    // User values are stored as strings, whatever type the editor delivers.
    userData.insert(key, value.toString());
    setSubjectUserData(userData);
}

// ---- Refreshing -----------------------------------------------------------------------------

QList<int> MetadataTableController::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_mdataTable->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MetadataTableController::selectRows(const QList<int>& rows)
{
    QItemSelection selection;
    // Both columns are selected because selectedRows counts a row only when all of it is selected.
    // An empty list clears the selection.
    for (int row : rows)
        selection.select(m_model->index(row, 0), m_model->index(row, 1));
    m_mdataTable->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void MetadataTableController::reloadData()
{
    const QList<int> rows = selectedRows();
    m_model->reload();
    QList<int> kept;
    // Rows are kept by number and not by key, so this suits only changes that leave the key order
    // alone. After other changes, update translates the selection.
    for (int row : rows)
        if (row < numberOfRows())
            kept.append(row);
    selectRows(kept);
}

void MetadataTableController::update(const Notification* notification)
{
    QStringList keys;
    if (m_subject && subjectHasUserData()) {
        keys = subjectUserData().keys();
        std::sort(keys.begin(), keys.end()); // case-sensitive, as compare: orders them
    }
    // A notification with unchanged keys means that at most values changed, so redrawing is enough
    // and the selection can stay by row number.
    if (notification && m_userItems && *m_userItems == keys) {
        reloadData();
        return;
    }
    QList<int> selection;
    const QList<int> selected = selectedRows();
    // When the keys changed, selected rows are carried over by key. With two built-in rows and
    // keys a, b, c, row 3 is b; once a is gone, b has index 0 and the selection moves to row 2. A
    // key that no longer exists drops out of the selection.
    if (m_userItems && *m_userItems != keys && !selected.isEmpty()) {
        const qsizetype builtins = m_builtinItems.size();
        for (int row : selected) {
            if (row < builtins) {
                selection.append(row);
                continue;
            }
            const qsizetype old = row - builtins;
            if (old < m_userItems->size())
                if (const qsizetype now = keys.indexOf(m_userItems->at(old)); now >= 0)
                    selection.append(int(builtins + now));
        }
    }
    // Replaced only after the old list has served to translate the selection, but before the
    // reset, since the view then asks for the new number of rows.
    m_userItems = keys;
    m_model->reload();
    selectRows(selection);
    // The reset clears the selection without a signal, so the buttons are brought up to date by
    // hand.
    selectionDidChange();
}

// ---- Adding, removing, cancelling -----------------------------------------------------------

void MetadataTableController::addRow()
{
    if (!subjectHasUserData())
        return;
    const QString base = KMLocalizedString(QStringLiteral("item"));
    QVariantMap userData = subjectUserData();
    QString candidate = base;
    // Counts up until the name is free: with "item" and "item 1" taken, the new key is "item 2".
    // Without this, the insertion would overwrite the value of an existing key.
    for (int n = 1; userData.contains(candidate); ++n)
        candidate = QStringLiteral("%1 %2").arg(base).arg(n);
    userData.insert(candidate, QString());
    setSubjectUserData(userData);
    // The subject's change notification has refreshed the keys; without one the row shows at the
    // next refresh and is not edited now.
    const qsizetype index = userItems().indexOf(candidate);
    if (index < 0)
        return;
    const int row = int(m_builtinItems.size() + index);
    selectRows({row});
    // Set after the key has been stored and before editing starts, because both shouldEdit and an
    // Escape in the editor look at it.
    m_justAddedItem = candidate;
    m_mdataTable->window()->activateWindow();
    m_mdataTable->setFocus(Qt::OtherFocusReason);
    const QModelIndex name = m_model->index(row, NameColumn);
    m_mdataTable->setCurrentIndex(name);
    // Editing starts at the name, so the generated key can be replaced at once. This goes through
    // createEditor and so through shouldEdit.
    m_mdataTable->edit(name);
}

bool MetadataTableController::cancelEditing()
{
    // Escape in an ordinary row only discards the text typed. In a row just added it also removes
    // the key, which undoes addRow.
    if (m_justAddedItem.isEmpty())
        return true;
    const QString key = m_justAddedItem;
    // Cleared before the data is written, so that a refresh closing another editor cannot come
    // back here for the same key.
    m_justAddedItem.clear();
    QVariantMap userData = subjectUserData();
    if (userData.remove(key))
        setSubjectUserData(userData);
    return true;
}

void MetadataTableController::removeRow()
{
    m_justAddedItem.clear();
    const QList<int> rows = selectedRows();
    if (rows.isEmpty() || !m_subject)
        return;
    // The rows are first turned into keys and items, and only then is anything written. A write
    // may refresh the table and renumber the rows, which would make the remaining row numbers
    // point elsewhere.
    QVariantMap userData = subjectUserData();
    const QStringList keys = userItems();
    QList<QVariantMap> cleared;
    for (int row : rows) {
        if (row < m_builtinItems.size()) {
            // A built-in row is never removed; its value is set back to the item's empty value
            // below, and an item without one is left unchanged.
            if (!m_builtinItems[row].contains(ReadOnlyKey))
                cleared.append(m_builtinItems[row]);
            continue;
        }
        const qsizetype index = row - m_builtinItems.size();
        if (index < keys.size())
            userData.remove(keys[index]);
    }
    if (subjectHasUserData())
        setSubjectUserData(userData);
    for (const QVariantMap& item : cleared)
        if (item.contains(EmptyValueKey))
            setSubjectValue(item.value(EmptyValueKey), item.value(PropertyPathKey).toString());
}

void MetadataTableController::selectionDidChange()
{
    m_addSpecificPopUp->setEnabled(m_subject && subjectHasUserData());
    bool removable = false;
    for (int row : selectedRows()) {
        // Mirrors what removeRow can act on: a user row, or a writable built-in row that has an
        // empty value to return to. One such row in the selection is enough to enable the button.
        if (row >= m_builtinItems.size()
            || (!m_builtinItems[row].contains(ReadOnlyKey) && m_builtinItems[row].contains(EmptyValueKey))) {
            removable = true;
            break;
        }
    }
    m_removeThingsButton->setEnabled(removable);
}
