// Reading and writing whole movies, checked against bytes worked out from
// the file format, against zlib and against Debian's yaswfp parser.
#include "swftest.h"

#include "base/mem.h"
#include "tests/support/testutil.h"

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace swftest;

namespace
{

// b holds the address of m, so m is declared before it. The destructor frees whatever tags m has
// at the end of the test; a test that frees them earlier and refills m, as
// UnfoldedSpriteGetsItsRealLength does, relies on swf_FreeTags leaving m fit for another call.
// compressed stays 0, which at version 6 gives a compressed file unless a test sets another mode.
struct MovieFixture : testing::Test {
    Movie m{};
    ListBuilder b{&m};
    void SetUp() override
    {
        m.fileVersion = 6;
        // 8000 and 6000 twips are 400 by 300 pixels. The larger needs 13 bits and a sign bit, so
        // the rectangle is stored in 5 + 4 * 14 = 61 bits, padded to 8 bytes; the sizes expected
        // below count on those 8.
        m.movieSize = Rect{0, 0, 8000, 6000};
        // 25 frames a second as an 8.8 fixed number, stored low byte first: 00 19.
        m.frameRate = 0x1900;
    }
    ~MovieFixture() override { swf_FreeTags(&m); }
};

// Writes a movie into memory; the result of swf_WriteSWF2 goes to *ret.
Bytes write_movie(Movie *m, int *ret = nullptr)
{
    Writer w;
    writer_init_growingmemwriter(&w, 4096);
    int r = swf_WriteSWF2(&w, m);
    if (ret)
        *ret = r;
    // The pointer belongs to the writer, so the bytes are copied into out before finish is called
    // on it. They are copied even when the write failed; a caller that cares must look at *ret.
    int len = 0;
    const U8 *p = static_cast<const U8 *>(writer_growmemwrite_memptr(&w, &len));
    Bytes out(p, p + len);
    w.finish(&w);
    return out;
}

// Returns what swf_ReadSWF2 returns: the bytes read, with the 8 header bytes counted for a plain
// file but not for a compressed one, or -1 for data that is no movie. The tags it puts into m
// belong to the caller, who frees them with swf_FreeTags.
int read_movie(const Bytes &data, Movie *m)
{
    Reader r;
    reader_init_memreader(&r, data.data(), static_cast<int>(data.size()));
    int ret = swf_ReadSWF2(&r, m);
    r.dealloc(&r);
    return ret;
}

// The length in the header is that of the whole uncompressed movie with its 8 header bytes, so 29
// means a body of 21. The buffer has just that size: a stream that inflates to more gives an error
// in place of Z_OK, and one that gives less fails the length check. The file must have more than 8
// bytes and a header length of at least 8, or the subtractions wrap.
Bytes inflate_body(const Bytes &file)
{
    // The cast keeps the top byte from being shifted into the sign bit of an int.
    U32 size = file[4] | file[5] << 8 | file[6] << 16 | static_cast<U32>(file[7]) << 24;
    Bytes out(size - 8);
    uLongf len = out.size();
    EXPECT_EQ(uncompress(out.data(), &len, file.data() + 8, file.size() - 8), Z_OK);
    EXPECT_EQ(len, out.size());
    return out;
}

// Builds the rectangle independently of the writer under test. n grows to the width that the
// widest of the four values needs, then each value is put in that many bits after the 5-bit width.
// A rectangle of zeros has width 0 and takes a single byte, which the hand-built files below
// depend on.
Bytes stage_rect_bytes(const Rect &r)
{
    int n = 0;
    for (S32 v : {r.xmin, r.xmax, r.ymin, r.ymax})
        n = swf_CountBits(v, n);
    return BitString()
        .field(n, 5)
        .field(r.xmin, n)
        .field(r.xmax, n)
        .field(r.ymin, n)
        .field(r.ymax, n)
        .bytes();
}

// Runs the yaswfp dump on a file.
std::string yaswfp(const std::string &path)
{
    return testutil::tool_output("/tests/swf/yaswfp_dump.py", {path});
}

TEST_F(MovieFixture, PlainFileBytes)
{
    m.fileVersion = 5;
    b.add(TAG_SETBACKGROUNDCOLOR, {0xFF, 0x00, 0x00});
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    int ret;
    Bytes file = write_movie(&m, &ret);
    // The length 29 is 8 for the header, 8 for the rectangle, 4 for rate and frame count, 5 for
    // the colour tag and 2 each for ShowFrame and End. A short tag header is id << 6 | length, low
    // byte first: 9 << 6 | 3 = 0x0243, so 43 02. The frame count 1 is worked out from the tags, as
    // nothing set it in m.
    Bytes expected = cat_bytes({{'F', 'W', 'S', 5, 29, 0, 0, 0},
                                stage_rect_bytes(m.movieSize),
                                {0x00, 0x19, 0x01, 0x00},
                                {0x43, 0x02, 0xFF, 0x00, 0x00},
                                {0x40, 0x00},
                                {0x00, 0x00}});
    EXPECT_EQ(file, expected);
    EXPECT_EQ(ret, 29);
    EXPECT_EQ(m.fileSize, 29u);
    EXPECT_EQ(m.frameCount, 1);
}

TEST_F(MovieFixture, CompressedBodyIsTheSameMovieThroughZlib)
{
    b.add(TAG_SETBACKGROUNDCOLOR, {0x10, 0x20, 0x30});
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    int ret;
    Bytes file = write_movie(&m, &ret);
    ASSERT_GT(file.size(), 8u);
    // The header keeps the uncompressed length 29, while the return value is the size of the
    // compressed file. The two must not be mixed up.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{'C', 'W', 'S', 6, 29, 0, 0, 0}));
    EXPECT_EQ(ret, static_cast<int>(file.size()));
    EXPECT_EQ(inflate_body(file),
              cat_bytes({stage_rect_bytes(m.movieSize),
                         {0x00, 0x19, 0x01, 0x00, 0x43, 0x02, 0x10, 0x20, 0x30, 0x40, 0x00, 0, 0}}));

    Movie back{};
    EXPECT_EQ(read_movie(file, &back), 21) << "the count of inflated bytes";
    // Reading a compressed file leaves compressed at 0, not 1, so when the movie is written again
    // its version picks the form.
    EXPECT_EQ(back.compressed, 0);
    EXPECT_EQ(back.fileVersion, 6);
    EXPECT_EQ(back.fileSize, 29u);
    EXPECT_EQ(back.frameRate, 0x1900);
    EXPECT_EQ(back.frameCount, 1);
    EXPECT_EQ(back.movieSize, m.movieSize);
    EXPECT_EQ(ids(back.firstTag), (std::vector<int>{9, 1, 0}));
    swf_FreeTags(&back);

    m.compressed = 2; // never
    Bytes plain = write_movie(&m);
    EXPECT_EQ(read_movie(plain, &back), 29) << "a plain file counts its 8 header bytes";
    swf_FreeTags(&back);
}

// One pair of settings and the first three bytes it must give. Mode 0 lets the version choose,
// plain at 5 and compressed at 6; mode 1 compresses even at version 1; modes 2 and 3 keep version
// 10 plain; mode 8 leaves out the 8 header bytes, so the output starts with the rectangle.
struct CompressionCase {
    U8 version;
    U8 compressed;
    const char *signature; // empty: no header at all
};

TEST_F(MovieFixture, CompressionModes)
{
    const CompressionCase cases[] = {
        {5, 0, "FWS"},  {6, 0, "CWS"},  {5, 1, "CWS"}, {1, 1, "CWS"},
        {10, 2, "FWS"}, {10, 3, "FWS"}, {10, 8, ""},
    };
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    for (const auto &c : cases) {
        m.fileVersion = c.version;
        m.compressed = c.compressed;
        int ret;
        Bytes file = write_movie(&m, &ret);
        std::string sig = c.signature;
        // Two header bytes and four of flags.
        int fa = c.version >= 9 && c.compressed != 8 ? 6 : 0; // the FileAttributes tag made for 9+
        if (sig.empty()) {
            // Only the header body and the tags.
            Bytes body = cat_bytes({stage_rect_bytes(m.movieSize), {0x00, 0x19, 0x01, 0x00}});
            ASSERT_GE(file.size(), body.size());
            EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(body.size())), body);
            EXPECT_EQ(ret, static_cast<int>(file.size()));
            EXPECT_EQ(m.fileSize, file.size());
            continue;
        }
        EXPECT_EQ(std::string(file.begin(), file.begin() + 3), sig)
            << int(c.version) << "/" << int(c.compressed);
        // Header, rectangle, rate with frame count, then ShowFrame and End at two bytes each: 24,
        // or 30 with the FileAttributes tag. The sum is the same for compressed files, since
        // fileSize holds the uncompressed length.
        EXPECT_EQ(m.fileSize, 8u + 8 + 4 + 4 + fa);
        EXPECT_EQ(file[3], c.version);
        EXPECT_EQ(ret, static_cast<int>(file.size()));
    }
}

TEST(WriteAndFree, SameFileAndNoTagsLeft)
{
    // Plain, compressed, headerless, with a FileAttributes tag made for 9,
    // and a movie large enough that the memory freed on the way is handed
    // back while it is written; one whose body is mostly an image, which
    // the compression of the body looks at before the tags are freed.
    const struct {
        U8 version, compressed;
        // 0 leaves the large tag out; 9 << 20 is 9 MB.
        int big; // bytes of one large tag
        U16 id = TAG_DEFINEBINARY;
    } cases[] = {{5, 0, 0},
                 {6, 0, 0},
                 {10, 8, 0},
                 {9, 0, 0},
                 {8, 2, 9 << 20},
                 {8, 0, 9 << 20},
                 {8, 0, 1 << 20, TAG_DEFINEBITSLOSSLESS}};
    testutil::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.version) << "/" << int(c.compressed) << "/" << c.big);
        Movie m{};
        m.fileVersion = c.version;
        m.compressed = c.compressed;
        m.movieSize = Rect{0, 0, 8000, 6000};
        ListBuilder b{&m};
        b.add(TAG_SETBACKGROUNDCOLOR, {1, 2, 3});
        if (c.big) {
            Bytes data(static_cast<size_t>(c.big));
            // 7 and 251 have no common factor, so the bytes run through 0 to 250 in a mixed order
            // and repeat every 251 bytes. A block lost or written twice on the way shifts the
            // pattern and shows in the comparison.
            for (size_t i = 0; i < data.size(); i++)
                data[i] = static_cast<U8>(i * 7 % 251);
            b.add(c.id, data);
        }
        b.add(TAG_SHOWFRAME);
        b.add(TAG_END);
        // The reference has to be made first: swf_WriteSWFAndFree uses the tags up and leaves
        // firstTag null, which is also why the loop frees nothing at its end.
        Bytes expected = write_movie(&m);

        std::string path = dir.file("out.swf");
        // The cases share one path, so O_TRUNC matters: the compressed 9 MB case follows the plain
        // one and would otherwise keep the tail of the longer file.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(swf_WriteSWFAndFree(fd, &m), static_cast<int>(expected.size()));
        close(fd);
        std::string written = testutil::read_file(path);
        EXPECT_TRUE(Bytes(written.begin(), written.end()) == expected);
        EXPECT_EQ(m.firstTag, nullptr);
    }
}

// The low 6 bits of a tag header hold lengths up to 62; 63 there says that a 32-bit length
// follows. DoAction has id 12, so 62 bytes give 0x033E and 63 bytes give 0x033F with four more
// bytes. The bitmap tags and SoundStreamBlock get the long form even at lengths 0, 1 and 10, and a
// packed tag gets no header of its own.
TEST(TagHeaders, ShortAndLongForms)
{
    struct Case {
        U16 id;
        int len;
        Bytes header;
    };
    const Case cases[] = {
        {TAG_SHOWFRAME, 0, {0x40, 0x00}},
        {TAG_DOACTION, 62, {0x3E, 0x03}},
        {TAG_DOACTION, 63, {0x3F, 0x03, 63, 0, 0, 0}},
        {TAG_DEFINEBITS, 10, {0xBF, 0x01, 10, 0, 0, 0}},
        {TAG_SOUNDSTREAMBLOCK, 0, {0xFF, 0x04, 0, 0, 0, 0}},
        {TAG_DEFINEBITSLOSSLESS, 1, {0x3F, 0x05, 1, 0, 0, 0}},
        {TAG_DEFINEBITSJPEG2, 1, {0x7F, 0x05, 1, 0, 0, 0}},
        {TAG_DEFINEBITSJPEG3, 1, {0xFF, 0x08, 1, 0, 0, 0}},
        {TAG_DEFINEBITSLOSSLESS2, 1, {0x3F, 0x09, 1, 0, 0, 0}},
        {TAG_DEFINESHAPE, 1000, {0xBF, 0x00, 0xE8, 0x03, 0, 0}},
        {TAG_PACKED, 70, {}}, // its data holds the headers of the tags in it
    };
    for (const auto &c : cases) {
        Tag *t = make_tag(c.id, Bytes(static_cast<size_t>(c.len), 0xAB));
        Writer w;
        writer_init_growingmemwriter(&w, 4096);
        EXPECT_EQ(swf_WriteTag2(&w, t), c.len + static_cast<int>(c.header.size()));
        // Without a writer, or with descriptor -1, nothing is written but the full size is still
        // returned. Other tests measure tags and whole movies this way.
        EXPECT_EQ(swf_WriteTag2(nullptr, t), c.len + static_cast<int>(c.header.size()));
        EXPECT_EQ(swf_WriteTag(-1, t), c.len + static_cast<int>(c.header.size()));
        int len;
        const U8 *p = static_cast<const U8 *>(writer_growmemwrite_memptr(&w, &len));
        // Looks at the header bytes alone. For the packed tag the range is empty, so there the
        // check on len below shows that no header was added.
        EXPECT_EQ(Bytes(p, p + c.header.size()), c.header) << c.id << "/" << c.len;
        EXPECT_EQ(len, c.len + static_cast<int>(c.header.size()));
        w.finish(&w);
        free_tag(t);
    }
    EXPECT_EQ(swf_WriteTag2(nullptr, nullptr), -1);
}

struct FrameCase {
    std::vector<U16> tags;
    int frames;
};

// The two ShowFrames between a DefineSprite and its End are the sprite's own and do not count.
// PlaceObject2 and End with no ShowFrame still make one frame, a lone End makes none, and a
// PlaceObject2 after the last ShowFrame adds none.
TEST(Frames, CountedOnTheMainTimelineOnly)
{
    const FrameCase cases[] = {
        {{TAG_SHOWFRAME, TAG_SHOWFRAME, TAG_END}, 2},
        {{TAG_PLACEOBJECT2, TAG_END}, 1},
        {{TAG_END}, 0},
        {{TAG_SHOWFRAME, TAG_PLACEOBJECT2}, 1},
        {{TAG_DEFINESPRITE, TAG_SHOWFRAME, TAG_SHOWFRAME, TAG_END, TAG_SHOWFRAME, TAG_END}, 1},
        {{TAG_DEFINESPRITE, TAG_PLACEOBJECT2, TAG_END, TAG_END}, 1},
    };
    for (const auto &c : cases) {
        Movie m{};
        m.fileVersion = 6;
        ListBuilder b(&m);
        // The sprite tag gets its four bytes of id and frame count. The frame count there is 0 in
        // spite of the ShowFrames that follow, so the result cannot come from that field.
        for (U16 id : c.tags)
            b.add(id, id == TAG_DEFINESPRITE ? Bytes{1, 0, 0, 0} : Bytes{});
        // Descriptor -1 writes nothing, yet the call still sets frameCount in the movie.
        EXPECT_GT(swf_WriteSWF(-1, &m), 0);
        EXPECT_EQ(m.frameCount, c.frames) << testing::PrintToString(c.tags);
        swf_FreeTags(&m);
    }
}

// An unfolded sprite keeps its inner tags as separate entries after it in the list, up to its End.
// Its header must then state the length of its own data and of those tags with their headers: 4 +
// 2 + 2 = 8, so 39 << 6 | 8 = 0x09C8 and the file has C8 09.
TEST_F(MovieFixture, UnfoldedSpriteGetsItsRealLength)
{
    m.compressed = 2;
    b.add(TAG_DEFINESPRITE, {5, 0, 1, 0});
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    EXPECT_EQ(swf_DefineSprite_GetRealSize(m.firstTag), 8u);
    Bytes file = write_movie(&m);
    Bytes tags = {0xC8, 0x09, 5, 0, 1, 0, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00};
    ASSERT_GE(file.size(), tags.size());
    EXPECT_EQ(Bytes(file.end() - static_cast<long>(tags.size()), file.end()), tags);

    // A large inner tag makes the header long; the count stops before a
    // following sprite when the End is missing.
    swf_FreeTags(&m);
    b = ListBuilder(&m);
    Tag *sprite = b.add(TAG_DEFINESPRITE, {5, 0, 1, 0});
    b.add(TAG_DOACTION, Bytes(100, 0));
    b.add(TAG_DEFINEBITS, {1, 2});
    Tag *second = b.add(TAG_DEFINESPRITE, {6, 0, 0, 0});
    b.add(TAG_END);
    // The 100 bytes of DoAction need a long header, 106 in all. DefineBits has 2 bytes of data but
    // is a bitmap tag and gets a long header too, 8 in all. The sum 118 is past 62, so the sprite
    // itself also needs the long form.
    EXPECT_EQ(swf_DefineSprite_GetRealSize(sprite), 4u + 106 + 8);
    EXPECT_EQ(swf_DefineSprite_GetRealSize(second), 6u);
    // Writing the sprite tag alone covers its header and its own 4 data bytes. The inner tags are
    // written by their own calls, so this must not return the whole 118 bytes.
    EXPECT_EQ(swf_WriteTag2(nullptr, sprite), 4 + 6);
    // A folded sprite carries its own length.
    Tag *folded = make_tag(TAG_DEFINESPRITE, Bytes(70, 0));
    EXPECT_EQ(swf_DefineSprite_GetRealSize(folded), 70u);
    free_tag(folded);
}

struct AttributesCase {
    const char *what;
    U8 version;
    U32 movieFlags;
    std::vector<U16> actions; // action tags put into the movie
    Bytes existing;           // data of a FileAttributes tag already in the list, empty for none
    Bytes written;            // data of the FileAttributes tag written first, empty for none
    Bytes sprite = {};        // data of a folded DefineSprite put into the movie, empty for none
};

// A folded DefineSprite: id 1, one frame, the given tags.
Bytes folded_sprite(const Bytes &tags)
{
    // The frame count stays 1 whatever the tags hold. The two 16-bit values and the tags together
    // are the data of the DefineSprite; its header is added by the writer, or by hand where one
    // sprite is put inside another.
    return cat_bytes({u16(1), u16(1), tags});
}

// From version 9 the tag goes first in the file. One made anew holds the movie's flags with bit 8
// set, or with bit 8 cleared if there is older ActionScript: flags 9 with an init action give 1.
// An existing tag is copied whole when the movie's flags are 0; otherwise the flags are ORed in
// and four bytes are kept, 0x11 | 0x08 = 0x19 with the trailing 0xEE gone. At version 8 the tag is
// left out even if the list has one.
TEST(FileAttributes, MadeOrCombinedForVersion9AndAbove)
{
    const AttributesCase cases[] = {
        {"no actions", 9, 0, {}, {}, {8, 0, 0, 0}},
        {"ActionScript 3", 10, 0, {TAG_DOABC}, {}, {8, 0, 0, 0}},
        {"ActionScript 2", 9, 0, {TAG_DOACTION}, {}, {0, 0, 0, 0}},
        {"init actions", 9, 9, {TAG_DOINITACTION}, {}, {1, 0, 0, 0}},
        {"clip actions", 9, 0, {TAG_PLACEOBJECT2}, {}, {0, 0, 0, 0}},
        {"existing, movie flags 0", 9, 0, {}, {0x19, 0, 0, 0, 0xEE}, {0x19, 0, 0, 0, 0xEE}},
        {"existing, ORed", 10, 0x08, {TAG_DOABC}, {0x11, 0, 0, 0, 0xEE}, {0x19, 0, 0, 0}},
        {"version 8", 8, 8, {}, {0x19, 0, 0, 0}, {}},
        {"version 8 without", 8, 0, {TAG_DOABC}, {}, {}},
        // What -O leaves of sprites: code inside them counts as well.
        {"ActionScript 2 in a folded sprite",
         9,
         0,
         {},
         {},
         {0, 0, 0, 0},
         folded_sprite({0x01, 0x03, 0x00, 0x40, 0x00, 0x00, 0x00})},
        {"clip actions in a sprite in a sprite",
         9,
         0,
         {},
         {},
         {0, 0, 0, 0},
         folded_sprite(
             cat_bytes({{0xCB, 0x09}, folded_sprite({0x83, 0x06, 0x80, 1, 0, 0x00, 0x00}), {0, 0}}))},
        {"a folded sprite without code", 9, 0, {}, {}, {8, 0, 0, 0}, folded_sprite({0x40, 0x00, 0x00, 0x00})},
    };
    for (const auto &c : cases) {
        Movie m{};
        m.fileVersion = c.version;
        m.compressed = 2;
        m.fileAttributes = c.movieFlags;
        ListBuilder b(&m);
        b.add(TAG_SETBACKGROUNDCOLOR, {1, 2, 3});
        // The 0x80 in the data of PlaceObject2 is the flag for clip actions, followed by depth 1.
        // Without that bit the tag would not count as code. The other action tags need just some
        // data.
        for (U16 id : c.actions)
            b.add(id, id == TAG_PLACEOBJECT2 ? Bytes{0x80, 1, 0} : Bytes{0});
        if (!c.sprite.empty())
            b.add(TAG_DEFINESPRITE, c.sprite);
        if (!c.existing.empty())
            b.add(TAG_FILEATTRIBUTES, c.existing);
        b.add(TAG_SHOWFRAME);
        b.add(TAG_END);
        int ret;
        Bytes file = write_movie(&m, &ret);
        EXPECT_EQ(ret, static_cast<int>(file.size())) << c.what;
        EXPECT_EQ(m.fileSize, file.size()) << c.what;

        Movie back{};
        read_movie(file, &back);
        // The existing tag stands late in the list, after the actions, but is expected first: the
        // writer moves it to the front.
        std::vector<int> expected_ids;
        if (!c.written.empty())
            expected_ids.push_back(TAG_FILEATTRIBUTES);
        expected_ids.push_back(TAG_SETBACKGROUNDCOLOR);
        for (U16 id : c.actions)
            expected_ids.push_back(id);
        expected_ids.insert(expected_ids.end(), {TAG_SHOWFRAME, TAG_END});
        // The reader unfolds a sprite into its inner tags, which expected_ids does not list, so
        // the order is compared just for movies without one. The flags are checked either way.
        if (c.sprite.empty()) {
            EXPECT_EQ(ids(back.firstTag), expected_ids) << c.what;
        }
        if (!c.written.empty()) {
            EXPECT_EQ(tag_bytes(back.firstTag), c.written) << c.what;
        }
        swf_FreeTags(&back);
        swf_FreeTags(&m);
    }
}

// One call to the writer gives the warning twice. The expected text fixes that number, so a change
// to how often the writer goes over the tags shows up here.
TEST_F(MovieFixture, BothKindsOfActionsWarnOnEachPass)
{
    m.fileVersion = 9;
    b.add(TAG_DOACTION, {0});
    b.add(TAG_DOABC, {0});
    b.add(TAG_END);
    CaptureStderr();
    write_movie(&m);
    EXPECT_EQ(GetCapturedStderr(), "Warning: File contains both flash 8 and flash 9 actionscript\n"
                                   "Warning: File contains both flash 8 and flash 9 actionscript\n");
}

TEST_F(MovieFixture, WithoutExtraTagsFileAttributesStayInPlace)
{
    m.fileVersion = 9;
    m.compressed = 2;
    b.add(TAG_SHOWFRAME);
    b.add(TAG_FILEATTRIBUTES, {0x40, 0, 0, 0});
    b.add(TAG_END);
    // This is a global switch, so it is set back right after the write; left on, it would change
    // the output of the tests that run later in the same process.
    no_extra_tags = 1;
    Bytes file = write_movie(&m);
    no_extra_tags = 0;
    Movie back{};
    read_movie(file, &back);
    EXPECT_EQ(ids(back.firstTag), (std::vector<int>{1, 69, 0}));
    EXPECT_EQ(back.fileAttributes, 0x40u);
    swf_FreeTags(&back);
}

// With an empty list there is nothing to count, so the values the caller put in are written as
// they are: 1234 is 0x04D2, stored as D2 04 00 00, and the frame count 7 as 07 00. The file is 8 +
// 8 + 4 = 20 bytes.
TEST_F(MovieFixture, MovieWithoutTagsKeepsItsCounts)
{
    m.fileSize = 1234;
    m.frameCount = 7;
    m.compressed = 2;
    int ret;
    Bytes file = write_movie(&m, &ret);
    EXPECT_EQ(m.fileSize, 1234u);
    EXPECT_EQ(m.frameCount, 7);
    EXPECT_EQ(
        file,
        cat_bytes({{'F', 'W', 'S', 6, 0xD2, 0x04, 0, 0}, stage_rect_bytes(m.movieSize), {0x00, 0x19, 7, 0}}));
    EXPECT_EQ(ret, static_cast<int>(file.size()));

    // The header writers write just that for a movie with tags.
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    Writer w;
    writer_init_growingmemwriter(&w, 4096);
    // The movie now has one ShowFrame, but the header writer does not recount: it writes the same
    // 20 bytes, still with length 1234 and 7 frames.
    EXPECT_EQ(swf_WriteHeader2(&w, &m), ret);
    int len;
    const U8 *p = static_cast<const U8 *>(writer_growmemwrite_memptr(&w, &len));
    EXPECT_EQ(Bytes(p, p + len), file);
    w.finish(&w);
    EXPECT_EQ(m.frameCount, 7) << "the movie itself is not changed";
}

TEST_F(MovieFixture, EveryShortWriteFails)
{
    b.add(TAG_SETBACKGROUNDCOLOR, {1, 2, 3});
    b.add(TAG_DEFINEBITS, Bytes(300, 7));
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    for (U8 compressed : {2, 1}) {
        m.compressed = compressed;
        Bytes full = write_movie(&m);
        // Tries each capacity short of the full size, so the write breaks off once at every byte:
        // in the header, in a tag header, in the data and in the final End. The plain file has 8 +
        // 8 + 4 + 5 + 306 + 2 + 2 = 335 bytes, so the capacities run from 0 to 334.
        for (size_t cap = 0; cap < full.size(); cap++) {
            // One byte more than the capacity, so that data() points at real storage even when cap
            // is 0.
            Bytes buf(cap + 1);
            Writer w;
            writer_init_memwriter(&w, buf.data(), static_cast<int>(cap));
            CaptureStderr();
            int ret = swf_WriteSWF2(&w, &m);
            // Fetching the text also ends the capture. It has to happen in each round, because
            // Google Test allows one stderr capture at a time.
            GetCapturedStderr();
            w.finish(&w);
            EXPECT_EQ(ret, -1) << "capacity " << cap << " of " << full.size();
        }
    }
}

TEST_F(MovieFixture, TagWithoutDataIsAnError)
{
    Tag *t = b.add(TAG_DOACTION);
    t->len = 5; // claims data it does not have
    b.add(TAG_END);
    CaptureStderr();
    // The error comes even with descriptor -1, where no data would be written. A caller that just
    // measures a movie must therefore also check for -1.
    EXPECT_EQ(swf_WriteSWF(-1, &m), -1);
    EXPECT_EQ(GetCapturedStderr(), "WriteTag(): Tag Data Error, id=12\n");
    // Makes the length agree with the absent data again before the fixture's destructor frees the
    // tag.
    t->len = 0;
}

TEST_F(MovieFixture, TruncatedFilesKeepTheCompleteTags)
{
    m.compressed = 2;
    b.add(TAG_SETBACKGROUNDCOLOR, {1, 2, 3});
    b.add(TAG_DOACTION, Bytes(20, 0));
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    Bytes file = write_movie(&m);
    // Cut inside the DoAction's data, inside its header, and between tags.
    const size_t doaction = file.size() - 4 - 22;
    for (size_t cut : {doaction + 10, doaction + 1, doaction}) {
        Movie back{};
        CaptureStderr();
        int ret = read_movie(Bytes(file.begin(), file.begin() + static_cast<long>(cut)), &back);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(ret, static_cast<int>(cut));
        EXPECT_EQ(ids(back.firstTag), (std::vector<int>{9})) << cut;
        if (cut == doaction + 10)
            EXPECT_EQ(err, "jalswf: Warning: Short read (tagid 12). File truncated?\n");
        else
            EXPECT_EQ(err, "");
        swf_FreeTags(&back);
    }
}

TEST(MovieReader, RejectsWhatIsNoMovie)
{
    for (const Bytes &data : {Bytes{'F', 'W', 'S', 6, 0, 0, 0}, Bytes{'X', 'W', 'S', 6, 30, 0, 0, 0, 0},
                              Bytes{'F', 'W', 'X', 6, 30, 0, 0, 0, 0}, Bytes{}}) {
        // Left uninitialised, with version 99, to show that the reader clears the whole struct
        // before it gives up. Without that a caller would be left with a wild firstTag.
        Movie back;
        back.fileVersion = 99;
        EXPECT_EQ(read_movie(data, &back), -1);
        EXPECT_EQ(back.fileVersion, 0) << "the movie is zeroed";
        EXPECT_EQ(back.firstTag, nullptr);
    }
    EXPECT_EQ(read_movie(Bytes{'F', 'W', 'S', 6}, nullptr), -1);
}

TEST(MovieReader, DeclaredLengthsAreOnlyClaims)
{
    // Tags claiming 2 GB and nearly 4 GB with ten bytes behind them.
    Movie back{};
    // The lengths come out as 0x7FFFFFF0 and 0xFFFFFFF0. The first is just under the limit of a
    // signed int and the second is -16 when taken as one, so a check on signed values alone would
    // miss one of them. The header length is 0 here, which does not stop a plain file from being
    // read.
    for (U8 top : {0x7F, 0xFF}) {
        Bytes file = cat_bytes({{'F', 'W', 'S', 6, 0, 0, 0, 0},
                                stage_rect_bytes(Rect{0, 0, 0, 0}),
                                {0, 0, 0, 0},
                                {0x40, 0x00},
                                {0xFF, 0x03, 0xF0, 0xFF, 0xFF, top},
                                Bytes(10, 1)});
        CaptureStderr();
        read_movie(file, &back);
        EXPECT_EQ(GetCapturedStderr(), "jalswf: Warning: Short read (tagid 15). File truncated?\n");
        EXPECT_EQ(ids(back.firstTag), (std::vector<int>{1}));
        swf_FreeTags(&back);
    }

    // A DefineSprite declared with 2 bytes keeps 2, its data is used up (an
    // End closes it) and the next header stays a header; one declared with
    // 8 keeps its 4 bytes and its tags follow.
    Bytes file = cat_bytes({{'F', 'W', 'S', 6, 0, 0, 0, 0},
                            stage_rect_bytes(Rect{0, 0, 0, 0}),
                            {0, 0, 0, 0},
                            {0xC2, 0x09, 7, 0},
                            {0x40, 0x00},
                            {0xC8, 0x09, 8, 0, 1, 0, 0x40, 0x00, 0x00, 0x00},
                            {0x00, 0x00}});
    read_movie(file, &back);
    // The first 39 has 2 bytes of data and gets an added End, the 0 after it; the ShowFrame that
    // follows is the movie's. The second 39 has ShowFrame and End within its 8 bytes, and the last
    // 0 is the End of the movie.
    EXPECT_EQ(ids(back.firstTag), (std::vector<int>{39, 0, 1, 39, 1, 0, 0}));
    EXPECT_EQ(tag_bytes(back.firstTag), (Bytes{7, 0}));
    EXPECT_EQ(tag_bytes(back.firstTag->next->next->next), (Bytes{8, 0, 1, 0}));
    swf_FreeTags(&back);
}

// A sprite's tags are those its data holds, as players read them: the end
// of its data ends them where the End is missing, and what its data holds
// after its End (a second End, as in the class movies of one authoring
// tool) is not taken for tags of the movie. The end of the file ends the
// tags of the movie and of the sprites still open.
TEST(MovieReader, SpritesEndWithTheirData)
{
    // Uses the long header form, so the declared length covers exactly the id, the frame count and
    // the inner tags. The reader finds the end of the sprite from that length.
    auto sprite = [](const Bytes &inner) {
        Bytes body = cat_bytes({{1, 0, 1, 0}, inner});
        return cat_bytes({{0xFF, 0x09}, u32(static_cast<U32>(body.size())), body});
    };
    const Bytes show = {0x40, 0x00}, end = {0x00, 0x00}, action = {0x03, 0x03, 0x07, 0x00, 0x00};
    const struct {
        const char *what;
        Bytes tags;
        std::vector<int> ids;
    } cases[] = {
        {"sprite and movie with their End",
         cat_bytes({sprite(cat_bytes({show, end})), show, end}),
         {39, 1, 0, 1, 0}},
        {"a sprite without End", cat_bytes({sprite(show), action, show, end}), {39, 1, 0, 12, 1, 0}},
        {"a movie without End after its last frame",
         cat_bytes({sprite(cat_bytes({show, end})), show}),
         {39, 1, 0, 1}},
        {"a zero-frame sprite holding End, End",
         cat_bytes({sprite(cat_bytes({end, end})), action, show, end}),
         {39, 0, 12, 1, 0}},
        {"padding after a sprite's End",
         cat_bytes({sprite(cat_bytes({show, end, {0x40, 0x00}})), end}),
         {39, 1, 0, 0}},
        {"a file that ends inside a sprite",
         cat_bytes({{0xFF, 0x09}, u32(40), {1, 0, 1, 0}, show}),
         {39, 1, 0}},
    };
    for (const auto &c : cases) {
        Bytes file = cat_bytes(
            {{'F', 'W', 'S', 6, 0, 0, 0, 0}, stage_rect_bytes(Rect{0, 0, 0, 0}), {0, 0, 1, 0}, c.tags});
        Movie back{};
        CaptureStderr();
        read_movie(file, &back);
        EXPECT_EQ(GetCapturedStderr(), "") << c.what;
        // A sprite cut off by the end of its data gets an End added, also in the last case, where
        // 40 bytes are declared and 6 are there. A movie without its own End gets none, so its
        // list may stop at a ShowFrame. Code that walks the list must allow for that.
        EXPECT_EQ(ids(back.firstTag), c.ids) << c.what;
        swf_FreeTags(&back);
    }
}

// A compressed body is read up to the length in the header: a stream that
// inflates further (here a 1 MB tag of zeros from a few kB of file) is not
// taken in when the header says the movie ends before it.
TEST(MovieReader, CompressedBodyEndsAtTheHeaderLength)
{
    const U32 big = 1 << 20;
    Bytes body = cat_bytes({stage_rect_bytes(Rect{0, 0, 0, 0}),
                            {0, 0, 0, 0},
                            {0x40, 0x00},
                            {0xFF, 0x07, big & 0xFF, big >> 8 & 0xFF, big >> 16 & 0xFF, big >> 24},
                            Bytes(big, 0),
                            {0x00, 0x00}});
    // compressBound gives room for the worst case, so compress cannot run out of space. It then
    // sets len to the size it really used, and the buffer is cut down to that.
    uLongf len = compressBound(body.size());
    Bytes packed(len);
    ASSERT_EQ(compress(packed.data(), &len, body.data(), body.size()), Z_OK);
    packed.resize(len);
    // read counts inflated bytes without the 8 of the header. A length of 15 stops after the
    // one-byte rectangle, the four bytes of rate and count and the first ShowFrame, 7 bytes in
    // all. A length of 0 is less than the header itself and must give an empty movie, not a length
    // that has wrapped round.
    struct Case {
        U32 fileSize;
        int read;
        std::vector<int> ids;
    } cases[] = {
        {8 + 7, 7, {1}},
        {8 + static_cast<U32>(body.size()), static_cast<int>(body.size()), {1, 31, 0}},
        {0, 0, {}},
    };
    for (const Case &c : cases) {
        Bytes file =
            cat_bytes({{'C', 'W', 'S', 6, static_cast<U8>(c.fileSize), static_cast<U8>(c.fileSize >> 8),
                        static_cast<U8>(c.fileSize >> 16), static_cast<U8>(c.fileSize >> 24)},
                       packed});
        Movie back{};
        EXPECT_EQ(read_movie(file, &back), c.read) << c.fileSize;
        EXPECT_EQ(ids(back.firstTag), c.ids) << c.fileSize;
        swf_FreeTags(&back);
    }
}

TEST(MovieReader, FileAttributesOfTheLastTagWin)
{
    Bytes file = cat_bytes({{'F', 'W', 'S', 9, 0, 0, 0, 0},
                            stage_rect_bytes(Rect{0, 0, 0, 0}),
                            {0, 0, 0, 0},
                            {0x44, 0x11, 0x08, 0, 0, 0},
                            {0x44, 0x11, 0x19, 0, 0, 0},
                            {0x00, 0x00}});
    Movie back{};
    read_movie(file, &back);
    EXPECT_EQ(back.fileAttributes, 0x19u);
    // Taking the flags moves the tag's read position past its four bytes, and the reader leaves it
    // there. Code that reads this tag again has to set the position back first.
    EXPECT_EQ(back.firstTag->next->pos, 4u);
    swf_FreeTags(&back);
}

TEST_F(MovieFixture, FilesDescriptorsAndCopies)
{
    testutil::TempDir dir;
    b.add(TAG_SETBACKGROUNDCOLOR, {1, 2, 3});
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    std::string path = dir.file("out.swf");
    // The umask would hide bits of the mode that swf_SaveSWF asks for. It belongs to the whole
    // process, so the old one is put back at once.
    mode_t old = umask(0);
    EXPECT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    Bytes file = write_movie(&m);
    std::string on_disk = testutil::read_file(path);
    EXPECT_EQ(Bytes(on_disk.begin(), on_disk.end()), file);

    Movie *opened = swf_OpenSWF(path.c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(ids(opened->firstTag), (std::vector<int>{9, 1, 0}));
    // The copy has tags of its own, so each movie needs its own swf_FreeTags, and then jal_free
    // for the struct, which swf_FreeTags does not release.
    Movie *copy = swf_CopySWF(opened);
    EXPECT_NE(copy->firstTag, opened->firstTag);
    EXPECT_EQ(write_movie(copy), file);
    swf_FreeTags(copy);
    jal_free(copy);
    swf_FreeTags(opened);
    jal_free(opened);

    int fd = open(path.c_str(), O_RDONLY);
    Movie back{};
    EXPECT_EQ(swf_ReadSWF(fd, &back), 21) << "the inflated bytes";
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(file.size())) << "the descriptor stays open";
    close(fd);
    swf_FreeTags(&back);

    CaptureStderr();
    EXPECT_EQ(swf_OpenSWF(dir.file("missing.swf").c_str()), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Failed to open " + dir.file("missing.swf") + "\n");
    testutil::write_file(dir.file("text.swf"), "not a movie at all");
    // Null is returned for a file that cannot be opened, not for one that holds no movie: that
    // gives a movie without tags. Callers have to check firstTag as well, and still free the
    // struct.
    opened = swf_OpenSWF(dir.file("text.swf").c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->firstTag, nullptr);
    jal_free(opened);

    CaptureStderr();
    std::string bad = dir.file("no/such/dir.swf");
    EXPECT_EQ(swf_SaveSWF(&m, bad.c_str()), 0);
    EXPECT_EQ(GetCapturedStderr(), bad + ": No such file or directory\n");
    CaptureStderr();
    // /dev/full can be opened but refuses every write, so this reaches the failure while writing,
    // where the path above failed on opening.
    EXPECT_EQ(swf_SaveSWF(&m, "/dev/full"), 0);
    EXPECT_NE(GetCapturedStderr().find("Unable to write output file: /dev/full\n"), std::string::npos);
}

TEST_F(MovieFixture, CgiOutput)
{
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    Bytes file = write_movie(&m);
    testutil::TempDir dir;
    int fd = open(dir.file("cgi").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Text still waiting in the stdout buffer must go out before descriptor 1 is redirected, or it
    // could land in the file ahead of the HTTP header. Descriptor 1 is restored before anything is
    // checked, so that test messages go to the usual place.
    std::fflush(stdout);
    int saved = dup(1);
    dup2(fd, 1);
    int ret = swf_WriteCGI(&m);
    dup2(saved, 1);
    close(saved);
    close(fd);
    // The return value counts the movie alone, as Content-Length does, without the header text
    // before it.
    EXPECT_EQ(ret, static_cast<int>(file.size()));
    std::string expected =
        "Content-type: application/x-shockwave-flash\nAccept-Ranges: bytes\nContent-Length: " +
        std::to_string(file.size()) + "\nExpires: Thu, 13 Apr 2000 23:59:59 GMT\n\n" +
        std::string(file.begin(), file.end());
    EXPECT_EQ(testutil::read_file(dir.file("cgi")), expected);
}

TEST(RawAbc, FileBecomesOneTag)
{
    testutil::TempDir dir;
    // The explicit length 4 is needed because the data holds zero bytes, where a plain C string
    // would end.
    testutil::write_file(dir.file("a.abc"), std::string("\x10\x00\x2e\x00", 4));
    Movie m;
    EXPECT_EQ(swf_ReadABCfile(dir.file("a.abc").c_str(), &m), 0);
    EXPECT_EQ(m.fileVersion, 9);
    EXPECT_EQ(m.fileAttributes, 8u);
    ASSERT_NE(m.firstTag, nullptr);
    EXPECT_EQ(m.firstTag->id, TAG_RAWABC);
    EXPECT_EQ(tag_bytes(m.firstTag), (Bytes{0x10, 0x00, 0x2e, 0x00}));
    EXPECT_EQ(m.firstTag->next, nullptr);
    swf_FreeTags(&m);

    CaptureStderr();
    EXPECT_EQ(swf_ReadABCfile(dir.file("missing.abc").c_str(), &m), -1);
    GetCapturedStderr();
    EXPECT_EQ(m.firstTag, nullptr);
}

// Movies built byte by byte from the file format (fixtures/make_movies.py)
// come back byte for byte.
TEST(ForeignMovies, HandBuiltMoviesRoundTrip)
{
    const std::string dir = testutil::source_dir() + "/tests/swf/fixtures/";
    struct Case {
        const char *name;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"plain6.swf", {9, 2, 26, 1, 0}},
        {"sprite6.swf", {9, 2, 39, 26, 1, 28, 1, 0, 26, 43, 1, 1, 0}},
        {"button8.swf", {2, 34, 56, 20, 1, 0}},
        {"packed9.swf", {69, 9, 2, 26, 1, 0}},
    };
    for (const auto &c : cases) {
        std::string text = testutil::read_file(dir + c.name);
        Bytes file(text.begin(), text.end());
        Movie m{};
        ASSERT_GT(read_movie(file, &m), 0) << c.name;
        EXPECT_EQ(ids(m.firstTag), c.ids) << c.name;
        // Kept aside because writing recounts the frames and stores the result in m. The
        // comparison at the end shows that the count agrees with the one the file came with.
        U16 frames = m.frameCount;
        // Mode 2 is needed for plain files, since from version 6 the default would compress them.
        // For compressed ones the bodies are compared after inflating, as two compressors may pack
        // the same data differently; the first 8 bytes must still match, the length among them.
        if (file[0] == 'F') {
            m.compressed = 2;
            EXPECT_EQ(write_movie(&m), file) << c.name;
        } else {
            Bytes ours = write_movie(&m);
            EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 8), Bytes(file.begin(), file.begin() + 8)) << c.name;
            EXPECT_EQ(inflate_body(ours), inflate_body(file)) << c.name;
        }
        EXPECT_EQ(m.frameCount, frames) << c.name;
        swf_FreeTags(&m);
    }
}

// A plain movie file with every long tag header that the short form could
// hold rewritten short, as our writer puts it. Walks the file itself.
Bytes short_headers(const Bytes &file)
{
    // Skips the 8 header bytes, the rectangle and the four bytes of rate and frame count. The top
    // 5 bits of file[8] give the field width n, and 5 + 4 * n bits are rounded up to bytes: n = 14
    // gives 61 bits, 8 bytes, so the tags start at 20.
    size_t off = 8 + (5 + 4 * (file[8] >> 3) + 7) / 8 + 4;
    Bytes out(file.begin(), file.begin() + static_cast<long>(off));
    while (off + 2 <= file.size()) {
        unsigned code = file[off] | file[off + 1] << 8, id = code >> 6, len = code & 63, head = 2;
        if (len == 63) {
            len = file[off + 2] | file[off + 3] << 8 | file[off + 4] << 16 |
                  static_cast<unsigned>(file[off + 5]) << 24;
            head = 6;
        }
        // These ids keep the long form whatever their length, in line with the cases in
        // TagHeaders.
        bool bitmap = id == 6 || id == 19 || id == 20 || id == 21 || id == 35 || id == 36;
        if (head == 6 && len <= 62 && !bitmap) {
            // The low byte takes the lowest two bits of the id and the 6-bit length, the second
            // byte the rest of the id. Id 76 with length 10 is 0x130A, written as 0A 13.
            out.push_back(static_cast<U8>(id << 6 | len));
            out.push_back(static_cast<U8>(id >> 2));
        } else {
            out.insert(out.end(), file.begin() + static_cast<long>(off),
                       file.begin() + static_cast<long>(off + head));
        }
        // The data is copied whole, so headers of tags inside a sprite stay as they are. The walk
        // trusts the declared lengths and needs a complete, uncompressed file.
        out.insert(out.end(), file.begin() + static_cast<long>(off + head),
                   file.begin() + static_cast<long>(off + head + len));
        off += head + len;
    }
    // Each shortened header saves 4 bytes, so the length in the file header has to be set anew.
    U32 size = static_cast<U32>(out.size());
    for (int i = 0; i < 4; i++)
        out[4 + i] = static_cast<U8>(size >> (8 * i));
    return out;
}

// Movies made by another program come back with the same bytes, up to the
// tag header forms.
TEST(ForeignMovies, HaxeMoviesRoundTrip)
{
    const std::string dir = testutil::source_dir() + "/tests/swf/fixtures/";
    std::string plain_text = testutil::read_file(dir + "haxe10-plain.swf");
    std::string packed_text = testutil::read_file(dir + "haxe10.swf");
    Bytes plain(plain_text.begin(), plain_text.end()), packed(packed_text.begin(), packed_text.end());
    Bytes expected = short_headers(plain);
    ASSERT_EQ(expected.size(), plain.size() - 4) << "one long header of a 10-byte tag";

    Movie m{};
    EXPECT_EQ(read_movie(plain, &m), static_cast<int>(plain.size()));
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{69, 9, 86, 82, 76, 1, 0}));
    EXPECT_EQ(m.fileAttributes, 8u);
    m.compressed = 2;
    EXPECT_EQ(write_movie(&m), expected);
    swf_FreeTags(&m);

    // Reading clears m, so the mode 2 set above is gone and the write below compresses again by
    // version.
    EXPECT_EQ(read_movie(packed, &m), static_cast<int>(plain.size()) - 8);
    Bytes ours = write_movie(&m);
    EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 3), (Bytes{'C', 'W', 'S'}));
    EXPECT_EQ(inflate_body(ours), Bytes(expected.begin() + 8, expected.end()));
    swf_FreeTags(&m);
}

TEST(ForeignMovies, YaswfpReadsOurCopiesAsTheOriginals)
{
    const std::string dir = testutil::source_dir() + "/tests/swf/fixtures/";
    testutil::TempDir tmp;
    for (const char *name : {"haxe10.swf", "haxe10-plain.swf"}) {
        Movie *m = swf_OpenSWF((dir + name).c_str());
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(swf_SaveSWF(m, tmp.file(name).c_str()), 1);
        swf_FreeTags(m);
        jal_free(m);
        std::string original = yaswfp(dir + name);
        EXPECT_NE(original.find("DoABC payload=7002\nSymbolClass payload=14\nShowFrame\n"), std::string::npos)
            << original;
        // Our copy is compressed (version 10) and 4 bytes shorter (one tag
        // header in the short form).
        size_t sp = original.find(' ', 14);
        ASSERT_NE(sp, std::string::npos);
        // Both originals start with a text like "header CWS 10 ", 14 characters long, so the
        // length stands from index 14 to the next blank. Just the signature and that number are
        // replaced; the rest of the dump must match as it is.
        int length = std::stoi(original.substr(14, sp - 14));
        original = "header CWS 10 " + std::to_string(length - 4) + original.substr(sp);
        EXPECT_EQ(yaswfp(tmp.file(name)), original);
    }
}

TEST_F(MovieFixture, YaswfpReadsWhatWeWrite)
{
    testutil::TempDir tmp;
    m.movieSize = Rect{-200, -100, 8000, 6000};
    b.add(TAG_SETBACKGROUNDCOLOR, {1, 2, 3});
    b.add(TAG_DEFINESPRITE, {3, 0, 2, 0});
    // PlaceObject2: move, character 1, matrix with scale and translation
    // depth 1.
    Tag *po = b.add(TAG_PLACEOBJECT2);
    // In the flags, 0x02 says that a character id follows and 0x04 that a matrix does. Depth comes
    // before the character id in the tag; both are 1 here.
    swf_SetU8(po, 0x06);
    swf_SetU16(po, 1);
    swf_SetU16(po, 1);
    // Scales are 16.16 fixed numbers: 0x20000 is 2.0 and 0x8000 is 0.5, which the dump shows as
    // 131072 and 32768. The offsets are in twips and go in as whole numbers.
    Matrix mat{0x20000, 0, -40, 0, 0x8000, 60};
    swf_SetMatrix(po, &mat);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    b.add(TAG_FRAMELABEL, {'o', 'n', 'e', 0});
    b.add(TAG_DEFINEBITSLOSSLESS, Bytes(20, 0));
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    // The dump sets a sprite's tags in by two spaces and prints no End tags; the list for the
    // checker further down names them.
    const char *expected_tags = "SetBackgroundColor\n"
                                "DefineSprite id=3 framecount=2\n"
                                "  PlaceObject2 id=1 depth=1 sx=131072 sy=32768 tx=-40 ty=60\n"
                                "  ShowFrame\n"
                                "  ShowFrame\n"
                                "FrameLabel name=one\n"
                                "DefineBitsLossless payload=20\n"
                                "ShowFrame\n";
    for (U8 version : {5, 6, 9}) {
        m.fileVersion = version;
        std::string path = tmp.file("v" + std::to_string(version) + ".swf");
        ASSERT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
        std::ostringstream header;
        // m.fileSize is filled in by the save above, so the line has to be built after it. The
        // numbers after it are xmin, xmax, ymin and ymax, then the frame rate 0x1900 as 6400 and
        // the single frame of the main timeline; the sprite's two are not in it.
        header << "header " << (version > 5 ? "CWS" : "FWS") << " " << int(version) << " " << m.fileSize
               << " -200 8000 -100 6000 6400 1\n";
        std::string out = yaswfp(path);
        std::string tags = expected_tags;
        if (version >= 9)
            tags = "FileAttributes\n" + tags;
        EXPECT_EQ(out, header.str() + tags);

        // The shared checker also sums up lengths and frames.
        std::string list = "SetBackgroundColor DefineSprite[PlaceObject2 ShowFrame ShowFrame End] FrameLabel "
                           "DefineBitsLossless ShowFrame End";
        if (version >= 9)
            list = "FileAttributes " + list;
        // The rectangle is joined to its option with an equals sign because its value starts with
        // a minus and could otherwise be taken for another option.
        auto r =
            testutil::run({testutil::python(), testutil::source_dir() + "/tests/tools/swfcheck.py", "--tags",
                           list, "--frames", "1", "--rect=-200,8000,-100,6000", "--version",
                           std::to_string(version), "--compression", version > 5 ? "zlib" : "none", path});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

} // namespace
