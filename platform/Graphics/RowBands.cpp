#include "Graphics/RowBands.h"

#include "Foundation/PoolHandOver.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

struct Bands {
    int rows = 0;
    int bandRows = 1;
    int count = 0;
    // Read only by a thread that took a band, and every band is done before run returns.
    const std::function<void(int, int)>* work = nullptr;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
};

void takeBands(Bands& bands)
{
    for (;;) {
        const int band = bands.next.fetch_add(1, std::memory_order_relaxed);
        if (band >= bands.count)
            return;
        const int first = band * bands.bandRows;
        (*bands.work)(first, std::min(bands.rows, first + bands.bandRows));
        // Whatever the band wrote is seen by the thread that sees it counted.
        bands.done.fetch_add(1, std::memory_order_release);
    }
}

} // namespace

void RowBands::run(int rows, int bandRows, const std::function<void(int first, int end)>& work)
{
    if (rows <= 0)
        return;
    bandRows = std::max(1, bandRows);
    if (rows <= bandRows) {
        work(0, rows);
        return;
    }
    // Shared with the pool thread, which may start only after every band is taken and the
    // caller gone: it then finds nothing left and touches nothing else.
    const auto bands = std::make_shared<Bands>();
    bands->rows = rows;
    bands->bandRows = bandRows;
    bands->count = (rows + bandRows - 1) / bandRows;
    bands->work = &work;
    // Never waits for a thread: with none free at once this thread does every band.
    std::function<void()> help = [bands] {
        PoolHandOver::takenOver();
        takeBands(*bands);
    };
    PoolHandOver::handedOver();
    QThreadPool::globalInstance()->tryStart(std::move(help));
    takeBands(*bands);
    // The other thread's last band, at most.
    while (bands->done.load(std::memory_order_acquire) < bands->count)
        std::this_thread::yield();
}
