/*
 * Checks the MP3 reader on real files and on frames built byte by byte. The helpers write a file,
 * read it and collect the result, the kept bytes and the text on stderr in one record, so a test
 * can compare all three. The real files are checked against the mpg123 tools. The built ones pin
 * down frame sizes, the skipping of ID3 tags, where reading stops and what happens when the format
 * changes midway.
 */
#include "base/mp3.h"
#include "tests/support/testutil.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

std::string fixture(const std::string &name)
{
    return testutil::source_dir() + "/tests/base/fixtures/mp3/" + name;
}

// The sound has already been cleared when this is returned, so the frame bytes are in data, while
// mp3 is good only for its plain fields such as rate, channels and frame count.
struct Read {
    int ok;
    Mp3Sound mp3;
    std::string data, err;
};

Read read(const std::string &path)
{
    Read r{};
    testing::internal::CaptureStderr();
    r.ok = mp3_read(&r.mp3, path.c_str());
    r.err = testing::internal::GetCapturedStderr();
    if (r.ok) {
        // The bytes are copied out first because mp3_clear drops the buffer. After a failed read
        // nothing is copied or cleared, and data stays empty.
        r.data.assign(reinterpret_cast<char *>(r.mp3.data), r.mp3.size);
        mp3_clear(&r.mp3);
        EXPECT_EQ(r.mp3.data, nullptr);
    }
    return r;
}

// The folder lives only until the return, which is enough because the result holds copies.
Read read_bytes(const std::string &bytes)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("t.mp3"), bytes);
    return read(dir.file("t.mp3"));
}

// A frame: the 4 header bytes followed by filler up to size.
std::string frame(std::initializer_list<int> header, size_t size)
{
    std::string f;
    for (int b : header)
        f += static_cast<char>(b);
    // The filler starts at index 4, behind the header, and varies with its position, so bytes that
    // are lost or shifted show up in a comparison.
    for (size_t i = 4; i < size; i++)
        f += static_cast<char>(i * 7);
    return f;
}

// Builds a tag of 10 header bytes and size zero bytes. The size is spread over four bytes of seven
// bits each, so 1000 = 7 * 128 + 104 is stored as 0, 0, 7, 104. It must stay below 2^28, or its
// upper bits are lost.
std::string id3(uint32_t size)
{
    std::string h = "ID3";
    h += {'\4',
          '\0',
          '\0',
          static_cast<char>(size >> 21 & 0x7F),
          static_cast<char>(size >> 14 & 0x7F),
          static_cast<char>(size >> 7 & 0x7F),
          static_cast<char>(size & 0x7F)};
    return h + std::string(size, '\0');
}

} // namespace

// Files made by lame: the frames we keep are what mpg123-strip extracts, and
// the rate and channel mode are what mpg123 reports.
TEST(Mp3Read, FixturesMatchMpg123)
{
    struct Case {
        const char *file;
        unsigned rate;
        int channels;
        const char *err;
    } cases[] = {
        {"mpeg1_44100_mono.mp3", 44100, 1, ""},
        {"mpeg1_48000_id3v2.mp3", 48000, 2, "readMP3: skipping ID3 tag (10+%u bytes)\n"},
        {"mpeg2_22050_mono.mp3", 22050, 1, ""},
        {"mpeg25_8000_id3v1.mp3", 8000, 1, "readMP3: invalid header 54 41 47 74\n"},
        {"mpeg25_11025_stereo.mp3", 11025, 2, "readMP3: skipping ID3 tag (10+%u bytes)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = fixture(c.file);
        Read r = read(path);
        ASSERT_EQ(r.ok, 1) << r.err;
        EXPECT_EQ(r.mp3.SampRate, c.rate);
        EXPECT_EQ(r.mp3.Channels, c.channels);
        std::string file = testutil::read_file(path);
        std::string err = c.err;
        // The "%u" in the table is only a placeholder. The tag size differs from file to file, so
        // it is decoded from the four size bytes at offsets 6 to 9 and put in its place.
        if (auto p = err.find("%u"); p != std::string::npos) {
            unsigned tag =
                (file[6] & 0x7F) << 21 | (file[7] & 0x7F) << 14 | (file[8] & 0x7F) << 7 | (file[9] & 0x7F);
            err.replace(p, 2, std::to_string(tag));
        }
        EXPECT_EQ(r.err, err);

        // The path is passed as $0 and quoted inside the script, so the shell does not split or
        // interpret it.
        auto strip = testutil::run({"/bin/sh", "-c", "mpg123-strip < \"$0\"", path});
        ASSERT_EQ(strip.status, 0);
        // A plain truth check keeps a mismatch from dumping the binary frames into the test
        // output.
        EXPECT_TRUE(r.data == strip.out) << "frames differ from mpg123-strip's";
        auto info = testutil::run({"/usr/bin/mpg123", "-t", "-v", path});
        // Only mono is looked for by name. For a stereo file just the rate is compared with
        // mpg123's report, and the channel count rests on the table.
        std::string mode = c.channels == 1 ? " mono" : "";
        EXPECT_NE(info.err.find(" " + std::to_string(c.rate) + mode), std::string::npos) << info.err;
    }
}

// 128 kbit/s at 44100 Hz: frames of 417 bytes, 418 with padding.
TEST(Mp3Read, Mpeg1FrameSizes)
{
    Read r = read(fixture("mpeg1_44100_mono.mp3"));
    ASSERT_EQ(r.ok, 1);
    EXPECT_GT(r.mp3.NumFrames, 10u);
    // Padding may differ from frame to frame, so the total is only bounded: 144 * 128000 / 44100
    // is 417.96, cut to 417, and a padded frame has one byte more.
    EXPECT_GE(r.data.size(), 417u * r.mp3.NumFrames);
    EXPECT_LE(r.data.size(), 418u * r.mp3.NumFrames);
}

// Frame sizes by version, bit rate, sample rate and padding: two frames each.
TEST(Mp3Read, FrameSizeTable)
{
    // The sizes follow 144 * bit rate / sample rate for MPEG 1 and 72 * bit rate / sample rate for
    // the other two, rounded down, plus one if padded. So 144 * 320000 / 32000 is 1440, 72 * 64000
    // / 22050 gives 208, and 72 * 8000 / 24000 + 1 is 25.
    struct Case {
        const char *what;
        std::initializer_list<int> header;
        size_t size;
        unsigned rate;
        int channels;
    } cases[] = {
        {"MPEG 1, 128 kbit/s, 44100 Hz", {0xFF, 0xFB, 0x90, 0xC0}, 417, 44100, 1},
        {"MPEG 1, padded", {0xFF, 0xFB, 0x92, 0x40}, 418, 44100, 2},
        {"MPEG 1, 320 kbit/s, 32000 Hz", {0xFF, 0xFB, 0xE8, 0x00}, 1440, 32000, 2},
        {"MPEG 2, 64 kbit/s, 22050 Hz", {0xFF, 0xF3, 0x80, 0xC0}, 208, 22050, 1},
        {"MPEG 2, 8 kbit/s, 24000 Hz, padded", {0xFF, 0xF3, 0x16, 0xC0}, 25, 24000, 1},
        {"MPEG 2.5, 8 kbit/s, 8000 Hz", {0xFF, 0xE3, 0x18, 0x80}, 72, 8000, 2},
        {"MPEG 2.5, 160 kbit/s, 12000 Hz", {0xFF, 0xE3, 0xE4, 0xC0}, 960, 12000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string f = frame(c.header, c.size);
        // The second frame is found only if the size worked out for the first is exact; one byte
        // off would land on filler and leave a message on stderr.
        Read r = read_bytes(f + f);
        ASSERT_EQ(r.ok, 1) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.mp3.NumFrames, 2u);
        EXPECT_EQ(r.data, f + f);
        EXPECT_EQ(r.mp3.SampRate, c.rate);
        EXPECT_EQ(r.mp3.Channels, c.channels);
    }
}

TEST(Mp3Read, Id3v2Skipped)
{
    std::string f = frame({0xFF, 0xFB, 0x90, 0xC0}, 417);
    // The first frame starts at offset 1010, after the tag header and its 1000 bytes.
    Read r = read_bytes(id3(1000) + f);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.err, "readMP3: skipping ID3 tag (10+1000 bytes)\n");
    EXPECT_EQ(r.data, f);
}

// The walk stops at the first thing that is not a usable frame and keeps
// what it had; with nothing kept the file is not an MP3 file.
TEST(Mp3Read, WalkEnds)
{
    std::string f = frame({0xFF, 0xFB, 0x90, 0xC0}, 417);
    // A rejected header is named on stderr, but fewer than four bytes at the end stop the walk
    // without a word. The first file has its length given because it begins with a NUL. The
    // oversized tag keeps six bytes of a real header and adds four bytes of 0x7f, the largest size
    // that fits: 2^28 - 1 = 268435455.
    struct Case {
        const char *what;
        std::string file;
        unsigned frames;
        const char *err;
    } cases[] = {
        {"not MPEG", std::string("\0\1\2\3more", 8), 0,
         "readMP3: invalid header 00 01 02 03\nreadMP3: not a MP3 file\n"},
        {"empty", "", 0, "readMP3: not a MP3 file\n"},
        {"garbage after frames", f + "RIFF....", 1, "readMP3: invalid header 52 49 46 46\n"},
        {"frame cut short", f + f.substr(0, 200), 1, "readMP3: short read at frame 1\n"},
        {"three bytes after a frame", f + "\xff\xfb\x90", 1, ""},
        {"ID3 tag larger than the file", id3(0).substr(0, 6) + "\x7f\x7f\x7f\x7f" + f, 0,
         "readMP3: skipping ID3 tag (10+268435455 bytes)\nreadMP3: not a MP3 file\n"},
        {"ID3 header cut short", "ID3\4\0", 0, "readMP3: not a MP3 file\n"},
        {"free-format bit rate", f + frame({0xFF, 0xFB, 0x00, 0xC0}, 417), 1,
         "readMP3: unsupported frame header FF FB 00 C0\n"},
        {"bit rate index 15", frame({0xFF, 0xFB, 0xF0, 0xC0}, 417), 0,
         "readMP3: unsupported frame header FF FB F0 C0\nreadMP3: not a MP3 file\n"},
        {"reserved sample rate", frame({0xFF, 0xFB, 0x9C, 0xC0}, 417), 0,
         "readMP3: unsupported frame header FF FB 9C C0\nreadMP3: not a MP3 file\n"},
        {"reserved version", frame({0xFF, 0xEB, 0x90, 0xC0}, 417), 0,
         "readMP3: unsupported frame header FF EB 90 C0\nreadMP3: not a MP3 file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read_bytes(c.file);
        EXPECT_EQ(r.ok, c.frames ? 1 : 0);
        if (c.frames) {
            EXPECT_EQ(r.mp3.NumFrames, c.frames);
            // Each case that keeps something keeps one whole frame, so none of the bad or partial
            // data behind it may appear here.
            EXPECT_EQ(r.data, f);
        }
        EXPECT_EQ(r.err, c.err);
    }
    // A file that cannot be opened fails without a message, unlike one that opens but holds no
    // frames.
    Read r = read("/nonexistent/x.mp3");
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, "");
}

// A later frame with another rate or channel mode is still taken; the sound
// keeps the first frame's values.
TEST(Mp3Read, ChangesWithinTheFile)
{
    std::string a = frame({0xFF, 0xFB, 0x90, 0xC0}, 417);
    // The higher rate makes the frame shorter: 144 * 128000 / 48000 = 384.
    std::string b = frame({0xFF, 0xFB, 0x94, 0xC0}, 384); // 48000 Hz
    std::string c = frame({0xFF, 0xFB, 0x90, 0x00}, 417); // stereo
    Read r = read_bytes(a + b + c);
    ASSERT_EQ(r.ok, 1);
    // The third frame is back at 44100 Hz and brings no second rate message, so each frame is
    // compared with the first one and not with the one before it.
    EXPECT_EQ(r.err, "readMP3: sampling rate changed?\nreadMP3: chanmode changed?\n");
    EXPECT_EQ(r.mp3.NumFrames, 3u);
    EXPECT_EQ(r.mp3.SampRate, 44100);
    EXPECT_EQ(r.mp3.Channels, 1);
    EXPECT_EQ(r.data, a + b + c);
}
