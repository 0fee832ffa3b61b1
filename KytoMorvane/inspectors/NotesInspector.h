#pragma once
// The notes pane: the notes of the selected graphics (shown when they agree, a mixed placeholder
// otherwise; typing gives every unlocked graphic the whole text, one undo step per edit) and
// their user data: keys every graphic has first, in bold, then keys only some have, each with
// its value or a mixed placeholder, and a ghost row that adds a key. Locked graphics are left
// alone by every edit. A refresh never disturbs an edit in progress.
#include "inspectors/InspectorPanel.h"
#include "inspectors/KMNotesTable.h"
#include "inspectors/KMNotesTextView.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStringList>
#include <QVariantMap>

class NotesTableModel;

// Stands for a value the graphics disagree on; never written to a graphic.
extern const QString __morvaneMixedStringValue; // "__*MORVANE MIXED VALUE*__"

class NotesInspector : public InspectorPanel, public KMNotesTableDelegate {
public:
    // The divider between the notes and the table stays within these (points from the top).
    static constexpr int kDividerMinimum = 25;
    static constexpr int kDividerMaximum = 150;
    static constexpr qreal kTableFontSize = 11; // points

    NotesInspector();
    ~NotesInspector() override;

    // Makes the pane's class known to the inspector registry under "NotesInspector".
    static void registerInspectorClass();

    QString nibName() const override { return QStringLiteral("Notes"); }
    QString label() const override;
    bool loadNib(const QString& nibName) override;
    void awakeFromNib() override;
    std::optional<bool> shouldBeDimmedForObjects(const KIInspectedObjects& objects) const override;
    void update() override;
    void updateNotes();
    void updateMetaData();
    void updateAddRemoveButtons();

    // ---- The notes view's editing ----
    void textDidBeginEditing();
    void textDidChange();
    void textDidEndEditing();

    // ---- The table's data ----
    int numberOfRows() const;
    QVariant objectValue(int column, int row) const;
    void setObjectValue(const QString& value, int column, int row);
    // Common keys in bold; other rows dark grey, black when selected.
    QFont fontForRow(int row) const;
    QColor textColorForRow(int row, bool selected) const;
    bool hasGhostRow() const override;
    bool removeRow(int row) override;
    void addButtonAction(QObject* sender) override;
    void removeButtonAction(QObject* sender) override;

    // The split view's limits, whatever is proposed.
    static int constrainMinCoordinate(int proposed) { Q_UNUSED(proposed); return kDividerMinimum; }
    static int constrainMaxCoordinate(int proposed) { Q_UNUSED(proposed); return kDividerMaximum; }

    static QString mixedNotesText();
    static QString mixedValuesText();
    // The name of keys made by the add button ("key" unless translated).
    static QString newKeyBaseName();

    const QStringList& sortedKeys() const { return m_sortedKeys; }
    const QStringList& uncommonSortedKeys() const { return m_uncommonSortedKeys; }
    const QVariantMap& commonObjectData() const { return m_commonObjectData; }
    const QVariantMap& uncommonObjectData() const { return m_uncommonObjectData; }
    QList<Graphic*> savedGraphics() const;

    KMNotesTextView* notesView() const { return m_notesView; }
    KMNotesTable* metaTable() const { return m_metaTable; }
    QPushButton* addButton() const { return m_addButton; }
    QSplitter* splitView() const { return m_splitView; }
    QLabel* notesField() const { return m_notesField; }
    QLabel* dataField() const { return m_dataField; }

private:
    void buildView();
    QList<Graphic*> unlockedSavedGraphics() const;
    // The key of a row and whether it is a common one; empty for the ghost row and beyond.
    QString keyForRow(int row, bool* common = nullptr) const;
    // Changes the user data of graphics as one named undo step on each of their undo managers.
    void changeUserData(const QList<Graphic*>& graphics, const char* undoKey,
                        const std::function<bool(QVariantMap& data)>& change);
    void reloadTable();
    void selectRowOfKey(const QString& key);

    QPointer<KMNotesTextView> m_notesView;
    QPointer<KMNotesTable> m_metaTable;
    QPointer<QPushButton> m_addButton;
    QPointer<QSplitter> m_splitView;
    QPointer<QLabel> m_notesField;
    QPointer<QLabel> m_dataField;
    NotesTableModel* m_model = nullptr; // owned by the table
    std::optional<QList<Ref<Graphic>>> m_savedGraphics;
    bool m_isEditing = false;
    bool m_textWasChanged = false;
    QVariantMap m_commonObjectData;
    QVariantMap m_uncommonObjectData;
    QStringList m_sortedKeys;
    QStringList m_uncommonSortedKeys;
    // The keys the table's rows showed at its last reload.
    QStringList m_shownKeys;
};
