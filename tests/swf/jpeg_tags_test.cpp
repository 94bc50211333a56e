// JPEG bitmap bodies: decoding tags against PIL's decoding of the same data,
// the two-stream layout of what we write, JPEG3 alpha planes, JPEG files,
// JPEGTables merging, the choice between JPEG and lossless, and hostile tags.
#include "swftest.h"

#include "base/mem.h"
#include "swf/bitmaps.h"
#include "tests/support/testutil.h"

#include <zlib.h>

#include <cstdlib>
#include <string>

using namespace swftest;

namespace
{

using Pixels = std::vector<RGBA>;

// Points into the source tree, so the tests read the fixtures where they are kept and write their
// own files to temporary directories instead.
std::string fixture(const std::string &name)
{
    return testutil::source_dir() + "/tests/swf/fixtures/jpeg/" + name;
}

// A linear congruential generator with a fixed seed, so each run gets the same pixels; the U32
// wraps on overflow as intended. With alpha, the first pixel is alpha 211, red 22, green 224, blue
// 247. A colour can thus lie above its alpha, which is why the test that extracts such pixels
// compares only the alpha.
Pixels noise(int w, int h, bool alpha)
{
    Pixels px(static_cast<size_t>(w) * h);
    U32 s = 12345;
    for (auto &p : px) {
        s = s * 1103515245 + 12345;
        p = RGBA{static_cast<U8>(alpha ? s >> 24 : 255), static_cast<U8>(s >> 8), static_cast<U8>(s >> 13),
                 static_cast<U8>(s >> 18)};
    }
    return px;
}

#ifdef TESSEL_HAVE_JPEG

Bytes file_bytes(const std::string &path)
{
    std::string s = testutil::read_file(path);
    return Bytes(s.begin(), s.end());
}

Bytes zlib(const Bytes &data)
{
    // compressBound gives the largest size the result can have. compress then sets n to the real
    // length, and without the resize below unused bytes would trail the stream.
    uLongf n = compressBound(data.size());
    Bytes z(n);
    compress(z.data(), &n, data.data(), data.size());
    z.resize(n);
    return z;
}

// RGB bytes of an image file as PIL decodes it.
Bytes pil_rgb(const std::string &path, int *w = nullptr, int *h = nullptr)
{
    // The script prints one line with size, mode and the progressive flag, then all pixels as hex
    // on the next. Only the size is scanned from the first line.
    testutil::RunResult r =
        testutil::run({testutil::python(), "-c",
                       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                       "print(im.size[0], im.size[1], im.mode, im.info.get('progressive', 0))\n"
                       "print(im.convert('RGB').tobytes().hex())",
                       path});
    EXPECT_EQ(r.status, 0) << r.err;
    int pw = 0, ph = 0;
    std::sscanf(r.out.c_str(), "%d %d", &pw, &ph);
    if (w)
        *w = pw;
    if (h)
        *h = ph;
    std::string hex = r.out.substr(r.out.find('\n') + 1);
    Bytes out;
    // Two hex digits make one byte, so "ff" becomes 255; the newline that print adds ends the
    // loop.
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        out.push_back(static_cast<U8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// PIL's decoding of the file after PIL re-encodes it as baseline RGB.
Bytes pil_reencoded(const std::string &path, int quality)
{
    // PIL encodes into memory and decodes from there, so no second file is needed. Subsampling 2
    // stands for 4:2:0 chroma in PIL, the layout that our writer is compared with.
    testutil::RunResult r = testutil::run({testutil::python(), "-c",
                                           "import io, sys\nfrom PIL import Image\n"
                                           "im = Image.open(sys.argv[1]).convert('RGB')\nb = io.BytesIO()\n"
                                           "im.save(b, 'JPEG', quality=int(sys.argv[2]), subsampling=2)\n"
                                           "print(Image.open(b).convert('RGB').tobytes().hex())",
                                           path, std::to_string(quality)});
    EXPECT_EQ(r.status, 0) << r.err;
    Bytes out;
    for (size_t i = 0; i + 1 < r.out.size() && r.out[i] != '\n'; i += 2)
        out.push_back(static_cast<U8>(std::stoi(r.out.substr(i, 2), nullptr, 16)));
    return out;
}

// The exit status isn't checked here; a failing script shows up when the caller compares the text
// with the line it expects.
std::string pil_info(const std::string &path)
{
    testutil::RunResult r = testutil::run({testutil::python(), "-c",
                                           "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                           "print(im.size[0], im.size[1], im.mode)",
                                           path});
    return r.out;
}

// Leaves out alpha and puts the bytes in PIL's order, so the result can go straight into max_diff
// beside pil_rgb. The count n is in pixels and gives 3 * n bytes.
Bytes rgb_of(const RGBA *img, int n)
{
    Bytes out;
    for (int i = 0; i < n; i++) {
        out.push_back(img[i].r);
        out.push_back(img[i].g);
        out.push_back(img[i].b);
    }
    return out;
}

// The largest difference between two bytes at the same place. Bytes are promoted to int before the
// subtraction, so 3 and 5 differ by 2 and don't wrap. Unequal sizes fail the test, and then only
// the common part is compared.
int max_diff(const Bytes &a, const Bytes &b)
{
    EXPECT_EQ(a.size(), b.size());
    int m = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

// The marker codes of one JPEG stream starting at `at`; `at` moves behind
// its end-of-image marker.
std::vector<int> markers(const Bytes &d, size_t &at)
{
    std::vector<int> out;
    while (at + 1 < d.size()) {
        EXPECT_EQ(d[at], 0xff) << "at " << at;
        int m = d[at + 1];
        out.push_back(m);
        at += 2;
        // Start of image and the restart markers stand alone, without a length field behind them.
        if (m == 0xd8 || (m >= 0xd0 && m <= 0xd7))
            continue;
        if (m == 0xd9)
            break;
        // The length counts its own two bytes, so adding it at the place of the length field lands
        // on the next marker: for 00 43, 67 bytes on.
        at += d[at] << 8 | d[at + 1];
        if (m == 0xda) // entropy-coded data up to the next marker
            while (at + 1 < d.size() &&
                   !(d[at] == 0xff && d[at + 1] != 0 && (d[at + 1] < 0xd0 || d[at + 1] > 0xd7)))
                at++;
    }
    return out;
}

bool has(const std::vector<int> &v, int m)
{
    return std::find(v.begin(), v.end(), m) != v.end();
}

// Each of these must be 23 by 13 pixels, a size the write test holds as numbers. The tests also
// pick out cmyk.jpg by name to allow it a larger difference.
const char *kFixtures[] = {"rgb.jpg", "grey.jpg", "cmyk.jpg", "progressive.jpg"};

TEST(JpegRead, DecodesEveryKindOfFileLikePIL)
{
    for (const char *name : kFixtures) {
        SCOPED_TRACE(name);
        int pw, ph;
        Bytes expected = pil_rgb(fixture(name), &pw, &ph);
        // The body is the character id, low byte first, and then the file's bytes unchanged.
        Tag *t = make_tag(TAG_DEFINEBITSJPEG2, cat_bytes({{0x05, 0x00}, file_bytes(fixture(name))}));
        int w, h;
        RGBA *img = swf_ExtractImage(t, &w, &h);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(w, pw);
        EXPECT_EQ(h, ph);
        // Four-channel data is converted by our own arithmetic, which PIL
        // rounds differently.
        EXPECT_LE(max_diff(rgb_of(img, w * h), expected), std::string(name) == "cmyk.jpg" ? 2 : 0);
        for (int i = 0; i < w * h; i++)
            ASSERT_EQ(img[i].a, 255);
        // The pixels belong to the caller and are released with std::free, while the tag is freed
        // on its own.
        std::free(img);
        free_tag(t);
    }
}

TEST(JpegRead, Jpeg3AppliesItsAlphaPlane)
{
    Bytes jpeg = file_bytes(fixture("rgb.jpg"));
    Bytes expected = pil_rgb(fixture("rgb.jpg"));
    // One byte for each pixel, 299 in all. The values wrap at 256, so pixel 51 gets 255 and pixel
    // 52 gets 260 - 256 = 4, which covers both ends of the range.
    Bytes alpha(23 * 13);
    for (size_t i = 0; i < alpha.size(); i++)
        alpha[i] = static_cast<U8>(i * 5);
    // A JPEG3 body holds the id, the length of the JPEG data in four bytes, that data, and then
    // the zlib stream of the alpha plane up to the tag's end.
    Tag *t = make_tag(TAG_DEFINEBITSJPEG3,
                      cat_bytes({{0x05, 0x00}, u32(static_cast<U32>(jpeg.size())), jpeg, zlib(alpha)}));
    int w, h;
    RGBA *img = swf_ExtractImage(t, &w, &h);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(w * h, 23 * 13);
    // The expected colour is the smaller of colour and alpha, not their product: 200 at alpha 60
    // becomes 60, while 40 at the same alpha stays 40.
    for (int i = 0; i < w * h; i++) {
        ASSERT_EQ(img[i].a, alpha[i]);
        // Colours are premultiplied: none above its alpha.
        EXPECT_EQ(img[i].r, std::min(expected[3 * i], alpha[i]));
        EXPECT_EQ(img[i].b, std::min(expected[3 * i + 2], alpha[i]));
    }
    std::free(img);
    free_tag(t);
}

// Two streams in a tag: the decoder must not see the end and start markers
// between them, wherever they stand.
TEST(JpegRead, JoinedStreams)
{
    Bytes jpeg = file_bytes(fixture("rgb.jpg"));
    Bytes expected = pil_rgb(fixture("rgb.jpg"));
    // Tables from the file, as a stream of their own, then the whole file.
    size_t at = 2;
    Bytes tables = {0xff, 0xd8};
    // Walks the segments from behind the start marker up to the baseline frame header (c0) and
    // copies the quantization (db) and Huffman (c4) tables found on the way. The length field
    // doesn't count the marker, hence the 2 + len for a whole segment.
    while (jpeg[at + 1] != 0xc0) {
        size_t len = jpeg[at + 2] << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xdb || jpeg[at + 1] == 0xc4)
            tables.insert(tables.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + len);
        at += 2 + len;
    }
    // The end marker makes the tables a complete stream. The image stream behind it is the whole
    // file and still has its own tables, so the pixels must come out the same.
    tables.insert(tables.end(), {0xff, 0xd9});
    struct {
        const char *what;
        Bytes body;
    } cases[] = {
        {"tables stream, then image stream", cat_bytes({tables, jpeg})},
        {"a stray end and start of image in front of the stream",
         cat_bytes({{0xff, 0xd9, 0xff, 0xd8}, jpeg})},
    };
    for (auto &c : cases) {
        Tag *t = make_tag(TAG_DEFINEBITSJPEG2, cat_bytes({{1, 0}, c.body}));
        int w, h;
        RGBA *img = swf_ExtractImage(t, &w, &h);
        ASSERT_NE(img, nullptr) << c.what;
        EXPECT_EQ(max_diff(rgb_of(img, w * h), expected), 0) << c.what;
        std::free(img);
        free_tag(t);
    }
}

TEST(JpegWrite, ReEncodedFilesAreTwoStreamsThatPILDecodesAsWeDo)
{
    testutil::TempDir dir;
    for (const char *name : kFixtures) {
        SCOPED_TRACE(name);
        Tag *t = make_tag(TAG_DEFINEBITSJPEG2, {0x05, 0x00});
        ASSERT_EQ(swf_SetJPEGBits(t, fixture(name).c_str(), 95), 0);
        // The two id bytes given to make_tag stay in front, so the JPEG data starts at offset 2.
        Bytes body(t->data + 2, t->data + t->len);

        // The first call leaves the position behind the first end marker, where the second stream
        // starts. Ending exactly at the body's size shows that nothing follows the second stream.
        size_t at = 0;
        std::vector<int> first = markers(body, at);
        size_t second_start = at;
        std::vector<int> second = markers(body, at);
        EXPECT_EQ(at, body.size());
        // Tables only, then an image without tables, baseline.
        EXPECT_TRUE(has(first, 0xdb) && has(first, 0xc4));
        EXPECT_FALSE(has(first, 0xc0) || has(first, 0xda));
        EXPECT_TRUE(has(second, 0xc0) && has(second, 0xda));
        EXPECT_FALSE(has(second, 0xdb) || has(second, 0xc4) || has(second, 0xc2));

        // PIL reads the streams joined into one file.
        Bytes joined(body.begin(), body.begin() + static_cast<long>(second_start) - 2);
        // The line above cuts off the first stream's end marker, and the + 2 here skips the
        // second's start marker. What is left is one stream with its tables in front of the image.
        joined.insert(joined.end(), body.begin() + static_cast<long>(second_start) + 2, body.end());
        std::string path = dir.file(std::string("joined-") + name);
        testutil::write_file(path, std::string(joined.begin(), joined.end()));
        Bytes pil = pil_rgb(path);

        int w, h;
        RGBA *img = swf_ExtractImage(t, &w, &h);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(w, 23);
        EXPECT_EQ(h, 13);
        EXPECT_EQ(max_diff(rgb_of(img, w * h), pil), 0);
        // The image is what PIL makes of the file re-encoded at the same
        // quality with the library's defaults (4:2:0 chroma).
        EXPECT_LE(max_diff(rgb_of(img, w * h), pil_reencoded(fixture(name), 95)),
                  std::string(name) == "cmyk.jpg" ? 12 : 0);
        std::free(img);
        free_tag(t);
    }
}

TEST(JpegWrite, Jpeg3BodyFromPixels)
{
    Pixels px = noise(20, 7, true);
    Tag *t = make_tag(TAG_DEFINEBITSJPEG3, {0x09, 0x00});
    ASSERT_EQ(swf_SetJPEGBits3(t, 20, 7, px.data(), 80), 0);
    // The JPEG length is stored low byte first. The cast on the top byte keeps the shift by 24 out
    // of the sign bit of an int.
    U32 size = t->data[2] | t->data[3] << 8 | t->data[4] << 16 | static_cast<U32>(t->data[5]) << 24;
    // With two bytes of id and four of length, the alpha plane starts at size + 6. This must hold
    // before the lines below index the data by size.
    ASSERT_LT(size + 6, t->len);
    EXPECT_EQ(t->data[6], 0xff);
    EXPECT_EQ(t->data[7], 0xd8);
    EXPECT_EQ(t->data[size + 4], 0xff);
    EXPECT_EQ(t->data[size + 5], 0xd9);

    // One byte more than the plane needs: a plane that is one byte too long then gives 141 instead
    // of 140, and a longer one makes uncompress fail.
    Bytes alpha(20 * 7 + 1);
    uLongf n = alpha.size();
    ASSERT_EQ(uncompress(alpha.data(), &n, t->data + size + 6, t->len - size - 6), Z_OK);
    ASSERT_EQ(n, 20u * 7);
    for (size_t i = 0; i < n; i++)
        ASSERT_EQ(alpha[i], px[i].a);

    int w, h;
    RGBA *img = swf_ExtractImage(t, &w, &h);
    ASSERT_NE(img, nullptr);
    // The JPEG part loses detail, so the colours aren't compared; the alpha plane is stored
    // without loss and must match exactly.
    for (int i = 0; i < w * h; i++)
        EXPECT_EQ(img[i].a, px[i].a);
    std::free(img);
    free_tag(t);
}

// A progressive image whose AC scan (with its Huffman table) is repeated
// far more often than any encoder writes it: each scan costs a pass over the
// whole image.
Bytes many_scans(int count)
{
    Bytes j = file_bytes(fixture("progressive.jpg"));
    Bytes out, head, scan;
    size_t at = 2, lastdht = 0, lastdhtend = 0;
    bool first = true;
    // Goes from segment to segment, remembering where the latest Huffman table lies. At a scan it
    // also steps over the entropy-coded data, in which ff 00 and the restart markers don't count
    // as an end.
    while (at + 3 < j.size() && j[at + 1] != 0xd9) {
        size_t end = at + 2 + (j[at + 2] << 8 | j[at + 3]);
        if (j[at + 1] == 0xc4) {
            lastdht = at;
            lastdhtend = end;
        }
        if (j[at + 1] == 0xda) {
            size_t data = end;
            // This search has no bound of its own and relies on a marker following the data of
            // each scan in the fixture.
            while (!(j[data] == 0xff && j[data + 1] != 0 && (j[data + 1] < 0xd0 || j[data + 1] > 0xd7)))
                data++;
            if (first) {
                // The head is everything up to the end of the first scan, so it has the frame
                // header and whatever the first scan needs.
                head.assign(j.begin(), j.begin() + static_cast<long>(data));
                first = false;
            } else if (j[at + 6] > 0 && scan.empty()) { // spectral start above 0: an AC scan
                // The table goes in together with its scan, so that each copy brings the table it
                // is decoded with.
                scan.assign(j.begin() + static_cast<long>(lastdht),
                            j.begin() + static_cast<long>(lastdhtend));
                scan.insert(scan.end(), j.begin() + static_cast<long>(at),
                            j.begin() + static_cast<long>(data));
            }
            end = data;
        }
        at = end;
    }
    // The head already has one scan, so a count of 600 gives 601, well over the limit of 500 in
    // the expected message.
    out = head;
    for (int i = 0; i < count; i++)
        out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xff, 0xd9});
    return out;
}

TEST(JpegFiles, SizeAndSaving)
{
    // Starting from -1 makes both results visible: the real size on success, and the zeros that a
    // file that can't be opened must leave.
    int w = -1, h = -1;
    swf_GetJPEGSize(fixture("progressive.jpg").c_str(), &w, &h);
    EXPECT_EQ(w, 23);
    EXPECT_EQ(h, 13);

    // One capture spans both failing calls, which is why the message is expected twice. The tag
    // must keep its two id bytes and nothing else.
    CaptureStderr();
    swf_GetJPEGSize("/nonexistent/file.jpg", &w, &h);
    Tag *t = make_tag(TAG_DEFINEBITSJPEG2, {0, 0});
    EXPECT_EQ(swf_SetJPEGBits(t, "/nonexistent/file.jpg", 80), -1);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: file open error\njalswf: file open error\n");
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(t->len, 2u);
    free_tag(t);

    testutil::TempDir dir;
    // A single flat colour loses very little in JPEG, so a difference of at most 3 can be asked
    // for.
    Pixels px(31 * 9, RGBA{255, 200, 40, 90});
    std::string path = dir.file("saved.jpg");
    swf_SaveJPEG(path.c_str(), px.data(), 31, 9, 90);
    EXPECT_EQ(pil_info(path), "31 9 RGB\n");
    Bytes rgb = pil_rgb(path);
    EXPECT_LE(max_diff(rgb, rgb_of(px.data(), 31 * 9)), 3);

    std::string scans = dir.file("scans.jpg");
    Bytes many = many_scans(600);
    testutil::write_file(scans, std::string(many.begin(), many.end()));
    t = make_tag(TAG_DEFINEBITSJPEG2, {0, 0});
    CaptureStderr();
    EXPECT_EQ(swf_SetJPEGBits(t, scans.c_str(), 80), -1);
    EXPECT_NE(GetCapturedStderr().find("jalswf: JPEG data with more than 500 scans\n"), std::string::npos);
    free_tag(t);

    CaptureStderr();
    swf_SaveJPEG("/nonexistent/dir/x.jpg", px.data(), 31, 9, 90);
    EXPECT_EQ(GetCapturedStderr(),
              "jalswf: Couldn't create /nonexistent/dir/x.jpg: No such file or directory\n");
}

// One malformed tag and what must come of it. The test puts the id 3 in front of the body, so
// messages that name an image say 3. The message is searched for within the output, so other text
// may stand around it.
struct HostileCase {
    const char *what;
    Bytes body; // after the id
    U16 code;
    const char *message;
    bool image; // an image still comes out
};

class JpegHostile : public testing::TestWithParam<HostileCase>
{
};

TEST_P(JpegHostile, GiveMessagesNotCrashesOrHangs)
{
    const HostileCase &c = GetParam();
    Tag *t = make_tag(c.code, cat_bytes({{0x03, 0x00}, c.body}));
    int w, h;
    CaptureStderr();
    RGBA *img = swf_ExtractImage(t, &w, &h);
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(img != nullptr, c.image) << c.what;
    // Freeing null does nothing, so cases with and without an image share this line.
    std::free(img);
    free_tag(t);
}

// Half of the file keeps the headers but loses scan data. The JPEG library only warns about that
// and fills in the rest, so this case still expects an image.
Bytes truncated_jpeg()
{
    Bytes j = file_bytes(fixture("progressive.jpg"));
    j.resize(j.size() / 2);
    return j;
}

// The grey fixture with its frame header rewritten.
Bytes with_frame(int components, int width, int height)
{
    Bytes j = file_bytes(fixture("grey.jpg"));
    size_t at = 2;
    while (j[at + 1] != 0xc0)
        at += 2 + (j[at + 2] << 8 | j[at + 3]);
    // The length is 8 + 3 * components: two bytes of length, one of precision, four of size, one
    // for the count, and three for each component, so 14 for two. The sizes are stored high byte
    // first: 65000 becomes 253 and 232.
    Bytes frame = {0xff,
                   0xc0,
                   0,
                   static_cast<U8>(8 + 3 * components),
                   8,
                   static_cast<U8>(height >> 8),
                   static_cast<U8>(height),
                   static_cast<U8>(width >> 8),
                   static_cast<U8>(width),
                   static_cast<U8>(components)};
    for (int i = 0; i < components; i++)
        frame.insert(frame.end(), {static_cast<U8>(i + 1), 0x11, 0});
    // The two marker bytes are added to the stored length so that the whole old header goes. The
    // scan behind it stays that of the small grey image, so only the header claims the new size.
    size_t oldlen = 2 + (j[at + 2] << 8 | j[at + 3]);
    j.erase(j.begin() + static_cast<long>(at), j.begin() + static_cast<long>(at + oldlen));
    j.insert(j.begin() + static_cast<long>(at), frame.begin(), frame.end());
    return j;
}

// The bodies are built before the first test runs, so the fixtures are read even when other tests
// are selected. The zlib codes are those of bad data (-3) and of input that ends too early (-5).
// 65000 * 65000 is 4225000000 pixels, more than a signed 32-bit int can hold.
INSTANTIATE_TEST_SUITE_P(
    Tags, JpegHostile,
    testing::Values(
        HostileCase{"data that ends in the middle of the image", truncated_jpeg(), TAG_DEFINEBITSJPEG2,
                    "Premature end of JPEG file", true},
        HostileCase{"a JPEG3 size beyond the tag", cat_bytes({u32(1000), {0xff, 0xd8}}), TAG_DEFINEBITSJPEG3,
                    "jalswf: JPEG data of image 3 runs past the end of its tag\n", false},
        HostileCase{"a JPEG3 body shorter than its size field",
                    {0x01},
                    TAG_DEFINEBITSJPEG3,
                    "runs past the end of its tag",
                    false},
        HostileCase{"a JPEG3 alpha plane that is not zlib data",
                    cat_bytes({u32(static_cast<U32>(file_bytes(fixture("grey.jpg")).size())),
                               file_bytes(fixture("grey.jpg")),
                               {1, 2, 3}}),
                    TAG_DEFINEBITSJPEG3, "jalswf: Zlib error -3 while extracting definejpeg3\n", false},
        HostileCase{"a JPEG3 without alpha plane",
                    cat_bytes({u32(static_cast<U32>(file_bytes(fixture("grey.jpg")).size())),
                               file_bytes(fixture("grey.jpg"))}),
                    TAG_DEFINEBITSJPEG3, "jalswf: Zlib error -5 while extracting definejpeg3\n", false},
        HostileCase{"two colour components", with_frame(2, 23, 13), TAG_DEFINEBITSJPEG2,
                    "jalswf: JPEG image 3 has 2 colour components\n", false},
        HostileCase{"a size no player shows", with_frame(1, 65000, 65000), TAG_DEFINEBITSJPEG2,
                    "jalswf: Image 3 too large (65000x65000)\n", false},
        HostileCase{"more scans than any encoder writes", many_scans(600), TAG_DEFINEBITSJPEG2,
                    "jalswf: JPEG data with more than 500 scans\n", false},
        HostileCase{"old DefineBits",
                    {0xff, 0xd8},
                    TAG_DEFINEBITS,
                    "jalswf: extracting from definebitsjpeg not yet supported\n",
                    false}));

// Errors inside the JPEG library end the program with its message, as
// elsewhere in the library; the fuzz target catches this exit.
TEST(JpegHostileDeathTest, LibraryErrorsEndTheProgram)
{
    // In this style each death test starts the program anew and runs this test again up to its
    // statement. The child therefore also creates the directory and the bad file for itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Unlike in the cases above, the body given here includes the two id bytes. Nothing is freed,
    // since the call is expected to end the process.
    auto extract = [](const Bytes &body) {
        Tag *t = make_tag(TAG_DEFINEBITSJPEG2, body);
        int w, h;
        swf_ExtractImage(t, &w, &h);
    };
    EXPECT_EXIT(extract({0, 0, 0x89, 'P', 'N', 'G'}), testing::ExitedWithCode(1), "Not a JPEG file");
    EXPECT_EXIT(extract({0, 0}), testing::ExitedWithCode(1), "Not a JPEG file");
    // Tables but no image.
    EXPECT_EXIT(extract({0, 0, 0xff, 0xd8, 0xff, 0xd9}), testing::ExitedWithCode(1), "JPEG");

    testutil::TempDir dir;
    std::string path = dir.file("bad.jpg");
    testutil::write_file(path, "not a jpeg at all");
    EXPECT_EXIT(
        {
            Tag *t = make_tag(TAG_DEFINEBITSJPEG2, {0, 0});
            swf_SetJPEGBits(t, path.c_str(), 80);
        },
        testing::ExitedWithCode(1), "Not a JPEG file");
}

TEST(JpegTables, MergedIntoDefineBits)
{
    // Our own two streams: the tables go to JPEGTables, the image stream to
    // DefineBits.
    Pixels px = noise(16, 16, false);
    Tag *jpeg2 = make_tag(TAG_DEFINEBITSJPEG2, {4, 0});
    swf_SetJPEGBits2(jpeg2, 16, 16, px.data(), 70);
    Bytes body(jpeg2->data + 2, jpeg2->data + jpeg2->len);
    size_t at = 0;
    // Called only to move the position behind the first stream; the marker list isn't needed. The
    // body is then cut there into tables and image.
    markers(body, at);
    Bytes tables(body.begin(), body.begin() + static_cast<long>(at));
    Bytes image(body.begin() + static_cast<long>(at), body.end());

    Movie m{};
    ListBuilder list(&m);
    Tag *jt = list.add(TAG_JPEGTABLES, tables);
    list.add(TAG_DEFINEBITS, cat_bytes({{4, 0}, image}));
    list.add(TAG_SHOWFRAME);
    swf_RemoveJPEGTables(&m);
    // The tables tag is gone and the image tag has changed its type. Its bytes must equal the
    // original's, so the merge has to put the tables between the id and the image stream. The
    // first tag is now another one and has to be read from the movie again.
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{TAG_DEFINEBITSJPEG2, TAG_SHOWFRAME}));
    EXPECT_EQ(tag_bytes(m.firstTag), tag_bytes(jpeg2));
    (void)jt;

    int w, h;
    RGBA *a = swf_ExtractImage(m.firstTag, &w, &h);
    RGBA *b = swf_ExtractImage(jpeg2, &w, &h);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(rgb_of(a, 256), rgb_of(b, 256));
    std::free(a);
    std::free(b);
    swf_FreeTags(&m);
    free_tag(jpeg2);

    // Without JPEGTables nothing changes.
    Movie none{};
    ListBuilder(&none).add(TAG_DEFINEBITS, {1, 0});
    swf_RemoveJPEGTables(&none);
    EXPECT_EQ(ids(none.firstTag), (std::vector<int>{TAG_DEFINEBITS}));
    swf_FreeTags(&none);
}

#else

// Without the JPEG library the functions still exist, but each prints its message and returns
// failure. The tag must come out with just its id.
TEST(JpegMissing, EveryEntryReportsIt)
{
    Tag *t = make_tag(TAG_DEFINEBITSJPEG2, {0, 0});
    Pixels px(4, RGBA{255, 1, 2, 3});
    int w = -1, h = -1;
    CaptureStderr();
    EXPECT_EQ(swf_SetJPEGBits3(t, 2, 2, px.data(), 80), -1);
    EXPECT_EQ(swf_SetJPEGBits(t, fixture("rgb.jpg").c_str(), 80), -1);
    EXPECT_EQ(swf_ExtractImage(t, &w, &h), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Error: glintkit compiled without jpeglib\n"
                                   "Error: glintkit compiled without jpeglib\n"
                                   "jalswf: Error: No JPEG library compiled in");
    EXPECT_EQ(t->len, 2u);
    free_tag(t);
}

#endif

TEST(AddImage, KeepsTheShorterFormAndLinksItIn)
{
    // One pixel of another colour keeps the image from being uniform, yet it still compresses far
    // better without loss than as JPEG.
    Pixels flat(64 * 64, RGBA{255, 10, 20, 30});
    flat[5] = RGBA{255, 200, 0, 0};
    Pixels photo = noise(64, 64, false);
    Pixels photoAlpha = noise(64, 64, true);
    bool jpeg = false;
#ifdef TESSEL_HAVE_JPEG
    // The expected tags depend on the build: without the JPEG library the noise has to fall back
    // to the lossless forms.
    jpeg = true;
#endif
    struct {
        const char *what;
        Pixels px;
        int quality;
        U16 expected;
    } cases[] = {
        {"flat colours compress better without loss", flat, 80, TAG_DEFINEBITSLOSSLESS},
        {"noise is shorter as JPEG", photo, 30,
         jpeg ? U16(TAG_DEFINEBITSJPEG2) : U16(TAG_DEFINEBITSLOSSLESS)},
        {"noise with alpha", photoAlpha, 30, jpeg ? U16(TAG_DEFINEBITSJPEG3) : U16(TAG_DEFINEBITSLOSSLESS2)},
        {"quality above 100 always keeps the lossless tag", photo, 101, TAG_DEFINEBITSLOSSLESS},
    };
    for (auto &c : cases) {
        Movie m{};
        ListBuilder list(&m);
        Tag *first = list.add(TAG_SETBACKGROUNDCOLOR, {0, 0, 0});
        Tag *last = list.add(TAG_SHOWFRAME);
        // The new tag goes in directly behind the given one. The checks below follow the list
        // forwards, and then the back link of the tag behind it, as an insertion has to set both.
        Tag *img = swf_AddImage(first, 42, c.px.data(), 64, 64, c.quality);
        EXPECT_EQ(img->id, c.expected) << c.what;
        EXPECT_EQ(img->data[0] | img->data[1] << 8, 42);
        EXPECT_EQ(ids(m.firstTag), (std::vector<int>{TAG_SETBACKGROUNDCOLOR, c.expected, TAG_SHOWFRAME}));
        EXPECT_EQ(last->prev, img);
        // Only success and the width are checked, because the JPEG forms don't give the exact
        // pixels back.
        int w, h;
        RGBA *back = swf_ExtractImage(img, &w, &h);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(w, 64);
        std::free(back);
        swf_FreeTags(&m);
    }
}

} // namespace
