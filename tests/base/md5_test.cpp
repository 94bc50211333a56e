/*
 * Compares MD5 digests with known values and with Python's hashlib, feeding each message both in
 * one call and in pieces. The pieces matter because the context holds back an incomplete block of
 * 64 bytes between updates, and mistakes there depend on how the data is cut. A last test sets the
 * bit counter by hand to reach a carry that would otherwise need half a gigabyte of input.
 */
#include "base/md5.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testutil.h"

namespace
{

// Reads exactly 16 bytes and writes the high half of each first, so 0xd4 becomes "d4", the order
// in which digests are usually printed.
std::string hex(const unsigned char *digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; i++) {
        s += digits[digest[i] >> 4];
        s += digits[digest[i] & 15];
    }
    return s;
}

std::string one_shot(const std::string &data)
{
    unsigned char out[16];
    hash_md5(data.data(), static_cast<int>(data.size()), out);
    return hex(out);
}

// The message fed in pieces whose sizes repeat the given cycle.
std::string in_pieces(const std::string &data, const std::vector<int> &cycle)
{
    // A context goes through initialize, any number of updates and one finish. For an empty
    // message the loop does not run, so finish also has to work without a single update.
    Md5Context *ctx = initialize_md5();
    size_t at = 0;
    for (size_t k = 0; at < data.size(); k++) {
        // The last piece is cut to what is left. The cycle must not be empty, because its size is
        // a divisor, and needs a positive entry, or the loop would not advance.
        size_t n = std::min(data.size() - at, static_cast<size_t>(cycle[k % cycle.size()]));
        update_md5(ctx, data.data() + at, static_cast<int>(n));
        at += n;
    }
    unsigned char out[16];
    finish_md5(ctx, out);
    return hex(out);
}

} // namespace

TEST(Md5, TestSuiteOfTheRfc)
{
    struct Case {
        const char *message;
        const char *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(one_shot(c.message), c.digest) << c.message;
        EXPECT_EQ(in_pieces(c.message, {1}), c.digest) << c.message;
    }
}

// Every length from 0 to 300 bytes, so that the padding falls at every place
// of a block (55 bytes still pad within one block, 56 need a second), fed at
// once and in pieces that leave every count of bytes waiting, 63 included.
TEST(Md5, AgreesWithPythonOverRandomData)
{
    // The fixed seed gives the same 300 bytes on every run, so a failing length can be reproduced.
    std::mt19937 rng(1321);
    std::string data(300, '\0');
    for (char &ch : data)
        ch = static_cast<char>(rng());
    testutil::TempDir dir;
    testutil::write_file(dir.file("data"), data);
    // One Python process prints the digest of every prefix, so line n of its output belongs to the
    // first n bytes.
    auto py = testutil::run({testutil::python(), "-c",
                             "import sys, hashlib\n"
                             "data = open(sys.argv[1], 'rb').read()\n"
                             "for n in range(len(data) + 1):\n"
                             "    print(hashlib.md5(data[:n]).hexdigest())\n",
                             dir.file("data")});
    ASSERT_EQ(py.status, 0) << py.err;
    std::vector<std::string> want = testutil::lines(py.out);
    // Lengths 0 to 300 make 301 lines; a shorter list would be read past its end below.
    ASSERT_EQ(want.size(), data.size() + 1);

    // Pieces of 64 hit the block size exactly, 65 spill one byte into the next block, and 63
    // followed by 1 complete a waiting block with a single byte.
    const std::vector<std::vector<int>> cycles = {{1}, {63}, {64}, {65}, {1, 63, 64, 65}, {63, 1}};
    for (size_t n = 0; n <= data.size(); n++) {
        std::string message = data.substr(0, n);
        EXPECT_EQ(one_shot(message), want[n]) << n << " bytes at once";
        for (const auto &cycle : cycles)
            EXPECT_EQ(in_pieces(message, cycle), want[n]) << n << " bytes in pieces of " << cycle[0] << "...";
    }
}

TEST(Md5, BitCountCarriesIntoTheHighWord)
{
    Md5Context *ctx = initialize_md5();
    ctx->count_low = 0xFFFFFFF0; // as after 2^29 - 2 bytes
    update_md5(ctx, "0123456789abcdef", 16);
    // Sixteen bytes are 128 bits, or 0x80. 0xFFFFFFF0 + 0x80 is 0x100000070, which leaves 0x70 in
    // the low word and carries 1 into the high one.
    EXPECT_EQ(ctx->count_low, 0x70u);
    EXPECT_EQ(ctx->count_high, 1u);
    EXPECT_EQ(ctx->used, 16u);
    unsigned char out[16];
    // The digest is not compared, since the counter was set by hand and does not match the bytes
    // fed.
    finish_md5(ctx, out);
}
