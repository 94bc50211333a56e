#include "base/mem.h"

#include <gtest/gtest.h>

TEST(Mem, ZeroSizeGivesNull)
{
    EXPECT_EQ(jal_alloc(0), nullptr);
    EXPECT_EQ(jal_calloc(0), nullptr);
    void *p = jal_alloc(16);
    ASSERT_NE(p, nullptr);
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
