// Lossless bitmap bodies: alpha tests, premultiplication, colour counting,
// the bodies as zlib itself inflates them, and reading tags back, also
// hostile ones.
#include "swftest.h"

#include "base/mem.h"
#include "swf/bitmaps.h"

#include <zlib.h>

#include <cstdlib>
#include <string>

using namespace swftest;

namespace
{

using Pixels = std::vector<RGBA>;

// All four channels must match, so two clear pixels with different leftover colours count as
// different.
bool same(const RGBA &a, const RGBA &b)
{
    return a.a == b.a && a.r == b.r && a.g == b.g && a.b == b.b;
}

// A lossless body as the format lays it out, decompressed by zlib.
struct Body {
    // The format starts at -1, which is no format a tag here carries, and colours stays 0 unless
    // the body has a table.
    int format = -1, width = 0, height = 0, colours = 0;
    Bytes data; // inflated
};

// The default of 2 for from skips the character id, which the writers here expect to find in the
// tag before they append the bitmap header.
Body parse(const Tag *t, size_t from = 2)
{
    Body b;
    const U8 *p = t->data + from;
    b.format = p[0];
    // Sizes are little-endian, and the shift binds tighter than the or: bytes 17, 0 give 17, and
    // 44, 1 give 300.
    b.width = p[1] | p[2] << 8;
    b.height = p[3] | p[4] << 8;
    size_t head = 5;
    // Format 3 has one more header byte, the table size less one, so a stored 255 means 256
    // colours. Advancing head past it is what makes the zlib stream start at the right place.
    if (b.format == 3)
        b.colours = p[head++] + 1;
    // One mebibyte is the most a test body may inflate to. A larger one would make uncompress
    // report Z_BUF_ERROR and fail the check below.
    b.data.resize(1 << 20);
    uLongf n = b.data.size();
    EXPECT_EQ(uncompress(b.data.data(), &n, p + head, t->len - from - head), Z_OK);
    // uncompress has replaced the capacity in n with the real length, so tests can compare the
    // size of data exactly.
    b.data.resize(n);
    return b;
}

// The pixels are taken by value because the writer premultiplies them in place; callers can still
// compare against their own colours afterwards. The two bytes given to the tag are id 7, which the
// writer does not add itself.
Tag *lossless(Pixels px, int w, int h)
{
    Tag *t = make_tag(TAG_DEFINEBITSLOSSLESS, {0x07, 0x00});
    swf_SetLosslessImage(t, px.data(), w, h);
    return t;
}

// A body written by hand: header, then `data` compressed by zlib.
Tag *hand_made(U16 code, int format, int w, int h, int colours, const Bytes &data)
{
    // The id is always 7, which is why the expected messages further down speak of image 7. Sizes
    // go out low byte first, as parse reads them.
    Bytes body = {0x07,
                  0x00,
                  static_cast<U8>(format),
                  static_cast<U8>(w),
                  static_cast<U8>(w >> 8),
                  static_cast<U8>(h),
                  static_cast<U8>(h >> 8)};
    // The count is stored less one so that 256 fits in a byte. For other formats the colours
    // argument is ignored.
    if (format == 3)
        body.push_back(static_cast<U8>(colours - 1));
    // compressBound gives the worst case, so compress cannot run out of room. It then lowers n to
    // the length used, and just that much is appended. Empty data still yields a valid, short zlib
    // stream.
    uLongf n = compressBound(data.size());
    Bytes z(n);
    compress(z.data(), &n, data.data(), data.size());
    body.insert(body.end(), z.begin(), z.begin() + static_cast<long>(n));
    return make_tag(code, body);
}

TEST(Alpha, Classification)
{
    // The cases pin down the limits: alpha 252 still counts as opaque and 3 as clear, while 4 and
    // 251 are partial. The result is 0 for opaque or empty images, 1 when opaque and clear pixels
    // mix, and 2 as soon as one pixel is partial.
    struct {
        Pixels px;
        int expected;
    } cases[] = {
        {{}, 0},
        {{{255, 1, 2, 3}, {252, 0, 0, 0}}, 0},
        {{{255, 1, 2, 3}, {0, 0, 0, 0}}, 1},
        {{{3, 1, 2, 3}, {255, 0, 0, 0}}, 1},
        {{{0, 1, 2, 3}, {251, 0, 0, 0}, {0, 0, 0, 0}}, 2},
        {{{4, 1, 2, 3}}, 2},
    };
    for (auto &c : cases)
        EXPECT_EQ(swf_ImageHasAlpha(c.px.data(), static_cast<int>(c.px.size()), 1), c.expected);
}

TEST(Alpha, PremultiplyRoundsDown)
{
    Pixels px = {{128, 255, 0, 10}, {3, 100, 255, 84}, {255, 7, 8, 9}};
    // Each colour becomes colour * alpha / 255 without rounding up: 10 * 128 / 255 is 5.02 and
    // gives 5, and 84 * 3 / 255 is 0.99 and gives 0. Alpha 255 leaves a pixel unchanged.
    swf_PreMultiplyAlpha(px.data(), 3, 1);
    EXPECT_TRUE(same(px[0], RGBA{128, 128, 0, 5}));
    EXPECT_TRUE(same(px[1], RGBA{3, 1, 3, 0}));
    EXPECT_TRUE(same(px[2], RGBA{255, 7, 8, 9}));
}

TEST(Palette, CountsAndOrdersByTheColourHash)
{
    // Buckets: ((red ^ (blue >> 1)) + 1) & 255.
    RGBA a = {255, 10, 0, 0};  // bucket 11
    RGBA b = {255, 0, 0, 20};  // bucket 11 too (0 ^ 10) + 1
    RGBA c = {255, 255, 9, 0}; // bucket 0
    RGBA d = {0, 5, 1, 2};     // bucket 5
    // The repeats must not be counted again. The palette comes out in bucket order, and colours
    // sharing a bucket keep the order of first appearance, so a stands before b.
    Pixels px = {a, a, b, c, a, d, c};
    RGBA palette[256];
    EXPECT_EQ(swf_ImageGetNumberOfPaletteEntries(px.data(), 7, 1, palette), 4);
    EXPECT_TRUE(same(palette[0], c));
    EXPECT_TRUE(same(palette[1], d));
    EXPECT_TRUE(same(palette[2], a));
    EXPECT_TRUE(same(palette[3], b));

    // Red repeats after 256 entries, but green then becomes 1, so all 300 colours differ even
    // where their buckets collide. The count must go on past 256, and a null palette asks for the
    // count alone.
    Pixels many(300);
    for (int i = 0; i < 300; i++)
        many[i] = RGBA{255, static_cast<U8>(i), static_cast<U8>(i >> 8), 0};
    EXPECT_EQ(swf_ImageGetNumberOfPaletteEntries(many.data(), 256, 1, nullptr), 256);
    EXPECT_EQ(swf_ImageGetNumberOfPaletteEntries(many.data(), 257, 1, nullptr), 257);
    EXPECT_EQ(swf_ImageGetNumberOfPaletteEntries(many.data(), 20, 15, nullptr), 300);
}

TEST(LosslessImage, ChoosesTagAndFormat)
{
    RGBA red = {255, 255, 0, 0}, blue = {255, 0, 0, 255};

    // One colour: 32-bit pixels.
    Tag *t = lossless({red, red}, 2, 1);
    EXPECT_EQ(t->id, TAG_DEFINEBITSLOSSLESS);
    Body b = parse(t);
    EXPECT_EQ(b.format, 5);
    // Pixels are stored as alpha, red, green, blue, unlike the table entries below, which put
    // alpha last or leave it out.
    EXPECT_EQ(b.data, (Bytes{255, 255, 0, 0, 255, 255, 0, 0}));
    free_tag(t);

    // Two colours, 17 wide: an RGB table and index rows of 20 bytes.
    Pixels px(17, red);
    px[16] = blue;
    t = lossless(px, 17, 1);
    EXPECT_EQ(t->id, TAG_DEFINEBITSLOSSLESS);
    b = parse(t);
    EXPECT_EQ(b.format, 3);
    EXPECT_EQ(b.width, 17);
    ASSERT_EQ(b.colours, 2);
    // Two RGB entries take 6 bytes, and the 17 indices are padded to the next multiple of four,
    // 20.
    ASSERT_EQ(b.data.size(), 2 * 3 + 20u);
    // red is in bucket 0, blue in bucket 128
    EXPECT_EQ(Bytes(b.data.begin(), b.data.begin() + 6), (Bytes{255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(b.data[6], 0);
    EXPECT_EQ(b.data[6 + 16], 1);
    free_tag(t);

    // Alpha: tag 36, premultiplied, RGBA table.
    t = lossless({{128, 255, 255, 255}, {255, 0, 0, 255}}, 2, 1);
    EXPECT_EQ(t->id, TAG_DEFINEBITSLOSSLESS2);
    b = parse(t);
    EXPECT_EQ(b.format, 3);
    // The table is built from premultiplied colours: white at alpha 128 becomes 128 in each
    // channel, and (128 ^ 64) + 1 is 193.
    ASSERT_EQ(b.colours, 2);
    // blue is in bucket 128, the premultiplied white in bucket 193
    EXPECT_EQ(Bytes(b.data.begin(), b.data.begin() + 8), (Bytes{0, 0, 255, 255, 128, 128, 128, 128}));
    free_tag(t);

    // More than 256 colours: 32-bit pixels, premultiplied when there is alpha.
    Pixels grad(300);
    for (int i = 0; i < 300; i++)
        grad[i] = RGBA{255, static_cast<U8>(i), static_cast<U8>(i >> 8), 255};
    // A single pixel that is not opaque is enough to switch the whole image to the alpha tag. Its
    // blue becomes 255 * 51 / 255 = 51, while the opaque second pixel keeps 255.
    grad[0].a = 51;
    t = lossless(grad, 300, 1);
    EXPECT_EQ(t->id, TAG_DEFINEBITSLOSSLESS2);
    b = parse(t);
    EXPECT_EQ(b.format, 5);
    ASSERT_EQ(b.data.size(), 1200u);
    EXPECT_EQ(Bytes(b.data.begin(), b.data.begin() + 8), (Bytes{51, 0, 0, 51, 255, 1, 0, 255}));
    free_tag(t);
}

TEST(LosslessBits, FormatsAndTheirErrors)
{
    // Format 4: rows of two bytes a pixel, padded to four.
    Bytes rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    Tag *t = make_tag(TAG_DEFINEBITSLOSSLESS, {0, 0});
    // Three pixels of two bytes make 6, padded to 8. The caller supplies the padding, and the rows
    // come back unchanged.
    EXPECT_EQ(swf_SetLosslessBits(t, 3, 2, rows.data(), 4), 0);
    Body b = parse(t);
    EXPECT_EQ(b.format, 4);
    EXPECT_EQ(b.data, rows);
    free_tag(t);

    // Format 3 takes the grey ramp.
    Bytes idx = {0, 128, 255, 0};
    t = make_tag(TAG_DEFINEBITSLOSSLESS, {0, 0});
    EXPECT_EQ(swf_SetLosslessBits(t, 3, 1, idx.data(), 3), 0);
    b = parse(t);
    ASSERT_EQ(b.colours, 256);
    EXPECT_EQ(b.data.size(), 256 * 3 + 4u);
    // Entry 200 starts at byte 600 and its green byte follows. In the ramp each entry has its own
    // index in every channel.
    EXPECT_EQ(b.data[200 * 3 + 1], 200);
    free_tag(t);

    // Grey pixels given unpadded.
    Bytes grey = {10, 20, 30, 40, 50, 60};
    t = make_tag(TAG_DEFINEBITSLOSSLESS, {0, 0});
    swf_SetLosslessBitsGrayscale(t, 3, 2, grey.data());
    b = parse(t);
    // The table fills the first 256 * 3 = 768 bytes. Each row of three pixels gains one zero,
    // which the caller did not supply.
    EXPECT_EQ(Bytes(b.data.begin() + 768, b.data.end()), (Bytes{10, 20, 30, 0, 40, 50, 60, 0}));
    free_tag(t);

    t = make_tag(TAG_DEFINEBITSLOSSLESS);
    CaptureStderr();
    EXPECT_EQ(swf_SetLosslessBits(t, 1, 1, idx.data(), 7), -1);
    // The count has to be refused before the table is read, as grey holds just six bytes. The call
    // with a null tag and null table gets the same message, even at 256.
    EXPECT_EQ(swf_SetLosslessBitsIndexed(t, 1, 1, idx.data(), reinterpret_cast<RGBA *>(grey.data()), 1), -1);
    EXPECT_EQ(swf_SetLosslessBitsIndexed(t, 1, 1, idx.data(), reinterpret_cast<RGBA *>(grey.data()), 257),
              -1);
    EXPECT_EQ(swf_SetLosslessBitsIndexed(nullptr, 1, 1, idx.data(), nullptr, 256), -1);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: unknown bitmap type 7\n"
                                   "jalswf: unsupported number of colors: 1\n"
                                   "jalswf: unsupported number of colors: 257\n"
                                   "jalswf: unsupported number of colors: 256\n");
    // A refused call must leave the tag empty, with no partial header.
    EXPECT_EQ(t->len, 0u);
    free_tag(t);
}

TEST(LosslessRead, RoundTrips)
{
    Pixels opaque = {{255, 1, 2, 3}, {255, 200, 100, 50}, {255, 1, 2, 3}, {255, 9, 9, 9}};
    // The pattern repeats every 256 pixels, so these 400 hold exactly 256 colours, the most that a
    // table can describe.
    Pixels photo(40 * 10);
    for (size_t i = 0; i < photo.size(); i++)
        photo[i] = RGBA{255, static_cast<U8>(i * 7), static_cast<U8>(i * 13), static_cast<U8>(i)};
    Pixels alpha = {{255, 255, 0, 0}, {128, 255, 255, 255}, {0, 0, 0, 0}, {64, 0, 64, 0}};
    // Alpha runs through all 256 values, so this covers each possible loss from premultiplying.
    Pixels alpha5 = photo;
    for (size_t i = 0; i < alpha5.size(); i++)
        alpha5[i].a = static_cast<U8>(i);
    struct {
        Pixels px;
        int w, h;
        int tolerance; // premultiplication loses precision
    } cases[] = {{opaque, 2, 2, 0}, {photo, 40, 10, 0}, {alpha, 2, 2, 2}, {alpha5, 40, 10, 255}};
    for (auto &c : cases) {
        Tag *t = lossless(c.px, c.w, c.h);
        int w = 0, h = 0;
        RGBA *img = swf_ExtractImage(t, &w, &h);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(w, c.w);
        ASSERT_EQ(h, c.h);
        for (int i = 0; i < w * h; i++) {
            const RGBA &o = c.px[i];
            // Alpha is stored unscaled and must survive exactly, even where the colour does not.
            EXPECT_EQ(img[i].a, o.a);
            // Colours come back exactly up to what alpha / 255 keeps.
            int tol = o.a ? std::min(c.tolerance, 255 / o.a + 1) : 255;
            EXPECT_NEAR(img[i].r, o.r, tol) << i;
            EXPECT_NEAR(img[i].g, o.g, tol) << i;
            EXPECT_NEAR(img[i].b, o.b, tol) << i;
        }
        std::free(img);
        free_tag(t);
    }
}

TEST(LosslessRead, PremultipliedColoursAboveTheirAlphaAreClamped)
{
    // alpha 128 with red 200 (not a premultiplied value): 200 * 255 / 128
    // would pass 255.
    Tag *t = hand_made(TAG_DEFINEBITSLOSSLESS2, 5, 1, 1, 0, {128, 200, 64, 0});
    int w, h;
    RGBA *img = swf_ExtractImage(t, &w, &h);
    ASSERT_NE(img, nullptr);
    // 64 * 255 / 128 is 127.5, which gives 127, while 200 would reach 398 and stops at 255.
    EXPECT_TRUE(same(img[0], RGBA{128, 255, 127, 0}));
    std::free(img);
    free_tag(t);

    // The same in a colour table.
    t = hand_made(TAG_DEFINEBITSLOSSLESS2, 3, 1, 1, 2, {200, 64, 0, 128, 0, 0, 0, 0, 0, 0, 0, 0});
    // The first table entry holds the same pixel with alpha last, and the final four bytes are one
    // padded row with index 0.
    img = swf_ExtractImage(t, &w, &h);
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(same(img[0], RGBA{128, 255, 127, 0}));
    std::free(img);
    free_tag(t);
}

struct HostileCase {
    const char *what;
    // A plain function pointer, so the lambdas below must not capture anything. Each test builds
    // its own tag and frees it.
    Tag *(*make)();
    const char *message;
};

class LosslessHostile : public testing::TestWithParam<HostileCase>
{
};

TEST_P(LosslessHostile, GivesAMessageAndNoImage)
{
    const HostileCase &c = GetParam();
    Tag *t = c.make();
    // Starting from -1 shows that a failed read itself sets both sizes to 0.
    int w = -1, h = -1;
    CaptureStderr();
    RGBA *img = swf_ExtractImage(t, &w, &h);
    std::string err = GetCapturedStderr();
    EXPECT_EQ(img, nullptr) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    std::free(img);
    free_tag(t);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, LosslessHostile,
    testing::Values(
        HostileCase{"16-bit pixels",
                    [] {
                        return hand_made(TAG_DEFINEBITSLOSSLESS, 4, 1, 1, 0, {0, 0, 0, 0});
                    },
                    "jalswf: Can't handle 16-bit palette images yet (image 7)\n"},
        HostileCase{"unknown format", [] { return hand_made(TAG_DEFINEBITSLOSSLESS, 9, 1, 1, 0, {}); },
                    "jalswf: Unknown image type 9 in image 7\n"},
        HostileCase{
            "not zlib data",
            [] {
                // The header is a valid 1x1 image of format 5, so reading gets as far as
                // inflating. 0x12 cannot begin a zlib stream, which gives Z_DATA_ERROR, -3.
                return make_tag(TAG_DEFINEBITSLOSSLESS, {7, 0, 5, 1, 0, 1, 0, 0x12, 0x34, 0x56, 0x78});
            },
            "jalswf: Zlib error -3 (image 7)\n"},
        HostileCase{"pixels shorter than the size",
                    [] { return hand_made(TAG_DEFINEBITSLOSSLESS, 5, 2, 2, 0, Bytes(15, 1)); },
                    "jalswf: Zlib error -5 (image 7)\n"},
        HostileCase{"compressed data cut short",
                    [] {
                        Bytes px(64 * 64 * 4);
                        for (size_t i = 0; i < px.size(); i++)
                            px[i] = static_cast<U8>(i * i >> 3);
                        Tag *t = hand_made(TAG_DEFINEBITSLOSSLESS, 5, 64, 64, 0, px);
                        // The 7 bytes of id and header stay whole and half the stream goes. What
                        // is left is valid until input runs out, hence Z_BUF_ERROR, -5, and not a
                        // data error.
                        t->len = 7 + (t->len - 7) / 2;
                        return t;
                    },
                    "jalswf: Zlib error -5 (image 7)\n"},
        HostileCase{"a size no player shows, in a tiny tag",
                    [] { return hand_made(TAG_DEFINEBITSLOSSLESS2, 5, 65535, 65535, 0, {}); },
                    "jalswf: Image 7 too large (65535x65535)\n"},
        HostileCase{"no pixels", [] { return hand_made(TAG_DEFINEBITSLOSSLESS, 5, 0, 3, 0, {}); },
                    "jalswf: Image 7 has no pixels\n"},
        HostileCase{"header cut short",
                    [] {
                        // The tag ends after the format byte, so the width is already out of
                        // reach.
                        return make_tag(TAG_DEFINEBITSLOSSLESS, {7, 0, 3});
                    },
                    "out of bounds"},
        HostileCase{"not a bitmap",
                    [] {
                        return make_tag(TAG_DEFINESHAPE, {1, 0});
                    },
                    "jalswf: Error: Invalid tag (2, DEFINESHAPE)"}));

TEST(LosslessRead, IndicesBeyondTheTableAreEmptyPixels)
{
    // Two colours, indices 1 and 5.
    Tag *t = hand_made(TAG_DEFINEBITSLOSSLESS, 3, 2, 1, 2, {1, 2, 3, 4, 5, 6, 1, 5, 0, 0});
    int w, h;
    RGBA *img = swf_ExtractImage(t, &w, &h);
    ASSERT_NE(img, nullptr);
    // Index 1 is the second table entry. Tables of this tag carry no alpha, so pixels become
    // opaque, and index 5, past the table, gives opaque black.
    EXPECT_TRUE(same(img[0], RGBA{255, 4, 5, 6}));
    EXPECT_TRUE(same(img[1], RGBA{255, 0, 0, 0}));
    std::free(img);
    free_tag(t);

    CaptureStderr();
    Tag *shape = make_tag(TAG_DEFINESHAPE, {1, 0});
    EXPECT_EQ(swf_DefineLosslessBitsTagToImage(shape, &w, &h), nullptr);
    // The 2 is the tag code of DefineShape; the character id in the body is 1.
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Object 2 is not a PNG picture!\n");
    free_tag(shape);
}

} // namespace
