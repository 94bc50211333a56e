/*
 * Drives the readers and writers of bitio through their function pointers and compares what comes
 * out with hand-worked bytes, with zlib's own functions, or with what reached a real file or pipe.
 * Most round trips write into a Sink, take its bytes and feed them to a memory reader. The
 * deflating writer and the inflating reader sit on top of another stream, which has to outlive
 * them and which the tests finish or deallocate themselves. Messages are checked by capturing
 * stderr, and calls that end the process or lower its limits run in the child process of a death
 * test.
 */
#include "base/bitio.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/support/testutil.h"

namespace
{

using Bytes = std::vector<unsigned char>;

// The pieces in which a file writer hands its bytes to the file.
const int kFileBuffer = 256 * 1024;

// Collects everything written into a growing-memory writer.
struct Sink {
    // Keep a Sink where it was made: a copy would carry the same Writer fields, and both
    // destructors would call finish on them.
    Writer w;
    Sink() { writer_init_growingmemwriter(&w, 16); }
    ~Sink() { w.finish(&w); }
    // Can be called at any point, since asking for the memory does not end the writer. The result
    // is a copy, so it stays valid when later writes move the block or the Sink goes away.
    Bytes bytes()
    {
        int len = 0;
        auto *p = static_cast<unsigned char *>(writer_growmemwrite_memptr(&w, &len));
        return Bytes(p, p + len);
    }
};

// The engine's output is fixed by the C++ standard, so a seed gives the same bytes in every run.
// Such bytes hardly compress, which lets tests predict that a deflated stream is about as long as
// its input.
Bytes random_bytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto &c : b)
        c = static_cast<unsigned char>(gen());
    return b;
}

// Text that compresses well, with some variety.
Bytes text_bytes(size_t n)
{
    std::string s;
    for (int i = 0; s.size() < n; i++)
        s += "frame " + std::to_string(i) + " places shape " + std::to_string(i % 17) + "\n";
    // The last line usually runs past n, so the text is cut to exactly n bytes, possibly in the
    // middle of a line.
    return Bytes(s.begin(), s.begin() + static_cast<long>(n));
}

Bytes zlib_uncompress(const Bytes &in, size_t expected)
{
    // The 16 spare bytes let a stream that is slightly too long decode in full, so the caller's
    // comparison shows the surplus. They also keep the buffer non-empty when expected is 0.
    Bytes out(expected + 16);
    // Goes in as the room available and comes back as the number of bytes produced, hence the
    // resize below.
    uLongf len = out.size();
    int ret = uncompress(out.data(), &len, in.data(), in.size());
    EXPECT_EQ(ret, Z_OK);
    out.resize(len);
    return out;
}

Bytes zlib_compress(const Bytes &in, int level)
{
    // The bound covers the worst case for this input size, so compress2 cannot run out of room
    // even on random bytes.
    uLongf len = compressBound(in.size());
    Bytes out(len);
    EXPECT_EQ(compress2(out.data(), &len, in.data(), in.size(), level), Z_OK);
    out.resize(len);
    return out;
}

} // namespace

// Bits gather in mybyte, with bitpos counting them, and a full byte goes out when the next bit
// arrives or at writer_resetbits. The reset fills the rest with zeros: 1, 0, 1 becomes 1010 0000,
// which is 0xA0. With no bit pending it emits nothing, as the empty case shows.
TEST(Bits, WrittenMostSignificantFirst)
{
    struct Case {
        std::vector<int> bits;
        Bytes before_reset; // what the writer has emitted before resetbits
        Bytes after_reset;
    } cases[] = {
        {{1, 0, 1}, {}, {0xA0}},
        {{1, 1, 1, 1, 0, 0, 0, 1}, {}, {0xF1}},              // a full byte waits for the next bit
        {{1, 0, 0, 0, 0, 0, 0, 1, 1}, {0x81}, {0x81, 0x80}}, // the ninth bit emits the first byte
        {{}, {}, {}},
        {{3, 2}, {}, {0x80}}, // only the low bit of the argument counts
    };
    for (const Case &c : cases) {
        Sink s;
        for (int b : c.bits)
            writer_writebit(&s.w, b);
        EXPECT_EQ(s.bytes(), c.before_reset);
        writer_resetbits(&s.w);
        EXPECT_EQ(s.bytes(), c.after_reset);
        EXPECT_EQ(s.w.bitpos, 0);
    }

    Sink s;
    // The three fields make 40 bits: 101, then 32 ones, then 00001. Cut into bytes, the first is
    // 101 11111 = 0xBF, three bytes of 0xFF follow, and the last is 111 00001 = 0xE1.
    writer_writebits(&s.w, 0x5, 3);
    writer_writebits(&s.w, 0xFFFFFFFFu, 32);
    writer_writebits(&s.w, 0x1, 5);
    writer_resetbits(&s.w);
    EXPECT_EQ(s.bytes(), (Bytes{0xBF, 0xFF, 0xFF, 0xFF, 0xE1}));

    // Fields of every width at every position give what single bits give.
    Sink fields, single;
    std::mt19937 rng(3);
    for (int step = 0; step < 5000; step++) {
        // Widths run from 0 to 40, past the 32 bits that v has. The positions above bit 31 must
        // come out as zeros, and the i < 32 test in the single-bit loop also avoids an undefined
        // shift.
        int n = static_cast<int>(rng() % 41);
        unsigned v = static_cast<unsigned>(rng());
        writer_writebits(&fields.w, v, n);
        for (int i = n - 1; i >= 0; i--)
            writer_writebit(&single.w, i < 32 ? static_cast<int>((v >> i) & 1) : 0);
        ASSERT_EQ(fields.w.bitpos, single.w.bitpos) << "step " << step;
    }
    EXPECT_EQ(fields.bytes(), single.bytes());
    // Bits of an unfinished byte are not in bytes() yet, so the pending byte is compared
    // separately.
    EXPECT_EQ(fields.w.mybyte, single.w.mybyte);
}

// Reads back the 40 bits put together in the writing test, with the same widths of 3, 32 and 5.
TEST(Bits, ReadBackAndPastTheEnd)
{
    const unsigned char data[] = {0xBF, 0xFF, 0xFF, 0xFF, 0xE1};
    Reader r;
    reader_init_memreader(&r, data, sizeof(data));
    // A bitpos of 8 means the current byte is used up, so the first bit asked for fetches a byte.
    // A request for 0 bits must not fetch, or pos would already be 1.
    EXPECT_EQ(r.bitpos, 8);
    EXPECT_EQ(reader_readbits(&r, 0), 0u);
    EXPECT_EQ(r.pos, 0); // nothing read
    EXPECT_EQ(reader_readbits(&r, 3), 5u);
    EXPECT_EQ(reader_readbits(&r, 32), 0xFFFFFFFFu);
    EXPECT_EQ(reader_readbits(&r, 5), 1u);
    // Past the end the last byte is read again.
    EXPECT_EQ(reader_readbits(&r, 8), 0xE1u);
    reader_resetbits(&r);
    EXPECT_EQ(r.mybyte, 0);
    r.dealloc(&r);

    Reader e;
    // The array is not empty but the given length is 0. A reader that ignored the length would
    // return 0xBF here.
    reader_init_memreader(&e, data, 0);
    EXPECT_EQ(reader_readbits(&e, 8), 0u); // nothing ever read: zero bits
    e.dealloc(&e);
}

TEST(Integers, LittleEndianAndOverTheEnd)
{
    Sink s;
    writer_writeU8(&s.w, 0x12);
    writer_writeU16(&s.w, 0x3456);
    writer_writeU32(&s.w, 0x89ABCDEFu);
    writer_writeString(&s.w, "hi");
    writer_writeString(&s.w, "");
    // The low byte goes first, so 0x3456 gives 56 34. A string is followed by its NUL, so the
    // empty string still takes one byte and the total is 1 + 2 + 4 + 3 + 1 = 11.
    Bytes expect = {0x12, 0x56, 0x34, 0xEF, 0xCD, 0xAB, 0x89, 'h', 'i', 0, 0};
    EXPECT_EQ(s.bytes(), expect);

    Reader r;
    Bytes b = s.bytes();
    reader_init_memreader(&r, b.data(), static_cast<int>(b.size()));
    EXPECT_EQ(reader_readU8(&r), 0x12);
    EXPECT_EQ(reader_readU16(&r), 0x3456);
    EXPECT_EQ(reader_readU32(&r), 0x89ABCDEFu);
    // The string comes in a block of its own that the caller has to free, also when it is empty.
    char *t = reader_readString(&r);
    EXPECT_STREQ(t, "hi");
    free(t);
    t = reader_readString(&r);
    EXPECT_STREQ(t, "");
    free(t);

    struct Case {
        const char *name;
        Bytes data;
        uint32_t value;
        // One message comes for each missing byte, and a missing byte counts as zero:
        // reader_readU32 on 01 02 gives 0x0201 and complains twice.
        int messages;
        const char *reported; // the reader the message names
    } cases[] = {
        {"reader_readU8", {}, 0, 1, "reader_readU8"},
        {"reader_readS8", {}, 0, 1, "reader_readU8"},
        {"reader_readU16", {0x34}, 0x34, 1, "reader_readU16"},
        {"reader_readU32", {0x01, 0x02}, 0x0201, 2, "reader_readU32"},
    };
    for (const Case &c : cases) {
        Reader m;
        reader_init_memreader(&m, c.data.data(), static_cast<int>(c.data.size()));
        testing::internal::CaptureStderr();
        uint32_t v = 0;
        std::string n = c.name;
        // The readers differ in return type, so they are picked by name instead of through one
        // function pointer. The signed reader fetches its byte with reader_readU8, which is why
        // the message names that one.
        if (n == "reader_readU8")
            v = reader_readU8(&m);
        else if (n == "reader_readS8")
            v = static_cast<uint32_t>(reader_readS8(&m));
        else if (n == "reader_readU16")
            v = reader_readU16(&m);
        else
            v = reader_readU32(&m);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(v, c.value) << n;
        std::string line = std::string("bitio:") + c.reported + ": Read over end of memory region\n";
        std::string want;
        for (int i = 0; i < c.messages; i++)
            want += line;
        EXPECT_EQ(err, want);
        m.dealloc(&m);
    }
    r.dealloc(&r);

    // 0xFE is 254 unsigned and 254 - 256 = -2 as a signed byte, so this fails if the sign is lost
    // on the way to int.
    const unsigned char neg[] = {0xFE};
    Reader sr;
    reader_init_memreader(&sr, neg, 1);
    EXPECT_EQ(reader_readS8(&sr), -2);
    sr.dealloc(&sr);
}

TEST(Integers, FloatsInMachineOrder)
{
    Sink s;
    // Both values are sums of powers of two and have exact float and double forms, so comparing
    // with == is sound. Only the round trip and the total of 4 + 8 bytes are checked, not the byte
    // order.
    writer_writeFloat(&s.w, 1.5f);
    writer_writeDouble(&s.w, -0.25);
    Bytes b = s.bytes();
    ASSERT_EQ(b.size(), 12u);
    Reader r;
    reader_init_memreader(&r, b.data(), 12);
    EXPECT_EQ(reader_readFloat(&r), 1.5f);
    EXPECT_EQ(reader_readDouble(&r), -0.25);
    EXPECT_EQ(r.pos, 12);
    r.dealloc(&r);
}

TEST(Integers, StringStopsAtTheEndOfInput)
{
    const char data[] = {'a', 'b', 'c'}; // no NUL
    Reader r;
    reader_init_memreader(&r, data, 3);
    char *s = reader_readString(&r);
    EXPECT_STREQ(s, "abc");
    free(s);
    // Reading at the end still gives an allocated empty string instead of null, so callers can
    // free the result without a special case.
    s = reader_readString(&r);
    EXPECT_STREQ(s, "");
    free(s);
    r.dealloc(&r);

    // Longer than the growing writer's first block.
    std::string big(10000, 'k');
    Reader b;
    // The length takes in the NUL behind c_str(), so this string ends at its terminator and not at
    // the end of input.
    reader_init_memreader(&b, big.c_str(), static_cast<int>(big.size() + 1));
    s = reader_readString(&b);
    EXPECT_EQ(std::string(s), big);
    free(s);
    b.dealloc(&b);
}

TEST(CompressedIntegers, Encodings)
{
    // Each value is written as its bytes and read back from them.
    auto check = [](const auto &cases, auto write, auto read) {
        // The bytes read back are those of the table, not those just written, so a writer and a
        // reader that share the same mistake cannot cover for each other.
        for (const auto &c : cases) {
            Sink s;
            write(&s.w, c.v);
            EXPECT_EQ(s.bytes(), c.bytes) << c.v;
            Reader r;
            reader_init_memreader(&r, c.bytes.data(), static_cast<int>(c.bytes.size()));
            EXPECT_EQ(read(&r), c.v);
            r.dealloc(&r);
        }
    };
    // Seven bits go into each byte, highest group first, and the top bit is set on all but the
    // last byte. 0x80 splits into 1 and 0000000, giving 81 00. The values stand on both sides of
    // each change in length, and 32 bits need five bytes, the first holding the top four: 0x8F.
    struct U {
        uint32_t v;
        Bytes bytes;
    } ucases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0xFFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x81, 0x80, 0x80, 0x80, 0x00}},
        {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    check(ucases, write_compressed_uint, read_compressed_uint);

    // Same grouping, but bit 6 of the first byte is the sign. 63 fits in 0x3F, while 64 alone
    // would be 0x40, which reads as -64, so it takes a leading zero group: 80 40. INT32_MIN has
    // the top bits 1000, sign-extended to 1111000, which gives 0xF8 as the first byte.
    struct S {
        int32_t v;
        Bytes bytes;
    } scases[] = {
        {0, {0x00}},
        {63, {0x3F}},
        {64, {0x80, 0x40}},
        {-1, {0x7F}},
        {-64, {0x40}},
        {-65, {0xFF, 0x3F}},
        {8191, {0xBF, 0x7F}},
        {-8192, {0xC0, 0x00}},
        {8192, {0x80, 0xC0, 0x00}},
        {-0x100000, {0xC0, 0x80, 0x00}},
        {0xFFFFF, {0xBF, 0xFF, 0x7F}},
        {0x7FFFFFF, {0xBF, 0xFF, 0xFF, 0x7F}},
        {-0x8000001, {0xFF, 0xBF, 0xFF, 0xFF, 0x7F}},
        {INT32_MAX, {0x87, 0xFF, 0xFF, 0xFF, 0x7F}},
        {INT32_MIN, {0xF8, 0x80, 0x80, 0x80, 0x00}},
    };
    check(scases, write_compressed_int, read_compressed_int);
}

TEST(MemoryStreams, WriterCapacityAndReaderSeek)
{
    unsigned char buf[4] = {};
    Writer w;
    writer_init_memwriter(&w, buf, 4);
    EXPECT_EQ(w.type, WRITER_TYPE_MEM);
    // A write that does not fit is cut, and the count returned is what was stored: 4 of 6 here,
    // then 0 once the buffer is full. Callers have to compare the result with the length they
    // asked for.
    EXPECT_EQ(w.write(&w, "abcdef", 6), 4);
    EXPECT_EQ(w.write(&w, "g", 1), 0);
    EXPECT_EQ(w.pos, 4);
    EXPECT_EQ(memcmp(buf, "abcd", 4), 0);
    w.flush(&w);
    EXPECT_EQ(w.finish(&w), 0);
    EXPECT_EQ(w.internal, nullptr);

    // After finish the struct can be set up again, and the new writer starts at the front of the
    // same buffer.
    writer_init_memwriter(&w, buf, 4);
    EXPECT_EQ(w.write(&w, "wxyz", 4), 4);
    w.finish(&w);

    Reader r;
    reader_init_memreader(&r, buf, 4);
    EXPECT_EQ(r.type, READER_TYPE_MEM);
    // The position just behind the last byte is a valid target, where reads give 0. One further,
    // or below zero, is refused with -1.
    EXPECT_EQ(r.seek(&r, 4), 4);
    char c;
    EXPECT_EQ(r.read(&r, &c, 1), 0);
    EXPECT_EQ(r.seek(&r, 5), -1);
    EXPECT_EQ(r.seek(&r, -1), -1);
    EXPECT_EQ(r.seek(&r, 1), 1);
    char two[8];
    EXPECT_EQ(r.read(&r, two, 8), 3);
    EXPECT_EQ(memcmp(two, "xyz", 3), 0);
    r.dealloc(&r);
    // Deallocation clears the function pointers, so the struct needs a new init before it is used
    // again.
    EXPECT_EQ(r.read, nullptr);
}

TEST(NullStreams, CountWithoutData)
{
    Writer w;
    writer_init_nullwriter(&w);
    EXPECT_EQ(w.type, WRITER_TYPE_NULL);
    // The data pointer is not looked at, only the length is added to pos, which makes this writer
    // fit for measuring output.
    EXPECT_EQ(w.write(&w, nullptr, 10), 10);
    EXPECT_EQ(w.write(&w, nullptr, 5), 5);
    EXPECT_EQ(w.pos, 15);
    EXPECT_EQ(w.finish(&w), 0);
    EXPECT_EQ(w.pos, 0);

    Reader r;
    reader_init_nullreader(&r);
    // Starts non-zero so that the zeros found afterwards must have been stored by the reader.
    // Unlike the writer, it leaves pos at 0.
    unsigned char buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(r.read(&r, buf, 4), 4);
    EXPECT_EQ(buf[0] | buf[1] | buf[2] | buf[3], 0);
    EXPECT_EQ(r.pos, 0);
    EXPECT_EQ(r.seek(&r, 77), 77);
    r.dealloc(&r);
}

TEST(GrowingMemory, GrowsHandsOverAndResets)
{
    Writer w;
    writer_init_growingmemwriter(&w, 1000);
    EXPECT_EQ(w.type, WRITER_TYPE_GROWING_MEM);
    Bytes data = random_bytes(10000, 1);
    EXPECT_EQ(w.write(&w, data.data(), 4000), 4000);
    EXPECT_EQ(w.write(&w, data.data() + 4000, 6000), 6000);
    int len = 0;
    void *p = writer_growmemwrite_memptr(&w, &len);
    EXPECT_EQ(len, 10000);
    EXPECT_EQ(memcmp(p, data.data(), 10000), 0);
    EXPECT_EQ(writer_growmemwrite_memptr(&w, nullptr), p);

    // Reset sets the position back but keeps the block, which is why the same pointer p comes back
    // after the next write.
    writer_growmemwrite_reset(&w);
    EXPECT_EQ(w.pos, 0);
    w.write(&w, "x", 1);
    EXPECT_EQ(writer_growmemwrite_memptr(&w, &len), p); // the data is kept
    EXPECT_EQ(len, 1);

    // From here on the block belongs to the caller. The writer forgets it, so finish does not free
    // it and the free below is the one release.
    void *mine = writer_growmemwrite_getmem(&w);
    EXPECT_EQ(mine, p);
    EXPECT_EQ(writer_growmemwrite_memptr(&w, nullptr), nullptr);
    EXPECT_EQ(w.finish(&w), 0);
    free(mine);
}

TEST(GrowingMemoryDeathTest, WriteAfterHandOverIsFatal)
{
    Writer w;
    writer_init_growingmemwriter(&w, 16);
    free(writer_growmemwrite_getmem(&w));
    // The write runs in a child process, so this process still has a writer that never failed and
    // must finish it.
    EXPECT_EXIT(w.write(&w, "x", 1), testing::ExitedWithCode(1),
                "^Illegal write operation: data already given away$");
    w.finish(&w);
}

TEST(Zlib, DeflatedStreamDecodesWithZlib)
{
    struct Case {
        Bytes data;
        std::vector<int> chunks; // sizes of the successive writes, repeated
        bool flush_between;
    } cases[] = {
        {text_bytes(100000), {1, 7, 100, 4096}, false},
        {random_bytes(70000, 2), {20000}, true},
        {Bytes{'x'}, {1}, true},
        {Bytes{}, {1}, false},
    };
    for (const Case &c : cases) {
        Sink target;
        Writer z;
        writer_init_zlibdeflate(&z, &target.w);
        EXPECT_EQ(z.type, WRITER_TYPE_ZLIB);
        size_t off = 0;
        for (size_t i = 0; off < c.data.size(); i++) {
            // The chunk list is walked round and round, and the last piece is cut to what is left.
            // For empty data the loop does not run, and finish alone has to produce a valid
            // stream.
            int n = std::min<int>(c.chunks[i % c.chunks.size()], static_cast<int>(c.data.size() - off));
            EXPECT_EQ(z.write(&z, c.data.data() + off, n), n);
            off += static_cast<size_t>(n);
            if (c.flush_between)
                z.flush(&z);
        }
        EXPECT_EQ(z.write(&z, "", 0), 0);
        // pos counts compressed bytes already passed to the target. finish must add at least the
        // end of the stream, so the target has to end up longer than this.
        int before = z.pos;
        EXPECT_EQ(z.finish(&z), 0);
        EXPECT_EQ(z.internal, nullptr);
        Bytes out = target.bytes();
        EXPECT_GT(static_cast<int>(out.size()), before);
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out[0], 0x78); // zlib format header
        EXPECT_EQ(zlib_uncompress(out, c.data.size()), c.data);
    }
}

TEST(Zlib, SyncFlushMakesEverythingDecodable)
{
    // After a flush the bytes so far inflate to all the input so far.
    Sink target;
    Writer z;
    writer_init_zlibdeflate(&z, &target.w);
    Bytes data = random_bytes(50000, 3);
    z.write(&z, data.data(), 50000);
    z.flush(&z);
    z.flush(&z); // a second flush with nothing new is harmless
    Bytes so_far = target.bytes();
    EXPECT_EQ(z.pos, static_cast<int>(so_far.size()));

    z_stream zs = {};
    ASSERT_EQ(inflateInit(&zs), Z_OK);
    // Larger than the 50000 bytes expected, so inflate stops for want of input and not for want of
    // room.
    Bytes out(60000);
    zs.next_in = so_far.data();
    zs.avail_in = static_cast<uInt>(so_far.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int ret = inflate(&zs, Z_SYNC_FLUSH);
    // The stream has no end yet, so Z_STREAM_END cannot come. Z_BUF_ERROR says only that no more
    // progress was possible, and the checks on the output decide.
    EXPECT_TRUE(ret == Z_OK || ret == Z_BUF_ERROR);
    EXPECT_EQ(zs.total_out, 50000u);
    EXPECT_EQ(memcmp(out.data(), data.data(), 50000), 0);
    inflateEnd(&zs);
    // finish still writes the end of the stream into target, so it has to come before target is
    // destroyed.
    z.finish(&z);
}

TEST(Zlib, WrongWriterIsRefused)
{
    Writer w;
    writer_init_nullwriter(&w);
    testing::internal::CaptureStderr();
    // The function is called directly because a null writer's own pointer would not lead here. The
    // type is checked first; the zeroed writer below passes that check and is then stopped by its
    // missing internal state.
    EXPECT_EQ(writer_zlibdeflate_write(&w, "x", 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Wrong writer ID (writer not initialized?)\n");
    Writer z;
    memset(&z, 0, sizeof(z));
    z.type = WRITER_TYPE_ZLIB;
    testing::internal::CaptureStderr();
    EXPECT_EQ(writer_zlibdeflate_write(&z, "x", 1), 0);
    EXPECT_EQ(writer_zlibdeflate_finish(&z), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zlib not initialized!\nzlib not initialized!\n");
}

TEST(Zlib, ShortTargetWritesPropagate)
{
    unsigned char small[10];
    Writer target;
    writer_init_memwriter(&target, small, sizeof(small));
    Writer z;
    writer_init_zlibdeflate(&z, &target);
    Bytes data = random_bytes(100000, 4);
    // Holds the result of the last write only. Early writes can succeed while deflate still keeps
    // its output back; by the tenth, the 10-byte target has long been full.
    int result = 0;
    for (size_t off = 0; off < data.size(); off += 10000)
        result = z.write(&z, data.data() + off, 10000);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(z.finish(&z), -1);
    EXPECT_EQ(target.pos, 10);
    target.finish(&target);

    // Also when only the end of the stream does not fit.
    writer_init_memwriter(&target, small, sizeof(small));
    writer_init_zlibdeflate(&z, &target);
    // Three bytes stay inside deflate, so the write succeeds. The whole stream needs 2 header, 5
    // data and 4 checksum bytes, 11 in all, one more than the target holds, and so finish reports
    // the failure.
    EXPECT_EQ(z.write(&z, "abc", 3), 3);
    EXPECT_EQ(z.finish(&z), -1);
    target.finish(&target);
}

TEST(Zlib, InflatingReaderReadsZlibStreams)
{
    struct Case {
        Bytes data;
        int level;
        int chunk;
    } cases[] = {
        {text_bytes(200000), 9, 1},
        {text_bytes(200000), 1, 333},
        {random_bytes(40000, 5), 6, 65536},
        {Bytes{}, 9, 16},
    };
    for (const Case &c : cases) {
        Bytes packed = zlib_compress(c.data, c.level);
        Reader src, r;
        reader_init_memreader(&src, packed.data(), static_cast<int>(packed.size()));
        reader_init_zlibinflate(&r, &src);
        EXPECT_EQ(r.type, READER_TYPE_ZLIB);
        Bytes out;
        std::vector<unsigned char> buf(static_cast<size_t>(c.chunk));
        while (true) {
            int n = r.read(&r, buf.data(), c.chunk);
            // Stops the test on an error, since a negative count would make the insert below run
            // over an invalid range.
            ASSERT_GE(n, 0);
            if (n == 0)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + n);
        }
        EXPECT_EQ(out, c.data);
        EXPECT_EQ(r.pos, static_cast<int>(c.data.size()));
        // The state went away at the stream end, without dealloc.
        EXPECT_EQ(r.internal, nullptr);
        // Reading on after the end must keep giving 0 although the internal state is already gone.
        EXPECT_EQ(r.read(&r, buf.data(), c.chunk), 0);
        EXPECT_EQ(r.read(&r, buf.data(), c.chunk), 0);
        src.dealloc(&src);
    }
}

TEST(Zlib, OurDeflateThroughOurInflate)
{
    Bytes data = text_bytes(123457);
    Sink target;
    Writer z;
    writer_init_zlibdeflate(&z, &target.w);
    z.write(&z, data.data(), static_cast<int>(data.size()));
    z.finish(&z);
    Bytes packed = target.bytes();
    Reader src, r;
    reader_init_memreader(&src, packed.data(), static_cast<int>(packed.size()));
    reader_init_zlibinflate(&r, &src);
    // Ten bytes more than the data, so a single read goes on to the stream end, where the reader
    // frees its state. That leaves only src to deallocate.
    Bytes out(data.size() + 10);
    EXPECT_EQ(r.read(&r, out.data(), static_cast<int>(out.size())), static_cast<int>(data.size()));
    out.resize(data.size());
    EXPECT_EQ(out, data);
    src.dealloc(&src);
}

TEST(Zlib, SeekIsRefusedAndDeallocMidStreamFrees)
{
    Bytes packed = zlib_compress(text_bytes(50000), 9);
    Reader src, r;
    reader_init_memreader(&src, packed.data(), static_cast<int>(packed.size()));
    reader_init_zlibinflate(&r, &src);
    char buf[100];
    EXPECT_EQ(r.read(&r, buf, 100), 100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(r.seek(&r, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Erro: seeking not supported for zlib streams");
    // Only 100 of 50000 bytes were read, so the stream end has not released the state and dealloc
    // must do it, before the source goes.
    r.dealloc(&r);
    EXPECT_EQ(r.internal, nullptr);
    src.dealloc(&src);
}

TEST(ZlibDeathTest, TruncatedStreamIsFatal)
{
    Bytes packed = zlib_compress(random_bytes(5000, 6), 9);
    packed.resize(packed.size() / 2);
    Reader src, r;
    reader_init_memreader(&src, packed.data(), static_cast<int>(packed.size()));
    reader_init_zlibinflate(&r, &src);
    // Twice the size of the original data, so the read cannot be satisfied before the cut. The
    // reader then runs out of input, which zlib reports as -5, Z_BUF_ERROR.
    char buf[10000];
    EXPECT_EXIT(r.read(&r, buf, sizeof(buf)), testing::ExitedWithCode(1),
                "bitio:inflate_inflate: zlib error \\(-5\\): last zlib error: ");
    r.dealloc(&r);
    src.dealloc(&src);
}

TEST(Files, ReaderLoopsOverPartialPipeReads)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Bytes data = random_bytes(3000, 7);
    std::thread feeder([&] {
        for (size_t off = 0; off < data.size(); off += 100) {
            ssize_t n = write(fds[1], data.data() + off, 100);
            (void)n;
            // The pauses keep the pipe from filling up at once, so one system read returns far
            // less than 2500 bytes and the reader has to ask again until it has them all.
            usleep(200);
        }
        // Closing the write end is what ends the input. Without it the reader would wait forever
        // for the 2000 bytes missing from its second request.
        close(fds[1]);
    });
    Reader r;
    reader_init_filereader(&r, fds[0]);
    EXPECT_EQ(r.type, READER_TYPE_FILE);
    Bytes out(2500);
    EXPECT_EQ(r.read(&r, out.data(), 2500), 2500);
    EXPECT_EQ(memcmp(out.data(), data.data(), 2500), 0);
    EXPECT_EQ(r.read(&r, out.data(), 2500), 500); // up to the end of input
    EXPECT_EQ(r.read(&r, out.data(), 2500), 0);
    EXPECT_EQ(r.pos, 3000);
    feeder.join();
    r.dealloc(&r);
    // F_GETFD gives the descriptor flags, 0 here, for an open descriptor and -1 for a closed one.
    EXPECT_EQ(fcntl(fds[0], F_GETFD), 0); // a given descriptor stays open
    close(fds[0]);
}

TEST(Files, WriterAndReaderByName)
{
    testutil::TempDir dir;
    std::string path = dir.file("out.bin");
    Writer w;
    int fd = writer_init_filewriter2(&w, path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(w.type, WRITER_TYPE_FILE);
    // File writers have no flush, so code that takes any writer has to test the pointer before
    // calling it.
    EXPECT_EQ(w.flush, nullptr);
    EXPECT_EQ(w.write(&w, "hello ", 6), 6);
    EXPECT_EQ(w.write(&w, "world", 5), 5);
    EXPECT_EQ(w.pos, 11);
    EXPECT_EQ(w.finish(&w), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); // closed by finish
    EXPECT_EQ(testutil::read_file(path), "hello world");

    Reader r;
    fd = reader_init_filereader2(&r, path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(r.type, READER_TYPE_FILE2);
    EXPECT_EQ(r.seek(&r, 6), 6);
    // Zeroed so that the five bytes read are followed by a NUL and can be compared as a string.
    char buf[16] = {};
    EXPECT_EQ(r.read(&r, buf, 16), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(r.pos, 5); // seeking does not move pos
    r.dealloc(&r);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);

    // A failed open still leaves a reader that can be called: its read reports an error, and
    // dealloc works as usual.
    EXPECT_LT(reader_init_filereader2(&r, dir.file("missing").c_str()), 0);
    EXPECT_LT(r.read(&r, buf, 1), 0);
    r.dealloc(&r);
}

TEST(Files, WriterByNameReportsFailure)
{
    testutil::TempDir dir;
    std::string path = dir.file("no/such/dir/out.swf");
    Writer w;
    testing::internal::CaptureStderr();
    EXPECT_EQ(writer_init_filewriter2(&w, path.c_str()), -1);
    EXPECT_EQ(w.write(&w, "abc", 3), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // The first line comes from the failed init, the rest from the write. The writer stays
    // callable after the failure, takes nothing, and finish reports it again.
    EXPECT_EQ(err, path + ": No such file or directory\nError writing to file: 0/3");
    EXPECT_EQ(w.pos, 0);
    EXPECT_EQ(w.finish(&w), -1);
}

// A file writer on a full device: small writes wait in its buffer and the
// failure comes with finish; a write as large as the buffer goes to the file
// at once and fails there, and after it the writer takes nothing more.
TEST(Files, FullDeviceCountsOnlyWrittenBytes)
{
    using testing::internal::CaptureStderr;
    using testing::internal::GetCapturedStderr;
    Writer w;
    ASSERT_GE(writer_init_filewriter2(&w, "/dev/full"), 0);
    CaptureStderr();
    EXPECT_EQ(w.write(&w, "0123456789", 10), 10);
    EXPECT_EQ(GetCapturedStderr(), "");
    CaptureStderr();
    EXPECT_EQ(w.finish(&w), -1);
    EXPECT_EQ(GetCapturedStderr(), "Error writing to file: 0/10");

    Bytes big(kFileBuffer);
    ASSERT_GE(writer_init_filewriter2(&w, "/dev/full"), 0);
    CaptureStderr();
    EXPECT_EQ(w.write(&w, big.data(), kFileBuffer), 0);
    // The writer remembers the failure: this write is refused without a second message, as the
    // single line captured below shows.
    EXPECT_EQ(w.write(&w, "x", 1), 0);
    EXPECT_EQ(GetCapturedStderr(), "Error writing to file: 0/" + std::to_string(kFileBuffer));
    EXPECT_EQ(w.pos, 0);
    EXPECT_EQ(w.finish(&w), -1);

    // A compressed movie onto a full disk: the failure reaches the caller
    // from the file's finish, never a success.
    Writer file, z;
    ASSERT_GE(writer_init_filewriter2(&file, "/dev/full"), 0);
    writer_init_zlibdeflate(&z, &file);
    Bytes data = text_bytes(1000);
    CaptureStderr();
    z.write(&z, data.data(), 1000);
    z.finish(&z);
    EXPECT_EQ(file.finish(&file), -1);
    // Searching backwards from position 0 finds the text only at the very start, so this is a
    // prefix test. The number of compressed bytes behind the slash is left open.
    EXPECT_EQ(GetCapturedStderr().rfind("Error writing to file: 0/", 0), 0u);
}

// Writes n bytes in one write, then finishes, under a file size limit of
// 50 000 bytes; exit status 0 when the writer reports exactly the bytes that
// reached the file.
[[noreturn]] static void write_under_limit(const char *path, int n)
{
    const int kLimit = 50000;
    // By default a write beyond the limit kills the process with this signal. Ignored, it lets the
    // write fail with an error that the writer can report.
    signal(SIGXFSZ, SIG_IGN);
    // Lowers the hard limit too, which an ordinary process cannot raise again, so this function
    // belongs in a child process.
    struct rlimit lim = {kLimit, kLimit};
    setrlimit(RLIMIT_FSIZE, &lim);
    Writer w;
    writer_init_filewriter2(&w, path);
    std::vector<char> data(static_cast<size_t>(n));
    int wrote = w.write(&w, data.data(), n);
    // Read before finish, which may set the position back, as the null writer's does.
    int pos = w.pos;
    int fin = w.finish(&w);
    // A write that fits the buffer is taken whole; a larger one counts what
    // the file took.
    int taken = n < kFileBuffer ? n : kLimit;
    // A mismatch exits with 2, apart from the 1 that fatal errors in bitio use.
    exit(wrote == taken && pos == taken && fin == -1 ? 0 : 2);
}

TEST(FilesDeathTest, PartialWriteCountsOnlyWhatWasWritten)
{
    testutil::TempDir dir;
    std::string path = dir.file("limited.bin");
    // 100000 bytes fit the buffer, so the write reports them all and finish meets the limit. In
    // the next case the write equals the buffer size, goes out at once and itself returns 50000.
    EXPECT_EXIT(write_under_limit(path.c_str(), 100000), testing::ExitedWithCode(0),
                "^Error writing to file: 50000/100000$");
    EXPECT_EXIT(write_under_limit(path.c_str(), kFileBuffer), testing::ExitedWithCode(0),
                "^Error writing to file: 50000/" + std::to_string(kFileBuffer) + "$");
}
