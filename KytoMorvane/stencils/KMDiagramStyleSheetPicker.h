#pragma once
// The sheet on a document window that gives the window's current canvas a diagram style, or
// takes it away: Choose applies the selected style to exactly that canvas as one undoable step,
// Unset removes the canvas's style. Held by the window controller, which lets go of it through
// invalidate() before it goes.
#include "stencils/KMResourceSelectionMatrixDelegate.h"

#include "document/ResourceReference.h"

#include <QObject>
#include <QPointer>

class KMModel;
class KMResourceSelectionMatrix;
class MorvaneWindowController;
class QDialog;
class QListWidget;
class QPushButton;

class KMDiagramStyleSheetPicker : public QObject, public KMResourceSelectionMatrixDelegate {
public:
    explicit KMDiagramStyleSheetPicker(MorvaneWindowController* gwc);
    ~KMDiagramStyleSheetPicker() override;

    // Rescans the diagram styles and shows the sheet on the window, the canvas's style selected.
    void runModalPicker();
    void updateSourceList();
    void updateReferenceMatrix();
    void sourceListAction(QObject* sender);
    void resourceSelectionChanged(KMResourceSelectionMatrix* matrix) override;
    void okayAction(QObject* sender) override;
    void unsetAction(QObject* sender);
    void cancelAction(QObject* sender);
    void helpButtonAction(QObject* sender);
    // Closes the sheet once it has ended.
    void manageStencilsSheetDidEnd(int returnCode);
    // Forgets the window controller; the sheet then does nothing more.
    void invalidate();

    QDialog* sheet() const { return m_sheet; }
    bool isSheetVisible() const;
    KMResourceSelectionMatrix* templateView() const { return m_templateView; }
    QListWidget* sourceList() const { return m_sourceList; }
    QPushButton* chooseButton() const { return m_chooseButton; }
    QPushButton* unsetButton() const { return m_unsetButton; }
    const QList<ResourceCategory>& resources() const { return m_resources; }

private:
    void loadSheet();
    KMModel* currentCanvas() const;
    // Gives the current canvas the style (none removes it) as one undo step.
    void applyToCurrentCanvas(ResourceReference* style);
    void endSheet(int returnCode);

    MorvaneWindowController* m_gwc = nullptr; // not owned; cleared by invalidate()
    QPointer<QDialog> m_sheet;                // a child of the document window
    KMResourceSelectionMatrix* m_templateView = nullptr;
    QListWidget* m_sourceList = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_unsetButton = nullptr;
    QList<ResourceCategory> m_resources;
};
