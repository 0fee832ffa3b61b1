#pragma once
// The process's tools, made once from the class names of "Tool Ordering" and kept in the user's
// order. Names resolve through a registry of the tool classes the program knows; a name that
// is not there is logged and skipped, never turned into code to run. Main thread only.
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KMTool;

class KMToolManager {
public:
    using ToolFactory = std::function<std::unique_ptr<KMTool>()>;

    // Builds the tool list from "Tool Ordering" (an absent ordering gives no tools).
    KMToolManager();
    KMToolManager(const KMToolManager&) = delete;
    KMToolManager& operator=(const KMToolManager&) = delete;
    ~KMToolManager();

    // The one manager, made on first use.
    static KMToolManager& sharedToolManager();

    // Makes the named tool class known (the program registers its tools at start-up, before the
    // first manager is made); a later registration of a name replaces the earlier one.
    static void registerToolClass(const QString& className, ToolFactory factory);
    static bool isKnownToolClass(const QString& className);

    // Reorders the list to the current "Tool Ordering" (making no tool) and posts
    // ActiveToolPreferencesChanged.
    void reloadTools();
    // Every tool in order but the divider: the floating palette's tools.
    QList<KMTool*> floatingTools() const;
    // The list itself: the tools of a window's tool row.
    const QList<KMTool*>& toolbarTools() const { return m_allTools; }
    // The list itself, for the preference pane to reorder in place.
    QList<KMTool*>& allTools() { return m_allTools; }
    const QList<KMTool*>& allTools() const { return m_allTools; }
    // The first tool of the list that is a T (or derives from it); null for none.
    template <typename T>
    T* firstToolOfClass() const
    {
        for (KMTool* tool : m_allTools)
            if (auto* found = dynamic_cast<T*>(tool))
                return found;
        return nullptr;
    }
    // The class name the tool was made from.
    QString classNameOfTool(const KMTool* tool) const;

private:
    struct MadeTool {
        QString className;
        std::unique_ptr<KMTool> tool;
    };
    QList<KMTool*> m_allTools;
    // Every tool made, also those a reordering dropped: tools live as long as the manager.
    std::vector<MadeTool> m_madeTools;
};
