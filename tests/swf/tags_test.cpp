// The tag list and the byte/bit codec.
#include "swftest.h"

#include <cmath>
#include <cstring>
#include <random>

using namespace swftest;

namespace
{

// Each TEST_F gets a new fixture and so starts with its own empty tag. The destructor frees it
// even if an ASSERT ends the test early.
struct TagFixture : testing::Test {
    Tag *t = swf_InsertTag(nullptr, TAG_DEFINESHAPE);
    ~TagFixture() override { free_tag(t); }
};

TEST(TagList, InsertBeforeAndDeleteKeepFirstTag)
{
    Movie m{};
    Tag *a = swf_InsertTagBefore(&m, nullptr, TAG_SHOWFRAME); // empty list
    EXPECT_EQ(m.firstTag, a);
    // swf_InsertTag gets only the tag to follow and no movie, so it cannot change firstTag.
    // swf_InsertTagBefore can, which matters for an empty list and for a new head.
    Tag *b = swf_InsertTag(a, TAG_END);
    Tag *c = swf_InsertTagBefore(&m, m.firstTag, TAG_DEFINESHAPE);
    EXPECT_EQ(m.firstTag, c);
    Tag *mid = swf_InsertTagBefore(&m, b, TAG_PLACEOBJECT2);
    EXPECT_EQ(ids(m.firstTag), (std::vector<int>{2, 1, 26, 0}));
    EXPECT_EQ(mid->prev, a);
    EXPECT_EQ(b->prev, mid);

    // Deleting returns the tag that followed, or null at the end of the list, so a loop can go on
    // from the result. Removing the head also moves firstTag.
    EXPECT_EQ(swf_DeleteTag(&m, c), a);
    EXPECT_EQ(m.firstTag, a);
    EXPECT_EQ(a->prev, nullptr);
    EXPECT_EQ(swf_DeleteTag(&m, b), nullptr);
    EXPECT_EQ(mid->next, nullptr);
    swf_FreeTags(&m);
    EXPECT_EQ(m.firstTag, nullptr);
}

TEST(TagList, CopyClearAndReset)
{
    Tag *src = make_tag(TAG_DOACTION, {1, 2, 3});
    Tag *copy = swf_CopyTag(src, src);
    EXPECT_EQ(src->next, copy);
    EXPECT_EQ(copy->id, TAG_DOACTION);
    EXPECT_EQ(tag_bytes(copy), (Bytes{1, 2, 3}));

    swf_GetU8(copy);
    swf_ResetTag(copy, TAG_DOINITACTION);
    EXPECT_EQ(copy->len, 0u);
    EXPECT_EQ(copy->pos, 0u);
    EXPECT_EQ(copy->memsize, 128u) << "the buffer is kept for reuse";
    EXPECT_EQ(copy->id, TAG_DOINITACTION);

    // Resetting kept the buffer, while clearing gives it up as well. The tag stays linked, so
    // freeing the list from src below still reaches it.
    swf_ClearTag(copy);
    EXPECT_EQ(copy->data, nullptr);
    EXPECT_EQ(copy->memsize, 0u);
    EXPECT_EQ(copy->prev, src) << "links stay";
    Movie m{};
    m.firstTag = src;
    swf_FreeTags(&m);
}

TEST_F(TagFixture, BitsThenBytes)
{
    // 101 and then 1 fill the top four bits: 1011 0000 is 0xB0. Bits go in from the high end, and
    // the unused low bits stay 0.
    swf_SetBits(t, 5, 3);
    swf_SetBits(t, 1, 1);
    EXPECT_EQ(tag_bytes(t), (Bytes{0xB0}));
    swf_SetU8(t, 0xFF);
    EXPECT_EQ(tag_bytes(t), (Bytes{0xB0, 0xFF})) << "a byte closes the partial byte";
    swf_SetBits(t, 0x1FF, 9);
    EXPECT_EQ(tag_bytes(t), (Bytes{0xB0, 0xFF, 0xFF, 0x80}));

    swf_SetTagPos(t, 0);
    EXPECT_EQ(swf_GetBits(t, 3), 5u);
    EXPECT_EQ(swf_GetU8(t), 0xFF) << "a byte read skips the rest of a partly read byte";
    // Nine 1 bits read as a signed field give -1. They use all of byte 2 and the top bit of byte
    // 3, so the next bit to read has the mask 0x40.
    EXPECT_EQ(swf_GetSBits(t, 9), -1);
    EXPECT_EQ(swf_GetBits(t, 0), 0u);
    EXPECT_EQ(t->pos, 3u);
    EXPECT_EQ(t->readBit, 0x40);
}

// Bit fields of every width, at every position within a byte and between
// byte writes, give the bytes that writing them one bit at a time gives.
TEST_F(TagFixture, BitFieldsMatchOneBitAtATime)
{
    Bytes want;
    int used = 0; // bits of the last byte of want taken, 0 = none open
    // The fixed seed gives the same steps on each run, so a failing step number can be repeated.
    std::mt19937 rng(7);
    for (int step = 0; step < 20000; step++) {
        if (rng() % 8 == 0) {
            U8 b = static_cast<U8>(rng());
            swf_SetU8(t, b);
            want.push_back(b);
            used = 0;
            continue;
        }
        // Widths run from 0, which writes nothing, to 40. Beyond 32 the extra leading bits are 0,
        // and the i < 32 test below also avoids a shift by the full width of v, which C++ leaves
        // undefined.
        int n = static_cast<int>(rng() % 41);
        U32 v = static_cast<U32>(rng());
        swf_SetBits(t, v, n);
        for (int i = n - 1; i >= 0; i--) {
            if (!used)
                want.push_back(0);
            if (i < 32 && (v >> i) & 1)
                want.back() |= static_cast<U8>(0x80 >> used);
            used = (used + 1) % 8;
        }
        // writeBit is the mask of the next free bit, or 0 when no byte is open: with three bits
        // used it is 0x80 >> 3 = 0x10.
        ASSERT_EQ(t->writeBit, used ? 0x80 >> used : 0) << "step " << step;
    }
    EXPECT_EQ(tag_bytes(t), want);
    EXPECT_GE(t->memsize, t->len);
}

TEST_F(TagFixture, CapacityGrowsIn128ByteSteps)
{
    swf_SetU8(t, 1);
    EXPECT_EQ(t->memsize, 128u);
    // A null source still adds the length: 1 + 126 = 127 bytes, which leaves one byte of capacity.
    swf_SetBlock(t, nullptr, 126);
    EXPECT_EQ(t->len, 127u);
    EXPECT_EQ(t->memsize, 128u);
    // Two bytes do not fit in the one left, so the buffer grows first. The value then lies across
    // the old border, low byte at 127 and high byte at 128.
    swf_SetU16(t, 0x0201);
    EXPECT_EQ(t->len, 129u);
    EXPECT_EQ(t->memsize, 256u);
    EXPECT_EQ(t->data[127], 1);
    EXPECT_EQ(t->data[128], 2);
    swf_SetBlock(t, nullptr, 127); // exactly full
    EXPECT_EQ(t->memsize, 256u);
    swf_SetU8(t, 0);
    EXPECT_EQ(t->memsize, 384u);

    // A large tag written byte by byte is not moved once per 128 bytes: the
    // capacity of 4 MB changes a few hundred times, not 32 768 times.
    int changes = 0;
    // The write is the loop's step, so each pass compares the capacity after the last write with
    // the one before it and counts a change once.
    for (U32 size = t->memsize; t->len < (4u << 20); swf_SetU8(t, 7)) {
        if (t->memsize != size)
            changes++;
        size = t->memsize;
        ASSERT_GE(t->memsize, t->len);
    }
    EXPECT_LT(changes, 1000);
}

TEST_F(TagFixture, LittleEndianIntegers)
{
    swf_SetU16(t, 0x1234);
    swf_SetU32(t, 0xAABBCCDD);
    EXPECT_EQ(swf_SetU24(t, 0x123456), 3);
    swf_SetS16(t, -2);
    EXPECT_EQ(tag_bytes(t), (Bytes{0x34, 0x12, 0xDD, 0xCC, 0xBB, 0xAA, 0x56, 0x34, 0x12, 0xFE, 0xFF}));
    EXPECT_EQ(swf_GetU16(t), 0x1234);
    EXPECT_EQ(swf_GetU32(t), 0xAABBCCDDu);
    EXPECT_EQ(swf_GetU24(t), 0x123456u);
    // The getter is unsigned and gives 65534 for FE FF. The cast brings back the sign.
    EXPECT_EQ(static_cast<S16>(swf_GetU16(t)), -2);
}

struct S24Case {
    int value;
    Bytes bytes;
    const char *message;
};

TEST(TagCodec, S24AndU24RangeMessages)
{
    // The message depends on the top byte of the 32-bit value: 0x00 and 0xFF pass, 0x7F and 0x01
    // do not. So 0x00800000 is written silently although a signed read gives it back as -8388608.
    // The low three bytes are written in either case.
    const S24Case cases[] = {
        {0x00800000, {0x00, 0x00, 0x80}, ""},
        {-1, {0xFF, 0xFF, 0xFF}, ""},
        {-16777216, {0x00, 0x00, 0x00}, ""},
        {0x7F000000, {0x00, 0x00, 0x00}, "Error: Overflow in swf_SetS24()\n"},
        {0x01020304, {0x04, 0x03, 0x02}, "Error: Overflow in swf_SetS24()\n"},
    };
    for (const auto &c : cases) {
        Tag *t = make_tag(TAG_DOABC);
        CaptureStderr();
        EXPECT_EQ(swf_SetS24(t, c.value), 3);
        EXPECT_EQ(GetCapturedStderr(), c.message) << c.value;
        EXPECT_EQ(tag_bytes(t), c.bytes) << c.value;
        free_tag(t);
    }
    Tag *t = make_tag(TAG_DOABC, {0x00, 0x00, 0x80});
    EXPECT_EQ(swf_GetS24(t), -8388608);
    CaptureStderr();
    // Out of range values are reported but still stored by their low bits: 0x1000001 leaves 1, and
    // 40000 leaves its 16-bit pattern.
    swf_SetU24(t, 0x1000001);
    EXPECT_EQ(GetCapturedStderr(), "Error: Overflow in swf_SetU24()\n");
    EXPECT_EQ(t->len, 6u);
    CaptureStderr();
    swf_SetS16(t, 40000);
    EXPECT_EQ(GetCapturedStderr(), "Warning: S16 overflow: 40000\n");
    EXPECT_EQ(swf_GetU24(t), 1u);
    EXPECT_EQ(swf_GetU16(t), 40000 & 0xFFFF);
    EXPECT_EQ(swf_SetU24(nullptr, 5), 3);
    EXPECT_EQ(swf_SetS24(nullptr, -5), 3);
    free_tag(t);
}

struct U30Case {
    U32 value;
    Bytes bytes;
};

TEST(TagCodec, VariableLengthIntegers)
{
    // Each byte carries seven bits, lowest first, and its high bit says that more follow. So 127
    // fits in one byte and 128 becomes 0x80, 0x01. A full 32-bit value takes five bytes, the last
    // holding only four bits. With a null tag the setter just returns the size.
    const U30Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x80, 0x80, 0x01}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0x10000000, {0x80, 0x80, 0x80, 0x80, 0x01}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(swf_SetU30(nullptr, c.value), static_cast<int>(c.bytes.size())) << c.value;
        Tag *t = make_tag(TAG_DOABC);
        EXPECT_EQ(swf_SetU30(t, c.value), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(tag_bytes(t), c.bytes) << c.value;
        EXPECT_EQ(swf_GetU30(t), c.value);
        EXPECT_EQ(t->pos, t->len);
        free_tag(t);
    }

    Tag *t = make_tag(TAG_DOABC);
    swf_SetABCS32(t, -1);
    EXPECT_EQ(tag_bytes(t), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    EXPECT_EQ(swf_GetABCS32(t), -1);
    swf_SetABCS32(t, -300);
    swf_SetABCU32(t, 300);
    EXPECT_EQ(swf_GetABCS32(t), -300);
    EXPECT_EQ(swf_GetABCU32(t), 300u);
    // The string is a length byte and three characters without a NUL, hence 4. swf_GetString ends
    // it correctly here only because it is the last thing in the tag.
    EXPECT_EQ(swf_SetU30String(t, "abc", 3), 4);
    EXPECT_EQ(swf_GetU30(t), 3u);
    EXPECT_EQ(std::string(swf_GetString(t)), "abc");
    free_tag(t);

    // A run of continuation bytes stops after the fifth byte.
    t = make_tag(TAG_DOABC, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    // The fifth byte adds just its low four bits, the rest of 0xFF being dropped. The sixth byte
    // stays unread.
    EXPECT_EQ(swf_GetU30(t), 0xFFFFFFFFu);
    EXPECT_EQ(t->pos, 5u);
    free_tag(t);
}

struct FixedCase {
    double value;
    Bytes fixed;  // 16.16
    Bytes fixed8; // 8.8
};

TEST(TagCodec, FixedPointUsesTheFloorForNegatives)
{
    // The whole part is the floor and the fraction is added to it: -1.25 is -2 + 0.75, so the
    // whole part is FE FF and the fraction C0. The fraction bytes come first.
    const FixedCase cases[] = {
        {1.0, {0x00, 0x00, 0x01, 0x00}, {0x00, 0x01}},   {-1.5, {0x00, 0x80, 0xFE, 0xFF}, {0x80, 0xFE}},
        {-1.25, {0x00, 0xC0, 0xFE, 0xFF}, {0xC0, 0xFE}}, {2.75, {0x00, 0xC0, 0x02, 0x00}, {0xC0, 0x02}},
        {-3.0, {0x00, 0x00, 0xFD, 0xFF}, {0x00, 0xFD}},  {0.5, {0x00, 0x80, 0x00, 0x00}, {0x80, 0x00}},
    };
    for (const auto &c : cases) {
        Tag *t = make_tag(TAG_PLACEOBJECT3);
        swf_SetFixed(t, c.value);
        EXPECT_EQ(tag_bytes(t), c.fixed) << c.value;
        EXPECT_DOUBLE_EQ(swf_GetFixed(t), c.value);
        swf_ResetTag(t, TAG_PLACEOBJECT3);
        swf_SetFixed8(t, static_cast<float>(c.value));
        EXPECT_EQ(tag_bytes(t), c.fixed8) << c.value;
        EXPECT_FLOAT_EQ(swf_GetFixed8(t), static_cast<float>(c.value));
        free_tag(t);
    }
}

// A value beyond what the format holds is written as its nearest end, not
// wrapped around into the other sign (a strength of 200 would read as -56).
TEST(TagCodec, FixedPointHoldsValuesBeyondItsRange)
{
    // The two formats have different limits: 200 fits in 16.16 as 0xC8 but becomes 0x7FFF in 8.8.
    // For 1e30 the limit has to be applied before the conversion, as C++ leaves converting a
    // double outside the integer's range undefined.
    const FixedCase cases[] = {
        {200.0, {0x00, 0x00, 0xC8, 0x00}, {0xFF, 0x7F}},   {-200.0, {0x00, 0x00, 0x38, 0xFF}, {0x00, 0x80}},
        {40000.0, {0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0x7F}}, {-40000.0, {0x00, 0x00, 0x00, 0x80}, {0x00, 0x80}},
        {1e30, {0xFF, 0xFF, 0xFF, 0x7F}, {0xFF, 0x7F}},
    };
    for (const auto &c : cases) {
        Tag *t = make_tag(TAG_PLACEOBJECT3);
        swf_SetFixed(t, c.value);
        EXPECT_EQ(tag_bytes(t), c.fixed) << c.value;
        swf_ResetTag(t, TAG_PLACEOBJECT3);
        swf_SetFixed8(t, static_cast<float>(c.value));
        EXPECT_EQ(tag_bytes(t), c.fixed8) << c.value;
        free_tag(t);
    }
}

struct F16Case {
    float value;
    U16 bits;
    float back;
};

TEST(TagCodec, SixteenBitFloat)
{
    // The top bit is the sign, five bits are the exponent and ten the mantissa, whose leading one
    // is stored in bit 9. The value is mantissa * 2^(exponent - 26). For 3.0, 0x4B00 has exponent
    // 18 and mantissa 0x300, and 768 / 256 = 3.
    const F16Case cases[] = {
        {1.0f, 0x4600, 1.0f},
        {-1.0f, 0xC600, -1.0f},
        {0.0f, 0x0000, 0.0f},
        {-0.0f, 0x8000, 0.0f},
        {0.5f, 0x4200, 0.5f},
        {3.0f, 0x4B00, 3.0f},
        {1.5f, 0x4700, 1.5f},
        {1e-30f, 0x0000, 0.0f}, // below the smallest exponent
        {1.0f / 65536, 0x0600, 1.0f / 65536},
        {1.0f / 131072, 0x0200, 1.0f / 131072}, // exponent field 0, leading one in bit 9
        {1.0f / 524288, 0x0080, 1.0f / 524288},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(floatToF16(c.value), c.bits) << c.value;
        EXPECT_EQ(F16toFloat(c.bits), c.back) << c.value;
        // Zero and minus zero compare equal, so the sign is checked separately: 0x8000 has to
        // decode to plain zero.
        EXPECT_FALSE(std::signbit(F16toFloat(c.bits)) && c.back == 0.0f);
    }
    CaptureStderr();
    EXPECT_EQ(floatToF16(-1e20f), 0xFFFF);
    EXPECT_EQ(GetCapturedStderr(), "Exponent overflow in FLOAT16 encoding\n");

    Tag *t = make_tag(TAG_DEFINEFONTALIGNZONES);
    swf_SetF16(t, 2.0f);
    EXPECT_EQ(tag_bytes(t), (Bytes{0x00, 0x4A}));
    EXPECT_EQ(swf_GetF16(t), 2.0f);
    free_tag(t);
}

TEST(TagCodec, DoublesAreLittleEndian)
{
    Tag *t = make_tag(TAG_DOABC);
    EXPECT_EQ(swf_SetD64(t, 1.0), 8);
    swf_SetD64(t, -0.1);
    EXPECT_EQ(Bytes(t->data, t->data + 8), (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    EXPECT_EQ(swf_GetD64(t), 1.0);
    EXPECT_EQ(swf_GetD64(t), -0.1);
    free_tag(t);

    // Fewer than 8 bytes left: the missing half reads as 0, nothing past the data.
    t = make_tag(TAG_DOABC, {1, 2, 3, 4, 5});
    CaptureStderr();
    // The number is read as two 32-bit halves, low half first. The second read finds one byte,
    // gives 0 and does not move, so the position stays at 4.
    double d = swf_GetD64(t);
    EXPECT_EQ(GetCapturedStderr(), "GetU32() out of bounds: TagID = 82\n");
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    EXPECT_EQ(bits, 0x04030201u);
    EXPECT_EQ(t->pos, 4u);
    free_tag(t);
}

TEST(TagCodec, Strings)
{
    Tag *t = make_tag(TAG_FRAMELABEL);
    EXPECT_EQ(swf_SetString(t, "hi"), 3);
    // A null string returns 0 but still writes a NUL, which reads back as an empty string.
    EXPECT_EQ(swf_SetString(t, nullptr), 0);
    EXPECT_EQ(tag_bytes(t), (Bytes{'h', 'i', 0, 0}));
    EXPECT_STREQ(swf_GetString(t), "hi");
    EXPECT_STREQ(swf_GetString(t), "");
    EXPECT_EQ(t->pos, 4u);
    free_tag(t);

    // Without a NUL the text is terminated behind the data, outside len.
    t = make_tag(TAG_FRAMELABEL, {'a', 'b', 'c'});
    EXPECT_STREQ(swf_GetString(t), "abc");
    EXPECT_EQ(t->pos, 3u);
    EXPECT_EQ(t->len, 3u);
    free_tag(t);

    // Also when the buffer is exactly full.
    t = make_tag(TAG_FRAMELABEL);
    // 127 + 1 bytes fill the capacity of 128, leaving no spare byte for the terminator. The ASSERT
    // below makes sure the test really meets this case.
    swf_SetBlock(t, nullptr, 127);
    swf_SetU8(t, 'x');
    ASSERT_EQ(t->memsize, t->len);
    swf_SetTagPos(t, 127);
    EXPECT_STREQ(swf_GetString(t), "x");
    EXPECT_EQ(t->len, 128u);
    free_tag(t);
}

TEST(TagCodec, ReadsPastTheDataGiveZeroAndKeepThePosition)
{
    Tag *t = make_tag(TAG_DEFINESHAPE, {0x42});
    CaptureStderr();
    // A read that does not fit takes nothing: the single byte is still there for swf_GetU8
    // afterwards.
    EXPECT_EQ(swf_GetU16(t), 0);
    EXPECT_EQ(swf_GetU32(t), 0u);
    EXPECT_EQ(GetCapturedStderr(), "GetU16() out of bounds: TagID = 2\nGetU32() out of bounds: TagID = 2\n");
    EXPECT_EQ(t->pos, 0u);
    EXPECT_EQ(swf_GetU8(t), 0x42);
    CaptureStderr();
    EXPECT_EQ(swf_GetU8(t), 0);
    EXPECT_EQ(GetCapturedStderr(), "GetU8() out of bounds: TagID = 2\n");
    U8 buf[4] = {9, 9, 9, 9};
    swf_SetTagPos(t, 0);
    // Unlike the integer reads, a block read hands out what is left and returns that count. The
    // rest of the buffer stays untouched.
    EXPECT_EQ(swf_GetBlock(t, buf, 4), 1);
    EXPECT_EQ(buf[0], 0x42);
    EXPECT_EQ(buf[1], 9);

    CaptureStderr();
    // The position right behind the last byte is allowed. One further is refused with a message,
    // and the old position stays.
    swf_SetTagPos(t, 1);
    EXPECT_EQ(GetCapturedStderr(), "");
    CaptureStderr();
    swf_SetTagPos(t, 0);
    swf_SetTagPos(t, 2);
    EXPECT_EQ(GetCapturedStderr(), "SetTagPos(2) out of bounds: TagID = 2\n");
    EXPECT_EQ(t->pos, 0u);
    free_tag(t);
}

TEST(TagCodec, FailedBitReadLeavesTheReaderAtTheEnd)
{
    Tag *t = make_tag(TAG_DEFINESHAPE, {0xA5, 0xFF});
    // 0xA5 is 1010 0101, so this takes the upper half and leaves 0101 and the eight bits of 0xFF,
    // together 0x5FF.
    EXPECT_EQ(swf_GetBits(t, 4), 0xAu);
    CaptureStderr();
    // 12 bits are there, 13 are asked for: the result is shifted once more.
    EXPECT_EQ(swf_GetBits(t, 13), 0x5FFu << 1);
    EXPECT_EQ(GetCapturedStderr(), "GetBits() out of bounds: TagID = 2, pos=2, len=2\n(0)a5 (1)ff \n");
    EXPECT_EQ(t->pos, 2u);
    EXPECT_EQ(t->readBit, 0);
    // Nothing after the failure gets past the data.
    CaptureStderr();
    EXPECT_EQ(swf_GetU8(t), 0);
    EXPECT_EQ(swf_GetBlock(t, nullptr, 10), 0);
    EXPECT_STREQ(swf_GetString(t), "");
    GetCapturedStderr();
    EXPECT_EQ(t->pos, 2u);
    free_tag(t);

    // The dump shows at most ten bytes.
    t = make_tag(TAG_DEFINESHAPE, Bytes(12, 0x01));
    swf_SetTagPos(t, 12);
    CaptureStderr();
    swf_GetBits(t, 1);
    EXPECT_EQ(GetCapturedStderr(), "GetBits() out of bounds: TagID = 2, pos=12, len=12\n"
                                   "(0)01 (1)01 (2)01 (3)01 (4)01 (5)01 (6)01 (7)01 (8)01 (9)01 \n");
    free_tag(t);
}

struct CountCase {
    S32 v;
    int n;
    int bits;
};

TEST(TagCodec, CountBits)
{
    // A signed field needs a sign bit, so 255 takes 9 bits and 1 takes 2. Negative numbers reach
    // one further: -256 still fits in 9, while -257 takes 10. The second argument is a minimum, so
    // 3 with 5 gives 5.
    const CountCase signed_cases[] = {
        {0, 0, 0},  {-1, 0, 1},          {1, 0, 2},          {255, 0, 9},   {-256, 0, 9},  {3, 5, 5},
        {-2, 0, 2}, {0x40000000, 0, 32}, {INT32_MIN, 0, 32}, {-257, 0, 10}, {1023, 0, 11}, {INT32_MAX, 0, 32},
    };
    for (const auto &c : signed_cases)
        EXPECT_EQ(swf_CountBits(c.v, c.n), c.bits) << c.v << " " << c.n;
    EXPECT_EQ(swf_CountUBits(0, 0), 0);
    EXPECT_EQ(swf_CountUBits(255, 0), 8);
    EXPECT_EQ(swf_CountUBits(256, 3), 9);
    EXPECT_EQ(swf_CountUBits(0xFFFFFFFF, 0), 32);
    EXPECT_EQ(swf_CountUBits(1, 4), 4);
}

TEST(TagCodec, BitFieldsRoundTrip)
{
    // Every width from 1 to 32, values at both ends of the range, packed
    // back to back.
    Tag *t = make_tag(TAG_DEFINESHAPE);
    // Three fields per width, 3 * (1 + ... + 32) = 1584 bits, fill exactly 198 bytes. That is why
    // the reader can end at pos == len with no byte partly read.
    for (int n = 1; n <= 32; n++) {
        swf_SetBits(t, static_cast<U32>(-1), n);
        swf_SetBits(t, n == 1 ? 0u : 1u << (n - 1), n);
        swf_SetBits(t, 0, n);
    }
    for (int n = 1; n <= 32; n++) {
        EXPECT_EQ(swf_GetSBits(t, n), -1) << n;
        EXPECT_EQ(swf_GetBits(t, n), n == 1 ? 0u : 1u << (n - 1)) << n;
        EXPECT_EQ(swf_GetBits(t, n), 0u) << n;
    }
    EXPECT_EQ(t->pos, t->len);
    free_tag(t);
}

} // namespace
