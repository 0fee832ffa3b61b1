#pragma once
// The General pane of the preference window: the template new documents start from, the
// autosave interval, reopening documents and a first document at launch, what Return and Tab
// do while text is edited in a graphic, small handles, clicking through unfilled shapes, mouse
// tips and graphic identifiers in the graphics list.
#include "KytoAppKit/KAPreferenceClient.h"

#include <QList>

#include "document/ResourceReference.h"

class QButtonGroup;
class QCheckBox;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

class KMGeneralPreferences : public KAPreferenceClient {
    Q_OBJECT
public:
    explicit KMGeneralPreferences(QWidget* parent = nullptr);
    ~KMGeneralPreferences() override;

    // What the autosave controls show for an interval (seconds; below 1 is off).
    struct AutosaveDisplay {
        bool checked;
        bool stepperEnabled;
        int stepperValue;    // whole seconds
        QString minutesText; // "%d minute(s)"
        bool minutesEnabled; // drawn in the enabled or the disabled text colour
    };
    static AutosaveDisplay autosaveDisplay(float interval);
    // The hints under the Return and Tab choices: what the Option variant of the key does.
    static QString returnHint(bool returnInsertsNewline);
    static QString tabHint(bool tabInsertsTab);

    void updateUI() override;
    void restoreDefaultsNoPrompt() override;
    QStringList defaultKeys() const override;

    // The controls' actions.
    void autosaveCheckboxAction();
    void autosaveStepperAction();
    void returnNewlineMatrixAction();
    void tabMatrixAction();
    void showGraphicIDsButtonAction();
    // Stores a check box's state under its key and refreshes.
    void checkboxAction(QCheckBox* box, const QString& key);

    // The template sheet: the categories, the templates of the chosen one, OK and Customize.
    void templateChooseButtonAction();
    void updateSourceList();
    void updateReferenceMatrix();
    void okayAction();
    void cancelAction();
    void customize();
    QDialog* templateWindow() const { return m_templateWindow; }

    // The controls, for the window and for tests.
    QCheckBox* autosaveCheckbox() const { return m_autosaveCheckbox; }
    QSpinBox* autosaveStepper() const { return m_autosaveStepper; }
    QLabel* minutesField() const { return m_minutesField; }
    QRadioButton* returnNewlineRow(int row) const { return row == 0 ? m_returnInserts : m_returnEnds; }
    QRadioButton* tabRow(int row) const { return row == 0 ? m_tabInserts : m_tabMovesOn; }
    QLabel* returnText() const { return m_returnText; }
    QLabel* tabText() const { return m_tabText; }
    QCheckBox* showGraphicIDsButton() const { return m_showGraphicIDs; }
    QRadioButton* useTemplateRow() const { return m_useTemplate; }
    QListWidget* sourceList() const { return m_sourceList; }
    QListWidget* templateView() const { return m_templateView; }

private:
    void unitsChanged();
    QCheckBox* addCheckbox(const QString& title, const QString& key);
    // The template of the selected tile; null without one.
    Ref<ResourceReference> selectedTemplate() const;

    QRadioButton* m_askForTemplate = nullptr;
    QRadioButton* m_useTemplate = nullptr;
    QPushButton* m_templateChooseButton = nullptr;
    QRadioButton* m_returnInserts = nullptr;
    QRadioButton* m_returnEnds = nullptr;
    QRadioButton* m_tabInserts = nullptr;
    QRadioButton* m_tabMovesOn = nullptr;
    QLabel* m_returnText = nullptr;
    QLabel* m_tabText = nullptr;
    QCheckBox* m_autosaveCheckbox = nullptr;
    QSpinBox* m_autosaveStepper = nullptr;
    QLabel* m_minutesField = nullptr;
    QCheckBox* m_showGraphicIDs = nullptr;
    QList<QPair<QCheckBox*, QString>> m_checkboxes; // each box with its key
    QDialog* m_templateWindow = nullptr;
    QListWidget* m_sourceList = nullptr;
    QListWidget* m_templateView = nullptr;
    QList<ResourceCategory> m_resources;
    QList<Ref<ResourceReference>> m_shownTemplates; // the tiles, in order
    bool m_refreshQueued = false;
};
