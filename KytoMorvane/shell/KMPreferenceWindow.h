#pragma once
// The preference window: the General and Tools panes as pages, with Restore Defaults for the
// page shown. One window for the process, made when first shown.
#include <QWidget>

class KAPreferenceClient;
class QTabWidget;

class KMPreferenceWindow : public QWidget {
    Q_OBJECT
public:
    // Shows (and makes, the first time) the window and brings it to the front.
    static KMPreferenceWindow* showPreferencesPanel();
    // The window when it has been made; null before.
    static KMPreferenceWindow* existingWindow();

    KAPreferenceClient* currentPane() const;
    QTabWidget* pages() const { return m_pages; }

private:
    KMPreferenceWindow();

    QTabWidget* m_pages = nullptr;
};
