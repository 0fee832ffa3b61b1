#pragma once
// A group of inspector panes shown together in one floating window, in registration order. The
// window is made the first time the group is shown. Workspaces (named layouts of the groups'
// windows) are switched on once at start-up, optionally with a menu of their own.
#include "KytoFoundation/Ref.h"

#include <QList>
#include <QString>

#include <memory>

class KIInspector;
class KIInspectorWindow;

class KIInspectorGroup {
public:
    KIInspectorGroup(QString identifier, QString title);
    ~KIInspectorGroup();
    KIInspectorGroup(const KIInspectorGroup&) = delete;
    KIInspectorGroup& operator=(const KIInspectorGroup&) = delete;

    const QString& identifier() const { return m_identifier; }
    const QString& title() const { return m_title; }
    const QList<Ref<KIInspector>>& inspectors() const { return m_inspectors; }
    void addInspector(const Ref<KIInspector>& inspector);

    // The group's window, made on first use.
    KIInspectorWindow* window();
    bool hasWindow() const { return m_window != nullptr; }
    // Shown as the user asked (true also while the window steps aside for an inactive
    // application).
    bool isShown() const;

    static void enableWorkspaces();
    static bool workspacesEnabled();
    static void useASeparateMenuForWorkspaces();
    static bool usesASeparateMenuForWorkspaces();

private:
    QString m_identifier;
    QString m_title;
    QList<Ref<KIInspector>> m_inspectors;
    std::unique_ptr<KIInspectorWindow> m_window;
};
