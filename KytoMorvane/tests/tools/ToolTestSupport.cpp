/*
 * Lets a test change the shared user defaults and undoes the changes when the scope ends, and
 * registers recording tools with the tool manager. A value's earlier state is noted the first time
 * its key is touched, and the destructor replays these notes.
 */
#include "ToolTestSupport.h"

#include "tools/KMToolManager.h"

#include "Foundation/UserDefaults.h"



ToolDefaultsScope::ToolDefaultsScope(std::initializer_list<std::pair<QString, QVariant>> values)
{
    for (const auto& [key, value] : values)
        set(key, value);
}

void ToolDefaultsScope::set(const QString& key, const QVariant& value)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Only the first change of a key saves its previous value. Saving again on a second set would
    // record the test's own value and restore that instead of the original.
    bool known = false;
    for (const auto& saved : m_saved)
        known = known || saved.first == key;
    if (!known)
        m_saved.emplace_back(key, defaults.hasStoredValue(key) ? defaults.storedValues().value(key) : QVariant());
    defaults.setObject(value, key);
}

void ToolDefaultsScope::unregister(const QString& key)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    set(key, QVariant());
    QVariantMap registered = defaults.registeredDefaults();
    if (!registered.contains(key))
        return;
    // If the key is registered again and taken out a second time, the value from the first removal
    // is kept as the one to put back.
    if (!m_unregistered.contains(key))
        m_unregistered.insert(key, registered.value(key));
    registered.remove(key);
    defaults.setRegisteredDefaults(registered);
}

ToolDefaultsScope::~ToolDefaultsScope()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        // Null marks a key that had no stored value, so it is removed rather than stored, and
        // lookups fall back to the registered default again.
        if (saved->second.isNull())
            defaults.removeObject(saved->first);
        else
            defaults.setObject(saved->second, saved->first);
    }
    // Only what the scope took out goes back: registrations made meanwhile stay.
    if (!m_unregistered.isEmpty())
        defaults.registerDefaults(m_unregistered);
}

void registerRecordingTools()
{
    // The three flags are creation, read-only and divider, in that order. The factory copies its
    // captures because it runs after add has returned; the copied label pointer stays valid since
    // it refers to a string literal.
    const auto add = [](const char* className, const char* label, bool creation, bool readOnly, bool divider) {
        KMToolManager::registerToolClass(QString::fromLatin1(className), [=] {
            return std::make_unique<RecordingTool>(QString::fromLatin1(label), creation, readOnly, divider);
        });
    };
    add("TestSelection", "Selection", false, false, false);
    add("TestShape", "Shape", true, false, false);
    add("TestLine", "Line", true, false, false);
    add("TestText", "Text", true, false, false);
    add("TestZoom", "Zoom", false, true, false);
    add("TestBrowse", "Browse", false, true, false);
    add("TestDivider", "Divider", false, false, true);
    for (int i = 1; i <= 9; ++i) {
        const QString name = QStringLiteral("TestTool%1").arg(i);
        KMToolManager::registerToolClass(name, [name] { return std::make_unique<RecordingTool>(name); });
    }
}
