/*
 * Keeps a single modeless dialog that passes between a spelling check and the user. A check hands
 * in its word, the panel fetches guesses from the shared SpellChecker, and both buttons run the
 * stored m_findNext, if set, to go on.
 */
#include "AppKit/SpellingPanel.h"

#include "AppKit/SpellChecker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<SpellingPanel>& sharedPanel()
{
    // A QPointer becomes null when the panel is deleted, so exists() then answers false and
    // sharedSpellingPanel makes a new one.
    static QPointer<SpellingPanel> panel;
    return panel;
}
} // namespace

SpellingPanel& SpellingPanel::sharedSpellingPanel()
{
    if (!sharedPanel())
        sharedPanel() = new SpellingPanel();
    return *sharedPanel();
}

bool SpellingPanel::exists() { return !sharedPanel().isNull(); }

SpellingPanel::SpellingPanel()
{
    setObjectName(QStringLiteral("SpellingPanel"));
    setWindowTitle(tr("Spelling"));
    setModal(false);
    // A panel left open must not keep the program running once its other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_wordLabel = new QLabel(this);
    m_wordLabel->setObjectName(QStringLiteral("MisspelledWord"));
    m_guesses = new QListWidget(this);
    auto* next = new QPushButton(tr("Find Next"), this);
    connect(next, &QPushButton::clicked, this, [this] {
        if (m_findNext)
            m_findNext();
    });
    auto* ignore = new QPushButton(tr("Ignore"), this);
    connect(ignore, &QPushButton::clicked, this, [this] {
        // The word is ignored before the next check runs, or that check could stop at it again.
        if (!m_word.isEmpty())
            SpellChecker::sharedSpellChecker().ignoreWord(m_word);
        if (m_findNext)
            m_findNext();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ignore);
    buttons->addStretch();
    buttons->addWidget(next);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_wordLabel);
    layout->addWidget(m_guesses);
    layout->addLayout(buttons);
}

void SpellingPanel::updateSpellingPanelWithMisspelledWord(const QString& word)
{
    // Kept apart from the label, whose text may be the message that nothing was found, so that
    // Ignore does not add that message as a word.
    m_word = word;
    m_wordLabel->setText(word.isEmpty() ? tr("No misspelled words were found.") : word);
    m_guesses->clear();
    if (!word.isEmpty())
        m_guesses->addItems(SpellChecker::sharedSpellChecker().guessesForWord(word));
}

void SpellingPanel::orderFront()
{
    show();
    raise();
}
