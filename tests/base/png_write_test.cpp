#include "base/png.h"
#include "tests/base/png_testing.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace pngtest;

namespace
{

// An A, R, G, B image.
struct Image {
    unsigned w, h;
    std::string argb;
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(argb.data()); }
};

Image make_image(unsigned w, unsigned h, const std::function<uint32_t(unsigned, unsigned)> &argb_at)
{
    Image im{w, h, ""};
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++) {
            uint32_t v = argb_at(x, y);
            im.argb += {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                        static_cast<char>(v)};
        }
    return im;
}

uint32_t noise(unsigned x, unsigned y)
{
    uint32_t v = (x * 73856093u) ^ (y * 19349663u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

struct Written {
    std::string path, png, err;
    std::vector<Chunk> chunks;
    const Chunk *find(const std::string &type) const
    {
        for (const Chunk &c : chunks)
            if (c.type == type)
                return &c;
        return nullptr;
    }
    int colour_type() const { return static_cast<unsigned char>(find("IHDR")->data[9]); }
    // The rows as inflated from the IDAT chunks, filter bytes included.
    std::string rows() const
    {
        std::string z;
        for (const Chunk &c : chunks)
            if (c.type == "IDAT")
                z += c.data;
        return zlib_inflate(z);
    }
};

using Writer = std::function<int(const char *, const Image &)>;

// Writes the image, checks the file with pngcheck and every chunk's checksum
// with zlib's CRC-32.
Written write_checked(const testutil::TempDir &dir, const Image &im, const Writer &writer)
{
    Written w;
    w.path = dir.file("out.png");
    testing::internal::CaptureStderr();
    int ok = writer(w.path.c_str(), im);
    w.err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 1);
    w.png = testutil::read_file(w.path);
    EXPECT_EQ(w.png.substr(0, 8), signature);
    w.chunks = chunks(w.png);
    for (const Chunk &c : w.chunks) {
        std::string body = c.type + c.data;
        EXPECT_EQ(c.crc,
                  crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size())))
            << c.type;
    }
    auto check = testutil::run({"/usr/bin/pngcheck", w.path});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    return w;
}

int write_lossless(const char *path, const Image &im)
{
    return png_write(path, im.data(), im.w, im.h);
}

// R, G, B, A of the image, transparent pixels cleared, for comparing with the
// outside decoders.
std::string expected_rgba(const Image &im)
{
    return argb_to_rgba(im.data(), im.argb.size() / 4);
}

} // namespace

// png_write is lossless: libpng, PIL and our own reader give the pixels back.
// Up to 255 distinct values make a palette (with tRNS only when some alpha
// is below 255); 256 or more make RGBA.
TEST(PngWrite, LosslessRoundTrip)
{
    struct Case {
        const char *what;
        Image im;
        int colour_type;
        size_t palette; // entries; 0 for RGBA
        bool trns;
    } cases[] = {
        {"one opaque colour", make_image(7, 5, [](unsigned, unsigned) { return 0xFF336699u; }), 3, 1, false},
        {"one colour at alpha 128", make_image(7, 5, [](unsigned, unsigned) { return 0x80336699u; }), 3, 1,
         true},
        {"255 colours",
         make_image(17, 15, [](unsigned x, unsigned y) { return 0xFF000000u | (y * 17 + x) * 3; }), 3, 255,
         false},
        {"255 colours, some translucent",
         make_image(17, 15,
                    [](unsigned x, unsigned y) {
                        return (y * 17 + x == 7 ? 0x10000000u : 0xFF000000u) | (y * 17 + x);
                    }),
         3, 255, true},
        {"256 colours",
         make_image(16, 16, [](unsigned x, unsigned y) { return 0xFF000000u | (y * 16 + x) << 8; }), 6, 0,
         false},
        {"257 colours", make_image(257, 2, [](unsigned x, unsigned) { return 0xFF000000u | x; }), 6, 0,
         false},
        {"noise with alpha", make_image(61, 47, noise), 6, 0, false},
        {"one pixel", make_image(1, 1, [](unsigned, unsigned) { return 0xFFFFFFFFu; }), 3, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        Written w = write_checked(dir, c.im, write_lossless);
        EXPECT_EQ(w.colour_type(), c.colour_type);
        if (c.palette) {
            ASSERT_NE(w.find("PLTE"), nullptr);
            EXPECT_EQ(w.find("PLTE")->data.size(), 3 * c.palette);
        } else {
            EXPECT_EQ(w.find("PLTE"), nullptr);
        }
        EXPECT_EQ(w.find("tRNS") != nullptr, c.trns);
        if (c.trns) {
            EXPECT_EQ(w.find("tRNS")->data.size(), c.palette);
        }

        std::string expect = expected_rgba(c.im);
        EXPECT_TRUE(clear_transparent(libpng_rgba(w.path)) == expect) << "libpng decodes other pixels";
        EXPECT_TRUE(clear_transparent(pil_rgba(w.path)) == expect) << "PIL decodes other pixels";
        unsigned rw, rh;
        unsigned char *back = nullptr;
        ASSERT_EQ(png_load(w.path.c_str(), &rw, &rh, &back), 1);
        EXPECT_TRUE(std::string(reinterpret_cast<char *>(back), rw * rh * 4) == c.im.argb);
        free(back);
    }
}

// The exact palette lists the values bucket by bucket, then sorts them by
// their number of runs, fewest first, with an exchange sort that is not
// stable. Opaque colours with blue 0 fall into bucket red + 1, so 10, 20 and
// 30 are listed in that order; with runs 2, 2 and 1 the sort gives 30, 20, 10.
TEST(PngWrite, ExactPaletteOrder)
{
    const unsigned reds[] = {10, 20, 10, 20, 30, 30};
    Image im = make_image(6, 1, [&](unsigned x, unsigned) { return 0xFF000000u | reds[x] << 16; });
    testutil::TempDir dir;
    Written w = write_checked(dir, im, write_lossless);
    ASSERT_NE(w.find("PLTE"), nullptr);
    EXPECT_EQ(w.find("PLTE")->data, std::string("\x1e\0\0\x14\0\0\x0a\0\0", 9));
    EXPECT_EQ(w.rows().substr(1), std::string("\2\1\2\1\0\0", 6));
}

// Filter choice, read back from the written rows: the first row chooses
// between none and sub, later rows among all five, the lower number winning
// on equal counts.
TEST(PngWrite, RowFilterChoice)
{
    struct Case {
        const char *what;
        Image im;
        std::string filters;
    } cases[] = {
        // Row 0: sub leaves zeros. Later rows: up, average and Paeth all leave
        // zeros; up has the lowest number.
        {"flat", make_image(9, 4, [](unsigned, unsigned) { return 0xFF102030u; }),
         std::string("\1\2\2\2", 4)},
        // Every row flat but darker than the one above: sub (zeros) ties with
        // Paeth (zeros, after a first pair against the row above) and wins.
        {"vertical ramp",
         make_image(5, 4, [](unsigned, unsigned y) { return 0xFF000000u | (200 - 3 * y) * 0x010101u; }),
         std::string("\1\1\1\1", 4)},
        // Identical rows of a horizontal ramp: sub, then up.
        {"horizontal ramp", make_image(300, 3, [](unsigned x, unsigned) { return 0xFF000000u | x << 8; }),
         std::string("\1\2\2", 3)},
        {"single column", make_image(1, 3, [](unsigned, unsigned y) { return 0xFF000000u | y; }),
         std::string("\0\0\0", 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        Written w = write_checked(dir, c.im, [](const char *path, const Image &im) {
            return png_write_quick(path, im.data(), im.w, im.h);
        });
        std::string rows = w.rows();
        size_t stride = 1 + 4 * static_cast<size_t>(c.im.w);
        ASSERT_EQ(rows.size(), stride * c.im.h);
        std::string filters;
        for (unsigned y = 0; y < c.im.h; y++)
            filters += rows[y * stride];
        EXPECT_EQ(filters, c.filters);
        EXPECT_TRUE(libpng_rgba(w.path) == expected_rgba(c.im));
    }
}

// png_write_quick stores the rows uncompressed (zlib level 0); png_write
// uses level 9.
TEST(PngWrite, CompressionLevels)
{
    Image im = make_image(300, 20, noise);
    testutil::TempDir dir;
    Written quick = write_checked(
        dir, im, [](const char *path, const Image &i) { return png_write_quick(path, i.data(), i.w, i.h); });
    std::string z = quick.find("IDAT")->data;
    EXPECT_EQ(static_cast<unsigned char>(z[0]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(z[1]), 0x01);
    EXPECT_EQ(z[2] & 6, 0) << "first block not stored";
    EXPECT_GT(z.size(), im.argb.size());

    Written best = write_checked(dir, im, write_lossless);
    EXPECT_EQ(static_cast<unsigned char>(best.find("IDAT")->data[1]), 0xDA);
    EXPECT_EQ(best.rows().size(), (1 + 4 * 300u) * 20);
}

// Quantising to k colours: with at most k colours they are the palette, most
// frequent first, padded with black; with more, every pixel gets the entry
// nearest to it by 5 dR^2 + 6 dG^2 + 4 dB^2 (the first on ties). Alpha is
// dropped.
TEST(PngWrite, QuantisedPalette)
{
    testutil::TempDir dir;
    {
        Image im = make_image(10, 4, [](unsigned x, unsigned y) {
            return y < 3 ? 0x80FF0000u : x < 7 ? 0xFF00FF00u : 0xFF0000FFu;
        });
        Written w = write_checked(dir, im, [](const char *path, const Image &i) {
            return png_write_palette_based(path, i.data(), i.w, i.h, 5);
        });
        EXPECT_EQ(w.colour_type(), 3);
        EXPECT_EQ(w.find("tRNS"), nullptr);
        EXPECT_EQ(w.find("PLTE")->data, std::string("\xff\0\0\0\xff\0\0\0\xff\0\0\0\0\0\0", 15));
        std::string decoded = libpng_rgba(w.path);
        ASSERT_EQ(decoded.size(), im.argb.size());
        for (size_t i = 0; i < 40; i++) {
            EXPECT_EQ(decoded.substr(4 * i, 3), im.argb.substr(4 * i + 1, 3));
            EXPECT_EQ(decoded[4 * i + 3], '\xff');
        }
    }
    for (int k : {1, 16, 256}) {
        SCOPED_TRACE(k);
        Image im = make_image(67, 53, [](unsigned x, unsigned y) {
            return 0xFF000000u | (noise(x, y) & 0x3F3F3F) | (x * 3) << 16 | (y * 4);
        });
        Written w = write_checked(dir, im, [k](const char *path, const Image &i) {
            return k == 256 ? png_write_palette_based_2(path, i.data(), i.w, i.h)
                            : png_write_palette_based(path, i.data(), i.w, i.h, k);
        });
        ASSERT_EQ(w.colour_type(), 3);
        std::string pal = w.find("PLTE")->data;
        ASSERT_EQ(pal.size(), 3u * k);
        std::string decoded = pil_rgba(w.path);
        ASSERT_EQ(decoded.size(), im.argb.size());
        size_t wrong = 0;
        for (size_t i = 0; i < im.argb.size() / 4; i++) {
            auto ch = [](const std::string &s, size_t at) {
                return static_cast<int>(static_cast<unsigned char>(s[at]));
            };
            int best = 0, best_d = -1;
            for (int j = 0; j < k; j++) {
                int dr = ch(im.argb, 4 * i + 1) - ch(pal, 3 * j),
                    dg = ch(im.argb, 4 * i + 2) - ch(pal, 3 * j + 1),
                    db = ch(im.argb, 4 * i + 3) - ch(pal, 3 * j + 2);
                int d = 5 * dr * dr + 6 * dg * dg + 4 * db * db;
                if (best_d < 0 || d < best_d) {
                    best_d = d;
                    best = j;
                }
            }
            if (decoded.substr(4 * i, 3) != pal.substr(3 * best, 3))
                wrong++;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(PngWrite, Failures)
{
    Image im = make_image(2, 2, noise);
    testing::internal::CaptureStderr();
    EXPECT_EQ(png_write("/nonexistent/dir/x.png", im.data(), 2, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "open: No such file or directory\n");

    testutil::TempDir dir;
    testing::internal::CaptureStderr();
    EXPECT_EQ(png_write(dir.file("x.png").c_str(), im.data(), 0, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "png_write: can't write an image of 0x2 pixels\n");
    EXPECT_FALSE(testutil::file_exists(dir.file("x.png")));
}
