/*
 * Builds a dialog with one checkable row per autosaved copy and three buttons that record a choice
 * and close it. Rows keep the order of the list passed in, which is what lets checkedCopies return
 * row numbers as indexes into that list. The caller reads choice() and checkedCopies() after the
 * dialog has closed; the panel itself touches no files.
 */
#include "shell/KMAutosaveRecoveryPanel.h"

#include "shell/KytoMorvaneBundle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

KMAutosaveRecoveryPanel::KMAutosaveRecoveryPanel(const QList<KMAutosaveStore::LeftCopy>& copies, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(KMLocalizedString(QStringLiteral("Recover Documents")));
    auto* rows = new QVBoxLayout(this);
    auto* message = new QLabel(KMLocalizedString(QStringLiteral(
                                   "The program ended before these documents were saved or closed. Their autosaved "
                                   "versions can be opened again.")),
                               this);
    message->setWordWrap(true);
    rows->addWidget(message);

    m_list = new QListWidget(this);
    const QLocale locale;
    for (const KMAutosaveStore::LeftCopy& copy : copies) {
        const QString when = locale.toString(copy.saved, QLocale::ShortFormat);
        // Giving the list as parent appends the item. Both values go in with one arg call, so a
        // document name that contains "%2" is not taken for the placeholder of the date.
        auto* item = new QListWidgetItem(KMLocalizedString(QStringLiteral("%1 \u2014 autosaved %2")).arg(copy.displayName, when), m_list);
        // Without the selectable flag, a row can be checked but not highlighted, so the check mark
        // is the one sign of what a button will act on.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setToolTip(copy.originalURL.isLocalFile() ? copy.originalURL.toLocalFile()
                                                        : KMLocalizedString(QStringLiteral("Never saved")));
    }
    rows->addWidget(m_list);

    auto* buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(KMLocalizedString(QStringLiteral("Restore")), QDialogButtonBox::AcceptRole);
    m_discard = buttons->addButton(KMLocalizedString(QStringLiteral("Discard")), QDialogButtonBox::DestructiveRole);
    m_later = buttons->addButton(KMLocalizedString(QStringLiteral("Later")), QDialogButtonBox::RejectRole);
    m_restore->setDefault(true);
    rows->addWidget(buttons);
    // The buttons are connected one by one because the box's accepted and rejected signals would
    // not report the destructive button.
    connect(m_restore, &QPushButton::clicked, this, [this] { choose(Restore); });
    connect(m_discard, &QPushButton::clicked, this, [this] { choose(Discard); });
    connect(m_later, &QPushButton::clicked, this, [this] { choose(Later); });
    // A button acts only on the copies checked: none checked leaves nothing to do.
    const auto updateButtons = [this] {
        const bool any = !checkedCopies().isEmpty();
        m_restore->setEnabled(any);
        m_discard->setEnabled(any);
    };
    // Connected after the rows are filled, so building them triggers no updates; the direct call
    // that follows sets the initial state, which is disabled for an empty list. Later stays
    // enabled throughout.
    connect(m_list, &QListWidget::itemChanged, this, updateButtons);
    updateButtons();
}

QList<int> KMAutosaveRecoveryPanel::checkedCopies() const
{
    // With rows 0 and 2 checked out of three, the result is 0, 2.
    QList<int> checked;
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->checkState() == Qt::Checked)
            checked << row;
    return checked;
}

void KMAutosaveRecoveryPanel::choose(Choice choice)
{
    // Stored before the dialog closes, since closing returns control to the caller. Restore and
    // Discard both accept, so the dialog's result alone cannot tell them apart. Escape or the
    // close box skips this method and leaves the initial Later.
    m_choice = choice;
    if (choice == Later)
        reject();
    else
        accept();
}
