#include "KytoFoundation/KFHeapReservation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

// The flags the kernel shows for the mapping that holds address, from /proc/self/smaps.
QStringList mappingFlags(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    // Read whole: the file reports no size, so it is never at its end before reading.
    for (const QByteArray& raw : smaps.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        // A mapping's first line starts with its range, "from-to", in hexadecimal.
        const QByteArray first = line.left(line.indexOf(' '));
        const qsizetype dash = first.indexOf('-');
        bool fromOk = false, toOk = false;
        const std::uintptr_t from = dash > 0 ? first.left(dash).toULongLong(&fromOk, 16) : 0;
        const std::uintptr_t to = dash > 0 ? first.mid(dash + 1).toULongLong(&toOk, 16) : 0;
        if (fromOk && toOk) {
            inside = from <= at && at < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return QString::fromLatin1(line.mid(8)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
    }
    return {};
}

} // namespace

// What the program allocates right after the reservation (its first window's backing store
// among it) lies in memory marked for huge pages, not in the stretch below the first boundary.
TEST(KFHeapReservation, NextAllocationsLieInMemoryMarkedForHugePages)
{
    if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
        GTEST_SKIP() << "no huge pages on this system";
    if (KFReserveHeapForDocuments(std::size_t(64) << 20) == 0)
        GTEST_SKIP() << "no reservation in this build";
    // Sizes no freed block of a fresh test process can serve: they come from the heap's top.
    for (const std::size_t size : {std::size_t(256) << 10, std::size_t(1) << 20}) {
        void* block = std::malloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(mappingFlags(block).contains(QStringLiteral("hg"))) << size << " bytes";
        std::free(block);
    }
}
