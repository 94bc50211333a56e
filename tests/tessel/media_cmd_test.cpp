// .png, .jpeg, .sound, .video, .quicktime, .soundtrack and .swf through the
// program, on files made by Debian's ImageMagick, PIL, sox and lame
// (tests/tessel/fixtures/media/make_fixtures.sh), movies written from the
// file format (tests/player/fixtures), and broken files written here.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/testutil.h"
#include "tests/tessel/media_script.h"

using media::fixture;
using media::quoted;

namespace
{

const char *kHead = ".flash bbox=100x100 version=8 export=0\n";

// The decoded pixels of every bitmap tag, as yaswfp_bitmaps.py prints them.
std::string moviePixels(const std::string &movie)
{
    return testutil::tool_output("/tests/swf/yaswfp_bitmaps.py", {movie});
}

// The same line for the image file as PIL decodes it; premultiplied colours
// for a tag with alpha.
std::string pilPixels(const std::string &tagname, int cid, const std::string &file)
{
    const char *code = "import sys\n"
                       "from PIL import Image\n"
                       "name, cid, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]\n"
                       "im = Image.open(path).convert('RGBA')\n"
                       "px = []\n"
                       "for r, g, b, a in im.getdata():\n"
                       "    if name == 'DefineBitsLossless2':\n"
                       "        r, g, b = r * a // 255, g * a // 255, b * a // 255\n"
                       "    px.append('%02x%02x%02x%02x' % (r, g, b, a))\n"
                       "print('%s id=%d %dx%d %s' % (name, cid, im.size[0], im.size[1], ''.join(px)))\n";
    auto r = testutil::run({testutil::python(), "-c", code, tagname, std::to_string(cid), file});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// A RECT at the start of the hex text, in twips.
std::vector<long> rect(const std::string &hexbody)
{
    std::vector<int> bits;
    for (size_t i = 0; i + 1 < hexbody.size(); i += 2) {
        int byte = std::stoi(hexbody.substr(i, 2), nullptr, 16);
        for (int b = 7; b >= 0; b--)
            bits.push_back(byte >> b & 1);
    }
    size_t pos = 0;
    auto take = [&](int n) {
        long v = 0;
        for (int i = 0; i < n; i++)
            v = v << 1 | bits.at(pos++);
        return v;
    };
    int nbits = static_cast<int>(take(5));
    std::vector<long> out;
    for (int i = 0; i < 4; i++) {
        long v = take(nbits);
        if (nbits && v >> (nbits - 1))
            v -= 1L << nbits;
        out.push_back(v);
    }
    return out; // xmin, xmax, ymin, ymax
}

} // namespace

// Two characters per image: the bitmap (id N) and a shape showing it
// (N + 1), both with the image's box; the pixels come through as PIL
// decodes the file.
TEST(MediaImages, BitmapAndShape)
{
    struct Case {
        const char *command;
        const char *file;
        int code;
        const char *tagname;
        long width, height; // pixels
    } cases[] = {
        {"png", "alpha.png", 36, "DefineBitsLossless2", 10, 5},
        {"png", "quad.png", 20, "DefineBitsLossless", 40, 40},
        {"jpeg", "quad.jpg", 21, "DefineBitsJPEG2", 40, 40},
        {"jpeg", "grey.jpg", 21, "DefineBitsJPEG2", 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        testutil::TempDir dir;
        auto r = media::compile(dir, std::string(kHead) + ".box first 10 10\n." + c.command + " img " +
                                         quoted(fixture(c.file)) + "\n.put img\n.end\n");
        ASSERT_EQ(r.status, 0) << r.err;
        auto listing = media::tags(r.movie);
        // The box takes id 1.
        auto bitmaps = media::bodies(listing, c.code);
        ASSERT_EQ(bitmaps.size(), 1u);
        EXPECT_EQ(bitmaps[0].substr(0, 4), media::le16(2));
        auto shapes = media::bodies(listing, 2);
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0].substr(0, 4), media::le16(3));
        EXPECT_EQ(rect(shapes[0].substr(4)), (std::vector<long>{0, c.width * 20, 0, c.height * 20}));
        auto places = media::bodies(listing, 26);
        ASSERT_EQ(places.size(), 1u);
        // Flags: character, matrix, name; depth 1, id 3.
        EXPECT_EQ(places[0].substr(0, 10), "22" + media::le16(1) + media::le16(3));

        std::string ours = moviePixels(r.movie);
        std::string pil = pilPixels(c.tagname, 2, fixture(c.file));
        if (c.code != 21) {
            EXPECT_EQ(ours, pil);
            continue;
        }
        // Re-encoded JPEG: the size exact, the colours close on average
        // (edges between the quadrants blur).
        ASSERT_EQ(ours.size(), pil.size());
        size_t start = ours.rfind(' ') + 1;
        EXPECT_EQ(ours.substr(0, start), pil.substr(0, start));
        long total = 0, n = 0;
        for (size_t i = start; i + 1 < ours.size() && ours[i] != '\n'; i += 2, n++)
            total += std::abs(std::stoi(ours.substr(i, 2), nullptr, 16) -
                              std::stoi(pil.substr(i, 2), nullptr, 16));
        EXPECT_LE(total, 5 * n) << "mean difference " << static_cast<double>(total) / n;
        EXPECT_EQ(media::swfcheck(r.movie).status, 0);
    }
}

// The quality of .jpeg is a percentage, rounded to the nearest whole
// quality: the quantisation tables are the standard ones scaled as libjpeg
// scales them for that quality.
TEST(MediaImages, JpegQuality)
{
    const char *code = "import io, struct, sys, zlib\n"
                       "raw = open(sys.argv[1], 'rb').read()\n"
                       "body = zlib.decompress(raw[8:]) if raw[:1] == b'C' else raw[8:]\n"
                       "start = body.index(b'\\xff\\xd8')\n"
                       "from PIL import Image\n"
                       "im = Image.open(io.BytesIO(body[start:].replace(b'\\xff\\xd9\\xff\\xd8', b'')))\n"
                       "print(sorted(im.quantization[0]))\n";
    const int luminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                               14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                               18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                               49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    struct Case {
        const char *quality;
        int expected;
    } cases[] = {{"80%", 80}, {"57%", 57}, {"50%", 50}, {"100%", 100}, {"250%", 100}, {"5%", 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quality);
        int q = c.expected;
        int scale = q < 50 ? 5000 / q : 200 - 2 * q;
        std::vector<int> table;
        for (int v : luminance)
            table.push_back(std::max(1, std::min(255, (v * scale + 50) / 100)));
        std::sort(table.begin(), table.end());
        std::string want = "[";
        for (size_t i = 0; i < table.size(); i++)
            want += (i ? ", " : "") + std::to_string(table[i]);
        want += "]\n";

        testutil::TempDir dir;
        auto r = media::compile(dir, std::string(kHead) + ".jpeg img " + quoted(fixture("quad.jpg")) +
                                         " quality=" + c.quality + "\n.end\n");
        ASSERT_EQ(r.status, 0) << r.err;
        auto py = testutil::run({testutil::python(), "-c", code, r.movie});
        ASSERT_EQ(py.status, 0) << py.err;
        EXPECT_EQ(py.out, want);
    }
}

// Files that cannot be used as images: one script error naming the file,
// no movie, whatever the file holds.
TEST(MediaImages, Errors)
{
    testutil::TempDir files;
    std::string png = testutil::read_file(fixture("quad.png"));
    std::string jpg = testutil::read_file(fixture("quad.jpg"));
    testutil::write_file(files.file("text.txt"), "hello\n");
    testutil::write_file(files.file("cut.png"), png.substr(0, 60));
    testutil::write_file(files.file("cut.jpg"), jpg.substr(0, 300));
    // A header claiming 2^31 - 1 square pixels with nothing behind it.
    std::string huge = png.substr(0, 16) + "\x7f\xff\xff\xff\x7f\xff\xff\xff" + png.substr(24);
    testutil::write_file(files.file("huge.png"), huge);
    // What the readers say about a file is the end of the one message.
    struct Case {
        const char *command;
        std::string file;
        std::string reason;
    } cases[] = {
        {"png", files.file("missing.png"), ": No such file or directory"},
        {"png", files.path(), ": Is a directory"},
        {"png", files.file("text.txt"), ""},
        {"png", files.file("cut.png"), ": Couldn't uncompress " + files.file("cut.png") + "!"},
        {"png", files.file("huge.png"), ""},
        {"png", fixture("wide.png"), ""},
        {"png", fixture("quad.jpg"), ""},
        {"jpeg", files.file("missing.jpg"), ": No such file or directory"},
        {"jpeg", files.file("text.txt"), ": Not a JPEG file: starts with 0x68 0x65"},
        {"jpeg", files.file("cut.jpg"), ": Premature end of JPEG file; Bogus Huffman table definition"},
        {"jpeg", fixture("quad.png"), ": Not a JPEG file: starts with 0x89 0x50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        testutil::TempDir dir;
        media::expectError(dir, std::string(kHead) + "." + c.command + " img " + quoted(c.file) + "\n.end\n",
                           "Image \"" + c.file + "\" not found, or contains errors" + c.reason);
    }
}

TEST(MediaImages, DefinedTwice)
{
    testutil::TempDir dir;
    std::string png = quoted(fixture("quad.png"));
    auto r = media::compile(dir, std::string(kHead) + ".png img " + png + "\n.png img " + png + "\n.end\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(media::message(r.err), "image img defined twice");
}

// ---------------------------------------------------------------------------
// Sounds

// WAV files become 16-bit mono at 44100 Hz, padded with silence to a
// multiple of 1152 samples; MP3 frames are kept as they are.
TEST(MediaSounds, DefineSound)
{
    std::string mp3 = testutil::read_file(fixture("tone.mp3"));
    // The tone as sox decodes it: 1000 samples, little-endian 16 bit.
    auto sox = testutil::run({"/usr/bin/sox", fixture("tone.wav"), "-t", "raw", "-"});
    ASSERT_EQ(sox.status, 0) << sox.err;
    ASSERT_EQ(sox.out.size(), 2000u);

    struct Case {
        std::string file;
        std::string head; // format byte and sample count
        std::string data; // the hex of the sound data that follows
        const char *err;
    } cases[] = {
        {fixture("tone.wav"), "0e" + media::le32(1152), media::hex(sox.out + std::string(304, '\0')), ""},
        // 441 stereo frames at 22050 Hz: 882 samples at 44100 Hz.
        {fixture("stereo8.wav"), "0e" + media::le32(1152), "", ""},
        // lame's info frame and two frames of MPEG-1 audio, 1152 samples each;
        // MP3 at 44100 Hz, 16 bit, mono; no seek samples.
        {fixture("tone.mp3"), "2e" + media::le32(3 * 1152), "0000" + media::hex(mp3), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        testutil::TempDir dir;
        auto r =
            media::compile(dir, std::string(kHead) + ".sound snd " + quoted(c.file) + "\n.play snd\n.end\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        auto sounds = media::bodies(media::tags(r.movie), 14);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].substr(0, 14), media::le16(1) + c.head);
        if (!c.data.empty()) {
            EXPECT_EQ(sounds[0].substr(14), c.data);
        } else if (c.head.substr(2) == media::le32(1152)) {
            EXPECT_EQ(sounds[0].size(), 14u + 1152 * 4);
        }
        EXPECT_EQ(media::bodies(media::tags(r.movie), 15), std::vector<std::string>{media::le16(1) + "00"});
        EXPECT_EQ(media::swfcheck(r.movie).status, 0);
    }
}

// A sound file that cannot be read, or whose samples a movie cannot play,
// stops the script with one message that says why; the readers' own lines
// are part of it. An MP3 file is only written at a rate the sound header
// can hold, else players would play it at another.
TEST(MediaSounds, Unreadable)
{
    testutil::TempDir files;
    testutil::write_file(files.file("text.txt"), "no sound here\n");
    const std::string base = testutil::source_dir() + "/tests/base/fixtures/";
    const std::string rates = ": the sounds of a movie play at 5512, 11025, 22050 or 44100 Hz";
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {files.file("missing.wav"),
         "Couldn't read WAV/MP3 file \"" + files.file("missing.wav") + "\": No such file or directory"},
        {files.path(), "Couldn't read WAV/MP3 file \"" + files.path() + "\": Is a directory"},
        {files.file("text.txt"), "Couldn't read WAV/MP3 file \"" + files.file("text.txt") +
                                     "\": readMP3: invalid header 6E 6F 20 73; readMP3: not a MP3 file"},
        {base + "wav/mono24_8000.wav", "Couldn't read WAV/MP3 file \"" + base +
                                           "wav/mono24_8000.wav\": Unsupported bitspersample value: 24"},
        {base + "mp3/mpeg1_48000_id3v2.mp3",
         "MP3 file \"" + base + "mp3/mpeg1_48000_id3v2.mp3\" has a sample rate of 48000 Hz" + rates},
        {base + "mp3/mpeg25_8000_id3v1.mp3",
         "MP3 file \"" + base + "mp3/mpeg25_8000_id3v1.mp3\" has a sample rate of 8000 Hz" + rates},
    };
    testutil::TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto r = media::compile(dir, std::string(kHead) + ".sound snd " + quoted(c.file) + "\n.end\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\"t.tes\", line 2 column 12: error- " + c.message + "\n");
        EXPECT_EQ(r.movie, "");
    }
}

TEST(MediaSounds, ExportsAndNames)
{
    testutil::TempDir dir;
    std::string wav = quoted(fixture("tone.wav"));
    auto r = media::compile(dir, ".flash version=8 export=1\n.sound snd " + wav + "\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto listing = media::tags(r.movie);
    std::string name = media::hex(std::string("snd") + '\0');
    EXPECT_EQ(media::bodies(listing, 40), std::vector<std::string>{media::le16(1) + name});
    EXPECT_EQ(media::bodies(listing, 56), std::vector<std::string>{media::le16(1) + media::le16(1) + name});

    r = media::compile(dir, std::string(kHead) + ".sound snd " + wav + "\n.sound snd " + wav + "\n.end\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(media::message(r.err), "sound snd defined twice");
}

// ---------------------------------------------------------------------------
// Video, QuickTime, .soundtrack

TEST(MediaOthers, VideoQuicktimeSoundtrack)
{
    testutil::TempDir dir;
    auto r = media::compile(
        dir, std::string(kHead) +
                 ".video vid 320 240\n.video empty\n.quicktime qt url=\"http://example.org/a.mov\"\n"
                 ".soundtrack \"nothing.mp3\"\n.put vid\n.put qt\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto listing = media::tags(r.movie);
    EXPECT_EQ(
        media::bodies(listing, 60),
        (std::vector<std::string>{media::le16(1) + "0000" + media::le16(320) + media::le16(240) + "0000",
                                  media::le16(2) + "0000" + "0000" + "0000" + "0000"}));
    EXPECT_EQ(media::bodies(listing, 38),
              std::vector<std::string>{media::le16(3) +
                                       media::hex(std::string("http://example.org/a.mov") + '\0')});
    EXPECT_EQ(media::bodies(listing, 26).size(), 2u);
    EXPECT_EQ(listing.size(), 8u); // background, 2 video, quicktime, 2 places, ShowFrame, End

    struct Case {
        const char *script;
        const char *message;
    } errors[] = {
        {".video v 70000 10\n", "video width 70000 out of range (0 to 65535)"},
        {".video v 10 -1\n", "video height -1 out of range (0 to 65535)"},
        {".quicktime \"http://example.org/a.mov\"\n", "value for parameter url missing (no default)"},
        {".video v 1 1\n.quicktime v x\n", "character v defined twice"},
    };
    for (const auto &e : errors) {
        SCOPED_TRACE(e.script);
        auto bad = media::compile(dir, std::string(kHead) + e.script + ".end\n");
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(media::message(bad.err), e.message);
    }
}

// ---------------------------------------------------------------------------
// Included movies

// The included movie becomes a sprite of its frames; its characters take
// ids this movie has not used, and the sprite is complete (folded) before
// the next command, so the including timeline goes on behind it.
TEST(MediaInclude, SpriteWithRelocatedIds)
{
    testutil::TempDir dir;
    auto r = media::compile(dir, std::string(kHead) + ".box a 10 10\n.box b 10 10\n.swf inc " +
                                     quoted(media::playerFixture("nested.swf")) + " as3name=Nested\n" +
                                     ".put a\n.put inc\n.frame 2\n.put b\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // nested.swf: shape 1, sprite 2 placing 1, sprite 3 placing 2, all
    // placed and stopped in one frame. Here the boxes hold 1 and 2, the
    // sprite 3; the included ids move to 4, 5 and 6.
    auto t = testutil::run_tool("/tests/tessel/timeline_tags.py", {r.movie});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, "frames 2\n"
                     "SetBackgroundColor\n"
                     "FAILING DefineShape3\n" // yaswfp's limits on shape records
                     "FAILING DefineShape3\n"
                     "DefineShape\n"
                     "DefineSprite id=5 frames=1\n"
                     "  PlaceObject2 depth=1 id=4 m=65536,65536,0,0,200,400\n"
                     "  DoAction\n"
                     "  ShowFrame\n"
                     "DefineSprite id=6 frames=1\n"
                     "  PlaceObject2 depth=1 id=5 m=65536,65536,0,0,600,800\n"
                     "  DoAction\n"
                     "  ShowFrame\n"
                     "DefineSprite id=3 frames=1\n"
                     "  PlaceObject2 depth=1 id=6 m=65536,65536,0,0,1000,1200\n"
                     "  DoAction\n"
                     "  ShowFrame\n"
                     "SymbolClass\n"
                     "PlaceObject2 depth=1 id=1 name=a\n"
                     "PlaceObject2 depth=2 id=3 name=inc\n"
                     "ShowFrame\n"
                     "PlaceObject2 depth=3 id=2 name=b\n"
                     "ShowFrame\n");
    EXPECT_EQ(
        media::bodies(media::tags(r.movie), 76),
        std::vector<std::string>{media::le16(1) + media::le16(3) + media::hex(std::string("Nested") + '\0')});
    EXPECT_EQ(media::swfcheck(r.movie).status, 0);
}

// An imported character is one of the included movie's characters: it takes
// an id of its own, its placements follow it, and no shape of the movie is
// given the id the import had (import.swf imports 1 and defines shape 2,
// placing both; here the box holds 1, the sprite 2).
TEST(MediaInclude, ImportedCharactersTakeIdsOfTheirOwn)
{
    testutil::TempDir dir;
    auto r = media::compile(dir, ".flash bbox=100x100 version=7\n.box a 10 10\n.swf inc " +
                                     quoted(media::playerFixture("real/import.swf")) +
                                     "\n.put a\n.put inc\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto listing = media::tags(r.movie);
    EXPECT_EQ(media::bodies(listing, 57),
              std::vector<std::string>{media::hex(std::string("library.swf") + '\0') + media::le16(1) +
                                       media::le16(3) + media::hex(std::string("Imported") + '\0')});
    ASSERT_EQ(media::bodies(listing, 2).size(), 1u);
    EXPECT_EQ(media::bodies(listing, 2)[0].substr(0, 4), media::le16(4));
    auto t = testutil::run_tool("/tests/tessel/timeline_tags.py", {r.movie});
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NE(t.out.find("DefineSprite id=2 frames=1\n"
                         "  PlaceObject2 depth=1 id=3 m=65536,65536,0,0,0,0\n"
                         "  PlaceObject2 depth=2 id=4 m=65536,65536,0,0,1000,1000\n"),
              std::string::npos)
        << t.out;
}

// Background, FreeAll and the library's marker tag of the included movie
// are left out; the frame count is that of the movie.
TEST(MediaInclude, TagsLeftOut)
{
    auto tagbytes = [](int code, const std::string &body) {
        unsigned head = static_cast<unsigned>(code) << 6 | static_cast<unsigned>(body.size());
        return std::string{static_cast<char>(head & 0xff), static_cast<char>(head >> 8)} + body;
    };
    // Version 8, a 20 x 20 twip stage (RECT of 5-bit fields), 12 fps, 2 frames.
    std::string header = std::string("\x28\x28\x0a\x00", 4) + std::string("\x00\x0c\x02\x00", 4);
    // Tag 777 in the long form: the code with length 63, then a U32 length.
    unsigned head = 777u << 6 | 63u;
    std::string marker = std::string{static_cast<char>(head & 0xff), static_cast<char>(head >> 8)} +
                         std::string("\x01\0\0\0x", 5);
    std::string body = header + tagbytes(9, std::string("\x00\x00\xff", 3)) + marker + tagbytes(31, "") +
                       tagbytes(1, "") + tagbytes(12, std::string("\x07\x00", 2)) + tagbytes(1, "") +
                       tagbytes(0, "");
    std::string file = "FWS\x08" + std::string(4, '\0') + body;
    unsigned len = static_cast<unsigned>(file.size());
    for (int i = 0; i < 4; i++)
        file[4 + i] = static_cast<char>(len >> (8 * i));

    testutil::TempDir dir;
    testutil::write_file(dir.file("inc.swf"), file);
    auto r = media::compile(dir, std::string(kHead) + ".swf inc inc.swf\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto listing = media::tags(r.movie);
    std::vector<std::string> want = {
        "9 000000", "39 " + media::le16(1) + media::le16(2), "  1 ", "  12 0700", "  1 ", "  0 ", "1 ", "0 "};
    EXPECT_EQ(listing, want);
}

// A file that cannot be included stops the script with one message that
// says why, the reader's own lines part of it.
TEST(MediaInclude, UnusableFiles)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("text.swf"), "not a movie at all");
    std::string good = testutil::read_file(media::playerFixture("frames.swf"));
    testutil::write_file(dir.file("cut.swf"), good.substr(0, good.size() - 10));
    // A compressed movie whose zlib stream is damaged.
    std::string packed = testutil::read_file(media::playerFixture("trace_cws.swf"));
    testutil::write_file(dir.file("damaged.swf"),
                         packed.substr(0, 12) + std::string(20, '\0') + packed.substr(32));
    // The header of an LZMA-compressed movie.
    testutil::write_file(dir.file("lzma.swf"), "ZWS\x0d" + std::string(40, '\0'));
    const struct {
        const char *command;
        std::string file;
        std::string warnings;
        std::string message;
    } cases[] = {
        {"swf", "missing.swf", "", "Couldn't open file \"missing.swf\": No such file or directory"},
        {"swf", ".", "", "Couldn't open file \".\": Is a directory"},
        {"swf", "text.swf", "", "Only SWF files supported in .swf for now. File \"text.swf\" wasn't SWF."},
        {"shape", "text.swf", "Please use .swf instead of .shape\n",
         "Only SWF files supported in .shape for now. File \"text.swf\" wasn't SWF."},
        {"swf", "lzma.swf", "", "lzma.swf: LZMA-compressed movies are not supported"},
        {"swf", "cut.swf", "",
         "Included file cut.swf contains errors: jalswf: Warning: Short read (tagid 12). File truncated?"},
        {"swf", "damaged.swf", "",
         "Included file damaged.swf contains errors: bitio:inflate_inflate: zlib error (-3): last zlib "
         "error: "
         "incorrect data check"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto r = media::compile(dir, std::string(kHead) + "." + c.command + " inc " + c.file +
                                         "\n.put inc\n.end\n");
        EXPECT_EQ(media::warnings(r.err), c.warnings);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(media::message(r.err), c.message);
        EXPECT_EQ(r.movie, "");
    }
}

// .shape includes a movie like .swf, without a class name.
TEST(MediaInclude, ShapeCommand)
{
    testutil::TempDir dir;
    auto r = media::compile(dir, std::string(kHead) + ".shape inc " +
                                     quoted(media::playerFixture("frames.swf")) + "\n.put inc\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(media::warnings(r.err), "Please use .swf instead of .shape\n");
    auto listing = media::tags(r.movie);
    EXPECT_EQ(media::bodies(listing, 39), std::vector<std::string>{media::le16(1) + media::le16(3)});
    EXPECT_EQ(media::bodies(listing, 76).size(), 0u);
}
