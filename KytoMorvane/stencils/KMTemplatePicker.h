#pragma once
// The window in which the user picks the template a new document starts from, and in which the
// default template for new documents is set and cleared. One per process; its window is built
// on the first showing. It floats and is never modal: it goes away on Choose, Cancel, Open
// Existing, Edit and Customize, and whenever a document window loads.
#include "stencils/KMCustomReference.h"
#include "stencils/KMResourceSelectionMatrixDelegate.h"

#include "document/ResourceReference.h"

#include <QImage>
#include <QObject>


class KMResourceSelectionMatrix;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

class KMTemplatePicker : public QObject, public KMResourceSelectionMatrixDelegate {
    Q_OBJECT
public:
    // The three ways the picker shows.
    enum class Form { NewDocument, OpenUntitled, TemplateChooser };

    static KMTemplatePicker& sharedTemplatePicker();
    KMTemplatePicker(const KMTemplatePicker&) = delete;
    KMTemplatePicker& operator=(const KMTemplatePicker&) = delete;

    // File > New without a default template in force.
    void runModalNewDocumentPanel(QObject* sender = nullptr);
    // The first document, when the application starts with none.
    void runModelOpenUntitled();
    // The "Template Chooser", where the default template is set and cleared.
    void runModalTemplateChooserPanel();
    Form form() const { return m_form; }

    // Actions; sender is the control (null from code).
    void okayAction(QObject* sender) override;
    void cancelAction(QObject* sender);
    void openExistingAction(QObject* sender);
    void sourceListAction(QObject* sender);
    void makeDefaultAction(QObject* sender);
    void unsetDefaultAction(QObject* sender);
    void editTemplateAction(QObject* sender);
    void customizeAction(QObject* sender);
    void helpButtonAction(QObject* sender);
    // The entry for a blank document, the last tile of all templates: choosing it has the
    // document controller make a new document.
    const Ref<KMCustomReference>& blankEntry();
    static QImage blankPageImage();
    void resourceSelectionChanged(KMResourceSelectionMatrix* matrix) override;

    // Refresh steps.
    void updateTemplateList();
    void updateSourceList();
    void updateReferenceMatrix();
    void updateDefaultTemplateText();

    // The window and its controls; the window is null until the first showing.
    bool isWindowLoaded() const { return m_window != nullptr; }
    QWidget* window() const { return m_window; }
    bool isVisible() const;
    KMResourceSelectionMatrix* templateView() const { return m_templateView; }
    QListWidget* sourceList() const { return m_sourceList; }
    QCheckBox* dontShowThisPanel() const { return m_dontShowThisPanel; }
    QPushButton* makeDefaultButton() const { return m_makeDefaultButton; }
    QPushButton* customizeButton() const { return m_customizeButton; }
    QPushButton* editTemplateButton() const { return m_editTemplateButton; }
    QPushButton* openExistingButton() const { return m_openExistingButton; }
    QPushButton* unsetDefaultButton() const { return m_unsetDefaultButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* chooseButton() const { return m_chooseButton; }
    QPushButton* helpButton() const { return m_helpButton; }
    QLabel* windowAppearsText() const { return m_windowAppearsText; }
    QLabel* noDefaultText() const { return m_noDefaultText; }
    QLabel* defaultTemplateText() const { return m_defaultTemplateText; }
    bool isCloseButtonEnabled() const { return m_closeButtonEnabled; }
    const QList<ResourceCategory>& resources() const { return m_resources; }
    // The reference of the selected tile; null without one.
    Ref<ResourceReference> selectedReference() const;

private:
    KMTemplatePicker();
    void loadWindow();
    void show(Form form);
    // Hides the window; a user's Cancel with nothing else on screen ends the program.
    void orderOut();

    QWidget* m_window = nullptr; // lives until the process ends
    KMResourceSelectionMatrix* m_templateView = nullptr;
    QListWidget* m_sourceList = nullptr;
    QCheckBox* m_dontShowThisPanel = nullptr;
    QPushButton* m_makeDefaultButton = nullptr;
    QPushButton* m_customizeButton = nullptr;
    QPushButton* m_editTemplateButton = nullptr;
    QPushButton* m_openExistingButton = nullptr;
    QPushButton* m_unsetDefaultButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    Ref<KMCustomReference> m_blankEntry;
    QLabel* m_windowAppearsText = nullptr;
    QLabel* m_noDefaultText = nullptr;
    QLabel* m_defaultTemplateText = nullptr;
    QList<ResourceCategory> m_resources;
    Form m_form = Form::NewDocument;
    bool m_closeButtonEnabled = true;
};
