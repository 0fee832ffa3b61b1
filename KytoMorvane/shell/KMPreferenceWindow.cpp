/*
 * Builds the one preference window, with a tab for each pane titled by the pane itself, and shares
 * it through a guarded pointer. Showing it creates the window if needed, refreshes the panes and
 * then brings it forward.
 */
#include "shell/KMPreferenceWindow.h"

#include "shell/KMGeneralPreferences.h"
#include "shell/KMModePreferences.h"
#include "shell/KytoMorvaneBundle.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace KMPreferenceWindowDetail {

// A QPointer turns null when its window is destroyed, so the next showPreferencesPanel makes a new
// window instead of using a dangling pointer.
QPointer<KMPreferenceWindow>& window()
{
    static QPointer<KMPreferenceWindow> shared;
    return shared;
}

} // namespace KMPreferenceWindowDetail

KMPreferenceWindow::KMPreferenceWindow() : QWidget(nullptr, Qt::Window)
{
    setWindowTitle(KMLocalizedString(QStringLiteral("Preferences")));
    // An open preference window thus does not keep the application running once its last other
    // window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    for (KAPreferenceClient* pane : std::initializer_list<KAPreferenceClient*>{new KMGeneralPreferences(m_pages), new KMModePreferences(m_pages)})
        m_pages->addTab(pane, pane->title());
    layout->addWidget(m_pages);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* restore = buttons->addButton(KMLocalizedString(QStringLiteral("Restore Defaults")), QDialogButtonBox::ResetRole);
    // The pane is looked up at the click, so the button acts on the tab shown then.
    connect(restore, &QPushButton::clicked, this, [this] {
        if (KAPreferenceClient* pane = currentPane())
            pane->restoreDefaultsNoPrompt();
    });
    layout->addWidget(buttons);
}

KMPreferenceWindow* KMPreferenceWindow::showPreferencesPanel()
{
    QPointer<KMPreferenceWindow>& shared = KMPreferenceWindowDetail::window();
    if (!shared)
        shared = new KMPreferenceWindow;
    // Refreshes the pages behind the current tab as well, since settings may have changed since
    // the last showing.
    for (int page = 0; page < shared->m_pages->count(); ++page)
        if (auto* pane = qobject_cast<KAPreferenceClient*>(shared->m_pages->widget(page)))
            pane->updateUI();
    shared->show();
    shared->raise();
    shared->activateWindow();
    return shared;
}

KMPreferenceWindow* KMPreferenceWindow::existingWindow()
{
    return KMPreferenceWindowDetail::window();
}

KAPreferenceClient* KMPreferenceWindow::currentPane() const
{
    return qobject_cast<KAPreferenceClient*>(m_pages->currentWidget());
}
