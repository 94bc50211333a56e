// Bitmap tags in a movie: Debian's yaswfp finds them, Python's zlib and PIL
// decode their bodies by the published format, and the pixels are what went
// in (lossless) or what our own decoder gives (JPEG).
#include "swftest.h"

#include "swf/bitmaps.h"
#include "tests/support/testutil.h"

#include <cstdlib>
#include <string>

using namespace swftest;

namespace
{

using Pixels = std::vector<RGBA>;

// One line of the script's output: the tag's name and header numbers, then its pixels in the order
// they were printed.
struct Decoded {
    std::string name;
    int id = 0, width = 0, height = 0;
    Pixels px;
};

// Saves the movie to a temporary file and turns each line the script prints into one Decoded,
// keeping the script's order so that the test can index the result by tag. The save is checked
// with EXPECT_EQ because gtest's fatal ASSERT macros need a function that returns void.
std::vector<Decoded> decode_movie(Movie *m)
{
    testutil::TempDir dir;
    std::string path = dir.file("bitmaps.swf");
    EXPECT_EQ(swf_SaveSWF(m, path.c_str()), 1);
    std::vector<Decoded> out;
    for (const std::string &line :
         testutil::lines(testutil::tool_output("/tests/swf/yaswfp_bitmaps.py", {path}))) {
        Decoded d;
        char name[64], hex[8];
        int n = 0;
        // The blank before %n skips the space ahead of the pixels, so n ends up as the offset of
        // the first hex digit.
        std::sscanf(line.c_str(), "%63s id=%d %dx%d %n", name, &d.id, &d.width, &d.height, &n);
        d.name = name;
        for (size_t i = static_cast<size_t>(n); i + 8 <= line.size(); i += 8) {
            unsigned v;
            line.copy(hex, 8, i);
            std::sscanf(std::string(hex, 8).c_str(), "%8x", &v);
            // The digits run red, green, blue, alpha, while RGBA starts with alpha: 102030ff
            // becomes {0xff, 0x10, 0x20, 0x30}.
            d.px.push_back(RGBA{static_cast<U8>(v), static_cast<U8>(v >> 24), static_cast<U8>(v >> 16),
                                static_cast<U8>(v >> 8)});
        }
        out.push_back(d);
    }
    return out;
}

Pixels pattern(int w, int h, int colours, bool alpha)
{
    Pixels px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); i++) {
        // With 3 colours c runs 0, 1, 2, 0 and so on. With alpha, c = 0 gives {0, 0, 255, 0}, a
        // transparent pixel whose colour is not zero, which tells premultiplied storage from plain
        // storage.
        int c = static_cast<int>(i * 7 % static_cast<size_t>(colours));
        px[i] = RGBA{static_cast<U8>(alpha ? c * 37 % 256 : 255), static_cast<U8>(c * 3),
                     static_cast<U8>(255 - c), static_cast<U8>(c * 11)};
    }
    return px;
}

// What a premultiplying writer stores.
Pixels stored(Pixels px)
{
    for (auto &p : px) {
        // The division rounds down: a = 37 and g = 254 give 9398 / 255 = 36.
        p.r = static_cast<U8>(p.r * p.a / 255);
        p.g = static_cast<U8>(p.g * p.a / 255);
        p.b = static_cast<U8>(p.b * p.a / 255);
    }
    return px;
}

bool same(const RGBA &a, const RGBA &b)
{
    return a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(BitmapYaswfp, BodiesDecodeByThePublishedFormat)
{
    Movie m{};
    m.fileVersion = 8;
    m.movieSize = {0, 0, 2000, 2000};
    // The rate is 8.8 fixed point, so this is 12 frames a second.
    m.frameRate = 12 << 8;
    ListBuilder list(&m);

    struct Lossless {
        const char *name;
        int w, h, colours;
        bool alpha;
    } images[] = {
        {"DefineBitsLossless", 13, 5, 3, false},    // colour-mapped, rows padded
        {"DefineBitsLossless", 30, 10, 300, false}, // 32-bit
        {"DefineBitsLossless2", 7, 3, 5, true},     // colour-mapped with alpha
        {"DefineBitsLossless2", 30, 10, 300, true}, // 32-bit with alpha
    };
    std::vector<Pixels> expected;
    int id = 1;
    for (auto &img : images) {
        Pixels px = pattern(img.w, img.h, img.colours, img.alpha);
        expected.push_back(img.alpha ? stored(px) : px);
        // The four images start out as the same tag type. The names expected below therefore need
        // swf_SetLosslessImage to turn the tags of images with alpha into DefineBitsLossless2.
        Tag *t = list.add(TAG_DEFINEBITSLOSSLESS);
        swf_SetU16(t, static_cast<U16>(id++));
        swf_SetLosslessImage(t, px.data(), img.w, img.h);
    }
#ifdef TESSEL_HAVE_JPEG
    Pixels photo = pattern(21, 11, 40, true);
    Tag *j2 = list.add(TAG_DEFINEBITSJPEG2);
    swf_SetU16(j2, 5);
    swf_SetJPEGBits2(j2, 21, 11, photo.data(), 85);
    Tag *j3 = list.add(TAG_DEFINEBITSJPEG3);
    swf_SetU16(j3, 6);
    swf_SetJPEGBits3(j3, 21, 11, photo.data(), 85);
#endif
    list.add(TAG_SHOWFRAME);
    list.add(TAG_END);

    std::vector<Decoded> got = decode_movie(&m);
#ifdef TESSEL_HAVE_JPEG
    // Fatal, because the loops below index got without checking its size again.
    ASSERT_EQ(got.size(), 6u);
#else
    ASSERT_EQ(got.size(), 4u);
#endif
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, images[i].name);
        EXPECT_EQ(got[i].id, static_cast<int>(i) + 1);
        EXPECT_EQ(got[i].width, images[i].w);
        EXPECT_EQ(got[i].height, images[i].h);
        ASSERT_EQ(got[i].px.size(), expected[i].size());
        for (size_t k = 0; k < expected[i].size(); k++)
            ASSERT_TRUE(same(got[i].px[k], expected[i][k])) << k;
    }
#ifdef TESSEL_HAVE_JPEG
    // PIL and our decoder agree on our JPEG data; JPEG3 keeps the alpha of
    // every pixel.
    for (size_t i = 4; i < 6; i++) {
        SCOPED_TRACE(got[i].name);
        EXPECT_EQ(got[i].name, i == 4 ? "DefineBitsJPEG2" : "DefineBitsJPEG3");
        int w, h;
        RGBA *ours = swf_ExtractImage(i == 4 ? j2 : j3, &w, &h);
        ASSERT_NE(ours, nullptr);
        ASSERT_EQ(got[i].px.size(), static_cast<size_t>(w * h));
        for (int k = 0; k < w * h; k++) {
            RGBA p = got[i].px[k];
            if (i == 5) {
                // Alpha must match the input exactly, but JPEG colour is lossy and can come out
                // above its alpha. Each channel is capped at alpha before the comparison with our
                // decoder's pixels: a = 37 and r = 41 become r = 37.
                ASSERT_EQ(p.a, photo[k].a);
                p = RGBA{p.a, std::min(p.r, p.a), std::min(p.g, p.a), std::min(p.b, p.a)};
            }
            ASSERT_TRUE(same(p, ours[k])) << k;
        }
        std::free(ours);
    }
#endif
    swf_FreeTags(&m);
}

} // namespace
