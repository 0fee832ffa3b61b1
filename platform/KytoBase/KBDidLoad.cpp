#include "KytoBase/KBDidLoad.h"

#include <set>
#include <string>
#include <vector>

namespace {

struct Hooks {
    std::vector<std::function<void()>> pending;
    std::set<std::string> names;
    bool hasRun = false;
};

// Main-thread only: registrations come from static initializers and start-up.
Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

} // namespace

bool KBRegisterDidLoad(const char* className, std::function<void()> hook)
{
    Hooks& all = hooks();
    if (!all.names.insert(className).second)
        return false;
    if (all.hasRun) {
        hook();
        return true;
    }
    all.pending.push_back(std::move(hook));
    return true;
}

void KBRunDidLoadHooks()
{
    Hooks& all = hooks();
    all.hasRun = true;
    // A hook may register another: it is run at its registration, as hasRun is set.
    std::vector<std::function<void()>> due;
    due.swap(all.pending);
    for (auto& hook : due)
        hook();
}

bool KBDidLoadHooksHaveRun()
{
    return hooks().hasRun;
}
