// Compressing a body in segments joined into one zlib stream, checked by
// inflating it with zlib.
#include "swf/deflate_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{

std::vector<unsigned char> streamOf(const std::vector<unsigned char> &in, size_t segment)
{
    std::vector<unsigned char> out;
    bool ok = deflate_stream(DEFLATE_MOVIE, in.data(), in.size(), segment, [&](const void *data, size_t n) {
        const unsigned char *p = static_cast<const unsigned char *>(data);
        out.insert(out.end(), p, p + n);
        return true;
    });
    EXPECT_TRUE(ok);
    return out;
}

std::vector<unsigned char> inflated(const std::vector<unsigned char> &stream, size_t expected)
{
    std::vector<unsigned char> out(expected + 1);
    uLongf len = static_cast<uLongf>(out.size());
    int ret = uncompress(out.data(), &len, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(ret, Z_OK);
    out.resize(ret == Z_OK ? len : 0);
    return out;
}

// Bytes of a kind: text that compresses well, noise that does not, and runs
// of one byte, which give long matches across a segment's end.
std::vector<unsigned char> sample(const std::string &kind, size_t n)
{
    std::vector<unsigned char> v(n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245 + 12345;
        if (kind == "noise")
            v[i] = static_cast<unsigned char>(seed >> 23);
        else if (kind == "runs")
            v[i] = static_cast<unsigned char>((i / 5000) & 1 ? 0 : 'a');
        else
            v[i] = static_cast<unsigned char>("tessel places frames "[i % 21] + ((seed >> 28) == 0));
    }
    return v;
}

TEST(DeflateStream, JoinedSegmentsInflateToTheInput)
{
    struct Case {
        const char *kind;
        size_t segment;
    };
    const Case cases[] = {{"text", 1000}, {"text", 4096}, {"noise", 3000}, {"runs", 7000}, {"noise", 65536}};
    for (const Case &c : cases) {
        // Lengths around whole numbers of segments, and many more, so that
        // the segments end at every bit of a byte.
        std::vector<size_t> lengths = {c.segment + 1, 2 * c.segment, 2 * c.segment + 1, 5 * c.segment - 1};
        for (size_t n = c.segment + 7; n < 4 * c.segment; n += c.segment / 7 + 13)
            lengths.push_back(n);
        for (size_t n : lengths) {
            std::vector<unsigned char> in = sample(c.kind, n);
            std::vector<unsigned char> stream = streamOf(in, c.segment);
            ASSERT_EQ(inflated(stream, n), in) << c.kind << " segment " << c.segment << " length " << n;
        }
    }
}

TEST(DeflateStream, OneSegmentIsTheWholeStream)
{
    for (size_t n : {size_t{0}, size_t{1}, size_t{100}, size_t{70000}}) {
        std::vector<unsigned char> in = sample("text", n);
        std::vector<unsigned char> whole(deflate_bound(n));
        whole.resize(deflate_whole(DEFLATE_MOVIE, in.data(), n, whole.data(), whole.size()));
        EXPECT_EQ(streamOf(in, 70000), whole) << n;
        EXPECT_EQ(inflated(whole, n), in) << n;
    }
}

TEST(DeflateStream, StopsWhenTheOutputFails)
{
    std::vector<unsigned char> in = sample("noise", 10000);
    int calls = 0;
    bool ok = deflate_stream(DEFLATE_MOVIE, in.data(), in.size(), 1000, [&](const void *, size_t) {
        return ++calls < 3;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(calls, 3);
}

} // namespace
