#pragma once
// The document metadata pane: the descriptive metadata kept in the inspected document's user data
// under the search index's attribute names: version, copyright, subject, description, comments,
// and five lists of strings (authors, organizations, languages, keywords, projects). A comments
// edit is always stored in the document it began on.
#include "inspectors/InspectorPanel.h"

#include "inspectors/KMAbstractTextField.h"

#include "KytoFoundation/Ref.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

class DocumentMetadataInspector : public InspectorPanel {
public:
    // The metadata keys of the user data.
    static const QString VersionKey;       // "kMDItemVersion"
    static const QString CopyrightKey;     // "kMDItemCopyright"
    static const QString SubjectKey;       // "kMDItemSubject"
    static const QString DescriptionKey;   // "kMDItemDescription"
    static const QString CommentsKey;      // "kMDItemComments"
    static const QString AuthorsKey;       // "kMDItemAuthors"
    static const QString OrganizationsKey; // "kMDItemOrganizations"
    static const QString LanguagesKey;     // "kMDItemLanguages"
    static const QString KeywordsKey;      // "kMDItemKeywords"
    static const QString ProjectsKey;      // "kMDItemProjects"

    DocumentMetadataInspector();
    ~DocumentMetadataInspector() override;

    // Makes the pane's class known to the inspector registry under "DocumentMetadataInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("DocumentData"); }
    QString label() const override;
    bool mayInspectObject(const KIInspectedObject& object) const override;
    std::optional<bool> shouldBeDimmed() const override { return document() == nullptr; }
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    void update() override;

    GraphDocument* document() const;
    // The document's user-data value for key, or the empty string.
    QString metaStringForKey(const QString& key) const;
    // The key of the list the table shows.
    QString currentListKey() const;

    // ---- Actions ----
    void textFieldAction(QWidget* sender);
    void tablePopUpAction();
    void addButtonAction();
    void deleteButtonAction();
    void updateAddRemoveButtons();
    // The comments view.
    bool textShouldBeginEditing() const { return document() != nullptr; }
    void textDidBeginEditing();
    void textDidEndEditing();
    bool isEditingComments() const { return m_isEditing; }
    // A table cell was edited.
    void setObjectValue(const QString& value, int row);

    // ---- The pane's controls (made with the view) ----
    KMAbstractTextField* copyrightField() const { return m_copyrightField; }
    KMAbstractTextField* versionField() const { return m_versionField; }
    KMAbstractTextField* subjectField() const { return m_subjectField; }
    KMAbstractTextField* descriptionField() const { return m_descriptionField; }
    QPlainTextEdit* commentTextView() const { return m_commentTextView; }
    QComboBox* tablePopUp() const { return m_tablePopUp; }
    QTableWidget* stringTable() const { return m_stringTable; }
    QPushButton* addButton() const { return m_addButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }

private:
    void buildView();
    QStringList currentList() const;
    // Stores list under the current list's key in a copy of the user data.
    void storeList(const QStringList& list);
    void reloadTable();

    QPointer<QLabel> m_copyrightText;
    QPointer<QLabel> m_versionText;
    QPointer<QLabel> m_subjectText;
    QPointer<QLabel> m_descriptionText;
    QPointer<QLabel> m_commentsText;
    QPointer<KMAbstractTextField> m_copyrightField;
    QPointer<KMAbstractTextField> m_versionField;
    QPointer<KMAbstractTextField> m_subjectField;
    QPointer<KMAbstractTextField> m_descriptionField;
    QPointer<QPlainTextEdit> m_commentTextView;
    QPointer<QComboBox> m_tablePopUp;
    QPointer<QTableWidget> m_stringTable;
    QPointer<QPushButton> m_addButton;
    QPointer<QPushButton> m_deleteButton;
    bool m_isEditing = false;
    Ref<GraphDocument> m_savedDocument; // held while a comments edit is open
    bool m_updating = false;            // controls set by update send no actions
};
