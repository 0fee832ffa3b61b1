/*
 * Runs the one shared find panel and turns its buttons into tagged actions on whatever target it
 * is given. A click goes through act, which looks the target up afresh, to performFindPanelAction,
 * which does the work and reports failure by its result, the status label or a beep. The fields
 * and check boxes are the only store of the search settings: a new pattern is read from them for
 * each search or replace-all.
 */
#include "KytoAppKit/KAFindPanel.h"

#include "KytoAppKit/KAFindControllerTarget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The QPointer turns null when the panel is deleted, so the next call to sharedFindPanel builds a
// new panel instead of handing out a dangling reference.
QPointer<KAFindPanel>& sharedPanel()
{
    static QPointer<KAFindPanel> panel;
    return panel;
}
} // namespace

KAFindPanel& KAFindPanel::sharedFindPanel()
{
    if (!sharedPanel())
        sharedPanel() = new KAFindPanel();
    return *sharedPanel();
}

// Answers without creating the panel, which sharedFindPanel would do.
bool KAFindPanel::exists() { return !sharedPanel().isNull(); }

KAFindPanel::KAFindPanel()
{
    setObjectName(QStringLiteral("FindPanel"));
    setWindowTitle(tr("Find"));
    // A panel: it stays up while the user works in the document window.
    setModal(false);
    // Closing the last document window can then end the program even while this panel is still
    // open.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_findField = new QLineEdit(this);
    m_findField->setObjectName(QStringLiteral("FindField"));
    m_replaceField = new QLineEdit(this);
    m_replaceField->setObjectName(QStringLiteral("ReplaceField"));
    m_ignoreCase = new QCheckBox(tr("Ignore case"), this);
    m_ignoreCase->setChecked(true);
    m_wholeWords = new QCheckBox(tr("Whole words"), this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FindStatus"));

    auto* fields = new QFormLayout;
    fields->addRow(tr("Find:"), m_findField);
    fields->addRow(tr("Replace with:"), m_replaceField);
    auto* options = new QHBoxLayout;
    options->addWidget(m_ignoreCase);
    options->addWidget(m_wholeWords);
    options->addStretch();
    options->addWidget(m_status);

    auto* buttons = new QHBoxLayout;
    const auto addButton = [this, buttons](const QString& title, int tag, const char* name) {
        auto* button = new QPushButton(title, this);
        button->setObjectName(QString::fromLatin1(name));
        // Otherwise a button that gets the focus would take over as the default button.
        button->setAutoDefault(false);
        // The tag is captured by value, since the click comes long after addButton has returned.
        connect(button, &QPushButton::clicked, this, [this, tag] { act(tag); });
        buttons->addWidget(button);
        return button;
    };
    addButton(tr("Replace All"), KAFindPanelActionReplaceAll, "ReplaceAllButton");
    addButton(tr("Replace"), KAFindPanelActionReplace, "ReplaceButton");
    addButton(tr("Replace && Find"), KAFindPanelActionReplaceAndFind, "ReplaceAndFindButton");
    addButton(tr("Previous"), KAFindPanelActionPrevious, "PreviousButton");
    addButton(tr("Next"), KAFindPanelActionNext, "NextButton")->setDefault(true);
    // Return in the find field finds the next match.
    connect(m_findField, &QLineEdit::returnPressed, this, [this] { act(KAFindPanelActionNext); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(options);
    layout->addLayout(buttons);
}

KAFindPattern KAFindPanel::pattern(bool backwards) const
{
    // The replacement text travels inside the pattern, because the replace-all calls pass the
    // target nothing else.
    KAFindPattern made(m_findField->text(), m_replaceField->text());
    made.setIgnoresCase(m_ignoreCase->isChecked());
    made.setWholeWords(m_wholeWords->isChecked());
    made.setBackwards(backwards);
    return made;
}

void KAFindPanel::setFindString(const QString& string) { m_findField->setText(string); }

void KAFindPanel::setReplaceString(const QString& string) { m_replaceField->setText(string); }

QString KAFindPanel::statusText() const { return m_status->text(); }

void KAFindPanel::act(int tag)
{
    // A target that was never set, one that is gone and an object without the find interface all
    // give null here and end in the same message.
    auto* target = dynamic_cast<KAFindControllerTarget*>(m_target.data());
    if (!target) {
        m_status->setText(tr("No document"));
        return;
    }
    performFindPanelAction(tag, target);
}

bool KAFindPanel::performFindPanelAction(int tag, KAFindControllerTarget* target)
{
    if (!target)
        return false;
    // Removes a "Not found" left by an earlier search, so that it cannot be taken for the result
    // of this action.
    m_status->clear();
    const auto find = [this, target](bool backwards) {
        // The direction is given twice, in the pattern and as an argument, and both must agree.
        // The last argument asks the target to go round past the end.
        const bool found = target->findPattern(pattern(backwards), backwards, true);
        if (!found)
            m_status->setText(tr("Not found"));
        if (!found)
            QApplication::beep();
        return found;
    };
    switch (tag) {
    case KAFindPanelActionShowFindPanel:
        show();
        // show does nothing visible for a panel that is already open behind another window; raise
        // and activateWindow bring it forward. Selecting the old text then lets typing replace it.
        raise();
        activateWindow();
        m_findField->setFocus();
        m_findField->selectAll();
        return true;
    case KAFindPanelActionNext:
        return find(false);
    case KAFindPanelActionPrevious:
        return find(true);
    case KAFindPanelActionReplaceAll:
        // The target returns nothing, so the true below means that the request was passed on, not
        // that any text changed.
        target->replaceAllOfPattern(pattern());
        return true;
    case KAFindPanelActionReplaceAllInSelection:
        target->replaceAllOfPatternInCurrentSelection(pattern());
        return true;
    case KAFindPanelActionReplace:
    case KAFindPanelActionReplaceAndFind:
        // Guards both actions: when the selection may not be changed, nothing is replaced and no
        // search follows.
        if (!target->isSelectedTextEditable()) {
            QApplication::beep();
            return false;
        }
        target->replaceSelectionWithString(m_replaceField->text());
        // A plain replace stops at the first operand and gives true. Replace and find gives the
        // result of the search, so false can follow a replacement that did take place.
        return tag == KAFindPanelActionReplace || find(false);
    case KAFindPanelActionSetFindString: {
        const QString selected = target->selectedString();
        // Without a selection the find field keeps the text it had.
        if (selected.isEmpty())
            return false;
        setFindString(selected);
        return true;
    }
    default:
        return false;
    }
}
