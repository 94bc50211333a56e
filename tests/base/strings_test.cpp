/*
 * Checks the string module and the CRC-based hashes against zlib, against values fixed in the
 * tests, and against each other. The hash tests rest on one relation: the code's CRC step is
 * zlib's crc32 without its inversions, so results can be chained and 0 is a neutral start. The
 * string tests follow ownership: heap results are freed by the caller with free, whole heap
 * records with string_free.
 */
#include "base/crc.h"
#include "base/dict.h"
#include "base/strings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{

// Passing ~from makes zlib's own entry inversion restore from as the starting register, and the
// outer ~ cancels the inversion on exit. With from = 0, zlib is called with 0xFFFFFFFF.
uint32_t zlib_step(const std::string &s, uint32_t from = 0)
{
    // zlib's crc32 inverts on entry and exit; undo both.
    return ~static_cast<uint32_t>(
        crc32(~from & 0xFFFFFFFFu, reinterpret_cast<const Bytef *>(s.data()), static_cast<uInt>(s.size())));
}

} // namespace

TEST(Hash, StepMatchesZlibWithoutInversions)
{
    // The explicit length 5 keeps the leading NUL in the string; without it the sample would be
    // empty. The bytes 0xff and 0x80 would expose a table index computed from a signed char.
    const std::string samples[] = {"abc", "a", "The quick brown fox", std::string("\0\xff\x80 x", 5),
                                   std::string(1000, 'z')};
    for (const std::string &s : samples) {
        uint32_t ours = crc32_add_bytes(0, s.data(), static_cast<int>(s.size()));
        EXPECT_EQ(ours, zlib_step(s)) << s;
        EXPECT_EQ(ours, static_cast<uint32_t>(~crc32(0xFFFFFFFFu, reinterpret_cast<const Bytef *>(s.data()),
                                                     static_cast<uInt>(s.size()))));
        // Continuing from a previous result is the same as one pass.
        size_t half = s.size() / 2;
        // For "abc" the split is 1 + 2 bytes. For "a" half is 0, so the first call must return its
        // start value unchanged.
        uint32_t first = crc32_add_bytes(0, s.data(), static_cast<int>(half));
        EXPECT_EQ(crc32_add_bytes(first, s.data() + half, static_cast<int>(s.size() - half)), ours);
    }
}

TEST(Hash, AllFormsAgreeAndDifferFromTheUsualCrc)
{
    // Only the first 3 bytes count, so a hash that ran on to the terminating NUL would take in
    // "def" as well.
    CountedString abc = string_new("abcdef", 3);
    uint32_t h = crc32_add_string(0, "abc");
    EXPECT_EQ(h, crc32_add_bytes(0, "abc", 3));
    EXPECT_EQ(h, string_hash(&abc));
    EXPECT_EQ(h, string_hash2("abc"));
    EXPECT_EQ(h, string_hash3("abcdef", 3));
    uint32_t b = crc32_add_byte(crc32_add_byte(crc32_add_byte(0, 'a'), 'b'), 'c');
    EXPECT_EQ(h, b);
    EXPECT_EQ(h, 0xca6598d0u);
    EXPECT_NE(h, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>("abc"), 3)));

    // A null pointer or a zero length returns the running value untouched, even when the length
    // given with the null pointer is 3.
    EXPECT_EQ(crc32_add_string(0x1234, nullptr), 0x1234u);
    EXPECT_EQ(crc32_add_bytes(0x1234, nullptr, 3), 0x1234u);
    EXPECT_EQ(crc32_add_bytes(0x1234, "abc", 0), 0x1234u);
    EXPECT_EQ(string_hash2(""), 0u);
    CountedString empty = string_new("abc", 0);
    EXPECT_EQ(string_hash(&empty), 0u);
}

TEST(Hash, KeyWordHashesCoverTheWholeWord)
{
    // Pointer and integer keys hash the bytes of the key word as stored.
    void *key = reinterpret_cast<void *>(static_cast<uintptr_t>(0x0102030405060708ull));
    // The bytes of the key are all different, so hashing half the word or taking the bytes in
    // another order gives another result.
    std::string bytes(reinterpret_cast<const char *>(&key), sizeof(key));
    EXPECT_EQ(ptr_hash(key), zlib_step(bytes));
    EXPECT_EQ(int_hash(key), zlib_step(bytes));
}

TEST(Hash, Hash64UsesItsOwnTable)
{
    // Values from a bitwise (table-free) reflected CRC with the polynomial
    // 0xD7870F42, started from 0, no inversions.
    EXPECT_EQ(string_hash64("abc"), 0xd946cf61ull);
    EXPECT_EQ(string_hash64("tessel"), 0xe6027eb6ull);
    EXPECT_EQ(string_hash64(""), 0ull);
}

TEST(Strings, EscapeHexesControlAndHighBytes)
{
    // Bytes 0x20 to 0x7f pass unchanged; those below and above become a backslash and two
    // lowercase hex digits. "a\nb" grows from 3 to 5 characters: a, \0a, b.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain ~text", "plain ~text"},
        {"a\nb", "a\\0ab"},
        {"\xe9", "\\e9"},
        {std::string("\0\x1f\x20\x7f\x80\xff", 6), "\\00\\1f \x7f\\80\\ff"},
        {"", ""},
    };
    for (const Case &c : cases) {
        CountedString s = string_new(c.in.data(), static_cast<int>(c.in.size()));
        char *e = string_escape(&s);
        EXPECT_EQ(std::string(e), c.out);
        free(e);
    }
}

TEST(Strings, HeapFormsAreOneBlock)
{
    CountedString *a = string_new3("hello world", 5);
    EXPECT_EQ(a->len, 5);
    EXPECT_STREQ(a->str, "hello");
    // The bytes start directly behind the record, so freeing the record releases them too.
    EXPECT_EQ(a->str, reinterpret_cast<const char *>(a + 1));

    CountedString *b = string_dup3(a);
    EXPECT_NE(b->str, a->str);
    EXPECT_TRUE(string_equals2(a, b));
    EXPECT_TRUE(string_equals(b, "hello"));
    // Equality needs the same length as well as the same bytes: a shorter prefix and a longer
    // string both fail.
    EXPECT_FALSE(string_equals(b, "hell"));
    EXPECT_FALSE(string_equals(b, "hello!"));

    // With a null source the length 7 is ignored and the record gets length 0.
    CountedString *bare = string_new3(nullptr, 7);
    EXPECT_EQ(bare->str, nullptr);
    EXPECT_EQ(bare->len, 0);
    CountedString nul = {nullptr, 0};
    CountedString *bare2 = string_dup3(&nul);
    EXPECT_EQ(bare2->str, nullptr);
    EXPECT_EQ(string_dup3(nullptr), nullptr);

    // A record whose bytes live in a block of their own is freed in full.
    CountedString *own = static_cast<CountedString *>(malloc(sizeof(CountedString)));
    string_dup(own, "separate");
    EXPECT_EQ(own->len, 8);

    // The frees cover bytes behind the record, no bytes, bytes in their own block, and a null
    // record. Nothing is asserted, so a mistake shows only as a crash or under a memory checker.
    string_free(a);
    string_free(b);
    string_free(bare);
    string_free(bare2);
    string_free(own);
    string_free(nullptr);
}

TEST(Strings, CopiesAndJoins)
{
    CountedString s = string_new2("abcdef");
    EXPECT_EQ(s.len, 6);
    EXPECT_EQ(string_new2(nullptr).str, nullptr);
    string_set2(&s, "xyz123", 3);
    char *c = string_cstr(&s);
    EXPECT_STREQ(c, "xyz");
    free(c);
    string_set(&s, nullptr);
    EXPECT_EQ(s.len, 0);

    CountedString t;
    // The return value and t.str are the same block, so it must be freed only once.
    char *copy = string_dup2(&t, "12345", 2);
    EXPECT_STREQ(copy, "12");
    EXPECT_EQ(t.str, copy);
    EXPECT_EQ(t.len, 2);
    free(copy);

    char *n = strdup_n("abc", 0);
    EXPECT_STREQ(n, "");
    free(n);
    EXPECT_EQ(qstrdup(nullptr), nullptr);

    char *j2 = concat2("ab", "");
    char *j3 = concat3("a", "bc", "d");
    EXPECT_STREQ(j2, "ab");
    EXPECT_STREQ(j3, "abcd");
    free(j2);
    free(j3);

    // Longer than any fixed buffer would hold.
    std::string big(5000, 'q');
    // The result has 5000 + 3 characters, so the buffer must be sized from the formatted length.
    char *p = allocprintf("%s-%d", big.c_str(), 42);
    EXPECT_EQ(std::string(p), big + "-42");
    free(p);
}
