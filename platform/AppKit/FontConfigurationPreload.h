#pragma once
// Loads the system's font configuration on a thread of its own while the program starts.
// Reading it (the configuration files, then the font caches they name) takes several
// milliseconds, and the first text the program shows would otherwise wait for it on the main
// thread. Made at the top of main; whoever asks for a font before it is done simply loads the
// configuration itself, as without it. The destructor waits for the thread.
//
// Once the application object exists, the same thread can also fill Qt's font database (the list
// of every installed face), which takes longer than anything else in the first text laid out:
// the main thread meanwhile builds the first window, and its first font waits for the fill under
// the database's own lock instead of filling it itself. The fill also makes ready what every
// thread shares of the default text font (its face, the point-to-pixel ratio), which the first
// text laid out asks for. One helper thread, not two: on a machine
// with two processors a third busy thread only takes turns with the main one.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class FontConfigurationPreload {
public:
    // afterwards, when given, runs on the same thread once the configuration is loaded and the
    // font database filled or given up (or at once on the calling thread when no thread could be
    // made): other start-up reading that should not compete with the configuration's for a
    // processor. first, when given, runs on the thread before the configuration loads: short work
    // that the main thread needs sooner than its first text (a library to open).
    explicit FontConfigurationPreload(std::function<void()> afterwards = {}, std::function<void()> first = {});
    ~FontConfigurationPreload();
    FontConfigurationPreload(const FontConfigurationPreload&) = delete;
    FontConfigurationPreload& operator=(const FontConfigurationPreload&) = delete;

    // Asks the thread to fill Qt's font database next; call once the application object exists.
    // Returns at once. Without this call, the thread goes on to afterwards without the fill when
    // kFontDatabaseWait has passed since the configuration was loaded.
    void fillFontDatabase();
    // Returns once the fill asked for is over, or will not happen: the database belongs to the
    // application, which must outlive the fill.
    void waitForFontDatabase();

    // Returns once the configuration a preload is loading is loaded; at once when none is being
    // loaded. Called before a thread's first font: fontconfig loads a whole configuration for
    // each caller that asks while none is current yet and keeps only the first, so a font
    // asked for meanwhile would load a second copy beside the preload's, taking as long.
    static void waitForConfiguration();

    static constexpr std::chrono::milliseconds kFontDatabaseWait{200};

private:
    enum class Fill { Undecided, Wanted, Skipped, Done };
    void decideFill(Fill decision);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Fill m_fill = Fill::Undecided;
    std::thread m_thread;
};
