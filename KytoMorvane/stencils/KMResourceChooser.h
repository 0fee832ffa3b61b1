#pragma once
// What the new-template and new-diagram-style choosers share: a floating window with the category
// list ("All" over the categories, indented) beside a tile matrix, and Help, Customize, Cancel and
// Choose. Choose starts an untitled copy of the chosen file; Customize opens the user's own file
// itself (the application's own files only as a copy). The category-list steps are also the
// diagram-style sheet's.
#include "stencils/KMResourceSelectionMatrixDelegate.h"

#include "document/ResourceReference.h"

#include <QObject>

#include <functional>

class KMAbstractDocument;
class QBoxLayout;
class KMResourceSelectionMatrix;
class QListWidget;
class QPushButton;
class QWidget;

class KMResourceChooser : public QObject, public KMResourceSelectionMatrixDelegate {
public:
    static constexpr QSize kWindowSize{720, 480}; // points
    static constexpr int kSourceListWidth = 170;   // points

    ~KMResourceChooser() override;

    // Rescans the library and shows the window, the remembered tile selected; returns at once.
    void runModal();

    void updateSourceList();
    void updateReferenceMatrix();
    void sourceListAction(QObject* sender);
    void resourceSelectionChanged(KMResourceSelectionMatrix* matrix) override;
    void okayAction(QObject* sender) override;
    void customizeAction(QObject* sender);
    void cancelAction(QObject* sender);
    void helpButtonAction(QObject* sender);

    QWidget* window() const { return m_window; }
    bool isVisible() const;
    KMResourceSelectionMatrix* templateView() const { return m_templateView; }
    QListWidget* sourceList() const { return m_sourceList; }
    QPushButton* customizeButton() const { return m_customizeButton; }
    QPushButton* chooseButton() const { return m_chooseButton; }
    QPushButton* helpButton() const { return m_helpButton; }
    const QList<ResourceCategory>& resources() const { return m_resources; }
    ResourceReference* lastReference() const { return m_lastReference.get(); }
    void setLastReference(const Ref<ResourceReference>& reference) { m_lastReference = reference; }
    Ref<ResourceReference> selectedReference() const;

    // The category list's rows: "All" unindented, then each category's name indented.
    static void fillSourceList(QListWidget* list, const QList<ResourceCategory>& categories);
    // The references a row shows: a category's, or (row 0, or none) all of them in order.
    static QList<Ref<ResourceReference>> referencesForRow(const QList<ResourceCategory>& categories, int row);
    // The pickers' category list (one column drawn by the template picker's cells) beside a
    // scrolled tile matrix, added to rows; a click in the list calls sourceListAction.
    struct ListAndTiles {
        QListWidget* sourceList = nullptr;
        KMResourceSelectionMatrix* matrix = nullptr;
    };
    // A button of the pickers' button row: it never takes Return from the default button.
    static QPushButton* addButton(QBoxLayout* buttons, QWidget* parent, QObject* context, const char* title,
                                  const std::function<void(QObject*)>& action);
    static ListAndTiles addListAndTiles(QBoxLayout* rows, QWidget* parent, KMResourceSelectionMatrixDelegate* delegate,
                                        QObject* context, const std::function<void()>& sourceListAction);

protected:
    KMResourceChooser() = default;

    // The kind's library, rescanned.
    virtual void rescan() const = 0;
    virtual QList<ResourceCategory> referencesAndCategories() const = 0;
    // The reference selected when none is remembered; null for none.
    virtual Ref<ResourceReference> defaultReference() const = 0;
    // An untitled copy of the reference's file, shown.
    virtual void copyAndEdit(const Ref<ResourceReference>& reference) const = 0;
    virtual QString helpAnchor() const = 0;
    virtual QString windowTitle() const = 0;

private:
    void loadWindow();
    bool isInLibrary(const ResourceReference* reference) const;

    QWidget* m_window = nullptr; // lives as long as the chooser, which lives until the process ends
    KMResourceSelectionMatrix* m_templateView = nullptr;
    QListWidget* m_sourceList = nullptr;
    QPushButton* m_customizeButton = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QList<ResourceCategory> m_resources;
    // Kept so that it can be told apart from the library's current references after a rescan.
    Ref<ResourceReference> m_lastReference;
};
