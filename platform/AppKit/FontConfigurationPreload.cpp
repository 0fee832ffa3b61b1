#include "AppKit/FontConfigurationPreload.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontConfigurationPreload::FontConfigurationPreload(std::function<void()> afterwards)
{
    try {
        // FcInit is safe to call from any thread and keeps the configuration it loads as the
        // current one; a second, concurrent loader's copy is dropped by fontconfig itself.
        m_thread = std::thread([afterwards] {
            FcInit();
            if (afterwards)
                afterwards();
        });
    } catch (const std::system_error&) {
        // No thread to spare: the configuration is loaded on first use instead.
        if (afterwards)
            afterwards();
    }
}

FontConfigurationPreload::~FontConfigurationPreload()
{
    if (m_thread.joinable())
        m_thread.join();
}
