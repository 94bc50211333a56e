/*
 * Checks png_load and png_getdimensions against small PNG files, some read from the fixture
 * directory and others assembled byte by byte with the pngtest helpers. A test usually builds a
 * file as a string, sends it through load_bytes and load, and compares the A, R, G, B pixels and
 * the captured output held in a Load. Expected pixels are worked out by hand, computed next to the
 * test data, or taken from PIL and ImageMagick. Error texts are compared exactly, including
 * whether they arrive on stdout or stderr, so rewording a message or moving it to the other stream
 * breaks these tests.
 */
#include "base/png.h"
#include "tests/base/png_testing.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace pngtest;

namespace
{

std::string fixture(const std::string &name)
{
    return testutil::source_dir() + "/tests/base/fixtures/png/" + name;
}

// The outcome of one png_load call. argb stays empty when ok is 0, so tests must check ok before
// they index into it.
struct Load {
    int ok = 0;
    unsigned w = 0, h = 0;
    std::string argb; // A, R, G, B bytes
    std::string out, err;
};

// Captures both streams around the call. GoogleTest allows one capture per stream at a time, so a
// caller must finish its own capture before calling this.
Load load(const std::string &path)
{
    Load r;
    unsigned char *pixels = nullptr;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ok = png_load(path.c_str(), &r.w, &r.h, &pixels);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    // The buffer is read and released only on success. It holds four bytes per pixel, and widening
    // w to size_t first keeps the product from wrapping at 32 bits. After the copy the caller owns
    // nothing that needs freeing.
    if (r.ok) {
        r.argb.assign(reinterpret_cast<char *>(pixels), static_cast<size_t>(r.w) * r.h * 4);
        free(pixels);
    }
    return r;
}

// The temporary directory lives until load has returned with its own copy of the pixels. The path
// is lost to the caller, so a test whose expected message contains the path must create its own
// directory.
Load load_bytes(const std::string &png)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("t.png"), png);
    return load(dir.file("t.png"));
}

// Also clears the colour of fully transparent pixels, so the other side of a comparison has to go
// through clear_transparent.
std::string rgba_of(const Load &r)
{
    return argb_to_rgba(reinterpret_cast<const unsigned char *>(r.argb.data()), r.argb.size() / 4);
}

// Builds binary data from numbers, so zero bytes and values above 127 can be written plainly: 200
// is stored as the byte 0xC8.
std::string bytes(std::initializer_list<int> v)
{
    std::string s;
    for (int b : v)
        s += static_cast<char>(b);
    return s;
}

} // namespace

// Files made by ImageMagick and PIL, decoded by us, by PIL and by libpng.
TEST(PngRead, FixturesMatchPilAndLibpng)
{
    struct Case {
        const char *file;
        bool pil = true; // PIL compares the tRNS grey key of 1- to 4-bit files unscaled
    } cases[] = {
        {"grey1.png"},         {"grey2.png"},         {"grey4.png"},          {"grey8.png"},
        {"grey1_filters.png"}, {"grey2_filters.png"}, {"grey4_filters.png"},  {"grey2_trns.png", false},
        {"grey8_trns.png"},    {"greya8.png"},        {"pal1.png"},           {"pal2.png"},
        {"pal4.png"},          {"pal8.png"},          {"pal4_filters.png"},   {"pal_trns_short.png"},
        {"rgb8.png"},          {"rgb_filters.png"},   {"rgb_multi_idat.png"}, {"rgb_trns.png"},
        {"rgba8.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = fixture(c.file);
        Load r = load(path);
        // An assertion that fails here ends the whole test, so the remaining fixtures are not
        // tried; the EXPECT checks below let the loop go on.
        ASSERT_EQ(r.ok, 1) << r.out << r.err;
        EXPECT_EQ(r.w, 23u);
        EXPECT_EQ(r.h, 19u);
        EXPECT_EQ(r.out + r.err, "");
        std::string ours = rgba_of(r);
        if (c.pil) {
            // Comparing inside EXPECT_TRUE keeps raw pixel bytes out of the failure text. If the
            // outside decoder fails, its helper returns an error string, which differs from the
            // pixels and so fails the test too.
            EXPECT_TRUE(ours == clear_transparent(pil_rgba(path))) << "differs from PIL";
        }
        EXPECT_TRUE(ours == clear_transparent(libpng_rgba(path))) << "differs from libpng";
    }
}

// What the reader refuses among real files, and what it says.
TEST(PngRead, UnsupportedFixtures)
{
    struct Case {
        const char *file;
        const char *out;
    } cases[] = {
        {"rgb16.png", "Bpp 16 in mode 2 not supported!\n"},
        {"rgba16.png", "Bpp 16 in mode 6 not supported!\n"},
        {"rgb_interlaced.png", "Interlace mode 1 not supported!\n"},
        {"grey16.png", "Couldn't uncompress %s!\n"},
        {"greya16.png", "Couldn't uncompress %s!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Load r = load(fixture(c.file));
        EXPECT_EQ(r.ok, 0);
        std::string expect = c.out;
        // The path is known only at run time, so the table carries a literal %s that is replaced
        // here.
        if (auto p = expect.find("%s"); p != std::string::npos)
            expect.replace(p, 2, fixture(c.file));
        EXPECT_EQ(r.out, expect);
        EXPECT_EQ(r.err, "");
    }
}

// Samples are packed from the high bits down and stretched to 0..255. At 2 bits, 0x1B is 00 01 10
// 11, and times 85 gives 0, 85, 170, 255. At 4 bits, 0x0F 0x81 holds 0, 15, 8, 1, and times 17
// gives 0, 255, 136, 17.
TEST(PngRead, GreyLevelsByDepth)
{
    struct Case {
        int depth;
        std::string row; // packed samples
        unsigned width;
        std::vector<int> levels;
    } cases[] = {
        {1, bytes({0xA0}), 3, {255, 0, 255}},
        {2, bytes({0x1B}), 4, {0, 85, 170, 255}},
        {4, bytes({0x0F, 0x81}), 4, {0, 255, 136, 17}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        // The leading zero byte is the row's filter type, none.
        Load r = load_bytes(file(ihdr(c.width, 1, c.depth, 0), std::string(1, '\0') + c.row));
        ASSERT_EQ(r.ok, 1);
        ASSERT_EQ(r.w, c.width);
        for (unsigned x = 0; x < c.width; x++) {
            EXPECT_EQ(static_cast<unsigned char>(r.argb[4 * x]), 255);
            // Grey must appear equally in R, G and B. The cast matters where char is signed, since
            // 255 would otherwise compare as -1.
            for (int k = 1; k < 4; k++)
                EXPECT_EQ(static_cast<unsigned char>(r.argb[4 * x + k]), c.levels[x]) << "pixel " << x;
        }
    }
}

// Paeth's predictor breaks ties towards left, then up: the two rows below
// each meet one tie in their second pixel.
TEST(PngRead, PaethTies)
{
    // The first pixel of row 1 has only zeros to its left, so Paeth picks the 20 above it: 246 +
    // 20 wraps to 10 in the first case, and 5 + 20 gives 25 in the second. That sets up the left
    // value for the tie.
    struct Case {
        std::string rows;
        std::string expect_row1;
    } cases[] = {
        // left 10, up 25, upper left 20: |p-left| = |p-upper left| = 5, left wins.
        {bytes({0, 20, 25, 4, 246, 0}), bytes({10, 10})},
        // left 25, up 10, upper left 20: |p-up| = |p-upper left| = 5, up wins.
        {bytes({0, 20, 10, 4, 5, 0}), bytes({25, 10})},
    };
    for (const Case &c : cases) {
        Load r = load_bytes(file(ihdr(2, 2, 8, 0), c.rows));
        ASSERT_EQ(r.ok, 1);
        // Row 1 starts at byte 8, after two pixels of four bytes; the extra 1 skips alpha.
        EXPECT_EQ(r.argb[8 + 1], c.expect_row1[0]);
        EXPECT_EQ(r.argb[12 + 1], c.expect_row1[1]);
    }
}

// The colour key turns matching pixels into 0, 0, 0, 0 only in the output:
// the next row is still filtered against the real colour.
TEST(PngRead, RgbKeyAfterRowServedAbove)
{
    // tRNS stores the key as 16-bit samples, so these six bytes mean the colour 7, 8, 9.
    std::string trns = chunk("tRNS", bytes({0, 7, 0, 8, 0, 9}));
    // The second row uses filter 2 (Up) with 1, 1, 1, which gives 8, 9, 10 on top of the real
    // colour. Had the cleared pixel been used as the row above, the result would be 1, 1, 1.
    std::string rows = bytes({0, 7, 8, 9, 2, 1, 1, 1});
    Load r = load_bytes(file(ihdr(1, 2, 8, 2), rows, trns));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.argb, bytes({0, 0, 0, 0, 255, 8, 9, 10}));
}

// A tRNS shorter than the palette covers the first entries only: index 0 gets alpha 100 and the
// others stay at 255. An index past the palette gives opaque black.
TEST(PngRead, PaletteAlphaAndOutOfRangeIndices)
{
    std::string plte = chunk("PLTE", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    std::string trns = chunk("tRNS", bytes({100}));
    // Indices 0, 1, 2 and 200, which lies beyond the palette.
    Load r = load_bytes(file(ihdr(4, 1, 8, 3), bytes({0, 0, 1, 2, 200}), plte + trns));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.argb, bytes({100, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 0, 0, 0}));
}

// Chunks that say more than PNG allows are cut to what an 8-bit index reaches.
TEST(PngRead, OversizedPaletteAndAlphaTable)
{
    std::string pal, alpha;
    // Both tables get 300 entries. Entry 255, the last one an 8-bit index can name, has red 255
    // and alpha 255, and the single pixel selects it.
    for (int i = 0; i < 300; i++) {
        pal += bytes({i & 255, 0, 0});
        alpha += static_cast<char>(i & 255);
    }
    Load r = load_bytes(file(ihdr(1, 1, 8, 3), bytes({0, 255}), chunk("PLTE", pal) + chunk("tRNS", alpha)));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.argb, bytes({255, 255, 0, 0}));
}

TEST(PngRead, ToleratedDeviations)
{
    // A single grey pixel of value 77. The cases vary this file, and all must still load as 255,
    // 77, 77, 77 without printing anything.
    std::string good = file(ihdr(1, 1, 8, 0), bytes({0, 77}));
    struct Case {
        const char *what;
        std::string png;
    } cases[] = {
        {"signature bytes 5 to 8 differ",
         [&] {
             std::string s = good;
             s[4] = 'x';
             s[7] = 'y';
             return s;
         }()},
        {"wrong checksum",
         [&] {
             std::string s = good;
             s[8 + 8 + 13] ^= 0x55; // first checksum byte of IHDR
             return s;
         }()},
        {"no IEND", good.substr(0, good.size() - 12)},
        {"unknown filter byte", file(ihdr(1, 1, 8, 0), bytes({9, 77}))},
        {"earlier IHDR replaced", signature + ihdr(5, 5, 8, 2) + good.substr(8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Load r = load_bytes(c.png);
        ASSERT_EQ(r.ok, 1) << r.out << r.err;
        EXPECT_EQ(r.w, 1u);
        EXPECT_EQ(r.argb, bytes({255, 77, 77, 77}));
        EXPECT_EQ(r.out + r.err, "");
    }
}

// Broken and hostile files: each fails with its message on its stream, and
// none claims memory for the sizes it pretends to have.
TEST(PngRead, BrokenFilesFailWithTheirMessage)
{
    // Overwrites a chunk's big-endian length in a copy of the file. The checksum covers only type
    // and data, so it remains valid. The callers pass 33, where IDAT starts: 8 signature bytes
    // plus 25 for the IHDR chunk.
    auto with_length = [](std::string png, size_t chunk_pos, uint32_t len) {
        for (int i = 0; i < 4; i++)
            png[chunk_pos + i] = static_cast<char>(len >> (24 - 8 * i));
        return png;
    };
    std::string row = bytes({0, 1, 2, 3});
    std::string idat1 = chunk("IDAT", zlib_compress(row));
    // out is expected on stdout and err on stderr; a case with both empty must fail silently. The
    // size limits concern the four-byte output too: 40000 x 40000 grey needs about 1.6 GB of
    // samples but 6.4 GB as A, R, G, B.
    struct Case {
        const char *what;
        std::string png;
        const char *out;
        const char *err;
    } cases[] = {
        {"not a PNG", "GIF89a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", "", ""},
        {"empty file", "", "", ""},
        {"no IHDR", signature + idat1 + chunk("IEND", ""), "", ""},
        {"colour type 5", file(ihdr(1, 1, 8, 5), row), "", "Image mode 5 not supported!\n"},
        {"RGB at 4 bits", file(ihdr(1, 1, 4, 2), row), "Bpp 4 in mode 2 not supported!\n", ""},
        {"palette at 16 bits", file(ihdr(1, 1, 16, 3), row), "Bpp 16 in mode 3 not supported!\n", ""},
        {"grey at 3 bits", file(ihdr(1, 1, 3, 0), row), "Bpp 3 in mode 0 not supported!\n", ""},
        {"grey with alpha at 4 bits", file(ihdr(1, 1, 4, 4), row), "Bpp 4 in mode 4 not supported!\n", ""},
        {"compression 1", file(ihdr(1, 1, 8, 0, 1), row), "Compression mode 1 not supported!\n", ""},
        {"filter method 1", file(ihdr(1, 1, 8, 0, 0, 1), row), "Filter mode 1 not supported!\n", ""},
        {"interlace 2", file(ihdr(1, 1, 8, 0, 0, 0, 2), row), "Interlace mode 2 not supported!\n", ""},
        {"short IHDR", signature + chunk("IHDR", std::string(12, '\1')) + idat1, "",
         "IHDR chunk too short (12 bytes)!\n"},
        {"width 0", file(ihdr(0, 1, 8, 0), row), "Image size 0x1 not supported!\n", ""},
        {"height 0", file(ihdr(1, 0, 8, 0), row), "Image size 1x0 not supported!\n", ""},
        {"over 2 GB of pixels", file(ihdr(30000, 20000, 8, 6), row), "Image %s too large (30000x20000)!\n",
         ""},
        {"over 2 GB of grey pixels", file(ihdr(40000, 40000, 8, 0), row),
         "Image %s too large (40000x40000)!\n", ""},
        {"inflate buffer beyond 32 bits", file(ihdr(50000, 50000, 8, 6), row), "", ""},
        {"width near 2^32", file(ihdr(0xFFFFFFFF, 1, 8, 0), row), "", ""},
        {"no IDAT", signature + ihdr(1, 1, 8, 0) + chunk("IEND", ""), "Couldn't uncompress %s!\n", ""},
        {"stream cut short",
         signature + ihdr(64, 64, 8, 0) +
             chunk("IDAT", zlib_compress(std::string(65 * 64, 'x')).substr(0, 20)),
         "Couldn't uncompress %s!\n", ""},
        {"more data than the buffer", file(ihdr(1, 1, 8, 0), std::string(100, '\0')),
         "Couldn't uncompress %s!\n", ""},
        {"sizes the data could never fill", file(ihdr(20000, 20000, 8, 0), row), "Couldn't uncompress %s!\n",
         ""},
        {"IDAT longer than the file", with_length(file(ihdr(1, 1, 8, 0), bytes({0, 5})), 33, 0x7FFFFFF0),
         "Couldn't uncompress %s!\n", ""},
        {"IDAT length 2^32-1", with_length(file(ihdr(1, 1, 8, 0), bytes({0, 5})), 33, 0xFFFFFFFF),
         "Couldn't uncompress %s!\n", ""},
        {"palette image without PLTE", file(ihdr(1, 1, 8, 3), bytes({0, 0})), "",
         "Error: No palette found!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The directory is created here rather than through load_bytes because the path is needed
        // for the expected message.
        testutil::TempDir dir;
        std::string path = dir.file("t.png");
        testutil::write_file(path, c.png);
        Load r = load(path);
        EXPECT_EQ(r.ok, 0);
        std::string out = c.out;
        if (auto p = out.find("%s"); p != std::string::npos)
            out.replace(p, 2, path);
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, c.err);
    }
}

// A stream that ends before the last row leaves the missing rows zeroed
// (black for grey), never uninitialised memory.
TEST(PngRead, ShortStreamGivesZeroedRows)
{
    // The zlib stream is complete but holds one row of three, unlike a stream cut off midway,
    // which is refused. The four missing pixels come out as opaque black.
    Load r = load_bytes(file(ihdr(2, 3, 8, 0), bytes({0, 50, 60})));
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.argb, bytes({255, 50, 50, 50, 255, 60, 60, 60, 255, 0, 0, 0,
                             255, 0,  0,  0,  255, 0,  0,  0,  255, 0, 0, 0}));
}

// A stream of more than one read, split over IDAT chunks of all lengths (one
// empty, another chunk between them): the rows come out whole and in order,
// each Up row adding to the row above.
TEST(PngRead, StreamOverManyChunks)
{
    const unsigned w = 200, h = 200;
    std::string rows, argb;
    // Holds the decoded previous row, without filter bytes. It starts at zero, which is what PNG
    // defines as the row above the first.
    std::string above(w * 3, '\0');
    uint32_t seed = 7;
    for (unsigned y = 0; y < h; y++) {
        // Rows 2, 5, 8 and so on use Up, the rest no filter, so an Up row follows an unfiltered
        // one.
        int filter = y % 3 == 2 ? 2 : 0;
        rows += static_cast<char>(filter);
        for (unsigned x = 0; x < w * 3; x++) {
            // Pseudo-random bytes from a fixed seed barely compress, which keeps the stream long
            // while the test stays repeatable. The arithmetic wraps at 32 bits.
            seed = seed * 1103515245 + 12345;
            char v = static_cast<char>(seed >> 24);
            rows += v;
            // v is the byte as stored in the file; above turns into its decoded value, a sum
            // modulo 256 for Up and v itself otherwise.
            above[x] = static_cast<char>(filter == 2 ? above[x] + v : v);
        }
        for (unsigned x = 0; x < w; x++)
            argb += '\xff' + above.substr(x * 3, 3);
    }
    std::string data = zlib_compress(rows);
    // Guards the cuts below: substr(70001) would throw on a stream shorter than that.
    ASSERT_GT(data.size(), 100000u);
    std::string png = signature + ihdr(w, h, 8, 2) + chunk("IDAT", data.substr(0, 70000)) +
                      chunk("IDAT", data.substr(70000, 1)) + chunk("IDAT", "") + chunk("tEXt", "a\0b") +
                      chunk("IDAT", data.substr(70001)) + chunk("IEND", "");
    Load r = load_bytes(png);
    ASSERT_EQ(r.ok, 1) << r.out << r.err;
    EXPECT_TRUE(r.argb == argb);
}

// Every prefix of a real file: no crash, and a refusal always names its reason
// once the header is complete.
TEST(PngRead, TruncatedFiles)
{
    std::string whole = testutil::read_file(fixture("rgb8.png"));
    // Lengths go up in steps of seven from the empty file and stop short of the whole one.
    for (size_t n = 0; n < whole.size(); n += 7) {
        SCOPED_TRACE(n);
        Load r = load_bytes(whole.substr(0, n));
        // Success is allowed, since a file that lost only its closing chunk still loads; the size
        // must then be the real one.
        if (r.ok) {
            EXPECT_EQ(r.w * r.h, 23u * 19u);
        } else if (n >= 8 + 25) {
            // 33 bytes cover the signature and the full IHDR chunk. Shorter prefixes may be
            // refused without a message.
            EXPECT_NE(r.out + r.err, "");
        }
    }
}

TEST(PngRead, Dimensions)
{
    unsigned w = 0, h = 0;
    EXPECT_EQ(png_getdimensions(fixture("pal4.png").c_str(), &w, &h), 1);
    EXPECT_EQ(w, 23u);
    EXPECT_EQ(h, 19u);

    // The same open failure is reported on stderr by png_getdimensions but on stdout by png_load.
    // This capture is closed before load starts its own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(png_getdimensions("/nonexistent/x.png", &w, &h), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Couldn't open /nonexistent/x.png\n");

    Load r = load("/nonexistent/x.png");
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.out, "Couldn't open /nonexistent/x.png\n");
}
