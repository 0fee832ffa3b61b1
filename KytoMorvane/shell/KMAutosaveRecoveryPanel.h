#pragma once
// The panel shown at launch when an earlier run ended before its edited documents were saved or
// closed: it lists their autosaved copies (name, when autosaved), every one checked. Restore
// opens the checked copies, Discard deletes them; the unchecked ones, and all of them after
// Later, are offered again at the next launch.
#include "shell/KMAutosaveStore.h"

#include <QDialog>

class QListWidget;
class QPushButton;

class KMAutosaveRecoveryPanel : public QDialog {
public:
    enum Choice { Later, Restore, Discard };

    explicit KMAutosaveRecoveryPanel(const QList<KMAutosaveStore::LeftCopy>& copies, QWidget* parent = nullptr);

    // What the user chose, and for which copies (indexes into the list given).
    Choice choice() const { return m_choice; }
    QList<int> checkedCopies() const;

    QListWidget* copyList() const { return m_list; }
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* laterButton() const { return m_later; }

private:
    void choose(Choice choice);

    QListWidget* m_list = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_later = nullptr;
    Choice m_choice = Later;
};
