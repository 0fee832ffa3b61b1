/*
 * Routes a pane's reads and writes to the shared wrapper.
 */
#include "KytoAppKit/KAPreferenceClient.h"

#include "KytoFoundation/KFPreferenceWrapper.h"

KAPreferenceClient::KAPreferenceClient(const QString& title, QWidget* parent) : QWidget(parent), m_title(title) {}

KFPreferenceWrapper& KAPreferenceClient::defaults() const
{
    return KFPreferenceWrapper::sharedPreferenceWrapper();
}

void KAPreferenceClient::valuesHaveChanged()
{
    defaults().autoSynchronize();
    updateUI();
}

void KAPreferenceClient::restoreDefaultsNoPrompt()
{
    for (const QString& key : defaultKeys())
        defaults().setObject(QVariant(), key);
    // Called once, after the last key, so updateUI never shows a half-restored pane.
    valuesHaveChanged();
}
