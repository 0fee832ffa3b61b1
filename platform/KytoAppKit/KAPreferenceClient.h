#pragma once
// The base of a preference pane: a page of the preference window that shows some user defaults
// and stores the user's changes through the shared preference wrapper.
#include <QString>
#include <QStringList>
#include <QWidget>

class KFPreferenceWrapper;

class KAPreferenceClient : public QWidget {
    Q_OBJECT
public:
    explicit KAPreferenceClient(const QString& title, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    // The defaults every read and write of the pane goes through.
    KFPreferenceWrapper& defaults() const;

    // Shows the stored values in the controls.
    virtual void updateUI() = 0;
    // After a change: the defaults are written soon and the controls refreshed.
    virtual void valuesHaveChanged();
    // Takes the pane's keys back to their registered values, without asking.
    virtual void restoreDefaultsNoPrompt();
    // The user-default keys the pane owns.
    virtual QStringList defaultKeys() const = 0;

private:
    QString m_title;
};
