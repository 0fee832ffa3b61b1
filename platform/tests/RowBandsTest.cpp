// Rows shared between two threads: every row of the range is worked on exactly once, whatever
// the band size, and the caller sees every band's writes when it returns.
#include "Graphics/RowBands.h"

#include <QThread>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

TEST(RowBands, EveryRowOnceWhateverTheBands)
{
    const struct {
        int rows;
        int bandRows;
    } cases[] = {{0, 64}, {1, 64}, {64, 64}, {65, 64}, {1080, 64}, {1080, 1}, {1000, 7}, {5, 0}};
    for (const auto& c : cases) {
        // Plain writes, each band its own rows: read after the return without any other hand-over.
        std::vector<int> visits(size_t(c.rows), 0);
        std::atomic<int> calls{0};
        RowBands::run(c.rows, c.bandRows, [&](int first, int end) {
            ASSERT_LT(first, end);
            ASSERT_LE(end - first, std::max(1, c.bandRows));
            for (int row = first; row < end; ++row)
                ++visits[size_t(row)];
            ++calls;
        });
        for (int row = 0; row < c.rows; ++row)
            ASSERT_EQ(visits[size_t(row)], 1) << "row " << row << " of " << c.rows << " in bands of " << c.bandRows;
        const int bandRows = std::max(1, c.bandRows);
        EXPECT_EQ(calls.load(), (c.rows + bandRows - 1) / bandRows) << c.rows;
    }
}

// Many runs one after another, each long enough for the pool thread to join in: no band is
// left to a thread that starts after its run returned.
TEST(RowBands, ARunEndsWithAllItsBands)
{
    for (int run = 0; run < 200; ++run) {
        std::vector<unsigned char> rows(size_t(256), 0);
        RowBands::run(int(rows.size()), 4, [&](int first, int end) {
            for (int row = first; row < end; ++row)
                rows[size_t(row)] = static_cast<unsigned char>(run + 1);
        });
        for (unsigned char value : rows)
            ASSERT_EQ(value, static_cast<unsigned char>(run + 1)) << "run " << run;
    }
}
