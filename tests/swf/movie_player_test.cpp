// A compressed movie whose body is compressed in several segments, played in
// Ruffle (through the harness in tests/player): its shape lies past the
// segments' joins, so it shows only when the player inflates across them.
#include "swftest.h"

#include "swf/deflate_internal.h"
#include "swf/shapes.h"
#include "tests/support/testutil.h"

#include <fstream>
#include <iterator>
#include <string>
#include <zlib.h>

using namespace swftest;

namespace
{

TEST(MoviePlayer, ABodyCompressedInSegmentsPlays)
{
    TESSEL_REQUIRE_TOOLS(testutil::player_missing({"playwright-core", "@ruffle-rs/ruffle"}, true));
    Movie m{};
    m.fileVersion = 10;
    m.compressed = 1;
    m.movieSize = {0, 0, 100 * 20, 100 * 20};
    m.frameRate = 12 << 8;
    ListBuilder list(&m);
    list.add(TAG_SETBACKGROUNDCOLOR, {255, 255, 255});
    // Binary data that no one reads, of two segments and some, that
    // compresses well but not to nothing.
    Tag *data = list.add(TAG_DEFINEBINARY);
    swf_SetU16(data, 1);
    swf_SetU32(data, 0);
    U32 seed = 7;
    for (size_t i = 0; i < 2 * DEFLATE_SEGMENT + 100000; i++) {
        seed = seed * 1103515245 + 12345;
        swf_SetU8(data, static_cast<U8>("segments "[i % 9] + ((seed >> 29) == 0)));
    }
    RGBA red = {255, 255, 0, 0};
    swf_ShapeSetRectangle(list.add(TAG_DEFINESHAPE), 2, 60 * 20, 60 * 20, &red);
    Matrix at = {0x10000, 0, 20 * 20, 0, 0x10000, 20 * 20};
    swf_ObjectPlace(list.add(TAG_PLACEOBJECT2), 2, 1, &at, nullptr, nullptr);
    list.add(TAG_SHOWFRAME);
    list.add(TAG_END);

    testutil::TempDir dir;
    std::string path = dir.file("segments.swf");
    ASSERT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
    swf_FreeTags(&m);

    // zlib reads the whole body back, to the length the header gives.
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 8u);
    ASSERT_EQ(file.substr(0, 3), "CWS");
    uLongf bodylen = static_cast<uint8_t>(file[4]) | static_cast<uint8_t>(file[5]) << 8 |
                     static_cast<uint8_t>(file[6]) << 16 | static_cast<uLongf>(static_cast<uint8_t>(file[7])) << 24;
    bodylen -= 8;
    ASSERT_GT(bodylen, 2 * DEFLATE_SEGMENT);
    std::string body(bodylen, '\0');
    uLongf got = bodylen;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(body.data()), &got,
                         reinterpret_cast<const Bytef *>(file.data() + 8), static_cast<uLong>(file.size() - 8)),
              Z_OK);
    EXPECT_EQ(got, bodylen);

    testutil::RunResult r = testutil::run({testutil::node(), testutil::source_dir() + "/tests/player/play.mjs",
                                           path, "--renderer", "canvas", "--pixel", "50,50", "--pixel", "5,5"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"errors\": []"), std::string::npos) << r.out;
    size_t first = r.out.find("\"hex\": \"");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(first + 8, 7), "#ff0000") << r.out;
    size_t second = r.out.find("\"hex\": \"", first + 1);
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(second + 8, 7), "#ffffff") << r.out;
}

} // namespace
