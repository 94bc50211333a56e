/*
 * Tests reading, writing and printing of WAV files, using fixture files and files assembled byte
 * by byte. The small builders nest: le16 and le32 make fields, chunk and fmt make chunks, and riff
 * wraps them in a file, which read_bytes stores and passes to read. That helper captures both
 * output streams, so the tests can compare exact warnings along with the samples. Where another
 * decoder is consulted, sox or Python's wave module gives the expected bytes.
 */
#include "base/wav.h"
#include "tests/support/testutil.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{

std::string fixture(const std::string &name)
{
    return testutil::source_dir() + "/tests/base/fixtures/wav/" + name;
}

// Builds the bytes by shifts, so the result does not depend on the host's byte order: 636 is 0x27c
// and becomes 7c 02 00 00.
std::string le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; i++)
        s += static_cast<char>(v >> (8 * i));
    return s;
}

std::string le16(uint16_t v)
{
    // The braces build a string from a list of two chars, so a zero byte is kept as a character.
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

// The size is separate from the data so that a test can write a header that lies about its length.
// No pad byte is added for odd sizes; a test that wants one appends it.
std::string chunk(const std::string &id, const std::string &data, uint32_t size)
{
    return id + le32(size) + data;
}
std::string chunk(const std::string &id, const std::string &data)
{
    return chunk(id, data, static_cast<uint32_t>(data.size()));
}

std::string fmt(uint16_t channels, uint32_t rate, uint16_t bps)
{
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes per frame. The payload is 16 bytes, so the
    // whole chunk takes 24.
    uint16_t align = static_cast<uint16_t>(channels * bps / 8);
    return chunk("fmt ",
                 le16(1) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bps));
}

// RIFF header with a correct size, "WAVE" and the chunks.
std::string riff(const std::string &chunks)
{
    // The RIFF size leaves out its own 8-byte header but counts "WAVE", hence the 4. It equals the
    // file length minus 8.
    return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

struct Read {
    int ok;
    WavSound wav;
    std::string data, out, err;
};

// Runs wav_read with stdout and stderr captured and copies the samples into a string, so callers
// have nothing to free.
Read read(const std::string &path)
{
    // Starts from zeros, so the data pointer is null at free even if wav_read gives up before
    // setting it.
    Read r{};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.ok = wav_read(&r.wav, path.c_str());
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    if (r.ok && r.wav.data)
        r.data.assign(reinterpret_cast<char *>(r.wav.data), r.wav.size);
    // The samples are already copied. Clearing the pointer keeps a dangling address out of the
    // returned struct, while the header fields and size stay usable.
    free(r.wav.data);
    r.wav.data = nullptr;
    return r;
}

Read read_bytes(const std::string &bytes)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("t.wav"), bytes);
    return read(dir.file("t.wav"));
}

// The samples as sox decodes them, in the file's own encoding.
std::string sox_raw(const std::string &path)
{
    auto r = testutil::run({"/usr/bin/sox", path, "-t", "raw", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

} // namespace

// Files made by sox and Python's wave module: the header fields as sox reports
// them, and the sample bytes as sox decodes them.
TEST(WavRead, FixturesMatchSox)
{
    struct Case {
        const char *file;
        int channels;
        unsigned long rate;
        int bps;
    } cases[] = {
        {"mono8_22050.wav", 1, 22050, 8},   {"stereo16_44100.wav", 2, 44100, 16},
        {"mono32_11025.wav", 1, 11025, 32}, {"list16_7350.wav", 1, 7350, 16},
        {"mono24_8000.wav", 1, 8000, 24},   {"stereo16_8000.wav", 2, 8000, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Read r = read(fixture(c.file));
        ASSERT_EQ(r.ok, 1) << r.err;
        // A sound file must produce no message on either stream.
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_EQ(r.wav.channels, c.channels);
        EXPECT_EQ(r.wav.sampsPerSec, c.rate);
        EXPECT_EQ(r.wav.bps, c.bps);
        // The 24-bit mono file gives 1 * 24 / 8 = 3, so the frame size need not be a power of two.
        EXPECT_EQ(r.wav.align, c.channels * c.bps / 8);
        EXPECT_EQ(r.wav.bytesPerSec, c.rate * r.wav.align);
        auto info = testutil::run({"/usr/bin/soxi", "-c", fixture(c.file)});
        EXPECT_EQ(info.out, std::to_string(c.channels) + "\n");
        info = testutil::run({"/usr/bin/soxi", "-r", fixture(c.file)});
        EXPECT_EQ(info.out, std::to_string(c.rate) + "\n");
        EXPECT_TRUE(r.data == sox_raw(fixture(c.file))) << "samples differ from sox's";
    }
}

// The RIFF size against the file length: warnings only.
TEST(WavRead, RiffSizeWarnings)
{
    std::string body = fmt(1, 8000, 16) + chunk("data", "abcd");
    // The file is 48 bytes: 12 of RIFF header, 24 of fmt chunk and 12 of data chunk, with a RIFF
    // size of 40.
    std::string good = riff(body);
    // A size of 48 counts the header by mistake and is accepted silently, though strictly it
    // promises 56 bytes. A size of 50 promises 58, and 10 are reported missing. The samples are
    // read in all of these cases.
    struct Case {
        const char *what;
        std::string file;
        const char *err;
    } cases[] = {
        {"exact", good, ""},
        {"RIFF size equal to the file length",
         "RIFF" + le32(static_cast<uint32_t>(good.size())) + good.substr(8), ""},
        {"4 bytes after the RIFF chunk", good + "xxxx", "wav_read: warning - more tags (4 extra bytes)\n"},
        {"RIFF size 10 bytes too large",
         "RIFF" + le32(static_cast<uint32_t>(good.size() + 2)) + good.substr(8),
         "wav_read: warning - short file (10 bytes missing)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read_bytes(c.file);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.data, "abcd");
    }
}

// Chunks other than "fmt " and "data" are skipped, wherever they stand and
// whatever their size says.
TEST(WavRead, ChunkWalk)
{
    // In 32 bits, 8 header bytes plus a size of 2^32-8 wrap to 0, and a walk would stay on the
    // same chunk forever; 2^32-1 wraps to 7 and would land inside the header. Neither may happen,
    // so a "data" chunk behind such a size is not found. In the longer fmt case, substr(8) strips
    // the header so that 16 + 6 payload bytes can get a new one.
    struct Case {
        const char *what;
        std::string file;
        std::string data;
        int bps;
    } cases[] = {
        {"LIST and unknown chunks",
         riff(chunk("LIST", "INFOxxxx") + fmt(2, 8000, 8) + chunk("junk", "123456") + chunk("data", "ab")),
         "ab", 8},
        {"longer fmt chunk", riff(chunk("fmt ", fmt(1, 100, 16).substr(8) + "extra!") + chunk("data", "xyz")),
         "xyz", 16},
        // Writers that leave out the pad byte after an odd chunk.
        {"odd size without its pad byte", riff(fmt(1, 8000, 8) + chunk("odd ", "1") + chunk("data", "q")),
         "q", 8},
        {"odd size with its pad byte",
         riff(fmt(1, 8000, 8) + chunk("odd ", "123") + '\0' + chunk("data", "q")), "q", 8},
        {"odd data chunk padded, then a chunk",
         riff(fmt(1, 8000, 8) + chunk("data", "xyz") + '\0' + chunk("LIST", "INFO")), "xyz", 8},
        {"data before fmt", riff(chunk("data", "pq") + fmt(1, 8000, 32)), "pq", 32},
        // Walks that would wrap around or stop short in 32-bit arithmetic, or
        // that run out of file inside a chunk header.
        {"chunk size 2^32-8",
         riff(fmt(1, 8000, 16) + chunk("data", "ok") + chunk("big ", "", 0xFFFFFFF8u) + "more"), "ok", 16},
        {"chunk size 2^32-1", riff(fmt(1, 8000, 16) + chunk("big ", "", 0xFFFFFFFFu) + chunk("data", "no")),
         "", 16},
        {"trailing bytes after the last chunk", riff(fmt(1, 8000, 16) + chunk("data", "end") + "xyz"), "end",
         16},
        {"no fmt chunk", riff(chunk("data", "raw")), "raw", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read_bytes(c.file);
        // A file with no data chunk found still succeeds with empty data, and one without a fmt
        // chunk succeeds with bps 0. An empty data chunk, by contrast, is an error in BrokenFiles.
        EXPECT_EQ(r.ok, 1) << r.err;
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(r.wav.bps, c.bps);
    }
}

// A chunk of odd size is followed by a pad byte: a LIST/INFO chunk whose
// comment has an odd length, laid out as the RIFF format has it, comes
// before the data. sox and Python's wave module read the file; we must
// read the same samples.
TEST(WavRead, OddChunkBeforeData)
{
    std::string samples;
    // The values reach 49 * 1009 = 49441, so both bytes vary and some samples are negative when
    // read as signed.
    for (int i = 0; i < 50; i++)
        samples += le16(static_cast<uint16_t>(i * 1009));
    // The explicit length 4 keeps the NUL inside the first comment, which is 5 bytes long; the
    // second has 7.
    for (const std::string &comment : {std::string("odd\0", 4) + "x", std::string("seven!!")}) {
        SCOPED_TRACE(comment.size());
        std::string info = "INFO" + chunk("ICMT", comment);
        // The LIST payload is 4 + 8 + 5 = 17 or 4 + 8 + 7 = 19 bytes. If it were even, the pad
        // byte added below would be a stray byte and the test would lose its point.
        ASSERT_EQ(info.size() % 2, 1u);
        // The pad must be the character '\0'; the string literal "\0" would append nothing.
        std::string file = riff(fmt(1, 8000, 16) + chunk("LIST", info) + '\0' + chunk("data", samples));
        testutil::TempDir dir;
        std::string path = dir.file("list.wav");
        testutil::write_file(path, file);

        Read r = read(path);
        ASSERT_EQ(r.ok, 1) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(r.data == samples);
        EXPECT_TRUE(sox_raw(path) == samples) << "sox reads other samples";
        auto py = testutil::run({testutil::python(), "-c",
                                 "import sys, wave\nw = wave.open(sys.argv[1])\n"
                                 "sys.stdout.buffer.write(w.readframes(w.getnframes()))",
                                 path});
        ASSERT_EQ(py.status, 0) << py.err;
        EXPECT_TRUE(py.out == samples) << "Python's wave module reads other samples";
    }
}

TEST(WavRead, BrokenFiles)
{
    // An empty file and a cut fmt chunk fail without a message. The file ending in "WA" has 10
    // bytes where its RIFF size promises 12, so the short-file warning comes before the failure.
    struct Case {
        const char *what;
        std::string file;
        int ok;
        const char *err;
    } cases[] = {
        {"empty", "", 0, ""},
        {"not RIFF", "RIFX" + le32(4) + "WAVE", 0, "wav_read: not a WAV file\n"},
        {"not WAVE", "RIFF" + le32(4) + "AVI ", 0, "wav_read: not a WAV file (2)\n"},
        {"ends after RIFF", "RIFF" + le32(4) + "WA", 0, "wav_read: warning - short file (2 bytes missing)\n"},
        {"fmt cut short", riff(chunk("fmt ", "\1\0\1\0")), 0, ""},
        {"empty data chunk", riff(fmt(1, 8000, 16) + chunk("data", "")), 0,
         "Error: Couldn't read WAV data block\n"},
        {"data header at the end", riff(fmt(1, 8000, 16) + chunk("data", "", 100)), 0,
         "Error: Couldn't read WAV data block\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Read r = read_bytes(c.file);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.err, c.err);
    }
    // A file that cannot be opened is also refused silently.
    Read r = read("/nonexistent/x.wav");
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.err, "");
}

// A data chunk that claims more than the file holds gets what is there,
// without claiming memory for the size it names.
TEST(WavRead, DataSizeCappedByFile)
{
    // The second size is printed as a signed number: 0xFFFFFFF0 appears as -16, and -16 - 6 gives
    // -22 missing. The expected text fixes this form.
    struct Case {
        uint32_t size;
        const char *err;
    } cases[] = {
        {10, "Warning: data block of size 10 is only 6 bytes (4 bytes missing)\n"},
        {0xFFFFFFF0u, "Warning: data block of size -16 is only 6 bytes (-22 bytes missing)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        std::string body = fmt(1, 8000, 16) + chunk("data", "123456", c.size);
        // The RIFF size matches the real file length, so the only warning is the one about the
        // data chunk.
        Read r = read_bytes("RIFF" + le32(static_cast<uint32_t>(body.size() + 4)) + "WAVE" + body);
        EXPECT_EQ(r.ok, 1);
        EXPECT_EQ(r.data, "123456");
        EXPECT_EQ(r.wav.size, 6u);
        EXPECT_EQ(r.err, c.err);
    }
}

// What wav_write writes, read back by Python's wave module and by us.
TEST(WavWrite, CanonicalFile)
{
    testutil::TempDir dir;
    std::string samples;
    for (int i = 0; i < 300; i++)
        samples += le16(static_cast<uint16_t>(i * 211));
    // The sample pointer borrows the string's buffer, so samples must stay unchanged until the
    // write is done and the pointer must not be freed.
    WavSound wav{1,
                 1,
                 22050,
                 44100,
                 2,
                 16,
                 reinterpret_cast<uint8_t *>(samples.data()),
                 static_cast<uint32_t>(samples.size())};
    std::string path = dir.file("w.wav");
    testing::internal::CaptureStdout();
    ASSERT_EQ(wav_write(&wav, path.c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "writing 600 converted bytes\n");

    std::string file = testutil::read_file(path);
    EXPECT_EQ(file.size(), 44u + 600u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    // 636 is the file length of 644 less the 8 bytes before "WAVE": 36 header bytes and 600 of
    // samples.
    EXPECT_EQ(file.substr(4, 4), le32(636));
    // The script flushes after print because the samples go straight to the underlying byte stream
    // and could otherwise come out before the text line.
    auto py = testutil::run({testutil::python(), "-c",
                             "import sys, wave\nw = wave.open(sys.argv[1])\n"
                             "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n"
                             "sys.stdout.flush()\nsys.stdout.buffer.write(w.readframes(w.getnframes()))",
                             path});
    ASSERT_EQ(py.status, 0) << py.err;
    EXPECT_EQ(py.out, "1 2 22050 300\n" + samples);

    Read back = read(path);
    ASSERT_EQ(back.ok, 1);
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(back.data, samples);
    EXPECT_EQ(back.wav.sampsPerSec, 22050u);
    EXPECT_EQ(back.wav.bytesPerSec, 44100u);

    EXPECT_EQ(wav_write(&wav, "/nonexistent/dir/w.wav"), 0);
}

TEST(WavWrite, Print)
{
    // Printing uses the header fields and the size only, so a null data pointer is fine here. The
    // tag is shown as four hex digits.
    WavSound wav{1, 2, 44100, 176400, 4, 16, nullptr, 1234};
    testing::internal::CaptureStdout();
    wav_print(&wav);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tag:0001 channels:2 samples/sec:44100 bytes/sec:176400 align:4 bits/sample:16 size:1234\n");
}
