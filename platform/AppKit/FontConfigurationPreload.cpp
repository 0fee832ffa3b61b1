#include "AppKit/FontConfigurationPreload.h"
#include "AppKit/TextAttributeValues.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace FontConfigurationPreloadDetail {

// Whether a preload is loading the configuration. The configuration is the process's, one for
// every thread, so whether it is being loaded is too.
struct ConfigurationLoad {
    std::mutex mutex;
    std::condition_variable done;
    int loading = 0;
};

ConfigurationLoad& configurationLoad()
{
    static ConfigurationLoad load;
    return load;
}

void setLoading(bool loading)
{
    ConfigurationLoad& load = configurationLoad();
    const std::lock_guard lock(load.mutex);
    load.loading += loading ? 1 : -1;
    if (load.loading == 0)
        load.done.notify_all();
}

} // namespace FontConfigurationPreloadDetail

using namespace FontConfigurationPreloadDetail;

FontConfigurationPreload::FontConfigurationPreload(std::function<void()> afterwards, std::function<void()> first)
{
    setLoading(true);
    try {
        // FcInit is safe to call from any thread and keeps the configuration it loads as the
        // current one; a second, concurrent loader's copy is dropped by fontconfig itself.
        m_thread = std::thread([this, afterwards, first] {
            if (first)
                first();
            FcInit();
            setLoading(false);
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, kFontDatabaseWait, [this] { return m_fill != Fill::Undecided; });
            if (m_fill == Fill::Wanted) {
                lock.unlock();
                // Every function of QFontDatabase takes the database's lock, so a font asked for
                // on the main thread meanwhile waits for this fill rather than starting another.
                (void)QFontDatabase::families();
                // The first text laid out, the text tool's label, is in the default text font:
                // its face and Qt's size for it rest on lookups made once for every thread,
                // made here. (Its font engine is per thread: making one here would not help.)
                (void)defaultTextFont().qFont();
                lock.lock();
            }
            m_fill = Fill::Done;
            m_changed.notify_all();
            lock.unlock();
            if (afterwards)
                afterwards();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the configuration and the database are loaded on first use instead.
        setLoading(false);
        m_fill = Fill::Done;
        if (first)
            first();
        if (afterwards)
            afterwards();
    }
}

FontConfigurationPreload::~FontConfigurationPreload()
{
    decideFill(Fill::Skipped);
    if (m_thread.joinable())
        m_thread.join();
}

void FontConfigurationPreload::fillFontDatabase()
{
    if (QGuiApplication::instance())
        decideFill(Fill::Wanted);
}

void FontConfigurationPreload::waitForFontDatabase()
{
    decideFill(Fill::Skipped);
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_fill == Fill::Done; });
}

void FontConfigurationPreload::waitForConfiguration()
{
    ConfigurationLoad& load = configurationLoad();
    std::unique_lock lock(load.mutex);
    load.done.wait(lock, [&load] { return load.loading == 0; });
}

void FontConfigurationPreload::decideFill(Fill decision)
{
    const std::lock_guard lock(m_mutex);
    if (m_fill != Fill::Undecided)
        return;
    m_fill = decision;
    m_changed.notify_all();
}
