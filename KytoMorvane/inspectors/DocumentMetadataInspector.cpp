/*
 * Edits the descriptive data kept in the inspected document's user data map. Each text field, the
 * comments view and each list has its own key; a write takes the whole map, changes one key and
 * hands the map back to the document. One table serves the five lists and shows the one chosen in
 * the pop-up. Comments are stored later than the rest: an edit remembers the document it began in,
 * and its text goes there when focus leaves or the pane refreshes. Refreshes raise m_updating so
 * that the values they set are not taken for edits.
 */
#include "inspectors/DocumentMetadataInspector.h"

#include "inspectors/InspectorBatch.h"
#include "shell/KytoMorvaneBundle.h"

#include "document/GraphDocument.h"

#include "KytoAppKit/KAControlAdditions.h"
#include "KytoInspector/KIInspectorRegistry.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QVBoxLayout>

// These keys are used for both reading and writing the user data. Values already stored in
// documents would no longer be found if a string changed.
const QString DocumentMetadataInspector::VersionKey = QStringLiteral("kMDItemVersion");
const QString DocumentMetadataInspector::CopyrightKey = QStringLiteral("kMDItemCopyright");
const QString DocumentMetadataInspector::SubjectKey = QStringLiteral("kMDItemSubject");
const QString DocumentMetadataInspector::DescriptionKey = QStringLiteral("kMDItemDescription");
const QString DocumentMetadataInspector::CommentsKey = QStringLiteral("kMDItemComments");
const QString DocumentMetadataInspector::AuthorsKey = QStringLiteral("kMDItemAuthors");
const QString DocumentMetadataInspector::OrganizationsKey = QStringLiteral("kMDItemOrganizations");
const QString DocumentMetadataInspector::LanguagesKey = QStringLiteral("kMDItemLanguages");
const QString DocumentMetadataInspector::KeywordsKey = QStringLiteral("kMDItemKeywords");
const QString DocumentMetadataInspector::ProjectsKey = QStringLiteral("kMDItemProjects");

namespace {

// The comments view: its edit ends when it loses the keyboard focus.
class CommentsView : public QPlainTextEdit {
public:
    CommentsView(DocumentMetadataInspector* pane, QWidget* parent) : QPlainTextEdit(parent), m_pane(pane) {}

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        QPlainTextEdit::focusOutEvent(event);
        // A menu or another application taking the focus for a while ends nothing.
        if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
            m_pane->textDidEndEditing();
    }

private:
    DocumentMetadataInspector* m_pane;
};

// A missing key arrives as an invalid variant, which gives an empty list.
QStringList stringsOf(const QVariant& value)
{
    QStringList strings;
    for (const QVariant& item : value.toList())
        strings.append(item.toString());
    return strings;
}

} // namespace

DocumentMetadataInspector::DocumentMetadataInspector() = default;

DocumentMetadataInspector::~DocumentMetadataInspector() = default;

void DocumentMetadataInspector::registerInspectorClass()
{
    KIInspectorRegistry::registerInspectorClass(QStringLiteral("DocumentMetadataInspector"),
                                                [] { return Ref<KIInspector>(makeRef<DocumentMetadataInspector>()); });
}

QString DocumentMetadataInspector::label() const { return KMLocalizedString(QStringLiteral("Document Data")); }

bool DocumentMetadataInspector::mayInspectObject(const KIInspectedObject& object) const
{
    return object.as<GraphDocument>() != nullptr;
}

GraphDocument* DocumentMetadataInspector::document() const { return firstOtherInspected<GraphDocument>(); }

// No document and no stored value both give an empty string, so the fields are cleared in either
// case.
QString DocumentMetadataInspector::metaStringForKey(const QString& key) const
{
    const GraphDocument* doc = document();
    return doc ? doc->userData().value(key).toString() : QString();
}

// ---- The view -------------------------------------------------------------------------------

void DocumentMetadataInspector::buildView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("DocumentData"));
    const auto localized = [](const char* text) { return KMLocalizedString(QString::fromUtf8(text)); };
    m_copyrightText = new QLabel(localized("Copyright:"), view);
    m_versionText = new QLabel(localized("Version:"), view);
    m_subjectText = new QLabel(localized("Subject:"), view);
    m_descriptionText = new QLabel(localized("Description:"), view);
    m_commentsText = new QLabel(localized("Comments:"), view);
    m_copyrightField = new KMAbstractTextField(view);
    m_versionField = new KMAbstractTextField(view);
    m_subjectField = new KMAbstractTextField(view);
    m_descriptionField = new KMAbstractTextField(view);
    m_commentTextView = new CommentsView(this, view);
    m_commentTextView->setMaximumHeight(90);
    m_tablePopUp = new QComboBox(view);
    m_stringTable = new QTableWidget(0, 1, view);
    m_stringTable->horizontalHeader()->hide();
    m_stringTable->horizontalHeader()->setStretchLastSection(true);
    m_stringTable->verticalHeader()->hide();
    m_stringTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_stringTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_addButton = new QPushButton(QStringLiteral("+"), view);
    m_deleteButton = new QPushButton(QStringLiteral("\u2212"), view);

    auto* layout = new QVBoxLayout(view);
    auto* fields = new QGridLayout;
    int row = 0;
    for (auto [caption, field] : {std::pair{m_copyrightText.data(), m_copyrightField.data()}, {m_versionText.data(), m_versionField.data()},
                                  {m_subjectText.data(), m_subjectField.data()}, {m_descriptionText.data(), m_descriptionField.data()}}) {
        fields->addWidget(caption, row, 0);
        fields->addWidget(field, row++, 1);
    }
    layout->addLayout(fields);
    layout->addWidget(m_commentsText);
    layout->addWidget(m_commentTextView);
    layout->addWidget(m_tablePopUp);
    layout->addWidget(m_stringTable, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_deleteButton);
    layout->addLayout(buttons);
    setInspectionView(view);
}

bool DocumentMetadataInspector::loadNib(const QString&)
{
    buildView();
    QObject* context = inspectionView();
    for (KMAbstractTextField* field : {m_copyrightField.data(), m_versionField.data(), m_subjectField.data(), m_descriptionField.data()})
        QObject::connect(field, &KMAbstractTextField::action, context, unlessUpdating(m_updating, [this, field] { textFieldAction(field); }));
    // An edit begins with the first change of text, not with the focus, so passing through the
    // view without typing stores nothing. Text set by update() also sends this signal, but
    // m_updating is raised then.
    QObject::connect(m_commentTextView, &QPlainTextEdit::textChanged, context, unlessUpdating(m_updating, [this] { textDidBeginEditing(); }));
    QObject::connect(m_tablePopUp, &QComboBox::activated, context, unlessUpdating(m_updating, [this] { tablePopUpAction(); }));
    // The table sends this when reloadTable fills it as well as when the user edits a cell.
    // Without the test, each filled row would be written back to the document.
    QObject::connect(m_stringTable, &QTableWidget::itemChanged, context, [this](QTableWidgetItem* item) {
        if (!m_updating)
            setObjectValue(item->text(), item->row());
    });
    // Not held back during a refresh: it writes nothing to the document, and the buttons must
    // follow the selection.
    QObject::connect(m_stringTable, &QTableWidget::itemSelectionChanged, context, [this] { updateAddRemoveButtons(); });
    QObject::connect(m_addButton, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { addButtonAction(); }));
    QObject::connect(m_deleteButton, &QPushButton::clicked, context, unlessUpdating(m_updating, [this] { deleteButtonAction(); }));
    return true;
}

void DocumentMetadataInspector::awakeFromNib()
{
    // Refreshed when the inspection is renewed (a document change renews it), not on every
    // canvas or graphic change.
    m_tablePopUp->clear();
    const std::pair<QString, const char*> lists[] = {{AuthorsKey, "Authors"},
                                                     {OrganizationsKey, "Organizations"},
                                                     {LanguagesKey, "Languages"},
                                                     {KeywordsKey, "Keywords"},
                                                     {ProjectsKey, "Projects"}};
    // The key travels as the item's data, so finding the current list does not depend on the
    // translated title or the order of items.
    for (const auto& [key, name] : lists)
        m_tablePopUp->addItem(KMLocalizedString(QString::fromUtf8(name)), key);
}

QString DocumentMetadataInspector::currentListKey() const
{
    // Empty until the view is built.
    return m_tablePopUp ? m_tablePopUp->currentData().toString() : QString();
}

QStringList DocumentMetadataInspector::currentList() const
{
    const GraphDocument* doc = document();
    return doc ? stringsOf(doc->userData().value(currentListKey())) : QStringList();
}

// ---- Refresh --------------------------------------------------------------------------------

void DocumentMetadataInspector::update()
{
    if (!m_tablePopUp)
        return;
    // An open comments edit ends in its own document before the view shows another's comments:
    // ended later, it would store the other document's text in the first.
    if (m_isEditing)
        textDidEndEditing();
    // Raised only after an open comments edit has been stored, and before the first control is
    // filled.
    QScopedValueRollback<bool> updating(m_updating, true);
    const bool has = document() != nullptr;
    for (QLabel* caption : {m_copyrightText.data(), m_versionText.data(), m_subjectText.data(), m_descriptionText.data(), m_commentsText.data()})
        changeColorAsIfEnabledStateWas(caption, has);
    for (QWidget* control : {static_cast<QWidget*>(m_copyrightField.data()), static_cast<QWidget*>(m_versionField.data()),
                             static_cast<QWidget*>(m_subjectField.data()), static_cast<QWidget*>(m_descriptionField.data()),
                             static_cast<QWidget*>(m_tablePopUp.data())})
        control->setEnabled(has);
    m_copyrightField->setStringValue(metaStringForKey(CopyrightKey));
    m_versionField->setStringValue(metaStringForKey(VersionKey));
    m_subjectField->setStringValue(metaStringForKey(SubjectKey));
    m_descriptionField->setStringValue(metaStringForKey(DescriptionKey));
    // Without a document the comments cannot be edited.
    m_commentTextView->setReadOnly(!textShouldBeginEditing());
    const QString comments = metaStringForKey(CommentsKey);
    // Setting the text, even to the same words, would move the cursor to the start and drop the
    // view's own undo history.
    if (m_commentTextView->toPlainText() != comments)
        m_commentTextView->setPlainText(comments);
    reloadTable();
    updateAddRemoveButtons();
}

void DocumentMetadataInspector::reloadTable()
{
    // Raised here as well because the add and delete actions call this method outside update().
    // Inside update() the rollback puts back true, so the outer guard holds.
    QScopedValueRollback<bool> updating(m_updating, true);
    const QStringList list = currentList();
    // A refresh that finds the rows as they are keeps the row being edited and the selection:
    // the refresh that follows adding a row would otherwise close the editor it opened.
    bool same = m_stringTable->rowCount() == list.size();
    // The rows are compared only if the counts agree; a cell without an item counts as different.
    for (int row = 0; same && row < list.size(); ++row)
        same = m_stringTable->item(row, 0) && m_stringTable->item(row, 0)->text() == list[row];
    if (same)
        return;
    m_stringTable->clearContents();
    m_stringTable->setRowCount(int(list.size()));
    // The table takes ownership of the new items; clearContents has already deleted the old ones.
    for (int row = 0; row < list.size(); ++row)
        m_stringTable->setItem(row, 0, new QTableWidgetItem(list[row]));
}

void DocumentMetadataInspector::updateAddRemoveButtons()
{
    const bool has = document() != nullptr;
    m_addButton->setEnabled(has);
    // Deleting needs a selected row as well as a document.
    m_deleteButton->setEnabled(has && !m_stringTable->selectionModel()->selectedRows().isEmpty());
}

// ---- Write-back -----------------------------------------------------------------------------

void DocumentMetadataInspector::textFieldAction(QWidget* sender)
{
    GraphDocument* doc = document();
    if (!doc)
        return;
    // A sender that is none of the first three is taken to be the description field, so a new
    // field needs a branch of its own here.
    const QString key = sender == m_subjectField     ? SubjectKey
                        : sender == m_copyrightField ? CopyrightKey
                        : sender == m_versionField   ? VersionKey
                                                     : DescriptionKey;
    // The cast is unchecked, so the sender must be a line edit.
    const QString text = static_cast<QLineEdit*>(sender)->text();
    QVariantMap userData = doc->userData();
    // Emptying a field removes its key instead of storing an empty string. If the key was not
    // there, the document is not touched at all.
    if (text.isEmpty()) {
        if (!userData.remove(key))
            return; // nothing was stored, and nothing is
    } else {
        userData.insert(key, text);
    }
    doc->setUserData(userData);
}

void DocumentMetadataInspector::tablePopUpAction()
{
    // The full refresh is used, so choosing another list also stores an open comments edit.
    update();
}

void DocumentMetadataInspector::textDidBeginEditing()
{
    // Runs on each change of text, but only the first one records the document; later changes
    // belong to the same edit.
    if (m_isEditing)
        return;
    // The reference keeps this document until the edit is stored, even if the inspection moves to
    // another one meanwhile. Without a document no edit is opened.
    m_savedDocument = Ref<GraphDocument>(document());
    m_isEditing = m_savedDocument.get() != nullptr;
}

void DocumentMetadataInspector::textDidEndEditing()
{
    if (!m_isEditing)
        return;
    // Cleared before the document is written. If storing leads to a refresh, update() then finds
    // no open edit and does not come back in here.
    m_isEditing = false;
    const Ref<GraphDocument> edited = std::move(m_savedDocument);
    m_savedDocument = Ref<GraphDocument>();
    QVariantMap userData = edited->userData();
    // Unlike the text fields, emptied comments are stored as an empty string and keep their key.
    userData.insert(CommentsKey, m_commentTextView->toPlainText());
    edited->setUserData(userData);
}

void DocumentMetadataInspector::storeList(const QStringList& list)
{
    GraphDocument* doc = document();
    if (!doc)
        return;
    QVariantMap userData = doc->userData();
    QVariantList strings; // property lists hold arrays of values
    for (const QString& string : list)
        strings.append(string);
    // The list goes under the key chosen in the pop-up at this moment, replacing the whole stored
    // list.
    userData.insert(currentListKey(), strings);
    doc->setUserData(userData);
}

void DocumentMetadataInspector::setObjectValue(const QString& value, int row)
{
    // An item that is not in the table reports row -1.
    if (row < 0)
        return;
    QStringList list = currentList();
    // A row past the end adds the value at the end: with three strings stored, row 5 becomes index
    // 3.
    if (row < list.size())
        list[row] = value;
    else
        list.append(value);
    storeList(list);
}

void DocumentMetadataInspector::addButtonAction()
{
    if (!document())
        return;
    QStringList list = currentList();
    // The blank string is stored first, so the new row exists in the document before its editor
    // opens. Committing the editor then reaches setObjectValue, which replaces the blank.
    list.append(QString());
    storeList(list);
    m_stringTable->window()->activateWindow();
    m_stringTable->setFocus(Qt::OtherFocusReason);
    // The row must be in the table before it can be selected and edited. If storing has already
    // refreshed the table, this call finds the same rows and changes nothing.
    reloadTable();
    // With two strings before the addition the table now has three rows, so the new one is row 2.
    // An empty table gives -1 and opens no editor.
    const int last = m_stringTable->rowCount() - 1;
    if (last >= 0) {
        m_stringTable->selectRow(last);
        m_stringTable->setCurrentCell(last, 0);
        m_stringTable->editItem(m_stringTable->item(last, 0));
    }
    updateAddRemoveButtons();
}

void DocumentMetadataInspector::deleteButtonAction()
{
    GraphDocument* doc = document();
    if (!doc || !doc->userData().contains(currentListKey()))
        return;
    QStringList list = currentList();
    const QModelIndexList selected = m_stringTable->selectionModel()->selectedRows();
    // The selection belongs to the table and the list to the document, so the row is checked
    // against the list before it is removed.
    if (selected.isEmpty() || selected.first().row() >= list.size())
        return;
    list.removeAt(selected.first().row());
    // Deleting the last string stores an empty list; the key itself stays in the user data.
    storeList(list);
    reloadTable();
    updateAddRemoveButtons();
}
