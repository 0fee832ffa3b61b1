#pragma once
// The Tools pane of the preference window: the tools in a table to reorder by dragging and to
// give one-character hot keys (conflicting ones in red), how long a chosen tool stays active,
// whether Option-click on a tool inspects it, and what double clicks do to lines.
#include "KytoAppKit/KAPreferenceClient.h"

#include <QVariant>

class KMModeTableView;
class KMTool;
class QButtonGroup;
class QLabel;

class KMModePreferences : public KAPreferenceClient {
    Q_OBJECT
public:
    explicit KMModePreferences(QWidget* parent = nullptr);
    ~KMModePreferences() override;

    static constexpr int kNameColumn = 0;
    static constexpr int kImageColumn = 1;
    static constexpr int kHotKeyColumn = 2;
    // The private type of the table's row drags.
    static const QString DragType; // "MyPrivateTableViewDataType"

    // A drop onto a row is a drop above the next row.
    static int validatedDropRow(int proposedRow, bool ontoRow);
    // Where a tool dragged from sourceRow lands for a drop above dropRow.
    static int targetRowForDrop(int sourceRow, int dropRow);

    void updateUI() override;
    void valuesHaveChanged() override;
    void restoreDefaultsNoPrompt() override;
    QStringList defaultKeys() const override;

    // Stores the hot key of the row's tool ("Space" stands for a space, an empty value for none;
    // a value that is not text beeps), redraws and announces it.
    void setHotKey(int row, const QVariant& value);
    // Whether another tool has the row's tool's hot key.
    bool isRowInConflict(int row) const;
    // Moves the tool at sourceRow to the drop above dropRow, stores the order and announces it.
    void acceptDrop(int sourceRow, int dropRow);
    // "Tool Ordering" = the class names of the tools in their order.
    void saveOrderPreferences();
    // The hints bound to the line choices.
    QString lineCreationText() const;
    QString lineEditingText() const;

    KMModeTableView* toolTable() const { return m_toolTable; }
    QButtonGroup* optionToInspectMatrix() const { return m_optionToInspect; }
    QButtonGroup* persistentMatrix() const { return m_persistent; }
    QButtonGroup* lineCreationMatrix() const { return m_lineCreation; }
    QButtonGroup* lineEditingMatrix() const { return m_lineEditing; }
    // Fills the rows from the tool manager's tools.
    void reloadTable();

private:
    QButtonGroup* addMatrix(const QString& title, const QStringList& rows, QLabel* hint = nullptr);
    KMTool* toolAtRow(int row) const;

    KMModeTableView* m_toolTable = nullptr;
    QButtonGroup* m_optionToInspect = nullptr;
    QButtonGroup* m_persistent = nullptr;
    QButtonGroup* m_lineCreation = nullptr;
    QButtonGroup* m_lineEditing = nullptr;
    QLabel* m_lineCreationHint = nullptr;
    QLabel* m_lineEditingHint = nullptr;
};
