/*
 * Shows the notes and key/value user data of the selected graphics as one merged picture and
 * writes edits back to them. update() takes a snapshot of the selection, and the notes, the merged
 * maps and the sorted key lists are then rebuilt from its unlocked graphics. The table model holds
 * no data; it asks the pane for each cell, so the maps and key lists must be rebuilt together
 * before the model is reset. Changes to user data go through changeUserData() and are followed by
 * updateMetaData(), which merges again. The view has to be built before the callbacks are hooked
 * up, and update() does nothing until then.
 */
#include "inspectors/NotesInspector.h"

#include "inspectors/KMNotesAddButtonCell.h"

#include "shell/KytoMorvaneBundle.h"

#include "MorvaneShapes.h"
#include "document/KMModel.h"
#include "graphics/Graphic.h"

#include "AppKit/TextStorage.h"
#include "AppKit/Workspace.h"
#include "Foundation/Bundle.h"
#include "Foundation/UndoManager.h"
#include "KytoAppKit/KAControlAdditions.h"
#include "KytoFoundation/KFCollectionAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"
#include "KytoInspector/KIInspectorWindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Stands in the merged maps for a value on which the graphics disagree. objectValue() turns it
// into the visible mixed text, and setObjectValue() compares against it, so both must keep using
// this same constant.
const QString __morvaneMixedStringValue = QStringLiteral("__*MORVANE MIXED VALUE*__");

// The table's rows as the pane gives them.
class NotesTableModel : public QAbstractTableModel {
public:
    explicit NotesTableModel(NotesInspector* pane, QObject* parent) : QAbstractTableModel(parent), m_pane(pane) {}
    // The table is flat: a valid parent is a cell, and cells have no children, so both counts are
    // zero below the top level.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_pane->numberOfRows(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return m_pane->objectValue(index.column(), index.row());
        case Qt::FontRole: return m_pane->fontForRow(index.row());
        case Qt::ForegroundRole: {
            const auto* table = m_pane->metaTable();
            // The selection matters just for rows whose key is not common to the graphics;
            // textColorForRow() ignores it for the others.
            const bool selected = table && table->selectionModel() && table->selectionModel()->isRowSelected(index.row(), {});
            return m_pane->textColorForRow(index.row(), selected);
        }
        default: return {};
        }
    }
    // Returns true before anything is stored, so the view takes the edit as accepted even when the
    // pane later refuses it, as with a duplicate key. The text, column and row are copied because
    // the index may be stale by the time the timer fires. The model is the timer's context, so a
    // pending store is dropped if the model is destroyed first.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        const QString text = value.toString();
        const int column = index.column();
        const int row = index.row();
        // Stored once the editor has gone: the refresh that follows may rebuild the rows.
        QTimer::singleShot(0, this, [pane = m_pane, text, column, row] { pane->setObjectValue(text, column, row); });
        return true;
    }
    // The placeholder row at the end is editable too; text entered there is discarded by
    // setObjectValue().
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return KMLocalizedString(section == KMNotesTable::kKeyColumn ? QStringLiteral("Key") : QStringLiteral("Value"));
    }
    // A reset makes the view drop its selection and any open editor. That is why reloadTable()
    // saves the selected row and updateMetaData() avoids a reload during an edit when it can.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    // Not owned. The model belongs to the table, which belongs to the pane's view.
    NotesInspector* m_pane;
};

namespace {

// Keys sorted as the user reads them, case aside.
QStringList sortedCaseInsensitively(const QVariantMap& data)
{
    // The map itself orders keys by case, giving "Zoom" before "alpha"; the sort puts "alpha"
    // first.
    QStringList keys = data.keys();
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return keys;
}

QList<KMModel*> modelsOf(const QList<Graphic*>& graphics)
{
    QList<KMModel*> models;
    for (Graphic* graphic : graphics)
        models.append(graphic->model());
    return models;
}

} // namespace

NotesInspector::NotesInspector() = default;

NotesInspector::~NotesInspector() = default;

void NotesInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("NotesInspector"), [] { return Ref<KIInspector>(makeRef<NotesInspector>()); });
}

QString NotesInspector::label() const { return KMLocalizedString(QStringLiteral("Notes")); }

QString NotesInspector::mixedNotesText() { return KMLocalizedString(QStringLiteral("<MIXED NOTES>")); }

QString NotesInspector::mixedValuesText() { return KMLocalizedString(QStringLiteral("<MIXED VALUES>")); }

QString NotesInspector::newKeyBaseName()
{
    return kytoMorvaneBundle().localizedStringForKey(QStringLiteral("new metadata item"), QStringLiteral("key"));
}

// ---- The view -------------------------------------------------------------------------------

void NotesInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("Notes"));
    m_splitView = new QSplitter(Qt::Vertical, view);
    m_splitView->setChildrenCollapsible(false);

    auto* notesPart = new QWidget;
    m_notesField = new QLabel(KMLocalizedString(QStringLiteral("Notes:")), notesPart);
    auto* notesBox = new QWidget(notesPart);
    m_notesView = new KMNotesTextView(notesBox);
    auto* notesLayout = new QVBoxLayout(notesPart);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->addWidget(m_notesField);
    notesLayout->addWidget(notesBox, 1);
    // The divider is the notes part's height.
    notesPart->setMinimumHeight(constrainMinCoordinate(0));
    notesPart->setMaximumHeight(constrainMaxCoordinate(0));

    auto* dataPart = new QWidget;
    m_dataField = new QLabel(KMLocalizedString(QStringLiteral("Data:")), dataPart);
    m_metaTable = new KMNotesTable(dataPart);
    // Parented to the table, so it is destroyed with it.
    m_model = new NotesTableModel(this, m_metaTable);
    m_metaTable->setModel(m_model);
    m_metaTable->setNotesDelegate(this);
    m_addButton = new KMNotesAddButtonCell(QStringLiteral("+"), dataPart);
    m_addButton->setToolTip(KMLocalizedString(QStringLiteral("Add a key")));
    auto* dataLayout = new QVBoxLayout(dataPart);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    dataLayout->addWidget(m_dataField);
    dataLayout->addWidget(m_metaTable, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addStretch();
    dataLayout->addLayout(buttons);

    m_splitView->addWidget(notesPart);
    m_splitView->addWidget(dataPart);
    m_splitView->setSizes({80, 200});
    auto* layout = new QVBoxLayout(view);
    layout->addWidget(m_splitView);
    setInspectionView(view);
}

// The name is ignored because the view is built in code. buildView() has to run first: it sets the
// inspection view, which is the context object of the connection and ends it when the view goes.
bool NotesInspector::loadNib(const QString&)
{
    buildView();
    QObject::connect(m_addButton, &QPushButton::clicked, inspectionView(), [this] { addButtonAction(m_addButton); });
    return true;
}

// Needs the notes view that loadNib() creates, so it must run after it.
void NotesInspector::awakeFromNib()
{
    m_notesView->setTextDidChange([this] { textDidChange(); });
    m_notesView->setEditingCallbacks([this] { textDidBeginEditing(); }, [this] { textDidEndEditing(); });
    InspectorPanel::awakeFromNib();
}

// An empty selection dims the pane, and so does a single locked graphic among several unlocked
// ones. Objects that are not graphics have no say.
std::optional<bool> NotesInspector::shouldBeDimmedForObjects(const KIInspectedObjects& objects) const
{
    if (objects.isEmpty())
        return true;
    for (const KIInspectedObject& object : objects)
        if (const Graphic* graphic = object.as<Graphic>(); graphic && graphic->isLocked())
            return true;
    return false;
}

// ---- Refresh --------------------------------------------------------------------------------

QList<Graphic*> NotesInspector::savedGraphics() const
{
    // A selection that was never read gives an empty list, just like an empty selection.
    QList<Graphic*> graphics;
    if (m_savedGraphics)
        for (const Ref<Graphic>& graphic : *m_savedGraphics)
            graphics.append(graphic.get());
    return graphics;
}

// Both the merge and the edits start from this list, so what the pane shows comes from the same
// graphics that it may change.
QList<Graphic*> NotesInspector::unlockedSavedGraphics() const
{
    QList<Graphic*> graphics;
    for (Graphic* graphic : savedGraphics())
        if (!graphic->isLocked())
            graphics.append(graphic);
    return graphics;
}

void NotesInspector::update()
{
    if (!m_notesView)
        return;
    if (auto* window = dynamic_cast<KIInspectorWindow*>(inspectionView()->window()))
        window->setAcceptsMouseMovedEvents(true);
    const QList<Graphic*> selected = selectedGraphics();
    // The comparison is by identity and order, so the same graphics in another order count as a
    // new selection. Focus must be cleared before the snapshot is replaced, because the editing
    // callbacks read the snapshot to find their graphics.
    if (!m_savedGraphics || savedGraphics() != selected) {
        // Editing ends first, so that an open edit goes to the graphics it began on.
        if (QWidget* focus = m_notesView->window()->focusWidget())
            focus->clearFocus();
        QList<Ref<Graphic>> copy;
        for (Graphic* graphic : selected)
            copy.append(Ref<Graphic>(graphic));
        m_savedGraphics = std::move(copy);
    }
    updateNotes();
    updateMetaData();
    updateAddRemoveButtons();
}

void NotesInspector::updateNotes()
{
    // Stays null when there is no unlocked graphic, which sets that case apart from a graphic
    // whose notes are empty. The first graphic supplies the reference and the loop stops at the
    // first one that differs.
    std::optional<AttributedString> reference;
    bool mixed = false;
    for (Graphic* graphic : unlockedSavedGraphics()) {
        const AttributedString& notes = graphic->notes();
        if (!reference) {
            reference = notes;
        } else if (!(notes == *reference)) {
            mixed = true;
            break;
        }
    }
    TextStorage* storage = m_notesView->textStorage();
    if (mixed) {
        m_notesView->setText(AttributedString(mixedNotesText()));
        m_notesView->setEditable(true);
    } else if (reference) {
        // The refresh its own typing causes leaves the text alone.
        if (storage->attributedString() == *reference && m_notesView->isEditable())
            return;
        m_notesView->setText(*reference);
        m_notesView->setEditable(true);
    } else {
        m_notesView->setText(AttributedString());
        m_notesView->setEditable(false);
    }
    m_notesView->update();
    // True for mixed notes as well, since the reference is set before a difference can be found.
    const bool any = reference.has_value();
    changeColorAsIfEnabledStateWas(m_notesField, any);
    changeColorAsIfEnabledStateWas(m_dataField, any);
    m_metaTable->setEnabled(any);
}

void NotesInspector::textDidBeginEditing()
{
    // A repeated begin must not reset the change flag, or storeNotes() would run again in the
    // middle of the same edit.
    if (m_isEditing)
        return;
    m_isEditing = true;
    m_textWasChanged = false;
}

void NotesInspector::textDidChange()
{
    // Text changes outside an editing session are not written to the graphics.
    if (!m_isEditing)
        return;
    const QList<Graphic*> graphics = unlockedSavedGraphics();
    // Runs once per editing session, at the first change rather than at the start, so merely
    // entering the field stores nothing. storeNotes() has to come before updateNotes() below
    // overwrites the old notes.
    if (!m_textWasChanged) {
        m_textWasChanged = true;
        for (Graphic* graphic : graphics)
            graphic->storeNotes();
        if (!graphics.isEmpty()) {
            const QString name = MorvaneUndoActionName(QStringLiteral("Set Note"));
            for (UndoManager* undo : setByPerformingSelector(savedGraphics(), [](Graphic* g) { return g->undoManager(); }))
                if (undo)
                    undo->setActionName(name);
        }
    }
    // The whole text goes to every unlocked graphic at each change. Two graphics with notes "A"
    // and "B" therefore hold the same text after the first keystroke.
    const AttributedString text = m_notesView->textStorage()->attributedString();
    for (Graphic* graphic : graphics)
        graphic->updateNotes(text);
}

void NotesInspector::textDidEndEditing()
{
    // Clearing both flags makes the next session call storeNotes() again.
    m_isEditing = false;
    m_textWasChanged = false;
}

void NotesInspector::updateMetaData()
{
    // Splits the keys into those that all unlocked graphics have and those that some lack. With
    // {a:1, b:2}, {a:1, b:3, c:4} and {b:2, c:5}, the second graphic makes b mixed and puts c
    // among the uncommon keys; the third moves a there with value 1 and makes c mixed. The result
    // is b common and mixed, a uncommon with 1, c uncommon and mixed.
    m_commonObjectData.clear();
    m_uncommonObjectData.clear();
    bool first = true;
    for (Graphic* graphic : unlockedSavedGraphics()) {
        const QVariantMap data = graphic->userData();
        if (first) {
            m_commonObjectData = data;
            first = false;
            continue;
        }
        // A common key missing from this graphic moves over with its value, which may already be
        // the mixed marker. erase() returns the next entry, so the iterator advances by itself
        // only when the key stays.
        for (auto it = m_commonObjectData.begin(); it != m_commonObjectData.end();) {
            if (!data.contains(it.key())) {
                m_uncommonObjectData.insert(it.key(), it.value());
                it = m_commonObjectData.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            if (m_commonObjectData.contains(it.key())) {
                // A key once mixed stays mixed: the marker differs from the next graphic's value,
                // so it is simply written again.
                if (m_commonObjectData.value(it.key()) != it.value())
                    m_commonObjectData.insert(it.key(), __morvaneMixedStringValue);
            } else if (!m_uncommonObjectData.contains(it.key())) {
                // A key first met here was missing from an earlier graphic, so it can never become
                // common.
                m_uncommonObjectData.insert(it.key(), it.value());
            } else if (m_uncommonObjectData.value(it.key()).toString() != __morvaneMixedStringValue
                       && m_uncommonObjectData.value(it.key()) != it.value()) {
                m_uncommonObjectData.insert(it.key(), __morvaneMixedStringValue);
            }
        }
    }
    // Taken after the merge is complete, because rows are found through these lists and their
    // values through the maps.
    m_sortedKeys = sortedCaseInsensitively(m_commonObjectData);
    m_uncommonSortedKeys = sortedCaseInsensitively(m_uncommonObjectData);
    // An edit in progress goes on undisturbed while the rows keep their keys.
    const bool editing = m_metaTable->isEditingCell();
    if (editing && m_shownKeys == m_sortedKeys + m_uncommonSortedKeys && m_metaTable->rowCount() == numberOfRows())
        return;
    reloadTable();
}

void NotesInspector::reloadTable()
{
    // Recorded at each reload so that updateMetaData() can tell whether the rows on screen still
    // have the same keys.
    m_shownKeys = m_sortedKeys + m_uncommonSortedKeys;
    // Reloading keeps the selected row, as long as there is such a row.
    const QModelIndexList selected = m_metaTable->selectionModel() ? m_metaTable->selectionModel()->selectedRows() : QModelIndexList();
    // The row is remembered by position, not by key, so another key may be selected afterwards.
    // Callers that need a certain key select it themselves once the reload is done.
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    m_model->reload();
    if (row >= 0 && row < numberOfRows())
        m_metaTable->selectRow(row);
}

void NotesInspector::updateAddRemoveButtons()
{
    // Matches addButtonAction(), which does nothing without an unlocked graphic.
    m_addButton->setEnabled(!unlockedSavedGraphics().isEmpty());
}

// ---- The table's data -----------------------------------------------------------------------

bool NotesInspector::hasGhostRow() const
{
    // Locked graphics count too, so a selection of nothing but locked graphics still shows this
    // one row.
    return m_savedGraphics && !m_savedGraphics->isEmpty();
}

int NotesInspector::numberOfRows() const
{
    // Rows run common keys first, then uncommon keys, then the placeholder. Two common and three
    // uncommon keys make six rows, with the placeholder at row 5.
    return int(m_sortedKeys.size() + m_uncommonSortedKeys.size()) + (hasGhostRow() ? 1 : 0);
}

QString NotesInspector::keyForRow(int row, bool* common) const
{
    // With two common keys and one uncommon, row 2 gives uncommon index 0, while row 3 is past the
    // end and gives an empty key. Callers take the empty key to mean that the row has no data,
    // which covers the placeholder, negative rows and rows beyond the end.
    const bool isCommon = row >= 0 && row < m_sortedKeys.size();
    if (common)
        *common = isCommon;
    if (isCommon)
        return m_sortedKeys.at(row);
    const qsizetype other = row - m_sortedKeys.size();
    if (row >= 0 && other < m_uncommonSortedKeys.size())
        return m_uncommonSortedKeys.at(other);
    return {};
}

QVariant NotesInspector::objectValue(int column, int row) const
{
    bool common = false;
    const QString key = keyForRow(row, &common);
    if (key.isEmpty())
        return KMLocalizedString(column == KMNotesTable::kKeyColumn ? QStringLiteral("<key>") : QStringLiteral("<data>"));
    if (column == KMNotesTable::kKeyColumn)
        return key;
    // Values are shown as text whatever type they were stored with.
    const QString value = (common ? m_commonObjectData : m_uncommonObjectData).value(key).toString();
    return value == __morvaneMixedStringValue ? mixedValuesText() : value;
}

QFont NotesInspector::fontForRow(int row) const
{
    QFont font = QApplication::font();
    font.setPointSizeF(kTableFontSize);
    // Bold marks the keys that all unlocked graphics share.
    font.setBold(row >= 0 && row < m_sortedKeys.size());
    return font;
}

QColor NotesInspector::textColorForRow(int row, bool selected) const
{
    if (row >= 0 && row < m_sortedKeys.size())
        return QApplication::palette().color(QPalette::Text);
    // The placeholder row takes this path too.
    return selected ? QColor(Qt::black) : QColor(Qt::darkGray);
}

void NotesInspector::changeUserData(const QList<Graphic*>& graphics, const char* undoKey,
                                    const std::function<bool(QVariantMap& data)>& change)
{
    // The change function works on a copy, so a graphic is touched only when it returns true. The
    // number of graphics changed is handed back to changeInBatches().
    changeInBatches(modelsOf(graphics), QString::fromLatin1(undoKey), false, [&] {
        int changed = 0;
        for (Graphic* graphic : graphics) {
            QVariantMap data = graphic->userData();
            if (!change(data))
                continue;
            graphic->setUserData(data);
            ++changed;
        }
        return changed;
    });
}

void NotesInspector::setObjectValue(const QString& value, int column, int row)
{
    bool common = false;
    const QString key = keyForRow(row, &common);
    // Text committed into the ghost row stores nothing.
    if (key.isEmpty())
        return;
    const QString shown = (common ? m_commonObjectData : m_uncommonObjectData).value(key).toString();
    const bool keyColumn = column == KMNotesTable::kKeyColumn;
    if (keyColumn) {
        if (value == key)
            return;
        // A name already used in the row's own group is refused, and the reload puts the old name
        // back in the cell.
        if ((common ? m_sortedKeys : m_uncommonSortedKeys).contains(value)) {
            Workspace::sharedWorkspace().beep();
            reloadTable();
            return;
        }
    } else if ((shown == __morvaneMixedStringValue && value == mixedValuesText()) || value == shown) {
        return;
    }
    // Graphics without user data are left out of cell edits.
    QList<Graphic*> graphics;
    for (Graphic* graphic : unlockedSavedGraphics())
        if (!graphic->userData().isEmpty())
            graphics.append(graphic);
    changeUserData(graphics, "Set User Data", [&](QVariantMap& data) {
        if (!keyColumn) {
            // The key is written to graphics that lacked it as well. With {a:1} and {b:2}, setting
            // a to 5 gives both graphics a:5, and a becomes a common key.
            data.insert(key, value);
        } else if (common) {
            // Each graphic keeps its own value under the new name, so a mixed key stays mixed. The
            // new name differs from the old one, checked above, so the removal cannot take away
            // the entry just inserted.
            data.insert(value, data.value(key));
            data.remove(key);
        } else {
            // The shown value goes to all graphics in the list, including those without the old
            // key, so the renamed key becomes common to them. A mixed key has no single value to
            // show, and an empty string is stored instead.
            data.insert(value, shown == __morvaneMixedStringValue ? QString() : shown);
            data.remove(key);
        }
        return true;
    });
    // Must come before the selection, since a new name can sort to another row or move the key to
    // the other group.
    updateMetaData();
    if (keyColumn)
        selectRowOfKey(value);
}

void NotesInspector::selectRowOfKey(const QString& key)
{
    qsizetype row = m_sortedKeys.indexOf(key);
    if (row < 0) {
        row = m_uncommonSortedKeys.indexOf(key);
        // Uncommon keys are displayed below the common ones, so their list index is shifted by the
        // number of common keys.
        if (row >= 0)
            row += m_sortedKeys.size();
    }
    if (row >= 0)
        m_metaTable->selectRow(int(row));
}

void NotesInspector::addButtonAction(QObject*)
{
    const QList<Graphic*> graphics = unlockedSavedGraphics();
    if (graphics.isEmpty())
        return;
    // Names on locked graphics count as used too, although those graphics do not receive the new
    // key.
    QSet<QString> used;
    for (Graphic* graphic : savedGraphics())
        for (const QString& key : graphic->userData().keys())
            used.insert(key);
    const QString base = newKeyBaseName();
    QString key;
    // Takes the lowest free number from 1 up: if the names ending in 1 and 2 are used, the new key
    // ends in 3.
    for (int n = 1;; ++n) {
        key = QStringLiteral("%1 %2").arg(base).arg(n);
        if (!used.contains(key))
            break;
    }
    // Locked graphics keep their data as it is.
    changeUserData(graphics, "Add User Data Key", [&](QVariantMap& data) {
        data.insert(key, QString());
        return true;
    });
    updateMetaData();
    // The key was added to all unlocked graphics, so the merge puts it among the common keys and
    // no other list needs searching.
    const qsizetype row = m_sortedKeys.indexOf(key);
    if (row < 0)
        return;
    m_metaTable->selectRow(int(row));
    m_metaTable->setFocus(Qt::OtherFocusReason);
    m_metaTable->window()->activateWindow();
    // Opens the key cell so that the generated name can be replaced at once. The index is made
    // after the merge, because a model reset invalidates earlier ones.
    m_metaTable->edit(m_model->index(int(row), KMNotesTable::kKeyColumn));
}

bool NotesInspector::removeRow(int row)
{
    const QString key = keyForRow(row);
    // The placeholder row has nothing to remove; false tells the caller to leave the selection
    // alone.
    if (key.isEmpty())
        return false;
    // Locked graphics keep their data as it is.
    changeUserData(unlockedSavedGraphics(), "Remove User Data Key", [&](QVariantMap& data) { return data.remove(key) > 0; });
    updateMetaData();
    return true;
}

void NotesInspector::removeButtonAction(QObject*)
{
    m_metaTable->setFocus(Qt::OtherFocusReason);
    const QModelIndexList selected = m_metaTable->selectionModel() ? m_metaTable->selectionModel()->selectedRows() : QModelIndexList();
    if (selected.isEmpty())
        return;
    const int row = selected.first().row();
    if (!removeRow(row))
        return;
    // Selects the row above the removed one, so removing row 3 selects row 2. After row 0 is
    // removed, row 0 is selected again while common keys remain; otherwise the selection is
    // cleared. The key list read here was already refreshed by removeRow().
    if (row > 0)
        m_metaTable->selectRow(row - 1);
    else if (!m_sortedKeys.isEmpty())
        m_metaTable->selectRow(0);
    else
        m_metaTable->clearSelection();
}
