/*
 * Builds a list of three tags in memory, dumps it with dumpSWF and compares the captured standard
 * output with one line per tag between two border lines.
 */
#include <gtest/gtest.h>

#include "swf/tags.h"
#include "tessel/commands.h"

TEST(DumpSWF, OneLinePerTag)
{
    Movie movie{};
    movie.firstTag = swf_InsertTag(nullptr, TAG_SETBACKGROUNDCOLOR);
    const U8 rgb[3] = {1, 2, 3};
    swf_SetBlock(movie.firstTag, rgb, 3);
    Tag *t = swf_InsertTag(movie.firstTag, TAG_SHOWFRAME);
    t = swf_InsertTag(t, 1000);
    swf_SetU16(t, 7);
    testing::internal::CaptureStdout();
    dumpSWF(&movie);
    // The lengths follow from the contents: three colour bytes, nothing, and one 16-bit value of
    // two bytes.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vvvvvvvvvvvvvvvvvvvvv\n"
                                                      "       3 SETBACKGROUNDCOLOR\n"
                                                      "       0 SHOWFRAME\n"
                                                      "       2 UNKNOWN\n"
                                                      "^^^^^^^^^^^^^^^^^^^^^\n");
    swf_FreeTags(&movie);
}
