#pragma once
// Loads the system's font configuration on a thread of its own while the program starts.
// Reading it (the configuration files, then the font caches they name) takes several
// milliseconds, and the first text the program shows would otherwise wait for it on the main
// thread. Made at the top of main; whoever asks for a font before it is done simply loads the
// configuration itself, as without it. The destructor waits for the thread.
#include <functional>
#include <thread>

class FontConfigurationPreload {
public:
    // afterwards, when given, runs on the same thread once the configuration is loaded (or at
    // once on the calling thread when no thread could be made): other start-up reading that
    // should not compete with the configuration's for a processor.
    explicit FontConfigurationPreload(std::function<void()> afterwards = {});
    ~FontConfigurationPreload();
    FontConfigurationPreload(const FontConfigurationPreload&) = delete;
    FontConfigurationPreload& operator=(const FontConfigurationPreload&) = delete;

private:
    std::thread m_thread;
};
