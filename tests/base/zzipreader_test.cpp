/*
 * Tests the reader that presents one member of a ZIP archive as a byte stream, through the read,
 * seek and dealloc functions stored in the Reader. One archive is built for the whole suite,
 * holding a short, an empty and a large member in both stored and deflated form, and each test
 * runs over both forms. A test opens a Member, attaches a Reader to its handle, and calls dealloc
 * before the Member closes the handle. Without zziplib a single skipped test takes their place.
 */
#include "base/zzipreader.h"

#include <gtest/gtest.h>

#ifdef TESSEL_HAVE_ZZIP

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "tests/base/ziptest.h"

using ziptest::Member;

namespace
{

// These strings go to the archive script as methods and also end the member names, as in
// "ten-stored".
const char *const kMethods[] = {"stored", "deflated"};

// Text and noise in turn, so that deflating has something to do and the
// bytes still differ all along.
std::string large_data()
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7101);
    std::string s;
    while (s.size() < 300000) {
        // Each line holds its own offset, which makes data read from a wrong position differ from
        // what is expected.
        s += "line " + std::to_string(s.size()) + " of the member\n";
        for (int i = 0; i < 40; i++)
            s += static_cast<char>(rng());
    }
    return s;
}

class ZipReader : public testing::Test
{
  protected:
    // Runs once before the first test, so Python is started and the data compressed a single time.
    // The directory must exist before the archive is written into it.
    static void SetUpTestSuite()
    {
        dir_ = new testutil::TempDir;
        large_ = new std::string(large_data());
        std::vector<ziptest::Entry> entries;
        for (std::string method : kMethods) {
            entries.push_back({method, "ten-" + method, "0123456789"});
            entries.push_back({method, "empty-" + method, ""});
            entries.push_back({method, "large-" + method, *large_});
        }
        archive_ = new std::string(ziptest::make_zip(*dir_, "members.zip", entries));
    }
    static void TearDownTestSuite()
    {
        delete archive_;
        delete large_;
        delete dir_;
    }

    static testutil::TempDir *dir_;
    static std::string *archive_;
    static std::string *large_;
};

// These stay null until SetUpTestSuite runs, so no other static initializer may use them.
testutil::TempDir *ZipReader::dir_;
std::string *ZipReader::archive_;
std::string *ZipReader::large_;

// On return got holds the raw result, which is negative on error, while the string is cut to the
// bytes delivered and is empty on error or at the end.
std::string read_n(Reader *r, int n, int *got)
{
    std::string buf(static_cast<size_t>(n), '\0');
    *got = r->read(r, buf.data(), n);
    buf.resize(static_cast<size_t>(std::max(*got, 0)));
    return buf;
}

} // namespace

TEST_F(ZipReader, TenBytesInRequestsOfFour)
{
    for (std::string method : kMethods) {
        Member m(*archive_, "ten-" + method);
        Reader r;
        EXPECT_EQ(reader_init_zzipreader(&r, m.file()), &r);
        EXPECT_EQ(r.type, READER_TYPE_ZZIP);
        EXPECT_EQ(r.internal, m.file());
        EXPECT_EQ(r.mybyte, 0);
        EXPECT_EQ(r.bitpos, 8);
        EXPECT_EQ(r.pos, 0);
        // Ten bytes in fours come as 4, 4 and 2. The two further reads must both give 0, so the
        // end is a lasting state and not an error, and pos stays at 10.
        struct Step {
            int count;
            const char *bytes;
        } steps[] = {{4, "0123"}, {4, "4567"}, {2, "89"}, {0, ""}, {0, ""}};
        char none;
        EXPECT_EQ(r.read(&r, &none, 0), 0) << method << ": an empty request is no error";
        int pos = 0;
        for (const Step &s : steps) {
            int got;
            EXPECT_EQ(read_n(&r, 4, &got), s.bytes) << method;
            EXPECT_EQ(got, s.count) << method;
            pos += s.count;
            EXPECT_EQ(r.pos, pos) << method << ": the position counts what was read";
        }
        r.dealloc(&r);
    }
}

TEST_F(ZipReader, LargeMemberInPieces)
{
    for (std::string method : kMethods) {
        // The sizes run from many small reads to 400000, more than the member holds, so a request
        // may be larger than what is left.
        for (int piece : {1000, 4096, 65536, 400000}) {
            Member m(*archive_, "large-" + method);
            Reader r;
            reader_init_zzipreader(&r, m.file());
            std::string all;
            int got;
            do {
                all += read_n(&r, piece, &got);
            } while (got > 0);
            // The loop also stops on a negative result, so this check tells a normal end from a
            // read error.
            EXPECT_EQ(got, 0) << method << " in pieces of " << piece;
            EXPECT_TRUE(all == *large_)
                << method << " in pieces of " << piece << ": " << all.size() << " bytes";
            EXPECT_EQ(r.pos, static_cast<int>(large_->size()));
            r.dealloc(&r);
        }
    }
}

TEST_F(ZipReader, EmptyMember)
{
    for (std::string method : kMethods) {
        Member m(*archive_, "empty-" + method);
        Reader r;
        reader_init_zzipreader(&r, m.file());
        int got;
        EXPECT_EQ(read_n(&r, 16, &got), "");
        EXPECT_EQ(got, 0) << method;
        EXPECT_EQ(r.pos, 0);
        // Position 0 is both start and end of an empty member and can be sought; 1 already lies
        // beyond it.
        EXPECT_EQ(r.seek(&r, 0), 0) << method;
        EXPECT_LT(r.seek(&r, 1), 0) << method;
        r.dealloc(&r);
    }
}

TEST_F(ZipReader, SeeksFromTheStartOfTheMember)
{
    const int size = static_cast<int>(large_->size());
    for (std::string method : kMethods) {
        Member m(*archive_, "large-" + method);
        Reader r;
        reader_init_zzipreader(&r, m.file());
        int got;
        // Moves off the start first, so that the seek to 0 really has to go back.
        read_n(&r, 5000, &got);
        struct Step {
            int to;     // position asked for
            int result; // the seek's result; negative: any error
            int at;     // where the next read starts (-1: nothing left)
        } steps[] = {
            {0, 0, 0},                // restarts the member
            {150000, 150000, 150000}, // forward, inside a deflated stream
            {1000, 1000, 1000},       // and back
            {size, size, -1},         // the end: the next read gives 0
            {size + 1, -1, -1},       // beyond the end
            {-1, -1, -1},
        };
        // Counts bytes delivered, apart from the position in the member: 5000 here, then 100 more
        // after each successful seek except the one to the end, which makes 5300.
        int pos = r.pos;
        for (const Step &s : steps) {
            int result = r.seek(&r, s.to);
            if (s.result < 0) {
                // Only the failure is checked; where a refused seek leaves the member is not
                // tested, so these steps come last.
                EXPECT_LT(result, 0) << method << " to " << s.to;
                continue;
            }
            EXPECT_EQ(result, s.result) << method << " to " << s.to;
            EXPECT_EQ(r.pos, pos) << "seeking leaves the count of bytes read";
            std::string bytes = read_n(&r, 100, &got);
            pos += std::max(got, 0);
            if (s.at < 0)
                EXPECT_EQ(got, 0) << method << " after seeking to " << s.to;
            else
                EXPECT_TRUE(bytes == large_->substr(static_cast<size_t>(s.at), 100))
                    << method << " after seeking to " << s.to;
        }
        r.dealloc(&r);
    }
}

TEST_F(ZipReader, DeallocClearsTheReaderAndLeavesTheMemberOpen)
{
    for (std::string method : kMethods) {
        Member m(*archive_, "ten-" + method);
        Reader r;
        reader_init_zzipreader(&r, m.file());
        // The first byte is the lowest: '0' to '3' are 0x30 to 0x33, giving 0x33323130. This takes
        // 4 of the 10 bytes.
        EXPECT_EQ(reader_readU32(&r), 0x33323130u) << method;
        r.dealloc(&r);
        Reader zero;
        // memset also zeroes any padding, which the memcmp below compares too.
        memset(&zero, 0, sizeof zero);
        EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0) << method;
        char rest[8] = {};
        // The handle still works after dealloc and continues with the 6 unread bytes. The zeroed
        // buffer supplies the NUL that the string comparison needs.
        EXPECT_EQ(zzip_file_read(m.file(), rest, sizeof rest), 6) << method;
        EXPECT_STREQ(rest, "456789");
    }
}

#else

// Keeps the suite visible as skipped in builds without the library.
TEST(ZipReader, NotBuilt)
{
    GTEST_SKIP() << "built without zziplib: there is no ZIP-member reader";
}

#endif
