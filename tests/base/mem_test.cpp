/*
 * Checks the allocation wrappers at their edges: size zero gives null, a null pointer may be freed
 * or reallocated, and a request that cannot be met ends the process.
 */
#include "base/mem.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

TEST(Mem, ZeroSizeGivesNull)
{
    EXPECT_EQ(jal_alloc(0), nullptr);
    EXPECT_EQ(jal_calloc(0), nullptr);
    void *p = jal_alloc(16);
    ASSERT_NE(p, nullptr);
    // Resizing to zero gives the block up, so p must not be used or freed afterwards.
    EXPECT_EQ(jal_realloc(p, 0), nullptr);
    jal_free(nullptr);
}

TEST(Mem, CallocZeroes)
{
    auto *p = static_cast<unsigned char *>(jal_calloc(64));
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(p[i], 0);
    jal_free(p);
}

TEST(Mem, ReallocAndRelease)
{
    void *p = jal_realloc(nullptr, 16); // a null pointer is allocated afresh
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jal_realloc(p, 0), nullptr);
    jal_free(nullptr);
    // Blocks of the C allocator go back through jal_free.
    jal_free(strdup("x"));
}

TEST(MemDeathTest, ExhaustionIsFatal)
{
    // The exit happens in a child process, so the test program itself survives.
    EXPECT_EXIT(jal_alloc(-5), testing::ExitedWithCode(1),
                "FATAL: Out of memory \\(while trying to claim -5 bytes\\)");
    // The size does not fit in 32 bits, so the message shows that it is passed and printed in
    // full.
    EXPECT_EXIT(jal_out_of_memory(5000000000ll), testing::ExitedWithCode(1), "claim 5000000000 bytes");
}
