/*
 * Makes the tools named in the stored ordering and keeps them in that order. The constructor looks
 * each name up in a static registry, filled with the built-in classes at first use, and calls the
 * factory found there. m_madeTools owns the tools for the manager's whole life, while m_allTools
 * holds plain pointers that reloadTools and callers may reorder or drop.
 */
#include "tools/KMToolManager.h"

#include "tools/KMTool.h"
#include "tools/KMToolClasses.h"
#include "tools/KMToolNotifications.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "KytoFoundation/KFPreferenceWrapper.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

namespace {
// The default tool ordering names tools of every kind, some of which this build may not have:
// those are skipped, noted only when this category's debug output is turned on.
Q_LOGGING_CATEGORY(toolManagerLog, "morvane.tools", QtInfoMsg)

QHash<QString, KMToolManager::ToolFactory>& toolRegistry()
{
    static QHash<QString, KMToolManager::ToolFactory> registry = [] {
        QHash<QString, KMToolManager::ToolFactory> known;
        registerBuiltInToolClasses(
            [&known](const QString& name, KMToolManager::ToolFactory factory) { known.insert(name, std::move(factory)); });
        return known;
    }();
    return registry;
}

QStringList toolOrdering()
{
    QStringList names;
    // Entries that are not strings are passed over.
    for (const QVariant& entry : KFPreferenceWrapper::sharedPreferenceWrapper().arrayForKey(ToolDefaultsKeys::ToolOrdering))
        if (entry.typeId() == QMetaType::QString)
            names.append(entry.toString());
    return names;
}
} // namespace

KMToolManager::KMToolManager()
{
    // Keeps a repeated unknown name to one log line; a repeated known name makes a separate tool
    // each time.
    QSet<QString> reported;
    for (const QString& name : toolOrdering()) {
        const auto factory = toolRegistry().constFind(name);
        if (factory == toolRegistry().constEnd()) {
            if (!reported.contains(name)) {
                reported.insert(name);
                qCDebug(toolManagerLog, "Unknown tool %s", name.toUtf8().constData());
            }
            continue;
        }
        std::unique_ptr<KMTool> tool = (*factory)();
        if (!tool)
            continue;
        tool->toolWasMade();
        m_allTools.append(tool.get());
        m_madeTools.push_back({name, std::move(tool)});
    }
}

// Defaulted here because KMTool is incomplete in the header, and deleting through unique_ptr needs
// the full type.
KMToolManager::~KMToolManager() = default;

KMToolManager& KMToolManager::sharedToolManager()
{
    static KMToolManager manager = [] {
        // The defaults come first: the constructor reads the ordering at once, and without a
        // stored or default one it would make no tools.
        registerToolDefaults(UserDefaults::standardUserDefaults());
        return KMToolManager();
    }();
    return manager;
}

void KMToolManager::registerToolClass(const QString& className, ToolFactory factory)
{
    toolRegistry().insert(className, std::move(factory));
}

bool KMToolManager::isKnownToolClass(const QString& className)
{
    return toolRegistry().contains(className);
}

void KMToolManager::reloadTools()
{
    // Filled from m_allTools alone, so an ordering name with no tool in the current list is passed
    // over.
    QList<KMTool*> reordered;
    for (const QString& name : toolOrdering()) {
        for (KMTool* tool : std::as_const(m_allTools)) {
            if (classNameOfTool(tool) == name) {
                reordered.append(tool);
                break;
            }
        }
    }
    m_allTools.clear();
    m_allTools.append(reordered);
    NotificationCenter::defaultCenter().post(ActiveToolPreferencesDidChangeNotification, this);
}

QList<KMTool*> KMToolManager::floatingTools() const
{
    QList<KMTool*> tools;
    for (KMTool* tool : m_allTools)
        if (!tool->isDivider())
            tools.append(tool);
    return tools;
}

QString KMToolManager::classNameOfTool(const KMTool* tool) const
{
    // Compares addresses, so null or a tool made elsewhere gives an empty string.
    for (const MadeTool& made : m_madeTools)
        if (made.tool.get() == tool)
            return made.className;
    return {};
}
