#include "AppKit/FontConfigurationPreload.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

// The preload's thread hands over to the program in two places: the font database fill, which
// the program asks for and waits on, and the work that follows it. Neither may hang the program,
// whether the fill was asked for or not, and the work afterwards runs once either way, after the
// work asked for first.
TEST(FontConfigurationPreload, WorkFirstAndAfterwardsRunOnceInOrderWhetherOrNotTheFillIsAskedFor)
{
    struct Case {
        const char* name;
        bool askForFill;
        bool waitForFill;
    };
    const Case cases[] = {
        {"fill asked for and waited on", true, true},
        {"fill asked for, the preload gone before it is waited on", true, false},
        {"fill never asked for, but waited on", false, true},
        {"fill neither asked for nor waited on", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> runs = 0;
        std::atomic<int> firstRuns = 0;
        std::atomic<bool> firstRanBefore = false;
        auto preload = std::make_unique<FontConfigurationPreload>(
            [&] {
                firstRanBefore = firstRuns.load() == 1;
                ++runs;
            },
            [&firstRuns] { ++firstRuns; });
        // A window's wait for the configuration ends whether or not the fill is ever asked for.
        FontConfigurationPreload::waitForConfiguration();
        if (c.askForFill)
            preload->fillFontDatabase();
        if (c.waitForFill)
            preload->waitForFontDatabase();
        preload.reset();
        EXPECT_EQ(runs.load(), 1);
        EXPECT_EQ(firstRuns.load(), 1);
        EXPECT_TRUE(firstRanBefore.load());
        // And with no preload left, it returns at once.
        FontConfigurationPreload::waitForConfiguration();
    }
    // Filled on the preload's thread or not, the database answers on this one.
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
}
