// Bitmap tags as a user sees them: lossless and JPEG bitmaps, with and
// without alpha, drawn by bitmap-filled rectangles in Ruffle (through the
// harness in tests/player), checked at pixels whose colours are known.
#include "swftest.h"

#include "swf/bitmaps.h"
#include "tests/support/testutil.h"

#include <string>

using namespace swftest;

namespace
{

using Pixels = std::vector<RGBA>;

// Four flat quarters of n x n pixels each.
Pixels quarters(int n, const RGBA (&colours)[4])
{
    Pixels px(static_cast<size_t>(4 * n * n));
    for (int y = 0; y < 2 * n; y++)
        for (int x = 0; x < 2 * n; x++)
            px[static_cast<size_t>(y * 2 * n + x)] = colours[(y >= n) * 2 + (x >= n)];
    return px;
}

struct Bitmap {
    U16 code;
    Pixels px;
    int size; // pixels a side
    int x, y; // where it is placed on the stage
};

// Colours of stage pixels after one frame, as "#rrggbbaa" strings. The
// WebGL renderers draw premultiplied bitmaps as the format means them; the
// player's canvas renderer mixes them with the stage once more.
std::vector<std::string> play(const std::string &movie, const std::vector<std::pair<int, int>> &points)
{
    std::vector<std::string> args = {testutil::node(), testutil::source_dir() + "/tests/player/play.mjs",
                                     movie, "--renderer", "webgl"};
    for (auto &p : points) {
        args.push_back("--pixel");
        args.push_back(std::to_string(p.first) + "," + std::to_string(p.second));
    }
    testutil::RunResult r = testutil::run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"errors\": []"), std::string::npos) << r.out;
    std::vector<std::string> hex;
    for (size_t at = r.out.find("\"hex\": \""); at != std::string::npos;
         at = r.out.find("\"hex\": \"", at + 1))
        hex.push_back(r.out.substr(at + 8, 9));
    return hex;
}

int channel(const std::string &hex, int i)
{
    return std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16);
}

TEST(BitmapPlayer, LosslessAndJpegBitmapsShowTheirColours)
{
    TESSEL_REQUIRE_TOOLS(testutil::player_missing({"playwright-core", "@ruffle-rs/ruffle"}, true));
    const RGBA opaque[4] = {{255, 230, 20, 20}, {255, 20, 200, 40}, {255, 30, 40, 220}, {255, 250, 220, 40}};
    // Half-transparent red and blue, a clear quarter and an opaque green:
    // over the white stage they show mixed with white.
    const RGBA alpha[4] = {{128, 255, 0, 0}, {128, 0, 0, 255}, {0, 10, 20, 30}, {255, 0, 160, 0}};
    // JPEG quarters of 16 pixels keep to whole blocks, so that they decode
    // flat. A build without JPEG support shows the lossless bitmaps only.
    std::vector<Bitmap> bitmaps = {
        {TAG_DEFINEBITSLOSSLESS, quarters(10, opaque), 20, 10, 10},
        {TAG_DEFINEBITSLOSSLESS2, quarters(10, alpha), 20, 40, 10},
#ifdef TESSEL_HAVE_JPEG
        {TAG_DEFINEBITSJPEG2, quarters(16, opaque), 32, 70, 10},
        {TAG_DEFINEBITSJPEG3, quarters(16, alpha), 32, 110, 10},
#endif
    };

    Movie m{};
    m.fileVersion = 8;
    m.movieSize = {0, 0, 160 * 20, 60 * 20};
    m.frameRate = 12 << 8;
    ListBuilder list(&m);
    list.add(TAG_SETBACKGROUNDCOLOR, {255, 255, 255});
    U16 id = 1;
    for (size_t i = 0; i < bitmaps.size(); i++) {
        Bitmap &b = bitmaps[i];
        Pixels px = b.px; // the writers premultiply in place
        Tag *t = list.add(b.code);
        swf_SetU16(t, id);
        if (b.code == TAG_DEFINEBITSJPEG2)
            swf_SetJPEGBits2(t, static_cast<U16>(b.size), static_cast<U16>(b.size), px.data(), 95);
        else if (b.code == TAG_DEFINEBITSJPEG3)
            swf_SetJPEGBits3(t, static_cast<U16>(b.size), static_cast<U16>(b.size), px.data(), 95);
        else
            swf_SetLosslessImage(t, px.data(), b.size, b.size);
        EXPECT_EQ(t->id, b.code);
        Tag *shape = list.add(TAG_DEFINESHAPE);
        swf_SetU16(shape, static_cast<U16>(id + 1));
        swf_ShapeSetBitmapRect(shape, id, b.size, b.size);
        Matrix at = {0x10000, 0, b.x * 20, 0, 0x10000, b.y * 20};
        swf_ObjectPlace(list.add(TAG_PLACEOBJECT2), static_cast<U16>(id + 1), static_cast<U16>(i + 1), &at,
                        nullptr, nullptr);
        id = static_cast<U16>(id + 2);
    }
    list.add(TAG_SHOWFRAME);
    list.add(TAG_END);

    testutil::TempDir dir;
    std::string path = dir.file("bitmaps.swf");
    ASSERT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
    swf_FreeTags(&m);

    // The middle of each quarter, and what a user sees there.
    std::vector<std::pair<int, int>> points;
    std::vector<RGBA> expected;
    for (const Bitmap &b : bitmaps) {
        const RGBA *colours =
            b.code == TAG_DEFINEBITSLOSSLESS || b.code == TAG_DEFINEBITSJPEG2 ? opaque : alpha;
        int q = b.size / 2;
        for (int k = 0; k < 4; k++) {
            points.emplace_back(b.x + (k % 2) * q + q / 2, b.y + (k / 2) * q + q / 2);
            const RGBA &c = colours[k];
            auto over_white = [&](int v) { return static_cast<U8>((v * c.a + 255 * (255 - c.a)) / 255); };
            expected.push_back(RGBA{255, over_white(c.r), over_white(c.g), over_white(c.b)});
        }
    }
    std::vector<std::string> got = play(path, points);
    ASSERT_EQ(got.size(), points.size());
    for (size_t i = 0; i < got.size(); i++) {
        bool jpeg = i >= 8;
        int tolerance = jpeg ? 6 : 2;
        SCOPED_TRACE(testing::Message() << "bitmap " << i / 4 << " quarter " << i % 4 << " at "
                                        << points[i].first << "," << points[i].second << ": " << got[i]);
        EXPECT_NEAR(channel(got[i], 0), expected[i].r, tolerance);
        EXPECT_NEAR(channel(got[i], 1), expected[i].g, tolerance);
        EXPECT_NEAR(channel(got[i], 2), expected[i].b, tolerance);
    }
}

} // namespace
