#pragma once
// The spelling panel: shows the misspelled word that Check Spelling selected last, with the
// dictionary's guesses, and sends the next check to the window that was checked. One for the
// program, made on first use.
#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QListWidget;

class SpellingPanel : public QDialog {
    Q_OBJECT
public:
    static SpellingPanel& sharedSpellingPanel();
    static bool exists();

    // The word found last; empty: the check found none.
    void updateSpellingPanelWithMisspelledWord(const QString& word);
    QString misspelledWord() const { return m_word; }
    // What "Find Next" does: the check of the window that updated the panel last.
    void setFindNext(std::function<void()> findNext) { m_findNext = std::move(findNext); }
    void orderFront();

private:
    SpellingPanel();

    QString m_word;
    QLabel* m_wordLabel = nullptr;
    QListWidget* m_guesses = nullptr;
    std::function<void()> m_findNext;
};
