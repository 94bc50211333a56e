// The shape-record writer: edge and style-change records bit by bit, the
// splitting of long edges, and the whole-body builders.
#include "swftest.h"

#include <climits>
#include <cmath>
#include <functional>

using namespace swftest;

namespace
{

// Checks the record writer by comparing the bytes it leaves in a tag with bit strings spelled out
// by hand, or by decoding them again where the exact bits are less telling. The fixture gives each
// of its tests a fresh tag and an empty shape and frees both; a test that writes several records
// resets the tag in between so that each starts at bit 0. Index widths live in the shape, so
// styles() has to run before a record that selects a style. The last tests start from decoded
// segment lists, which a small owner links and frees, and turn them back into records or whole
// shape bodies.
struct RecordFixture : testing::Test {
    Tag *t = make_tag(TAG_DEFINESHAPE);
    Shape *s = nullptr;
    RecordFixture() { swf_ShapeNew(&s); }
    ~RecordFixture() override
    {
        free_tag(t);
        swf_ShapeFree(s);
    }
    // Gives the shape n fill styles and m line styles and counts the widths.
    void styles(int n, int m)
    {
        // Index 0 means no style, so n styles need room for the values 0 to n: 3 fills take 2
        // bits, 1 line takes 1 bit.
        for (int i = 0; i < n; i++)
            swf_ShapeAddSolidFillStyle(s, nullptr);
        for (int i = 0; i < m; i++)
            swf_ShapeAddLineStyle(s, 20, nullptr);
        // Stores the widths in the shape itself, where the style-change writers look them up;
        // adding styles later calls for a new count.
        swf_ShapeCountBits(s, nullptr, nullptr);
    }
    Bytes bytes() { return tag_bytes(t); }
};

// Straight edges read back from the bits, for the cases where the writer
// chooses how many edges to write. Only straight edges and the end record.
std::vector<std::pair<int64_t, int64_t>> straight_edges(const Bytes &b)
{
    // Position in bits, counted from the most significant bit of the first byte.
    size_t pos = 0;
    auto bit = [&]() -> int {
        // Past the end the reader yields zeros, which stop the edge loop just as an end record
        // would, so callers need not write one.
        if (pos >= b.size() * 8)
            return 0;
        size_t i = pos++;
        return (b[i / 8] >> (7 - i % 8)) & 1;
    };
    auto ub = [&](int n) {
        int64_t v = 0;
        while (n--)
            v = v << 1 | bit();
        return v;
    };
    auto sb = [&](int n) {
        int64_t v = ub(n);
        // Two's complement: with the top bit set, 2^n is taken off. The 4 bits 1011 read as 11,
        // and 11 - 16 gives -5.
        return n && (v >> (n - 1)) ? v - (int64_t{1} << n) : v;
    };
    std::vector<std::pair<int64_t, int64_t>> out;
    // An edge record begins with 1. The first 0 stops the loop, whether it belongs to an end
    // record or to the padding of the last byte.
    while (bit() == 1) {
        EXPECT_EQ(bit(), 1) << "only straight edges expected";
        // The 4-bit field holds the width less 2, so widths run from 2 to 17 and a delta lies
        // within -65536..65535.
        int n = static_cast<int>(ub(4)) + 2;
        EXPECT_LE(n, 17);
        // First flag 1: both deltas follow, x before y. Otherwise a second flag tells vertical (1,
        // only dy) from horizontal (0, only dx).
        if (bit()) {
            int64_t dx = sb(n);
            out.push_back({dx, sb(n)});
        } else if (bit()) {
            out.push_back({0, sb(n)});
        } else {
            out.push_back({sb(n), 0});
        }
    }
    return out;
}

TEST_F(RecordFixture, StraightEdgeForms)
{
    struct Case {
        S32 dx, dy;
        BitString bits;
    };
    // The width is the smallest signed one that holds the larger delta, and at least 2: 100 takes
    // 7 bits and a sign, so 8, stored as 6 (0110). A zero edge takes the vertical form. -65536
    // just fits into 17 bits, while 65536 does not.
    std::vector<Case> cases = {
        {100, 0, BitString().raw("11 0110 0 0").field(100, 8)},
        {0, 0, BitString().raw("11 0000 0 1").field(0, 2)},
        {0, -5, BitString().raw("11 0010 0 1").field(-5, 4)},
        {3, -3, BitString().raw("11 0001 1").field(3, 3).field(-3, 3)},
        {1, 1, BitString().raw("11 0000 1").field(1, 2).field(1, 2)},
        {-65536, 0, BitString().raw("11 1111 0 0").field(-65536, 17)},
        {65535, -65536, BitString().raw("11 1111 1").field(65535, 17).field(-65536, 17)},
    };
    for (Case &c : cases) {
        swf_ResetTag(t, TAG_DEFINESHAPE);
        EXPECT_EQ(swf_ShapeSetLine(t, s, c.dx, c.dy), 0);
        EXPECT_EQ(bytes(), c.bits.bytes()) << c.dx << "," << c.dy;
    }
    EXPECT_EQ(swf_ShapeSetLine(nullptr, s, 1, 1), -1);
    // Only the return value counts here; the edge lands behind the last case's bits.
    EXPECT_EQ(swf_ShapeSetLine(t, nullptr, 1, 1), 0) << "edges need no index widths";
}

TEST_F(RecordFixture, LongEdgesAreHalvedUntilTheyFit)
{
    // 65536 needs 18 bits: two halves of 32768.
    swf_ShapeSetLine(t, s, 65536, 0);
    EXPECT_EQ(bytes(),
              BitString().raw("11 1111 0 0").field(32768, 17).raw("11 1111 0 0").field(32768, 17).bytes());

    // 200000 (19 bits): halves of 100000 still need 18 bits, so four edges.
    swf_ResetTag(t, TAG_DEFINESHAPE);
    swf_ShapeSetLine(t, s, 200000, 0);
    using E = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(straight_edges(bytes()), (E{{50000, 0}, {50000, 0}, {50000, 0}, {50000, 0}}));

    // Odd and negative lengths: the halves add up exactly, for any width
    // (an edge that was left out would shift every later point).
    for (auto [dx, dy] :
         E{{200001, -3}, {-200001, 7}, {20000000, -131073}, {INT_MAX, INT_MIN}, {INT_MIN, 1}}) {
        // Each pair has at least one delta outside the 17-bit range, so a split is certain. The
        // INT_MIN cases take at least 32768 edges, as one edge covers 65536 at most.
        swf_ResetTag(t, TAG_DEFINESHAPE);
        CaptureStderr();
        EXPECT_EQ(swf_ShapeSetLine(t, s, static_cast<S32>(dx), static_cast<S32>(dy)), 0);
        // Splitting is normal operation and must not print a warning, unlike the fallback for
        // curves.
        EXPECT_EQ(GetCapturedStderr(), "");
        int64_t sx = 0, sy = 0;
        E edges = straight_edges(bytes());
        for (auto [ex, ey] : edges) {
            sx += ex;
            sy += ey;
        }
        // The sums must match exactly: halving an odd length such as -3 has to give the remainder
        // to one of the halves.
        EXPECT_EQ(sx, dx);
        EXPECT_EQ(sy, dy);
        EXPECT_GE(edges.size(), 2u);
    }
}

TEST_F(RecordFixture, CurvedEdges)
{
    swf_ShapeSetCurve(t, s, 10, 0, 0, 10);
    // After the bits 1 (edge) and 0 (curved) one width serves all four deltas: control x and y,
    // then anchor x and y relative to the control. 10 needs 5 bits, stored as 3.
    EXPECT_EQ(bytes(), BitString().raw("10 0011").field(10, 5).field(0, 5).field(0, 5).field(10, 5).bytes());

    swf_ResetTag(t, TAG_DEFINESHAPE);
    swf_ShapeSetCurve(t, s, -65536, 1, 0, 0);
    EXPECT_EQ(bytes(),
              BitString().raw("10 1111").field(-65536, 17).field(1, 17).field(0, 17).field(0, 17).bytes());

    // Beyond 17 bits the curve becomes a straight edge to its anchor.
    swf_ResetTag(t, TAG_DEFINESHAPE);
    CaptureStderr();
    EXPECT_EQ(swf_ShapeSetCurve(t, s, 100000, 0, 0, 5), 0);
    // The message names the needed width of 18 bits, then the anchor deltas before the control
    // deltas, the reverse of the argument order.
    EXPECT_EQ(GetCapturedStderr(), "Bit overflow in swf_ShapeSetCurve- 18 (0,5,100000,0)\n");
    using E = std::vector<std::pair<int64_t, int64_t>>;
    // The straight edge runs over the sum of both deltas, (100000, 5). That is too long in turn
    // and is halved into (50000, 2) and (50000, 3), so the pen still ends where the curve would
    // have.
    EXPECT_EQ(straight_edges(bytes()), (E{{50000, 2}, {50000, 3}}));
    EXPECT_EQ(swf_ShapeSetCurve(nullptr, s, 1, 1, 1, 1), -1);
}

TEST_F(RecordFixture, StyleChangeRecords)
{
    styles(3, 1); // fill indices 2 bits, line indices 1 bit
    struct Case {
        const char *what;
        std::function<int()> write;
        BitString bits;
    };
    // After the type bit 0 come five flags: new styles, line, fill1, fill0, move. The fields
    // follow in the opposite order: move, fill0, fill1, line. An index argument of 0 leaves its
    // field out, and the move is left out only if x and y are both INT_MAX. For (-1, 1000) both
    // values take the 11 bits that 1000 needs.
    std::vector<Case> cases = {
        {"fill0 only, no move", [&] { return swf_ShapeSetAll(t, s, INT_MAX, INT_MAX, 0, 1, 0); },
         BitString().raw("0 00010 01")},
        {"everything", [&] { return swf_ShapeSetAll(t, s, 10, -3, 1, 2, 3); },
         BitString().raw("0 01111 00101").field(10, 5).field(-3, 5).raw("10 11 1")},
        {"move to the origin", [&] { return swf_ShapeSetMove(t, s, 0, 0); },
         BitString().raw("0 00001 00000")},
        {"move needs the wider value", [&] { return swf_ShapeSetMove(t, s, -1, 1000); },
         BitString().raw("0 00001 01011").field(-1, 11).field(1000, 11)},
        {"style only", [&] { return swf_ShapeSetStyle(t, s, 1, 0, 2); }, BitString().raw("0 01100 10 1")},
        {"move where x alone is INT_MAX", [&] { return swf_ShapeSetAll(t, s, INT_MAX, 0, 0, 0, 0); },
         BitString().raw("0 00001").field(31, 5).field(INT_MAX, 31).field(0, 31)},
    };
    for (Case &c : cases) {
        swf_ResetTag(t, TAG_DEFINESHAPE);
        CaptureStderr(); // INT_MAX needs 32 bits and is clamped
        EXPECT_EQ(c.write(), 0) << c.what;
        GetCapturedStderr();
        EXPECT_EQ(bytes(), c.bits.bytes()) << c.what;
    }
    // Without a shape there is no telling how many bits an index takes, so the call fails, whereas
    // an edge accepts a null shape.
    EXPECT_EQ(swf_ShapeSetStyle(t, nullptr, 1, 0, 0), -1) << "an index needs the widths";
    EXPECT_EQ(swf_ShapeSetMove(nullptr, s, 0, 0), -1);
}

TEST_F(RecordFixture, MovesThatNeed32BitsAreClampedByBothWriters)
{
    // One fill style gives a fill index of 1 bit, the final "1" of the second record below.
    styles(1, 0);
    // 31 is the largest count that the 5-bit width field can hold.
    BitString clamped = BitString().raw("0 00001").field(31, 5).field(INT_MIN, 31).field(0, 31);
    CaptureStderr();
    swf_ShapeSetMove(t, s, INT_MIN, 0);
    // The warning gives pixels, 20 twips each: -2147483648 / 20 = -107374182.4.
    EXPECT_EQ(GetCapturedStderr(), "Warning: bad moveTo (-107374182.400000,0.000000)\n");
    EXPECT_EQ(bytes(), clamped.bytes());

    // The same for a move with styles: a width of 32 would not fit the 5-bit
    // field and would break every later record.
    swf_ResetTag(t, TAG_DEFINESHAPE);
    CaptureStderr();
    swf_ShapeSetAll(t, s, INT_MIN, 0, 0, 1, 0);
    EXPECT_EQ(GetCapturedStderr(), "Warning: bad moveTo (-107374182.400000,0.000000)\n");
    EXPECT_EQ(bytes(),
              BitString().raw("0 00011").field(31, 5).field(INT_MIN, 31).field(0, 31).raw("1").bytes());
}

TEST_F(RecordFixture, EndRecordClosesTheByte)
{
    swf_SetBits(t, 1, 1);
    EXPECT_EQ(swf_ShapeSetEnd(t), 0);
    swf_SetBits(t, 1, 1);
    // The marker bit, six zero bits of the end record and one bit of padding fill the first byte.
    // Without the padding the second marker would land in that byte and give 0x81.
    EXPECT_EQ(bytes(), (Bytes{0x80, 0x80}));
    EXPECT_EQ(swf_ShapeSetEnd(nullptr), -1);
}

TEST_F(RecordFixture, CircleOfEightCurves)
{
    for (auto [rx, ry] : std::vector<std::pair<int, int>>{{1000, 1000}, {1000, 400}, {7, 3}}) {
        swf_ResetTag(t, TAG_DEFINESHAPE);
        swf_ShapeSetCircle(t, s, 500, -200, rx, ry);
        swf_ShapeSetEnd(t);
        // Index widths of 0 are right here because the circle writer emits a move and curves but
        // no style fields. The parser returns absolute coordinates, so the checks below need no
        // running sum.
        ShapeLine *lines = swf_ParseShapeData(t->data, t->len * 8, 0, 0, 1, nullptr);
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(lines->type, SHAPELINE_MOVETO);
        // The outline starts on the diagonal, at about cos 45° of each radius, truncated: a radius
        // of 7 gives 4.
        EXPECT_EQ(lines->x, 500 + static_cast<int>(0.707 * rx));
        EXPECT_EQ(lines->y, -200 + static_cast<int>(0.707 * ry));
        int n = 0;
        const ShapeLine *last = lines;
        for (const ShapeLine *l = lines->next; l; l = l->next, n++) {
            EXPECT_EQ(l->type, SHAPELINE_SPLINETO);
            // Anchors lie on the ellipse (up to the truncation of the
            // deltas), controls outside it.
            double ax = (l->x - 500.0) / rx, ay = (l->y + 200.0) / ry;
            // Truncation costs up to a few units whatever the size, so the tolerance grows as the
            // smaller radius shrinks: 0.024 at radius 1000, about 1.35 at radius 3.
            EXPECT_NEAR(ax * ax + ay * ay, 1.0, 0.02 + 4.0 / std::min(rx, ry)) << n;
            double cx = (l->sx - 500.0) / rx, cy = (l->sy + 200.0) / ry;
            EXPECT_GT(cx * cx + cy * cy, 1.0 - 4.0 / std::min(rx, ry)) << n;
            last = l;
        }
        EXPECT_EQ(n, 8);
        EXPECT_EQ(last->x, lines->x) << "the curves close the ellipse";
        EXPECT_EQ(last->y, lines->y);
        // The parser hands over a bare list; a zeroed Shape2 takes it only so that swf_Shape2Free
        // can release it.
        Shape2 holder{};
        holder.lines = lines;
        swf_Shape2Free(&holder);
    }
    EXPECT_EQ(swf_ShapeSetCircle(nullptr, s, 0, 0, 1, 1), -1);
}

TEST_F(RecordFixture, CircleConstants)
{
    swf_ShapeSetCircle(t, s, 0, 0, 1000, 1000);
    // h = -293, l = 293, m = -414: the first curve's deltas.
    BitString b = BitString().raw("0 00001").field(11, 5).field(707, 11).field(707, 11);
    b.raw("10 1000").field(-293, 10).field(293, 10).field(-414, 10).field(0, 10);
    Bytes got = bytes();
    Bytes want = b.bytes();
    ASSERT_GE(got.size(), want.size());
    // Compare the complete bytes of the move and the first curve.
    size_t whole = b.size() / 8;
    // The move has 33 bits and the curve 46, 79 together: nine whole bytes are compared. The last
    // 7 bits share a byte with the second curve and are left out.
    EXPECT_EQ(Bytes(got.begin(), got.begin() + whole), Bytes(want.begin(), want.begin() + whole));
}

// Records of a filled rectangle 400 x 300 at the origin.
BitString rectangle_records(bool border)
{
    // The outline runs right, down, left and up, back to its start. 400 and 300 both need 10 bits,
    // stored as 8, and the move to the origin has width 0 and so no coordinate bits. With a border
    // the line flag is set too and its index follows the fill index.
    BitString b;
    if (border)
        b.raw("0 01011 00000 1 1");
    else
        b.raw("0 00011 00000 1");
    b.raw("11 1000 0 0").field(400, 10);
    b.raw("11 1000 0 1").field(300, 10);
    b.raw("11 1000 0 0").field(-400, 10);
    b.raw("11 1000 0 1").field(-300, 10);
    b.raw("000000");
    return b;
}

TEST_F(RecordFixture, RectangleBodies)
{
    EXPECT_EQ(swf_ShapeSetRectangle(t, 7, 400, 300, nullptr), 0);
    U32 plain = t->len;
    BitString want;
    // The bounds come as xmin, xmax, ymin, ymax, all in the width of the largest, unlike the order
    // of the Rect fields.
    want.u16(7).align().field(10, 5).field(0, 10).field(400, 10).field(0, 10).field(300, 10);
    want.byte(1).byte(0x00).byte(0xff).byte(0xff).byte(0xff); // white fill
    // No line styles, then the index widths in one byte: fill bits in the high half, line bits in
    // the low half. With a border that byte becomes 0x11.
    want.byte(0).byte(0x10);
    Bytes head = want.bytes();
    Bytes rec = rectangle_records(false).bytes();
    head.insert(head.end(), rec.begin(), rec.end());
    EXPECT_EQ(bytes(), head);

    swf_ResetTag(t, TAG_DEFINESHAPE);
    // The initialiser lists alpha first, then red, green and blue.
    RGBA blue = {255, 0, 0, 255};
    RGBA green = {255, 0, 255, 0};
    swf_ShapeSetRectangleWithBorder(t, 7, 400, 300, &blue, 40, &green);
    BitString want2;
    want2.u16(7).align().field(10, 5).field(0, 10).field(400, 10).field(0, 10).field(300, 10);
    want2.byte(1).byte(0x00).byte(0).byte(0).byte(0xff);
    want2.byte(1).u16(40).byte(0).byte(0xff).byte(0);
    want2.byte(0x11);
    head = want2.bytes();
    rec = rectangle_records(true).bytes();
    head.insert(head.end(), rec.begin(), rec.end());
    EXPECT_EQ(bytes(), head);

    // In a DefineShape3 the same body has RGBA colours.
    Tag *t3 = make_tag(TAG_DEFINESHAPE3);
    swf_ShapeSetRectangle(t3, 7, 400, 300, nullptr);
    EXPECT_EQ(t3->len, plain + 1); // the alpha byte of the fill
    Rect r;
    // Skips the 16-bit shape id that precedes the bounds.
    swf_SetTagPos(t3, 2);
    swf_GetRect(t3, &r);
    EXPECT_EQ(r, (Rect{0, 0, 400, 300}));
    free_tag(t3);
    EXPECT_EQ(swf_ShapeSetRectangle(nullptr, 1, 1, 1, nullptr), -1);
}

TEST_F(RecordFixture, BitmapRectangle)
{
    // The size is in pixels and the outline in twips: 10 x 5 becomes 200 x 100. The body starts at
    // the bounds, with no shape id in front.
    EXPECT_EQ(swf_ShapeSetBitmapRect(t, 3, 10, 5), 0);
    BitString want;
    want.field(9, 5).field(0, 9).field(200, 9).field(0, 9).field(100, 9);
    want.byte(1).byte(0x40).u16(3);
    // The scale is 16.16 fixed point: 0x140000 is 20.0, so one bitmap pixel covers 20 twips. It
    // takes 21 bits and a sign, hence 22. There is no rotation, and the translation has width 0.
    want.align().raw("1").field(22, 5).field(0x140000, 22).field(0x140000, 22).raw("0").field(0, 5);
    want.byte(0).byte(0x10);
    want.raw("0 00011 00000 1");
    want.raw("11 0111 0 0").field(200, 9);
    Bytes got = bytes();
    Bytes w = want.bytes();
    // Up to the first edge; the rest is checked through the decoder.
    size_t whole = want.size() / 8;
    ASSERT_GE(got.size(), whole);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + whole), Bytes(w.begin(), w.begin() + whole));

    // The parser expects a shape id first, so the body is copied behind one. That id is 3 as well,
    // but has nothing to do with the bitmap id.
    Tag *full = make_tag(TAG_DEFINESHAPE, {0x03, 0x00});
    swf_SetBlock(full, t->data, static_cast<int>(t->len));
    Shape2 s2{};
    swf_ParseDefineShape(full, &s2);
    ASSERT_EQ(s2.numfillstyles, 1);
    EXPECT_EQ(s2.fillstyles[0].type, FILL_TILED);
    EXPECT_EQ(s2.fillstyles[0].id_bitmap, 3);
    EXPECT_EQ(s2.fillstyles[0].m, (Matrix{0x140000, 0, 0, 0, 0x140000, 0}));
    std::vector<std::pair<int, int>> points;
    for (ShapeLine *l = s2.lines; l; l = l->next)
        points.push_back({l->x, l->y});
    // The start point and four edges; the last returns to the start and closes the fill.
    EXPECT_EQ(points, (std::vector<std::pair<int, int>>{{0, 0}, {200, 0}, {200, 100}, {0, 100}, {0, 0}}));
    swf_Shape2Free(&s2);
    free_tag(full);
}

ShapeLine *seg(int type, int x, int y, int fill0, int fill1 = 0, int line = 0, int sx = 0, int sy = 0)
{
    // The segment is passed on to a Shape2, which frees it; its next pointer stays null until
    // Decoded links it.
    ShapeLine *l = static_cast<ShapeLine *>(calloc(1, sizeof(ShapeLine)));
    *l = ShapeLine{type, x, y, sx, sy, fill0, fill1, line, nullptr};
    return l;
}

// A Shape2 owning the given segments, with n fill styles and m line styles.
struct Decoded {
    Shape2 s2{};
    Decoded(std::vector<ShapeLine *> lines, int n, int m)
    {
        // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
        for (size_t i = 0; i + 1 < lines.size(); i++)
            lines[i]->next = lines[i + 1];
        s2.lines = lines.empty() ? nullptr : lines[0];
        s2.numfillstyles = n;
        // At least one element is allocated, so the pointer does not depend on what calloc returns
        // for a size of 0. The styles themselves stay zeroed.
        s2.fillstyles = static_cast<FillStyle *>(calloc(n ? n : 1, sizeof(FillStyle)));
        s2.numlinestyles = m;
        s2.linestyles = static_cast<LineStyle *>(calloc(m ? m : 1, sizeof(LineStyle)));
        for (int i = 0; i < m; i++)
            s2.linestyles[i].width = 20;
    }
    ~Decoded() { swf_Shape2Free(&s2); }
};

TEST(Shape2ToShape, StyleChangesMovesAndEdges)
{
    struct Case {
        const char *what;
        std::vector<ShapeLine *> lines;
        BitString bits;
    };
    std::vector<Case> cases;
    // A segment's styles apply to the edge that ends there. The move waits until the first edge,
    // so position and fill go out in one record.
    cases.push_back({"move, one edge with fill0 1",
                     {seg(SHAPELINE_MOVETO, 0, 0, 0), seg(SHAPELINE_LINETO, 100, 0, 1)},
                     BitString().raw("0 00011 00000 01").raw("11 0110 0 0").field(100, 8).raw("000000")});
    // Unlike swf_ShapeSetAll, where 0 means no field, the converter has to write the 0, or the
    // second edge would keep fill 1.
    cases.push_back({"a change to style 0 is a present field of value 0",
                     {seg(SHAPELINE_MOVETO, 0, 0, 0), seg(SHAPELINE_LINETO, 100, 0, 1),
                      seg(SHAPELINE_LINETO, 100, 100, 0)},
                     BitString()
                         .raw("0 00011 00000 01")
                         .raw("11 0110 0 0")
                         .field(100, 8)
                         .raw("0 00010 00")
                         .raw("11 0110 0 1")
                         .field(100, 8)
                         .raw("000000")});
    cases.push_back({"a list that starts with an edge starts at the origin",
                     {seg(SHAPELINE_LINETO, 50, 0, 0, 0, 1)},
                     BitString().raw("0 01001 00000 1").raw("11 0101 0 0").field(50, 7).raw("000000")});
    // Of the two moves only (10, 10) is written, and its fill of 3 is ignored because no edge uses
    // it. The spline's absolute control (20, 10) and anchor (20, 20) become the deltas (10, 0) and
    // (0, 10).
    cases.push_back({"moves only take effect before an edge; unchanged styles are left out",
                     {seg(SHAPELINE_MOVETO, 5, 5, 0), seg(SHAPELINE_MOVETO, 10, 10, 3),
                      seg(SHAPELINE_SPLINETO, 20, 20, 0, 0, 0, 20, 10), seg(SHAPELINE_LINETO, 20, 30, 0)},
                     BitString()
                         .raw("0 00001 00101")
                         .field(10, 5)
                         .field(10, 5)
                         .raw("10 0011")
                         .field(10, 5)
                         .field(0, 5)
                         .field(0, 5)
                         .field(10, 5)
                         .raw("11 0011 0 1")
                         .field(10, 5)
                         .raw("000000")});
    cases.push_back({"an empty list is the end record", {}, BitString().raw("000000")});
    for (Case &c : cases) {
        Decoded d(c.lines, 3, 1);
        Shape s{};
        EXPECT_EQ(swf_Shape2ToShape(&d.s2, &s), 0);
        EXPECT_EQ(s.fillbits, 2);
        EXPECT_EQ(s.linebits, 1);
        EXPECT_EQ(s.numfillstyles, 3);
        EXPECT_NE(s.fillstyles, d.s2.fillstyles) << "styles are copied";
        Bytes want = c.bits.bytes();
        // The length includes the padding of the last byte: the empty list has 6 bits of records
        // but a length of 8.
        EXPECT_EQ(s.bitlen, want.size() * 8) << c.what;
        EXPECT_EQ(Bytes(s.data, s.data + s.bitlen / 8), want) << c.what;
        // The Shape is on the stack, so its arrays are freed one by one instead of through
        // swf_ShapeFree.
        free(s.data);
        free(s.fillstyles);
        free(s.linestyles);
    }
}

TEST(Shape2ToShape, WritesDefineShapeBodiesAndComputesMissingBounds)
{
    Decoded d({seg(SHAPELINE_MOVETO, 0, 0, 0), seg(SHAPELINE_LINETO, 100, 0, 1, 0, 1)}, 1, 1);
    Tag *t = make_tag(TAG_DEFINESHAPE);
    // Without bounds the box of the segments, widened by the line, is used.
    int n = swf_SetShape2(t, &d.s2);
    BitString b;
    // The segments span x 0..100 at y 0; the box grows by 30 on every side, one and a half times
    // the line width of 20. 130 needs 9 bits.
    b.field(9, 5).field(-30, 9).field(130, 9).field(-30, 9).field(30, 9);
    b.byte(1).byte(0).byte(0).byte(0).byte(0);
    b.byte(1).u16(20).byte(0).byte(0).byte(0);
    b.byte(0x11);
    size_t head = b.bytes().size();
    // The return value counts the bytes of the records alone: 35 bits round up to 5 bytes. The
    // bounds, styles and index widths before them are not included.
    EXPECT_EQ(n, 5); // 13 + 16 + 6 bits of records
    EXPECT_EQ(t->len, head + 5);
    EXPECT_EQ(Bytes(t->data, t->data + head), b.bytes());

    swf_ResetTag(t, TAG_DEFINESHAPE);
    // Allocated on the heap because the Shape2 owns its box and frees it with the rest.
    d.s2.bbox = static_cast<Rect *>(malloc(sizeof(Rect)));
    *d.s2.bbox = Rect{0, 0, 1, 1};
    swf_SetShape2(t, &d.s2);
    // Given bounds are written as they are, even though this box is far smaller than the 100-twip
    // edge.
    EXPECT_EQ(Bytes(t->data, t->data + 2),
              BitString().field(2, 5).field(0, 2).field(1, 2).field(0, 2).field(1, 2).bytes());
    free_tag(t);
    EXPECT_EQ(swf_SetShape2(nullptr, &d.s2), -1);
}

TEST(SimpleShape, GlyphRecordAndMeasuring)
{
    Shape s{};
    U8 data[3] = {0xab, 0xcd, 0x80};
    s.data = data;
    s.bitlen = 17;
    s.fillbits = 1;
    // Without a tag the call only measures: one byte of index widths, then 17 bits rounded up to 3
    // bytes.
    EXPECT_EQ(swf_SetSimpleShape(nullptr, &s), 4);
    EXPECT_EQ(swf_SetSimpleShape(nullptr, nullptr), -1);
    Tag *t = make_tag(TAG_DEFINEFONT);
    swf_SetBits(t, 1, 1);
    EXPECT_EQ(swf_SetSimpleShape(t, &s), 4);
    swf_SetBits(t, 1, 1);
    // The marker bits show the alignment at both ends: the glyph starts on a new byte after the
    // first one, and the second opens a byte of its own. 0x10 stands for 1 fill bit and 0 line
    // bits.
    EXPECT_EQ(tag_bytes(t), (Bytes{0x80, 0x10, 0xab, 0xcd, 0x80, 0x80}));
    free_tag(t);
}

} // namespace
