/*
 * Checks a growing byte buffer whose writes append at pos and return the offset where the data
 * begins, while reads advance a separate read_pos. The tests cover how capacity grows, how strings
 * are stored, what clearing leaves behind and what happens when the size no longer fits in an int.
 */
#include "base/membuf.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

TEST(MemBuffer, CapacityGrowsByTheFormula)
{
    MemBuffer m;
    mem_init(&m);
    std::vector<int> caps;
    for (int i = 0; i < 400; i++) {
        EXPECT_EQ(mem_put(&m, "abc", 3), i * 3);
        // Notes the capacity only when it has changed, so caps lists the growth steps.
        if (caps.empty() || caps.back() != m.len)
            caps.push_back(m.len);
    }
    // The steps fit the larger of one and a half times the old capacity and the need rounded up to
    // 64: from 64, a need of 66 gives 128 over 96; from 192, 288 beats 256.
    EXPECT_EQ(caps, (std::vector<int>{64, 128, 192, 288, 432, 648, 972, 1458}));
    EXPECT_EQ(m.pos, 1200);
    EXPECT_EQ(memcmp(m.buffer + 1197, "abc", 3), 0);

    // One large put jumps to the rounded need when that beats the growth.
    EXPECT_EQ(mem_put(&m, nullptr, 0), 1200);
    std::vector<char> big(5000, 'x');
    mem_put(&m, big.data(), 5000);
    // The need is 1200 + 5000 = 6200, rounded up to 6208, well above 1458 grown by half.
    EXPECT_EQ(m.len, 6208);
    mem_clear(&m);
}

TEST(MemBuffer, StringsCountTheirNul)
{
    MemBuffer m;
    mem_init(&m);
    EXPECT_EQ(mem_putstring(&m, "ab", 2), 0);
    // Only one character is taken, plus a NUL. "ab" with its NUL fills offsets 0 to 2, so this
    // string starts at 3 and pos ends at 5.
    EXPECT_EQ(mem_putstring(&m, "cdef", 1), 3);
    EXPECT_EQ(m.pos, 5);
    EXPECT_STREQ(m.buffer + 0, "ab");
    EXPECT_STREQ(m.buffer + 3, "c");

    char out[8] = {};
    EXPECT_EQ(mem_get(&m, out, 4), 4);
    EXPECT_EQ(mem_get(&m, out, 4), 1); // only what is left
    EXPECT_EQ(mem_get(&m, out, 4), 0);
    mem_clear(&m);
}

TEST(MemBuffer, ClearLeavesAFreshRecord)
{
    MemBuffer m;
    mem_init(&m);
    mem_put(&m, "0123456789", 10);
    char c;
    mem_get(&m, &c, 1);
    mem_clear(&m);
    EXPECT_EQ(m.buffer, nullptr);
    EXPECT_EQ(m.len, 0);
    EXPECT_EQ(m.pos, 0);
    EXPECT_EQ(m.read_pos, 0);
    // Usable again without a new mem_init.
    EXPECT_EQ(mem_put(&m, "xy", 2), 0);
    EXPECT_EQ(mem_get(&m, &c, 1), 1);
    EXPECT_EQ(c, 'x');

    // mem_destroy also releases the record itself, so it needs one from malloc; records on the
    // stack get mem_clear.
    MemBuffer *h = static_cast<MemBuffer *>(malloc(sizeof(MemBuffer)));
    mem_init(h);
    mem_put(h, "z", 1);
    mem_destroy(h);
    mem_clear(&m);
}

TEST(MemBufferDeathTest, SizeBeyond32BitsIsFatal)
{
    // The put is refused before any byte of the buffer is touched.
    char dummy[1];
    // Ten more bytes would bring pos to INT_MAX + 2. The string below has only eight, but its NUL
    // makes nine and takes pos to INT_MAX + 1.
    MemBuffer m = {dummy, INT_MAX - 8, INT_MAX - 8, 0};
    EXPECT_EXIT(mem_put(&m, "0123456789", 10), testing::ExitedWithCode(1), "FATAL: Out of memory");
    EXPECT_EXIT(mem_putstring(&m, "012345678", 8), testing::ExitedWithCode(1), "FATAL: Out of memory");
}
