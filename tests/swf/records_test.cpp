// RECT, MATRIX, CXFORM, colours and gradients, and the rectangle and matrix
// arithmetic.
#include "swftest.h"

#include <cmath>
#include <random>

using namespace swftest;

namespace
{

// 16.16 fixed point: 0x10000 is a scale of 1.
const Matrix kIdentity = {0x10000, 0, 0, 0, 0x10000, 0};
// Factor and addend for each of alpha, red, green and blue; a factor of 256 is 1.
const CXForm kUnit = {256, 0, 256, 0, 256, 0, 256, 0};

// Takes a plain function pointer, so the lambdas passed in cannot capture: each builds its record
// in its own body, apart from the namespace constants.
Bytes written(void (*write)(Tag *))
{
    return written_in(TAG_DEFINESHAPE3, write);
}

// A RECT is a five-bit width followed by xmin, xmax, ymin and ymax in that width, while the struct
// holds xmin, ymin, xmax, ymax. An all-zero rectangle has width 0 and ends after the five bits.
TEST(Rect, FieldWidthAndBitPosition)
{
    EXPECT_EQ(written([](Tag *t) {
                  Rect r{0, 0, 0, 0};
                  swf_SetRect(t, &r);
              }),
              BitString().raw("00000").bytes());
    EXPECT_EQ(written([](Tag *t) {
                  // 2000 needs 11 bits and a sign bit, so all four fields take 12 bits, even the
                  // zeros.
                  Rect r{0, 0, 2000, 1000};
                  swf_SetRect(t, &r);
              }),
              BitString().field(12, 5).field(0, 12).field(2000, 12).field(0, 12).field(1000, 12).bytes());
    // A RECT continues a partly written byte.
    EXPECT_EQ(written([](Tag *t) {
                  swf_SetBits(t, 1, 1);
                  // -1 fits in a single signed bit, so the fields are 1, 0, 0, 0 right after the
                  // width.
                  Rect r{-1, 0, 0, 0};
                  swf_SetRect(t, &r);
              }),
              BitString().raw("1").field(1, 5).raw("1000").bytes());

    CaptureStderr();
    Bytes big = written([](Tag *t) {
        // INT32_MIN needs 32 bits but the five-bit width can say at most 31. The value is cut to
        // its low 31 bits, which are all zero, so the four fields together are 124 zero bits.
        Rect r{INT32_MIN, 0, 0, 0};
        swf_SetRect(t, &r);
    });
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Warning: num_bits overflow in swf_SetRect\n");
    EXPECT_EQ(big, BitString().field(31, 5).field(0, 31 * 4).bytes());

    Rect r;
    swf_GetRect(nullptr, &r);
    EXPECT_EQ(r, (Rect{0, 0, 0, 0}));
}

TEST(Matrix, PartsThatAreLeftOut)
{
    // A null matrix is written like the identity: no scale flag, no rotation flag and a five-bit
    // translation width of 0, seven bits padded to one zero byte.
    EXPECT_EQ(written([](Tag *t) { swf_SetMatrix(t, nullptr); }), (Bytes{0x00}));
    EXPECT_EQ(written([](Tag *t) { swf_SetMatrix(t, &kIdentity); }), (Bytes{0x00}));
    // Only sy differs, yet both scale values are written.
    EXPECT_EQ(
        written([](Tag *t) {
            Matrix m = kIdentity;
            // 0x20000 needs 18 bits and a sign, which sets the width of 19 for both scale values.
            m.sy = 0x20000;
            swf_SetMatrix(t, &m);
        }),
        BitString().raw("1").field(19, 5).field(0x10000, 19).field(0x20000, 19).raw("0").field(0, 5).bytes());
    EXPECT_EQ(written([](Tag *t) {
                  Matrix m = kIdentity;
                  // One rotation term is enough to write both, r0 first. -1 and 0 fit in one bit
                  // each, and 20 and -20 need six bits with the sign.
                  m.r0 = -1;
                  m.tx = 20;
                  m.ty = -20;
                  swf_SetMatrix(t, &m);
              }),
              BitString()
                  .raw("0")
                  .raw("1")
                  .field(1, 5)
                  .field(-1, 1)
                  .field(0, 1)
                  .field(6, 5)
                  .field(20, 6)
                  .field(-20, 6)
                  .bytes());
    // A MATRIX starts on a new byte.
    EXPECT_EQ(written([](Tag *t) {
                  swf_SetBits(t, 1, 1);
                  swf_SetMatrix(t, nullptr);
              }),
              (Bytes{0x80, 0x00}));
    CaptureStderr();
    // Only the message is checked here; the bytes that were written are dropped.
    written([](Tag *t) {
        Matrix m = kIdentity;
        m.tx = INT32_MIN;
        swf_SetMatrix(t, &m);
    });
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Error: matrix values too large\n");

    // Reading from a null tag reports -1 but still overwrites the matrix, so a caller that ignores
    // the result is left with the identity.
    Matrix m{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(swf_GetMatrix(nullptr, &m), -1);
    EXPECT_EQ(m, kIdentity);
}

TEST(CXForm, WidthsAndAlpha)
{
    // Two clear flags and a four-bit width of 0 pad to one zero byte. A null transform gives the
    // same.
    EXPECT_EQ(written([](Tag *t) { swf_SetCXForm(t, &kUnit, 1); }), (Bytes{0x00}));
    EXPECT_EQ(written([](Tag *t) { swf_SetCXForm(t, nullptr, 0); }), (Bytes{0x00}));
    EXPECT_EQ(written([](Tag *t) {
                  CXForm c = kUnit;
                  // The first flag announces addends and the second factors. Only an addend
                  // differs from the unit here, hence "10" and no factors. 255 takes nine bits
                  // with its sign, and green and blue are written in the same width.
                  c.r1 = 255;
                  swf_SetCXForm(t, &c, 0);
              }),
              BitString().raw("10").field(9, 4).field(255, 9).field(0, 9).field(0, 9).bytes());
    // Without alpha the alpha parts of the record do not count and stay as
    // the caller left them.
    CXForm c = kUnit;
    c.a0 = 10;
    c.a1 = 100;
    Tag *t = make_tag(TAG_PLACEOBJECT);
    swf_SetCXForm(t, &c, 0);
    EXPECT_EQ(tag_bytes(t), (Bytes{0x00}));
    EXPECT_EQ(c.a0, 10);
    EXPECT_EQ(c.a1, 100);
    // The tag is emptied and used again, now with alpha. Both flags are set because a0 is not 256
    // and a1 is not 0. The factor 256 needs nine bits and a sign, so all eight values take ten
    // bits, factors before addends and alpha last in each group.
    swf_ResetTag(t, TAG_PLACEOBJECT2);
    swf_SetCXForm(t, &c, 1);
    EXPECT_EQ(tag_bytes(t), BitString()
                                .raw("11")
                                .field(10, 4)
                                .field(256, 10)
                                .field(256, 10)
                                .field(256, 10)
                                .field(10, 10)
                                .field(0, 10)
                                .field(0, 10)
                                .field(0, 10)
                                .field(100, 10)
                                .bytes());
    // Writing does not move the read position, so the record can be read from its start without a
    // rewind.
    CXForm back;
    swf_GetCXForm(t, &back, 1);
    EXPECT_EQ(back, c);
    free_tag(t);

    swf_GetCXForm(nullptr, &back, 1);
    EXPECT_EQ(back, kUnit);
}

// The width field has four bits, so a component has at most 15 bits and ranges from -16384 to
// 16383. 30000 becomes 16383 and -20000 becomes -16384 instead of losing their upper bits.
TEST(CXForm, ComponentsBeyondFifteenBitsSaturate)
{
    CXForm c = kUnit;
    c.r0 = 30000;
    c.g1 = -20000;
    Tag *t = make_tag(TAG_PLACEOBJECT2);
    swf_SetCXForm(t, &c, 1);
    // A marker after the record: if the writer used more bits than its width field says, the
    // reader would stop early and miss this byte.
    swf_SetU8(t, 0x77);
    CXForm back;
    swf_GetCXForm(t, &back, 1);
    EXPECT_EQ(back.r0, 16383);
    EXPECT_EQ(back.g1, -16384);
    EXPECT_EQ(back.b0, 256);
    EXPECT_EQ(swf_GetU8(t), 0x77) << "the record keeps its own length";
    free_tag(t);
}

TEST(Records, RandomRoundTrips)
{
    // The fixed seed makes a failure repeatable. The values are drawn inside braces, which are
    // evaluated from left to right, so the order of the draws is fixed too.
    std::mt19937 rng(7);
    // Keeps the top bits of a 32-bit draw and then picks a sign, giving values from -(2^bits - 1)
    // to 2^bits - 1. Callers pass 1 to 30.
    auto any = [&](int bits) {
        int v = static_cast<int>(rng() >> (32 - bits));
        return rng() & 1 ? -v : v;
    };
    for (int i = 0; i < 500; i++) {
        // With at most 30 bits of magnitude each value fits in 31 signed bits, the widest a RECT
        // field can be, so nothing is cut.
        int w = 1 + static_cast<int>(rng() % 30);
        Rect r{any(w), any(w), any(w), any(w)};
        // The second member is zero about half the time, so a rotation pair with one zero term
        // turns up as well.
        Matrix m{any(w), rng() & 1 ? 0 : any(w), any(w), any(w), any(w), any(w)};
        // 14 bits of magnitude stay within the 15-bit signed limit, so no component saturates and
        // the comparison can be exact.
        CXForm c{static_cast<S16>(any(14)), static_cast<S16>(any(14)), static_cast<S16>(any(14)),
                 static_cast<S16>(any(14)), static_cast<S16>(any(14)), static_cast<S16>(any(14)),
                 static_cast<S16>(any(14)), static_cast<S16>(any(14))};
        Tag *t = make_tag(TAG_PLACEOBJECT2);
        swf_SetBits(t, 5, 3); // records after an odd bit position
        swf_SetRect(t, &r);
        swf_SetMatrix(t, &m);
        swf_SetCXForm(t, &c, 1);
        swf_SetBits(t, 1, 1);
        swf_SetCXForm(t, &c, 0);
        swf_SetU8(t, 0x5A);

        Rect r2;
        Matrix m2;
        CXForm c2, c3;
        // The reads must follow the order and bit counts of the writes, since the records carry no
        // markers of their own.
        EXPECT_EQ(swf_GetBits(t, 3), 5u);
        swf_GetRect(t, &r2);
        swf_GetMatrix(t, &m2);
        swf_GetCXForm(t, &c2, 1);
        swf_GetBits(t, 1);
        swf_GetCXForm(t, &c3, 0);
        EXPECT_EQ(swf_GetU8(t), 0x5A);
        // Each reader has used up just what its writer produced; equal values alone would not show
        // a wrong length at the end.
        EXPECT_EQ(t->pos, t->len);
        EXPECT_EQ(r2, r);
        EXPECT_EQ(m2, m);
        EXPECT_EQ(c2, c);
        // A record read without alpha gets the neutral alpha parts, factor 256 and addend 0,
        // whatever the written transform held.
        CXForm c_noalpha = c;
        c_noalpha.a0 = 256;
        c_noalpha.a1 = 0;
        EXPECT_EQ(c3, c_noalpha);
        free_tag(t);
    }
}

// The struct starts with alpha, but the bytes are red, green, blue and then alpha. The single bit
// written first is padded to 0x80 before the colour starts, and a null colour is written as three
// zero bytes.
TEST(Colors, RGBAndRGBA)
{
    RGBA c{0x40, 0x10, 0x20, 0x30};
    Tag *t = make_tag(TAG_DEFINESHAPE3);
    swf_SetBits(t, 1, 1);
    swf_SetRGB(t, &c);
    swf_SetRGBA(t, &c);
    swf_SetRGB(t, nullptr);
    EXPECT_EQ(tag_bytes(t), (Bytes{0x80, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x40, 0, 0, 0}));
    EXPECT_EQ(swf_SetRGB(nullptr, &c), -1);
    EXPECT_EQ(swf_SetRGBA(nullptr, &c), -1);
    // Steps over the 0x80 byte. The colour read without alpha then comes back opaque, with 255.
    swf_GetU8(t);
    RGBA a, b;
    swf_GetRGB(t, &a);
    swf_GetRGBA(t, &b);
    EXPECT_EQ((std::vector<int>{a.r, a.g, a.b, a.a}), (std::vector<int>{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ((std::vector<int>{b.r, b.g, b.b, b.a}), (std::vector<int>{0x10, 0x20, 0x30, 0x40}));
    // A null target still moves the read position by three bytes.
    swf_GetRGB(t, nullptr);
    EXPECT_EQ(t->pos, t->len);
    free_tag(t);
}

// A gradient is a count byte and then, for each entry, the ratio followed by the colour: five
// bytes with alpha, four without.
TEST(Gradient, CountsAndEntries)
{
    U8 ratios[12];
    RGBA colors[12];
    for (int i = 0; i < 12; i++) {
        ratios[i] = static_cast<U8>(i * 20);
        colors[i] = RGBA{static_cast<U8>(i), 1, 2, 3};
    }
    Gradient g{3, ratios, colors};
    Tag *t = make_tag(TAG_DEFINESHAPE3);
    swf_SetGradient(t, &g, 1);
    EXPECT_EQ(tag_bytes(t), (Bytes{3, 0, 1, 2, 3, 0, 20, 1, 2, 3, 1, 40, 1, 2, 3, 2}));
    swf_ResetTag(t, TAG_DEFINESHAPE);
    // Twelve entries are more than a shape without alpha takes: the count is cut to 8, which gives
    // 1 + 8 * 4 = 33 bytes.
    g.num = 12;
    swf_SetGradient(t, &g, 0);
    EXPECT_EQ(t->len, 1u + 8 * 4);
    EXPECT_EQ(t->data[0], 8);
    swf_SetGradient(nullptr, &g, 0);
    free_tag(t);

    // The upper bits of the count byte carry other settings.
    t = make_tag(TAG_DEFINESHAPE3, {0x23, 10, 1, 2, 3, 4, 20, 5, 6, 7, 8, 30, 9, 10, 11, 12});
    Gradient back;
    swf_GetGradient(t, &back, 1);
    ASSERT_EQ(back.num, 3);
    EXPECT_EQ(back.ratios[2], 30);
    EXPECT_EQ(back.rgba[1].r, 5);
    EXPECT_EQ(back.rgba[1].a, 8);
    EXPECT_EQ(t->pos, t->len);
    // Reading fills arrays that the caller releases with this call, which also clears the count
    // and pointers.
    swf_FreeGradient(&back);
    EXPECT_EQ(back.num, 0);
    EXPECT_EQ(back.ratios, nullptr);

    // Rewinds to read the same record with no target: the entries are skipped, not stored.
    swf_SetTagPos(t, 0);
    swf_GetGradient(t, nullptr, 1);
    EXPECT_EQ(t->pos, t->len);
    swf_GetGradient(nullptr, &back, 1);
    EXPECT_EQ(back.num, 0);
    EXPECT_EQ(back.rgba, nullptr);
    free_tag(t);
}

// A radius of 0 selects swf_ExpandRect, any other swf_ExpandRect3.
struct ExpandCase {
    Rect start;
    Point p;
    int radius;
    Rect result;
};

TEST(RectArithmetic, Expand)
{
    // An all-zero rectangle counts as empty and is replaced by the point instead of joined with
    // it. Adding (0,0) would give the empty rectangle again, so xmax becomes 1. In the last case
    // the circle reaches x = 22, but only y = 7, so ymax stays 10.
    const ExpandCase cases[] = {
        {{0, 0, 0, 0}, {0, 0}, 0, {0, 0, 1, 0}},      {{0, 0, 0, 0}, {5, 7}, 0, {5, 7, 5, 7}},
        {{5, 7, 5, 7}, {-1, 10}, 0, {-1, 7, 5, 10}},  {{0, 0, 0, 0}, {0, 0}, 3, {-3, -3, 3, 3}},
        {{0, 0, 10, 10}, {20, 5}, 2, {0, 0, 22, 10}},
    };
    for (const auto &c : cases) {
        Rect r = c.start;
        if (c.radius)
            swf_ExpandRect3(&r, c.p, c.radius);
        else
            swf_ExpandRect(&r, c.p);
        EXPECT_EQ(r, c.result) << c.start << " + (" << c.p.x << "," << c.p.y << ")";
    }
    // The table cannot reach this case, because it sends radius 0 to the other function.
    Rect r{0, 0, 0, 0};
    swf_ExpandRect3(&r, Point{0, 0}, 0);
    EXPECT_EQ(r, (Rect{0, 0, 1, 0}));

    // An empty target takes over the source, and an empty source changes nothing. Otherwise the
    // result is the union: {1,2,3,4} with {-5,3,2,10} gives {-5,2,3,10}.
    Rect a{0, 0, 0, 0}, b{1, 2, 3, 4}, empty{0, 0, 0, 0};
    swf_ExpandRect2(&a, &b);
    EXPECT_EQ(a, b);
    swf_ExpandRect2(&a, &empty);
    EXPECT_EQ(a, b);
    Rect c{-5, 3, 2, 10};
    swf_ExpandRect2(&a, &c);
    EXPECT_EQ(a, (Rect{-5, 2, 3, 10}));

    // The border comes first. Here -10 is raised to 0, 200 and 60 are lowered to 100 and 50, and
    // 20 stays.
    EXPECT_EQ(swf_ClipRect(Rect{0, 0, 100, 50}, Rect{-10, 20, 200, 60}), (Rect{0, 20, 100, 50}));
    // An inverted border: the lower bound wins.
    EXPECT_EQ(swf_ClipRect(Rect{10, 10, 0, 0}, Rect{5, 5, 5, 5}), (Rect{10, 10, 10, 10}));
}

struct TurnCase {
    Matrix m;
    Point p;
    Point result;
};

TEST(MatrixArithmetic, TurnPointAddsHalfAndTruncates)
{
    const TurnCase cases[] = {
        {{0x28000, 0, 0, 0, 0x10000, 0}, {1, 0}, {3, 0}},   // 2.5
        {{0x10000, 0, 0, 0, -0x16666, 0}, {0, 1}, {0, 0}},  // -1.4
        {{0x10000, 0, 0, 0, -0x19999, 0}, {0, 1}, {0, -1}}, // -1.6
        {{0x10000, 0, 100, 0, 0x10000, -7}, {5, 6}, {105, -1}},
        {{0, 0x10000, 0, -0x10000, 0, 0}, {10, 20}, {20, -9}}, // -9.5 truncates to -9
    };
    for (const auto &c : cases) {
        Point r = swf_TurnPoint(c.p, &c.m);
        EXPECT_EQ(r.x, c.result.x);
        EXPECT_EQ(r.y, c.result.y);
    }
}

TEST(MatrixArithmetic, TurnRect)
{
    // A turn by 45 degrees. Corner (100,0) goes to about (70.7, 70.7), which rounds to 71, (0,100)
    // to x = -70.7, and (100,100) to y = 141.4. The result is the box around the turned corners.
    const double s = std::sqrt(0.5) * 65536;
    Matrix rot{static_cast<S32>(s), static_cast<S32>(-s), 0, static_cast<S32>(s), static_cast<S32>(s), 0};
    Rect box = swf_TurnRect(Rect{0, 0, 100, 100}, &rot);
    EXPECT_LE(box.xmin, -70);
    EXPECT_EQ(box.xmax, 71);
    EXPECT_EQ(box.ymin, 0) << "the corner at the origin stays in the box";
    EXPECT_EQ(box.ymax, 141);
    EXPECT_EQ(swf_TurnRect(Rect{1, 2, 3, 4}, nullptr), (Rect{1, 2, 3, 4}));
}

TEST(MatrixArithmetic, JoinAppliesTheSecondFirst)
{
    // Moving first and then scaling also scales the offset: 100 * 2 = 200 and 200 * 3 = 600. In
    // the other order the offset stays 100, 200.
    Matrix scale{0x20000, 0, 0, 0, 0x30000, 0};
    Matrix move{0x10000, 0, 100, 0, 0x10000, 200};
    Matrix r;
    ASSERT_EQ(swf_MatrixJoin(&r, &scale, &move), &r);
    EXPECT_EQ(r, (Matrix{0x20000, 0, 200, 0, 0x30000, 600}));
    swf_MatrixJoin(&r, &move, &scale);
    EXPECT_EQ(r, (Matrix{0x20000, 0, 100, 0, 0x30000, 200}));

    // Joined matrices transform like the two one after the other.
    Matrix a{0x12345, 0x2345, 3000, -0x1111, 0xF000, -400};
    Matrix b{0x8000, -0x4000, 77, 0x3000, 0x18000, 99};
    swf_MatrixJoin(&r, &a, &b);
    // The stepwise result is rounded twice and the joined one once, with rounded factors besides,
    // so the two may differ slightly.
    Point p{1000, -2000};
    Point direct = swf_TurnPoint(p, &r);
    Point stepwise = swf_TurnPoint(swf_TurnPoint(p, &b), &a);
    EXPECT_NEAR(direct.x, stepwise.x, 2);
    EXPECT_NEAR(direct.y, stepwise.y, 2);

    // A null operand stands for no transform and the other one is copied. With both null, or no
    // destination, the result is null.
    EXPECT_EQ(swf_MatrixJoin(&r, nullptr, &move), &r);
    EXPECT_EQ(r, move);
    swf_MatrixJoin(&r, &scale, nullptr);
    EXPECT_EQ(r, scale);
    EXPECT_EQ(swf_MatrixJoin(&r, nullptr, nullptr), nullptr);
    EXPECT_EQ(swf_MatrixJoin(nullptr, &scale, &move), nullptr);
}

TEST(MatrixArithmetic, ProductOverflowWarnsAndKeepsLowBits)
{
    // The sum of first times third and second times fourth, shifted down by 16: -1 * 3 + 2 * 4 =
    // 5.
    EXPECT_EQ(JALSWF_SP(0x10000, 0, 5, 0), 5);
    EXPECT_EQ(JALSWF_SP(-0x10000, 0x20000, 3, 4), 5);
    CaptureStderr();
    int v = JALSWF_SP(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(GetCapturedStderr(), "Warning: overflow in matrix multiplication\n");
    // The sum 0x7FFFFFFE00000002 still fits in 64 bits; shifted it is 0x7FFFFFFE0000, of which the
    // low 32 bits 0xFFFE0000 remain.
    EXPECT_EQ(static_cast<U32>(v), static_cast<U32>((2 * 0x3FFFFFFF00000001ull) >> 16));
}

TEST(MatrixArithmetic, QfixAndMapTriangle)
{
    EXPECT_EQ(JALSWF_QFIX(1, 2), 0x8000);
    EXPECT_EQ(JALSWF_QFIX(-3, 2), -0x18000);
    // 40000 << 16 is beyond a signed 32-bit integer although the quotient fits, so the division
    // needs a wider intermediate value.
    EXPECT_EQ(JALSWF_QFIX(40000, 2), 20000 << 16) << "the shift must not overflow";

    Matrix m;
    // Maps the corners (0,0), (100,0) and (0,50) to the three given points. The first point is the
    // offset, and the scales are (210 - 10) / 100 = 2 and (70 - 20) / 50 = 1.
    ASSERT_EQ(swf_MatrixMapTriangle(&m, 100, 50, 10, 20, 210, 20, 10, 70), &m);
    EXPECT_EQ(m, (Matrix{0x20000, 0, 10, 0, 0x10000, 20}));
    Point p = swf_TurnPoint(Point{100, 50}, &m);
    EXPECT_EQ(p.x, 210);
    EXPECT_EQ(p.y, 70);
    // Width and height are divisors, so zero in either gives null instead of a matrix.
    EXPECT_EQ(swf_MatrixMapTriangle(&m, 0, 50, 0, 0, 1, 1, 2, 2), nullptr);
    EXPECT_EQ(swf_MatrixMapTriangle(&m, 10, 0, 0, 0, 1, 1, 2, 2), nullptr);
    EXPECT_EQ(swf_MatrixMapTriangle(nullptr, 10, 10, 0, 0, 1, 1, 2, 2), nullptr);
}

} // namespace
