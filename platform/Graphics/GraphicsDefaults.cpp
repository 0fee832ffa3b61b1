/*
 * Keeps the user's limits on image size and page rendering in atomics that other threads can read.
 * A getter called on the application's thread first makes sure some defaults are followed;
 * elsewhere it just loads the current value. followUserDefaults attaches a change observer and
 * calls read, which range-checks the settings and stores them. The defaults object is not owned
 * and must stay alive while followed, since the observer and the followed pointer both refer to
 * it.
 */
#include "Graphics/GraphicsDefaults.h"

#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

namespace GraphicsDefaultsDetail {

struct Values {
    // The limits start at the built-in values, so a thread asking before any defaults are followed
    // still gets a usable number.
    std::atomic<qint64> maximumImagePixels{GraphicsDefaults::kDefaultMaximumImagePixels};
    std::atomic<int> pageRenderTimeLimit{GraphicsDefaults::kDefaultPageRenderTimeLimit};
    std::atomic<int> pageRenderMemoryLimit{GraphicsDefaults::kDefaultPageRenderMemoryLimit};
    std::atomic<UserDefaults*> followed{nullptr};
    std::atomic<bool> settled{false}; // some defaults are followed, or about to be
};

// The address of this one object also identifies the change observer when it is added and removed.
Values& values()
{
    static Values shared;
    return shared;
}

// Both ends of the range are allowed. With a range of 1 to 3600 and a fallback of 30, 3600 is
// kept, while 3601 or a value that is not a number becomes 30.
qint64 integerIn(const UserDefaults& defaults, const QString& key, qint64 low, qint64 high, qint64 fallback)
{
    const QVariant value = defaults.objectForKey(key);
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok && n >= low && n <= high ? n : fallback;
}

void read(const UserDefaults& defaults)
{
    Values& v = values();
    v.maximumImagePixels = integerIn(defaults, GraphicsDefaults::MaximumImagePixelsKey, 1,
                                     GraphicsDefaults::kMaxMaximumImagePixels,
                                     GraphicsDefaults::kDefaultMaximumImagePixels);
    v.pageRenderTimeLimit = int(integerIn(defaults, GraphicsDefaults::PageRenderTimeLimitKey, 1,
                                          GraphicsDefaults::kMaxPageRenderTimeLimit,
                                          GraphicsDefaults::kDefaultPageRenderTimeLimit));
    v.pageRenderMemoryLimit = int(integerIn(defaults, GraphicsDefaults::PageRenderMemoryLimitKey,
                                            GraphicsDefaults::kMinPageRenderMemoryLimit,
                                            GraphicsDefaults::kMaxPageRenderMemoryLimit,
                                            GraphicsDefaults::kDefaultPageRenderMemoryLimit));
}

// The user defaults are main-thread only; other threads read the copies.
void followStandardOnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    // The exchange lets a single caller through, and none once followUserDefaults has been called
    // directly.
    if (!values().settled.exchange(true))
        GraphicsDefaults::followUserDefaults(UserDefaults::standardUserDefaults());
}

} // namespace GraphicsDefaultsDetail

const QString GraphicsDefaults::MaximumImagePixelsKey = QStringLiteral("MaximumImagePixels");
const QString GraphicsDefaults::PageRenderTimeLimitKey = QStringLiteral("PageRenderTimeLimit");
const QString GraphicsDefaults::PageRenderMemoryLimitKey = QStringLiteral("PageRenderMemoryLimit");

qint64 GraphicsDefaults::maximumImagePixels()
{
    GraphicsDefaultsDetail::followStandardOnMainThread();
    return GraphicsDefaultsDetail::values().maximumImagePixels;
}

int GraphicsDefaults::pageRenderTimeLimit()
{
    GraphicsDefaultsDetail::followStandardOnMainThread();
    return GraphicsDefaultsDetail::values().pageRenderTimeLimit;
}

qint64 GraphicsDefaults::pageRenderMemoryLimitBytes()
{
    GraphicsDefaultsDetail::followStandardOnMainThread();
    // Widened before multiplying: the default 2048 megabytes is 2147483648 bytes, one more than a
    // 32-bit int holds.
    return qint64(GraphicsDefaultsDetail::values().pageRenderMemoryLimit) * 1024 * 1024;
}

void GraphicsDefaults::followUserDefaults(UserDefaults& defaults)
{
    using namespace GraphicsDefaultsDetail;
    Values& v = values();
    // First use must not replace this choice with the standard defaults.
    v.settled = true;
    // The old observer would otherwise go on overwriting the limits from defaults no longer in
    // use.
    if (UserDefaults* previous = v.followed.exchange(&defaults); previous && previous != &defaults)
        previous->removeChangeObserver(&v);
    defaults.registerDefaults({
        {MaximumImagePixelsKey, kDefaultMaximumImagePixels},
        {PageRenderTimeLimitKey, kDefaultPageRenderTimeLimit},
        {PageRenderMemoryLimitKey, kDefaultPageRenderMemoryLimit},
    });
    // Following the same defaults again skips the removal above, so this one keeps the observer
    // from being added twice.
    defaults.removeChangeObserver(&v);
    defaults.addChangeObserver(&v, [&defaults](const QString& key) {
        if (key == MaximumImagePixelsKey || key == PageRenderTimeLimitKey || key == PageRenderMemoryLimitKey)
            read(defaults);
    });
    read(defaults);
}
