// Reading shapes back: DefineShape bodies and shape records into segment
// lists, glyph SHAPE records, bounds, the emptiness test and re-encoding.
// The inputs are written out bit by bit here, not by the shape writer.
#include "swftest.h"

#include "base/mem.h"

#include <climits>

using namespace swftest;

namespace
{

// Packs tag bodies and shape records bit by bit, runs the readers on them and compares the segment
// lists, styles and messages that come out. The linked lists are flattened into vectors of plain
// values, so that one comparison covers a whole list. Most DefineShape tests start from
// shape_head, add styles, a width byte and records, and hand the bytes to Parsed, which keeps the
// result and the captured messages. The later tests cover bounds, emptiness, re-encoding with
// other index widths, and glyphs. A list parsed without a shape is put into a temporary Shape2,
// since that is how it gets freed.
struct Seg {
    // x and y are absolute end points; sx and sy are the control point of a curve and 0 otherwise.
    // Style indices count from 1, with 0 for none.
    int type, x, y, sx, sy, fill0, fill1, line;
    bool operator==(const Seg &o) const
    {
        return type == o.type && x == o.x && y == o.y && sx == o.sx && sy == o.sy && fill0 == o.fill0 &&
               fill1 == o.fill1 && line == o.line;
    }
};

// Lets googletest print readable lists on a mismatch: type, end point, control point after c, both
// fills after f, line after l.
std::ostream &operator<<(std::ostream &os, const Seg &s)
{
    return os << "{" << s.type << " " << s.x << "," << s.y << " c" << s.sx << "," << s.sy << " f" << s.fill0
              << "/" << s.fill1 << " l" << s.line << "}";
}

// A null list gives an empty vector, so callers need no check of their own.
std::vector<Seg> segs(const ShapeLine *l)
{
    std::vector<Seg> out;
    for (; l; l = l->next) {
        Seg s = {l->type, l->x, l->y, 0, 0, l->fillstyle0, l->fillstyle1, l->linestyle};
        // Only a curve has a control point. For moves and lines the zeros stay, and the comparison
        // doesn't depend on what the parser leaves in those fields.
        if (l->type == SHAPELINE_SPLINETO) {
            s.sx = l->sx;
            s.sy = l->sy;
        }
        out.push_back(s);
    }
    return out;
}

Seg M(int x, int y, int f0 = 0, int f1 = 0, int l = 0)
{
    return {SHAPELINE_MOVETO, x, y, 0, 0, f0, f1, l};
}
Seg L(int x, int y, int f0 = 0, int f1 = 0, int l = 0)
{
    return {SHAPELINE_LINETO, x, y, 0, 0, f0, f1, l};
}
// The control point comes first, as in the record, then the end point.
Seg S(int sx, int sy, int x, int y, int f0 = 0, int f1 = 0, int l = 0)
{
    return {SHAPELINE_SPLINETO, x, y, sx, sy, f0, f1, l};
}

// Records of the unit square of side 100 drawn from the origin with fill0 1
// and line 1 (index widths 1 and 1).
BitString &square_records(BitString &b)
{
    // A style change: 0, then the flags new styles, line, fill1, fill0, move. 01011 sets line,
    // fill0 and move. The move has size 0 and so goes to the origin; the two 1s are the fill0 and
    // line indices.
    b.raw("0 01011 00000 1 1");
    // A straight edge: the size field holds the bit count less 2, so 0110 means 8 bits, enough for
    // 100 and -100. The next two bits say not general and not vertical, which leaves a horizontal
    // line.
    b.raw("11 0110 0 0").field(100, 8);
    b.raw("11 0110 0 1").field(100, 8);
    b.raw("11 0110 0 0").field(-100, 8);
    b.raw("11 0110 0 1").field(-100, 8);
    // Six zero bits, a style change without any flag, end the records.
    return b.raw("000000");
}

// id 1, bounds {0, 0, 100, 100}
BitString shape_head()
{
    BitString b;
    // A rectangle is stored as xmin, xmax, ymin, ymax, both x values first. Here it takes 5 + 4 *
    // 8 = 37 bits, padded to 5 bytes.
    b.u16(1).align().field(8, 5).field(0, 8).field(100, 8).field(0, 8).field(100, 8);
    return b;
}

// Parses one body and owns the outcome. The tag is freed at once, so nothing in s2 may point into
// its data.
struct Parsed {
    Shape2 s2{};
    ShapeLine *lines = nullptr;
    std::string err;
    Parsed(U16 id, const Bytes &body)
    {
        Tag *t = make_tag(id, body);
        CaptureStderr();
        lines = swf_ParseDefineShape(t, &s2);
        err = GetCapturedStderr();
        free_tag(t);
    }
    // lines is the same list as s2.lines, so freeing s2 frees it too; a separate free would be a
    // second one.
    ~Parsed() { swf_Shape2Free(&s2); }
};

TEST(ParseDefineShape, StylesAndSegmentsOfASquare)
{
    BitString b = shape_head();
    b.byte(1).byte(0x00).byte(0xff).byte(0x10).byte(0x20); // solid RGB
    b.byte(1).u16(20).byte(1).byte(2).byte(3);             // line 20, RGB
    // The index widths: fill bits in the upper half of the byte, line bits in the lower.
    b.byte(0x11);
    square_records(b);
    Parsed p(TAG_DEFINESHAPE, b.bytes());
    EXPECT_EQ(p.err, "");
    ASSERT_NE(p.s2.bbox, nullptr);
    EXPECT_EQ(*p.s2.bbox, (Rect{0, 0, 100, 100}));
    ASSERT_EQ(p.s2.numfillstyles, 1);
    EXPECT_EQ(p.s2.fillstyles[0].type, 0);
    EXPECT_EQ(p.s2.fillstyles[0].color.r, 0xff);
    EXPECT_EQ(p.s2.fillstyles[0].color.b, 0x20);
    EXPECT_EQ(p.s2.fillstyles[0].color.a, 255) << "RGB reads as opaque";
    ASSERT_EQ(p.s2.numlinestyles, 1);
    EXPECT_EQ(p.s2.linestyles[0].width, 20);
    EXPECT_EQ(p.s2.linestyles[0].color.g, 2);
    EXPECT_EQ(p.lines, p.s2.lines);
    // Edges are stored as differences, and the parser adds them up: 100 right, 100 down, 100 left,
    // 100 up ends at the origin again. Each segment carries the styles in force when it was read.
    EXPECT_EQ(segs(p.lines), (std::vector<Seg>{M(0, 0, 1, 0, 1), L(100, 0, 1, 0, 1), L(100, 100, 1, 0, 1),
                                               L(0, 100, 1, 0, 1), L(0, 0, 1, 0, 1)}));
    // The widening for a line of width 20 is 3 * 20 / 2 = 30 on every side.
    EXPECT_EQ(swf_GetShapeBoundingBox(&p.s2), (Rect{-30, -30, 130, 130}));
}

TEST(ParseDefineShape, ColoursAndCountsByVersion)
{
    // A DefineShape3 reads RGBA colours.
    BitString b = shape_head();
    // The alpha is the last byte of the colour.
    b.byte(1).byte(0x00).byte(1).byte(2).byte(3).byte(0x40);
    b.byte(1).u16(20).byte(4).byte(5).byte(6).byte(0x50);
    b.byte(0x11);
    square_records(b);
    Parsed p3(TAG_DEFINESHAPE3, b.bytes());
    ASSERT_EQ(p3.s2.numfillstyles, 1);
    EXPECT_EQ(p3.s2.fillstyles[0].color.a, 0x40);
    EXPECT_EQ(p3.s2.linestyles[0].color.a, 0x50);
    EXPECT_EQ(segs(p3.lines).size(), 5u);

    // The count byte 255 is the count itself in a DefineShape...
    BitString b1 = shape_head();
    // If this byte were taken for the escape, the first two style bytes would be eaten as a count.
    // The red value numbers the styles, so style 255, at position 254, must have red 254.
    b1.byte(255);
    for (int i = 0; i < 255; i++)
        b1.byte(0x00).byte(i).byte(0).byte(0);
    b1.byte(0).byte(0x80);
    // The index 255 fills all 8 bits. The record has no move, and the parser adds none: the list
    // begins with a line from the origin.
    b1.raw("0 00010").field(255, 8).raw("11 0110 0 0").field(100, 8).raw("000000");
    Parsed p1(TAG_DEFINESHAPE, b1.bytes());
    EXPECT_EQ(p1.s2.numfillstyles, 255);
    EXPECT_EQ(p1.s2.fillstyles[254].color.r, 254);
    EXPECT_EQ(segs(p1.lines), (std::vector<Seg>{L(100, 0, 255)}));

    // ... and announces a U16 count in a DefineShape2. Line counts always
    // have the escape.
    BitString b2 = shape_head();
    b2.byte(255).u16(2).byte(0x00).byte(1).byte(1).byte(1).byte(0x00).byte(2).byte(2).byte(2);
    b2.byte(255).u16(1).u16(40).byte(9).byte(9).byte(9);
    b2.byte(0x21);
    // Flags 01010 are line and fill0: the two-bit fill index 10 is 2, the one-bit line index is 1.
    b2.raw("0 01010 10 1").raw("11 0110 0 0").field(100, 8).raw("000000");
    Parsed p2(TAG_DEFINESHAPE2, b2.bytes());
    EXPECT_EQ(p2.s2.numfillstyles, 2);
    EXPECT_EQ(p2.s2.numlinestyles, 1);
    EXPECT_EQ(p2.s2.linestyles[0].width, 40);
    EXPECT_EQ(segs(p2.lines), (std::vector<Seg>{L(100, 0, 2, 0, 1)}));
}

TEST(ParseDefineShape, CurvesAndEdgeForms)
{
    BitString b = shape_head();
    // No styles and both widths 0. That draws a message, but the records are read all the same.
    b.byte(0).byte(0).byte(0x00);
    // The move size is the bit count itself, without the 2 that edges add. The drawing starts at
    // (-3, 5).
    b.raw("0 00001").field(4, 5).field(-3, 4).field(5, 4);
    // The control point is relative to the current point, the end point relative to the control
    // point: (-3, 5) + (10, 0) = (7, 5), then + (0, 10) = (7, 15).
    b.raw("10 0011").field(10, 5).field(0, 5).field(0, 5).field(10, 5); // curve
    // The 1 marks a general line with both differences, here in 2 bits each: (7, 15) becomes (6,
    // 16).
    b.raw("11 0000 1").field(-1, 2).field(1, 2);                        // general line
    b.raw("11 0001 0 0").field(-4, 3);                                  // horizontal
    b.raw("11 0001 0 1").field(3, 3);                                   // vertical
    b.raw("000000");
    Parsed p(TAG_DEFINESHAPE, b.bytes());
    EXPECT_EQ(p.err, "fill/line bits are both zero\n");
    EXPECT_EQ(segs(p.lines), (std::vector<Seg>{M(-3, 5), S(7, 5, 7, 15), L(6, 16), L(2, 16), L(2, 19)}));
}

TEST(ParseDefineShape, NewStylesAppendAndMoveTheIndexBase)
{
    BitString b = shape_head();
    b.byte(3);
    for (int i = 0; i < 3; i++)
        b.byte(0x00).byte(10 + i).byte(0).byte(0);
    b.byte(0).byte(0x20); // fill bits 2, line bits 0
    // Flags fill0 and move; the index 10 is fill 2 of the first three.
    b.raw("0 00011 00000 10").raw("11 0110 0 0").field(100, 8);
    // New styles: two fills and one line, widths 2 and 1; fill0 = 1 in the
    // same record already means the first new style.
    b.raw("0 10010 01");
    b.byte(2).byte(0x00).byte(20).byte(0).byte(0).byte(0x00).byte(21).byte(0).byte(0);
    b.byte(1).u16(60).byte(0).byte(0).byte(0);
    // These widths, 2 and 1, count from the next record on; the index before the arrays was still
    // read with the old ones.
    b.byte(0x21);
    b.raw("11 0110 0 1").field(100, 8);
    b.raw("0 01010 10 1").raw("11 0110 0 0").field(-100, 8);
    // Index 0 means no fill and must not be moved by the base, or it would turn into style 3. The
    // line isn't mentioned and stays in force.
    b.raw("0 00010 00").raw("11 0110 0 1").field(-100, 8);
    b.raw("000000");
    Parsed p(TAG_DEFINESHAPE, b.bytes());
    EXPECT_EQ(p.err, "");
    ASSERT_EQ(p.s2.numfillstyles, 5);
    EXPECT_EQ(p.s2.fillstyles[3].color.r, 20);
    EXPECT_EQ(p.s2.fillstyles[4].color.r, 21);
    ASSERT_EQ(p.s2.numlinestyles, 1);
    EXPECT_EQ(p.s2.linestyles[0].width, 60);
    EXPECT_EQ(segs(p.lines), (std::vector<Seg>{M(0, 0, 2), L(100, 0, 2), L(100, 100, 4), L(0, 100, 5, 0, 1),
                                               L(0, 0, 0, 0, 1)}));

    // Without a shape to take them the arrays are skipped; the new widths
    // still apply.
    Tag *t = make_tag(TAG_DEFINESHAPE, b.bytes());
    U32 records = 2 + 5 + 1 + 12 + 1 + 1; // id, bounds, fill count and styles, line count, widths
    CaptureStderr();
    // Starts at the first record, with the length in bits and the widths 2 and 0 that the body
    // itself announces.
    ShapeLine *lines = swf_ParseShapeData(t->data + records, (t->len - records) * 8, 2, 0, 1, nullptr);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Error: Additional fillstyles not supported\n");
    // With no arrays to append to, the base stays 0: the indices 4 and 5 of the full parse are 1
    // and 2 here.
    EXPECT_EQ(segs(lines), (std::vector<Seg>{M(0, 0, 2), L(100, 0, 2), L(100, 100, 1), L(0, 100, 2, 0, 1),
                                             L(0, 0, 0, 0, 1)}));
    // Borrows a Shape2 only to free the list through it.
    Shape2 holder{};
    holder.lines = lines;
    swf_Shape2Free(&holder);
    free_tag(t);
}

TEST(ParseDefineShape, IndicesBeyondTheStylesBecomeZero)
{
    BitString b = shape_head();
    b.byte(1).byte(0x00).byte(1).byte(2).byte(3);
    b.byte(1).u16(20).byte(1).byte(2).byte(3);
    b.byte(0x22); // widths 2 and 2 for one style each
    // fill0 is 3, fill1 is 1 and the line is 2. Only fill1 exists, so the other two drop to 0.
    b.raw("0 01111 00000 11 01 10");
    b.raw("11 0110 0 0").field(100, 8).raw("000000");
    Parsed p(TAG_DEFINESHAPE, b.bytes());
    // One warning for each bad index as its record is read, not one for each segment that carries
    // it.
    EXPECT_EQ(p.err, "jalswf: Warning: fill style 3 out of range (1 styles)\n"
                     "jalswf: Warning: line style 2 out of range (1 styles)\n");
    EXPECT_EQ(segs(p.lines), (std::vector<Seg>{M(0, 0, 0, 1, 0), L(100, 0, 0, 1, 0)}));
}

TEST(ParseDefineShape, DefineShape4LineStylesAndFocalGradients)
{
    BitString b = shape_head();
    // DefineShape4 has a second rectangle and a flags byte before the styles. If they weren't
    // consumed, every style after them would be read from the wrong place.
    b.align().field(8, 5).field(10, 8).field(90, 8).field(10, 8).field(90, 8); // edge bounds
    b.byte(0x01);                                                              // flags
    // Focal gradient fill: identity matrix, two stops (RGBA), focal point.
    b.byte(1).byte(0x13).byte(0x00).byte(2);
    b.byte(0).byte(255).byte(0).byte(0).byte(255).byte(255).byte(0).byte(0).byte(255).byte(128);
    // -128 as 8.8 fixed point, that is -0.5.
    b.u16(0xff80);
    b.byte(3);
    b.u16(20).u16(0x0000).byte(1).byte(2).byte(3).byte(4);             // plain
    // The miter flag puts another U16, the limit, before the colour; without reading it the colour
    // would start two bytes early.
    b.u16(30).u16(0x0020).u16(0x0300).byte(5).byte(6).byte(7).byte(8); // miter join, limit 3.0
    // With the fill flag a whole fill style stands in place of the colour. The parser takes the
    // colour of that fill as the colour of the line.
    b.u16(40).u16(0x0008).byte(0x00).byte(9).byte(9).byte(9).byte(99); // filled stroke, solid
    b.byte(0x12);
    b.raw("0 01011 00000 1 11").raw("11 0110 0 0").field(100, 8).raw("000000");
    Parsed p(TAG_DEFINESHAPE4, b.bytes());
    EXPECT_EQ(p.err, "Warning: Filled strokes parsing not yet fully supported\n");
    EXPECT_EQ(*p.s2.bbox, (Rect{0, 0, 100, 100})) << "the shape bounds, not the edge bounds";
    ASSERT_EQ(p.s2.numfillstyles, 1);
    const FillStyle &f = p.s2.fillstyles[0];
    EXPECT_EQ(f.type, FILL_FOCAL);
    ASSERT_EQ(f.gradient.num, 2);
    EXPECT_EQ(f.gradient.ratios[1], 255);
    EXPECT_EQ(f.gradient.rgba[1].a, 128);
    EXPECT_EQ(f.gradient.rgba[1].b, 255);
    EXPECT_EQ(f.focal, -128);
    ASSERT_EQ(p.s2.numlinestyles, 3);
    EXPECT_EQ(p.s2.linestyles[0].color.a, 4);
    EXPECT_EQ(p.s2.linestyles[1].width, 30);
    EXPECT_EQ(p.s2.linestyles[1].color.r, 5);
    EXPECT_EQ(p.s2.linestyles[2].color.r, 9);
    EXPECT_EQ(p.s2.linestyles[2].color.a, 99);
    EXPECT_EQ(segs(p.lines), (std::vector<Seg>{M(0, 0, 1, 0, 3), L(100, 0, 1, 0, 3)}));
}

TEST(ParseDefineShape, MessagesOfOddInput)
{
    BitString b = shape_head();
    // The unknown type takes just its type byte but keeps its place in the array, so the bitmap
    // fill is number 2. The bitmap matrix is one byte: two flags and a translation size of 0.
    b.byte(2).byte(0x77).byte(0x40).u16(9).byte(0x00); // unknown type, then a bitmap fill
    b.byte(0).byte(0x20);
    b.raw("0 00011 00000 10").raw("11 0110 0 0").field(100, 8).raw("000000");
    Parsed p(TAG_DEFINESHAPE, b.bytes());
    EXPECT_EQ(p.err, "jalswf:swfshape Unknown fillstyle:0x77 in tag 02\n");
    ASSERT_EQ(p.s2.numfillstyles, 2);
    EXPECT_EQ(p.s2.fillstyles[1].id_bitmap, 9);
    EXPECT_EQ(segs(p.lines), (std::vector<Seg>{M(0, 0, 2), L(100, 0, 2)}));

    // Any other tag is read as a shape all the same, after the message.
    Parsed other(TAG_DEFINEFONT, shape_head().byte(0).byte(0).byte(0x10).raw("000000").bytes());
    EXPECT_EQ(other.err, "parseDefineShape must be called with a shape tag");
    // The body holds only an end record, so the list is null.
    EXPECT_EQ(other.lines, nullptr);
    EXPECT_EQ(swf_ParseDefineShape(nullptr, &other.s2), nullptr);
}

TEST(ParseDefineShape, TruncatedInputEndsTheRecords)
{
    BitString b = shape_head();
    b.byte(1).byte(0x00).byte(1).byte(2).byte(3);
    b.byte(0).byte(0x10);
    square_records(b);
    Bytes full = b.bytes();
    // Every shorter length, the empty body included. The parser has to stop quietly at the end of
    // the data and can't produce more than the move and four edges of the whole square.
    for (size_t n = 0; n < full.size(); n++) {
        Parsed p(TAG_DEFINESHAPE, Bytes(full.begin(), full.begin() + n));
        EXPECT_LE(segs(p.lines).size(), 5u) << n;
    }

    // Style counts are believed only as far as the data goes.
    BitString big = shape_head();
    // The count claims 65535 fills, but only one record of four bytes follows, and nothing is left
    // for a line count.
    big.byte(255).u16(65535).byte(0x00).byte(1).byte(2).byte(3);
    Parsed p(TAG_DEFINESHAPE2, big.bytes());
    EXPECT_EQ(p.s2.numfillstyles, 1);
    EXPECT_EQ(p.s2.numlinestyles, 0);
    // A search, not a comparison, because the cut data may bring further messages.
    EXPECT_NE(p.err.find("jalswf: Warning: shape data ends after 1 of 65535 fill styles\n"),
              std::string::npos)
        << p.err;
}

TEST(ShapeBounds, WidenedByHalfTheLineWidthAndAHalf)
{
    Shape2 s{};
    LineStyle ls[2] = {{20, {}}, {5, {}}};
    s.linestyles = ls;
    s.numlinestyles = 2;
    // Links the elements of its own copy of the vector and measures at once. s.lines dangles after
    // the return, but each call sets it anew. Neither the list nor the styles come from the heap,
    // so s is never passed to swf_Shape2Free.
    auto box = [&](std::vector<ShapeLine> v) {
        for (size_t i = 0; i + 1 < v.size(); i++)
            v[i].next = &v[i + 1];
        s.lines = v.empty() ? nullptr : &v[0];
        return swf_GetShapeBoundingBox(&s);
    };
    auto line = [](int type, int x, int y, int line, int sx = 0, int sy = 0) {
        return ShapeLine{type, x, y, sx, sy, 0, 0, line, nullptr};
    };
    EXPECT_EQ(box({line(SHAPELINE_MOVETO, 0, 0, 0), line(SHAPELINE_LINETO, 100, 0, 1)}),
              (Rect{-30, -30, 130, 30}));
    // Width 5: 3 * 5 / 2 = 7.
    EXPECT_EQ(box({line(SHAPELINE_MOVETO, 500, 500, 2), line(SHAPELINE_LINETO, 100, 0, 2)}),
              (Rect{93, -7, 507, 507}));
    // A spline includes its control point; moves widen nothing.
    EXPECT_EQ(box({line(SHAPELINE_MOVETO, -1000, -1000, 0), line(SHAPELINE_MOVETO, 0, 0, 0),
                   line(SHAPELINE_SPLINETO, 10, 0, 0, 5, 50), line(SHAPELINE_MOVETO, 900, 900, 0)}),
              (Rect{0, 0, 10, 50}));
    // A lone move draws nothing, so its line width doesn't count either.
    EXPECT_EQ(box({line(SHAPELINE_MOVETO, 10, 10, 1)}), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(box({}), (Rect{0, 0, 0, 0}));
    // A line index without a style counts as no line.
    EXPECT_EQ(box({line(SHAPELINE_LINETO, 10, 0, 3)}), (Rect{0, 0, 10, 0}));
    // The right edge stops at INT_MAX, since adding 30 would overflow. With no move before it, the
    // line starts at the origin, which gives the -30.
    EXPECT_EQ(box({line(SHAPELINE_LINETO, INT_MAX, 0, 1)}), (Rect{-30, -30, INT_MAX, 30}));
    EXPECT_EQ(swf_GetShapeBoundingBox(nullptr), (Rect{0, 0, 0, 0}));
}

Shape *shape_of(const BitString &records, int fillbits, int linebits)
{
    Shape *s;
    swf_ShapeNew(&s);
    Bytes b = records.bytes();
    // swf_ShapeFree releases this buffer, so it has to come from the jal_ allocator.
    s->data = static_cast<U8 *>(jal_alloc(static_cast<int>(b.size())));
    std::copy(b.begin(), b.end(), s->data);
    // The exact number of bits, which may end in the middle of the last byte.
    s->bitlen = static_cast<U32>(records.size());
    s->fillbits = static_cast<U16>(fillbits);
    s->linebits = static_cast<U16>(linebits);
    return s;
}

TEST(ShapeIsEmpty, EdgesOrNewStylesMakeAShape)
{
    struct Case {
        const char *what;
        BitString records;
        bool empty;
    };
    // Moves and style choices draw nothing and leave a shape empty. A new styles record makes it
    // count as not empty, even when its arrays have no entries.
    std::vector<Case> cases = {
        {"move and end", BitString().raw("0 00111").field(4, 5).field(5, 4).field(5, 4).raw("1 1 000000"),
         true},
        {"styles only", BitString().raw("0 01000 1 000000"), true},
        {"an edge", BitString().raw("0 00010 1").raw("11 0000 0 0").field(1, 2).raw("000000"), false},
        {"new styles", BitString().raw("0 10000").byte(0).byte(0).byte(0).raw("000000"), false},
        {"no records at all", BitString(), true},
    };
    for (Case &c : cases) {
        Shape *s = shape_of(c.records, 1, 1);
        EXPECT_EQ(swf_ShapeIsEmpty(s), c.empty) << c.what;
        swf_ShapeFree(s);
    }
    EXPECT_TRUE(swf_ShapeIsEmpty(nullptr));
    Shape none{};
    EXPECT_TRUE(swf_ShapeIsEmpty(&none));
}

TEST(RecodeShapeData, KeepsEveryIndexTheNewWidthsHold)
{
    // Records with fill widths 3 and line widths 3: one edge per index 1..7.
    BitString b;
    // Edge i goes one unit right and uses index i for both fills and the line, so the end point
    // tells which index it started with.
    for (int i = 1; i <= 7; i++)
        b.raw("0 01110").field(i, 3).field(i, 3).field(i, 3).raw("11 0000 0 0").field(1, 2);
    b.raw("000000");
    Bytes in = b.bytes();
    struct Case {
        int fillbits, linebits;
        int maxfill, maxline;
    };
    for (Case c : std::vector<Case>{{1, 1, 1, 1}, {2, 1, 3, 1}, {3, 2, 7, 3}, {0, 3, 0, 7}}) {
        U8 *out = nullptr;
        U32 outbits = 0;
        swf_RecodeShapeData(in.data(), static_cast<U32>(b.size()), 3, 3, &out, &outbits, c.fillbits,
                            c.linebits);
        ASSERT_NE(out, nullptr);
        // The output is padded to whole bytes, and the length counts the padding.
        EXPECT_EQ(outbits % 8, 0u);
        ShapeLine *lines = swf_ParseShapeData(out, outbits, c.fillbits, c.linebits, 1, nullptr);
        // The leading move carries the styles of the first edge.
        int f1 = c.maxfill ? 1 : 0, l1 = c.maxline ? 1 : 0;
        // The input has no move, so this one is written by the re-encoding.
        std::vector<Seg> want = {M(0, 0, f1, f1, l1)};
        for (int i = 1; i <= 7; i++) {
            // An index that doesn't fit becomes 0. Cutting off its upper bits would choose a wrong
            // style instead: 5 in 2 bits would be 1.
            int f = i <= c.maxfill ? i : 0, l = i <= c.maxline ? i : 0;
            want.push_back(L(i, 0, f, f, l));
        }
        EXPECT_EQ(segs(lines), want) << c.fillbits << "/" << c.linebits;
        Shape2 holder{};
        holder.lines = lines;
        swf_Shape2Free(&holder);
        // The output buffer belongs to the caller.
        jal_free(out);
    }
}

TEST(GetSimpleShape, CountsTheRecordBitsAndCopiesThem)
{
    BitString b;
    // A glyph has no style arrays, just the byte with the widths before its records.
    b.raw("0001 0000"); // fill bits 1, line bits 0
    // The move size 01010 is 10 bits, which hold -512 to 511.
    b.raw("0 00001 01010").field(-300, 10).field(300, 10);
    b.raw("11 0110 1").field(-100, 8).field(100, 8);
    b.raw("000000");
    Bytes bytes = b.bytes();
    bytes.push_back(0xee); // what follows the glyph
    Tag *t = make_tag(TAG_DEFINEFONT, bytes);
    Shape *s = nullptr;
    // The result is the number of record bytes: 60 bits rounded up to 8. The width byte isn't
    // counted.
    EXPECT_EQ(swf_GetSimpleShape(t, &s), 8);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bitlen, 60u); // 6 + 25 + 7 + 16 + 6
    EXPECT_EQ(s->fillbits, 1);
    EXPECT_EQ(s->linebits, 0);
    EXPECT_EQ(s->numfillstyles, 0);
    // The copy begins after the width byte, whose values are now in fillbits and linebits.
    EXPECT_EQ(Bytes(s->data, s->data + 8), Bytes(bytes.begin() + 1, bytes.begin() + 9));
    EXPECT_EQ(swf_GetU8(t), 0xee) << "the read position is behind the glyph";
    EXPECT_FALSE(swf_ShapeIsEmpty(s));

    Shape2 *s2 = swf_ShapeToShape2(s);
    EXPECT_EQ(s2->bbox, nullptr);
    EXPECT_EQ(segs(s2->lines), (std::vector<Seg>{M(-300, 300), L(-400, 400)}));
    swf_Shape2Free(s2);
    jal_free(s2);
    swf_ShapeFree(s);

    // A glyph cut short: only the bytes that are there are copied.
    Tag *cut = make_tag(TAG_DEFINEFONT, Bytes(bytes.begin(), bytes.begin() + 5));
    CaptureStderr();
    // One of the five bytes is the width byte, which leaves 4 for the records, at most 32 bits.
    EXPECT_EQ(swf_GetSimpleShape(cut, &s), 4);
    // Ends the capture and drops the text, which doesn't matter here.
    GetCapturedStderr();
    EXPECT_LE(s->bitlen, 32u);
    swf_ShapeFree(s);
    free_tag(cut);

    // Extended styles cannot be followed.
    Tag *ext = make_tag(TAG_DEFINEFONT, BitString().raw("0001 0000 0 10000 000000").bytes());
    CaptureStderr();
    EXPECT_EQ(swf_GetSimpleShape(ext, &s), 2);
    EXPECT_EQ(GetCapturedStderr(), "JALSWF: Can't process extended styles in shape.\n");
    // The six bits with the new styles flag and the six zero bits after them: the walk goes on
    // past the flag without reading any arrays.
    EXPECT_EQ(s->bitlen, 12u);
    swf_ShapeFree(s);
    free_tag(ext);

    EXPECT_EQ(swf_GetSimpleShape(nullptr, &s), -1);
    EXPECT_EQ(swf_GetSimpleShape(t, nullptr), -1);
    free_tag(t);
}

TEST(ShapeToShape2, CopiesTheStyles)
{
    Shape *s =
        shape_of(BitString().raw("0 00011 00000 1").raw("11 0000 0 1").field(1, 2).raw("000000"), 1, 0);
    RGBA red = {255, 255, 0, 0};
    swf_ShapeAddSolidFillStyle(s, &red);
    // The records never use a line, but the style must be copied all the same.
    swf_ShapeAddLineStyle(s, 7, nullptr);
    Shape2 *s2 = swf_ShapeToShape2(s);
    ASSERT_EQ(s2->numfillstyles, 1);
    // The copy has its own arrays, so s2 and s are freed separately.
    EXPECT_NE(s2->fillstyles, s->fillstyles);
    EXPECT_EQ(s2->fillstyles[0].color.r, 255);
    ASSERT_EQ(s2->numlinestyles, 1);
    EXPECT_EQ(s2->linestyles[0].width, 7);
    EXPECT_EQ(segs(s2->lines), (std::vector<Seg>{M(0, 0, 1), L(0, 1, 1)}));
    swf_Shape2Free(s2);
    jal_free(s2);
    swf_ShapeFree(s);
    EXPECT_EQ(swf_ShapeToShape2(nullptr), nullptr);
}

} // namespace
