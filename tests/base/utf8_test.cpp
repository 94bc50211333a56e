/*
 * Checks the UTF-8 encoder at the edges of each sequence length, on values it must refuse, and
 * against Python's encoder. The encoder takes values up to 0x7FFFFFFF, using the old five- and
 * six-byte forms beyond 0x1FFFFF.
 */
#include "base/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/testutil.h"

TEST(UTF8, KnownEncodings)
{
    // The values sit on both sides of each length change. 0x20AC splits into the bit groups 0010,
    // 000010 and 101100, which give e2 82 ac.
    struct Case {
        unsigned int c;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0xE9, "\xc3\xa9"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0x20AC, "\xe2\x82\xac"},
        {0xD800, "\xed\xa0\x80"}, // surrogates are encoded like any value
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x1F600, "\xf0\x9f\x98\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
        {0x1FFFFF, "\xf7\xbf\xbf\xbf"},
        {0x200000, "\xf8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xfb\xbf\xbf\xbf\xbf"},
        {0x4000000, "\xfc\x84\x80\x80\x80\x80"},
        {0x7FFFFFFF, "\xfd\xbf\xbf\xbf\xbf\xbf"},
    };
    for (const Case &c : cases) {
        // Six bytes and the closing NUL need 7, so 8 is enough for the longest form.
        char out[8];
        EXPECT_EQ(writeUTF8(c.c, out), static_cast<int>(c.bytes.size())) << std::hex << c.c;
        EXPECT_EQ(std::string(out), c.bytes) << std::hex << c.c;
        EXPECT_EQ(std::string(getUTF8(c.c)), c.bytes);
    }
    char out[8] = "junk";
    EXPECT_EQ(writeUTF8(0, out), 1); // one byte, which is the NUL itself
    EXPECT_STREQ(out, "");
}

TEST(UTF8, IllegalValues)
{
    // 0x80000000 is the first value that no longer fits in 31 bits. Refusal means a return of 0,
    // an empty string in out and a message on stderr.
    for (unsigned int c : {0x80000000u, 0xFFFFFFFFu}) {
        char out[8] = "junk";
        testing::internal::CaptureStderr();
        EXPECT_EQ(writeUTF8(c, out), 0);
        char want[40];
        snprintf(want, sizeof(want), "Illegal character: 0x%08x\n", c);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
        EXPECT_STREQ(out, "");
    }
}

TEST(UTF8, AgreesWithPythonOverAllScalarValues)
{
    testutil::TempDir dir;
    std::string path = dir.file("all.txt");
    // Python's strict encoder raises an error on surrogates, so both sides leave out 0xD800 to
    // 0xDFFF. The output is 4382592 bytes.
    std::string script = "import sys\n"
                         "s = ''.join(chr(c) for c in range(0x110000) if not 0xD800 <= c < 0xE000)\n"
                         "open(sys.argv[1], 'wb').write(s.encode('utf-8'))\n";
    testutil::RunResult r = testutil::run({testutil::python(), "-c", script, path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string want = testutil::read_file(path);
    std::string ours;
    ours.reserve(want.size());
    char out[8];
    for (unsigned int c = 0; c < 0x110000; c++) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        int n = writeUTF8(c, out);
        ours.append(out, static_cast<size_t>(n)); // the NUL of code point 0 is its byte
    }
    EXPECT_EQ(ours.size(), want.size());
    // Compared as a bool so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(ours == want);
}
