// The shape model: style arrays, index widths, the style records of a
// DefineShape body, and copying and freeing decoded shapes.
#include "swftest.h"

#include "base/mem.h"

using namespace swftest;

namespace
{

// Checks the shape code in three ways: by reading the struct after styles were added, by comparing
// the exact bytes written into a tag, and by writing a shape, parsing it back and looking at the
// result. Fixture tests work on the shape s; the others build and free what they need themselves.
// A complete body is written in a fixed order: id, bounds, styles with the index widths, records,
// end record. The records can't come earlier, because the header settles how many bits a style
// index takes.
const RGBA kRed = {0x80, 0xff, 0x10, 0x20}; // alpha 0x80
// Matrix factors are 16.16 fixed point: 0x10000 is 1.0, so this doubles both axes.
const Matrix kScale2 = {0x20000, 0, 0, 0, 0x20000, 0};

// googletest makes a new fixture for each test, so style numbers start again at 1 every time.
struct ShapeFixture : testing::Test {
    Shape *s = nullptr;
    ShapeFixture() { swf_ShapeNew(&s); }
    ~ShapeFixture() override { swf_ShapeFree(s); }
};

TEST_F(ShapeFixture, StylesAreNumberedFromOneAndFixTheIndexWidths)
{
    // The returned number is the index used in shape records, where 0 means no style. It is one
    // more than the array position: style 3 is s->fillstyles[2].
    EXPECT_EQ(swf_ShapeAddSolidFillStyle(s, &kRed), 1);
    EXPECT_EQ(swf_ShapeAddSolidFillStyle(s, nullptr), 2);
    EXPECT_EQ(swf_ShapeAddBitmapFillStyle(s, nullptr, 7, 1), 3);
    // The 99s make sure that both results are really stored, the zero for the lines included.
    U8 fillbits = 99, linebits = 99;
    EXPECT_EQ(swf_ShapeCountBits(s, &fillbits, &linebits), 0);
    // Three fills need the indices 0 to 3, which fit in 2 bits. Without line styles the line index
    // takes no bits at all.
    EXPECT_EQ(fillbits, 2);
    EXPECT_EQ(linebits, 0);
    EXPECT_EQ(s->fillbits, 2);

    EXPECT_EQ(swf_ShapeAddLineStyle(s, 20, nullptr), 1);
    for (int i = 2; i <= 4; i++)
        EXPECT_EQ(swf_ShapeAddLineStyle(s, 20, &kRed), i);
    // Both result pointers may be null; the widths are still stored in the shape.
    swf_ShapeCountBits(s, nullptr, nullptr);
    EXPECT_EQ(s->linebits, 3) << "4 styles need 3 bits";

    // Defaults: opaque black, the identity matrix.
    EXPECT_EQ(s->fillstyles[1].color.a, 255);
    // The OR is zero only if all three channels are.
    EXPECT_EQ(s->fillstyles[1].color.r | s->fillstyles[1].color.g | s->fillstyles[1].color.b, 0);
    EXPECT_EQ(s->fillstyles[2].type, FILL_CLIPPED);
    EXPECT_EQ(s->fillstyles[2].id_bitmap, 7);
    EXPECT_EQ(s->fillstyles[2].m, (Matrix{0x10000, 0, 0, 0, 0x10000, 0}));
    EXPECT_EQ(s->linestyles[0].color.a, 255);
}

TEST_F(ShapeFixture, GradientRecordIsCopiedButItsArraysShared)
{
    // The style keeps pointers to these local arrays. The fixture frees s after the test body has
    // returned, when the arrays are gone, so swf_ShapeFree must neither free nor read them.
    U8 ratios[2] = {0, 255};
    RGBA colors[2] = {kRed, kRed};
    Gradient g = {2, ratios, colors};
    EXPECT_EQ(swf_ShapeAddGradientFillStyle(s, &kScale2, &g, 1), 1);
    EXPECT_EQ(swf_ShapeAddGradientFillStyle(s, nullptr, nullptr, 0), 2);
    // Changing the caller's record after the call must not reach the style, which still has 2
    // stops below.
    g.num = 1;
    EXPECT_EQ(s->fillstyles[0].type, FILL_RADIAL);
    EXPECT_EQ(s->fillstyles[0].gradient.num, 2);
    EXPECT_EQ(s->fillstyles[0].gradient.ratios, ratios);
    EXPECT_EQ(s->fillstyles[0].m, kScale2);
    EXPECT_EQ(s->fillstyles[1].type, FILL_LINEAR);
    // A null gradient is accepted and gives a style with no stops and null arrays.
    EXPECT_EQ(s->fillstyles[1].gradient.num, 0);
    EXPECT_EQ(s->fillstyles[1].gradient.rgba, nullptr);

    // A copy, so that the new type leaves style 1 alone. The copy still points to the same
    // colours, and so does the style added from it.
    FillStyle whole = s->fillstyles[0];
    whole.type = FILL_FOCAL;
    EXPECT_EQ(swf_ShapeAddFillStyle2(s, &whole), 3);
    EXPECT_EQ(s->fillstyles[2].type, FILL_FOCAL);
    EXPECT_EQ(s->fillstyles[2].gradient.rgba, colors);
}

TEST(ShapeModel, NullArguments)
{
    Shape **none = nullptr;
    EXPECT_EQ(swf_ShapeNew(none), -1);
    swf_ShapeFree(nullptr);
    EXPECT_EQ(swf_ShapeAddLineStyle(nullptr, 1, nullptr), -1);
    EXPECT_EQ(swf_ShapeAddSolidFillStyle(nullptr, nullptr), -1);
    EXPECT_EQ(swf_ShapeAddFillStyle2(nullptr, nullptr), -1);
    EXPECT_EQ(swf_ShapeCountBits(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(swf_SetShapeStyles(nullptr, nullptr), -1);
    EXPECT_EQ(swf_SetShapeBits(nullptr, nullptr), -1);
    EXPECT_EQ(swf_SetFillStyle(nullptr, nullptr), -1);
    EXPECT_EQ(swf_SetLineStyle(nullptr, nullptr), -1);
    // A valid tag with a null shape: the call has to fail before it writes a single byte.
    Tag *t = make_tag(TAG_DEFINESHAPE);
    EXPECT_EQ(swf_SetShapeHeader(t, nullptr), -1);
    EXPECT_EQ(t->len, 0u);
    free_tag(t);
}

TEST_F(ShapeFixture, AtMost32767StylesOfAKind)
{
    // Indices are at most 15 bits wide: a 32768th style could not be used.
    s->fillstyles = static_cast<FillStyle *>(jal_calloc(32766 * sizeof(FillStyle)));
    // Filling in the count by hand saves 32766 calls. The array comes from the jal_ allocator
    // because the next add has to enlarge it.
    s->numfillstyles = 32766;
    // 32767 is 2^15 - 1, the largest index that 15 bits hold.
    EXPECT_EQ(swf_ShapeAddSolidFillStyle(s, nullptr), 32767);
    CaptureStderr();
    EXPECT_EQ(swf_ShapeAddSolidFillStyle(s, nullptr), -1);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Error: too many styles in shape (32767)\n");
    // A refused style leaves the count as it was, so the shape stays usable.
    EXPECT_EQ(s->numfillstyles, 32767);
    swf_ShapeCountBits(s, nullptr, nullptr);
    EXPECT_EQ(s->fillbits, 15);
    // The limit holds for fills and lines separately: a full fill array doesn't block the first
    // line style.
    EXPECT_EQ(swf_ShapeAddLineStyle(s, 1, nullptr), 1);
}

TEST(ShapeModel, StyleCountEscape)
{
    // Counts up to 254 take one byte. From 255 on, 0xff announces a little-endian U16: 300 is
    // 0x012c and becomes ff 2c 01. 255 itself needs the long form too, as its single byte is the
    // escape.
    struct Case {
        U16 count;
        Bytes bytes;
    };
    for (const Case &c : std::vector<Case>{{0, {0x00}},
                                           {254, {0xfe}},
                                           {255, {0xff, 0xff, 0x00}},
                                           {300, {0xff, 0x2c, 0x01}},
                                           {65535, {0xff, 0xff, 0xff}}}) {
        Tag *t = make_tag(TAG_DEFINESHAPE);
        // The return value is the number of bytes written, 1 or 3.
        EXPECT_EQ(swf_SetShapeStyleCount(t, c.count), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(tag_bytes(t), c.bytes) << c.count;
        free_tag(t);
    }
}

// One style record written into a tag of the given kind.
struct StyleCase {
    const char *name;
    U16 tagid;
    FillStyle fill;
    Bytes bytes;
};

// Sets colour, matrix and bitmap id whatever the type is. The expected bytes then show which of
// them the writer takes for a type: a solid fill must not write the matrix, nor a bitmap fill the
// colour.
FillStyle fill(U8 type)
{
    FillStyle f{};
    f.type = type;
    f.color = kRed;
    f.m = {0x10000, 0, 20, 0, 0x10000, -20};
    f.id_bitmap = 0x1234;
    return f;
}

// These live at file level because a FillStyle only points to its arrays, and the test parameters
// outlive the function that builds them.
U8 g_ratios[2] = {0, 255};
// The struct has alpha first, the written record has it last: {0x7f, 4, 5, 6} comes out as 4, 5,
// 6, 0x7f.
RGBA g_colors[2] = {{0xff, 1, 2, 3}, {0x7f, 4, 5, 6}};

FillStyle gradient_fill(U8 type)
{
    FillStyle f = fill(type);
    f.gradient = {2, g_ratios, g_colors};
    // As 8.8 fixed point this is 0xff80, written low byte first as 80 ff.
    f.focal = -0x80; // -0.5
    return f;
}

// MATRIX {translate 20, -20}: no scale, no rotation, 6-bit translation.
Bytes translated()
{
    // Six bits hold -32 to 31, while five would end at 15, too small for 20. The flags, the size
    // and the two values make 1 + 1 + 5 + 6 + 6 = 19 bits, padded to three bytes.
    return BitString().raw("0").raw("0").field(6, 5).field(20, 6).field(-20, 6).align().bytes();
}

// googletest finds this by the namespace of StyleCase and prints the name of a failing case
// instead of a dump of its bytes.
void PrintTo(const StyleCase &c, std::ostream *os)
{
    *os << c.name;
}

class FillStyleBytes : public testing::TestWithParam<StyleCase>
{
};

TEST_P(FillStyleBytes, AreThoseOfTheFormat)
{
    const StyleCase &c = GetParam();
    Tag *t = make_tag(c.tagid);
    EXPECT_EQ(swf_SetFillStyle(t, &c.fill), 0);
    EXPECT_EQ(tag_bytes(t), c.bytes);
    free_tag(t);
}

// The tag decides the colour format: DefineShape and DefineShape2 write three bytes, DefineShape3
// and DefineShape4 add the alpha. Each gradient stop is its ratio followed by its colour. An
// unknown type leaves just its type byte. The lambda turns the case names into test names, so they
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    ShapeModel, FillStyleBytes,
    testing::Values(
        StyleCase{"SolidRGB", TAG_DEFINESHAPE, fill(0x00), {0x00, 0xff, 0x10, 0x20}},
        StyleCase{"SolidRGBInShape2", TAG_DEFINESHAPE2, fill(0x00), {0x00, 0xff, 0x10, 0x20}},
        StyleCase{"SolidRGBA", TAG_DEFINESHAPE3, fill(0x00), {0x00, 0xff, 0x10, 0x20, 0x80}},
        StyleCase{"SolidRGBAInShape4", TAG_DEFINESHAPE4, fill(0x00), {0x00, 0xff, 0x10, 0x20, 0x80}},
        StyleCase{"LinearRGB", TAG_DEFINESHAPE, gradient_fill(0x10),
                  cat_bytes({{0x10}, translated(), {2, 0, 1, 2, 3, 255, 4, 5, 6}})},
        StyleCase{"RadialRGBA", TAG_DEFINESHAPE3, gradient_fill(0x12),
                  cat_bytes({{0x12}, translated(), {2, 0, 1, 2, 3, 0xff, 255, 4, 5, 6, 0x7f}})},
        // A focal gradient is a gradient followed by its focal point.
        StyleCase{"Focal", TAG_DEFINESHAPE4, gradient_fill(0x13),
                  cat_bytes({{0x13}, translated(), {2, 0, 1, 2, 3, 0xff, 255, 4, 5, 6, 0x7f}, {0x80, 0xff}})},
        StyleCase{"RepeatingBitmap", TAG_DEFINESHAPE, fill(0x40),
                  cat_bytes({{0x40, 0x34, 0x12}, translated()})},
        StyleCase{"ClippedBitmap", TAG_DEFINESHAPE, fill(0x41),
                  cat_bytes({{0x41, 0x34, 0x12}, translated()})},
        StyleCase{"RepeatingHardBitmap", TAG_DEFINESHAPE3, fill(0x42),
                  cat_bytes({{0x42, 0x34, 0x12}, translated()})},
        StyleCase{"ClippedHardBitmap", TAG_DEFINESHAPE3, fill(0x43),
                  cat_bytes({{0x43, 0x34, 0x12}, translated()})},
        StyleCase{"UnknownTypeOnly", TAG_DEFINESHAPE, fill(0x99), {0x99}}),
    [](const testing::TestParamInfo<StyleCase> &i) { return std::string(i.param.name); });

TEST(ShapeModel, LineStyleBytes)
{
    struct Case {
        U16 tagid;
        Bytes bytes;
    };
    // Opaque black: an 0xff in the expected bytes can only be the alpha. The width 20 is the U16
    // 14 00.
    LineStyle ls = {20, {255, 0, 0, 0}};
    for (const Case &c : std::vector<Case>{{TAG_DEFINESHAPE, {0x14, 0, 0, 0, 0}},
                                           {TAG_DEFINESHAPE2, {0x14, 0, 0, 0, 0}},
                                           {TAG_DEFINESHAPE3, {0x14, 0, 0, 0, 0, 0xff}},
                                           // width, flags (round caps and joins), RGBA
                                           {TAG_DEFINESHAPE4, {0x14, 0, 0, 0, 0, 0, 0, 0xff}}}) {
        Tag *t = make_tag(c.tagid);
        EXPECT_EQ(swf_SetLineStyle(t, &ls), 0);
        EXPECT_EQ(tag_bytes(t), c.bytes) << c.tagid;
        free_tag(t);
    }
}

TEST_F(ShapeFixture, HeaderIsStylesThenIndexWidths)
{
    swf_ShapeAddSolidFillStyle(s, &kRed);
    swf_ShapeAddLineStyle(s, 20, nullptr);
    Tag *t = make_tag(TAG_DEFINESHAPE);
    swf_SetBits(t, 1, 1); // a partly written byte before the styles
    EXPECT_EQ(swf_SetShapeStyles(t, s), 2);
    // The reset drops the stray bit and the styles, so the comparison below sees the header alone.
    swf_ResetTag(t, TAG_DEFINESHAPE);
    EXPECT_EQ(swf_SetShapeHeader(t, s), 0);
    // One fill (type, RGB), one line (width, RGB), then the index widths in one byte: fill bits in
    // the upper half, line bits in the lower.
    EXPECT_EQ(tag_bytes(t), (Bytes{0x01, 0x00, 0xff, 0x10, 0x20, 0x01, 0x14, 0x00, 0x00, 0x00, 0x00, 0x11}));
    free_tag(t);
}

TEST_F(ShapeFixture, ManyFillStylesTurnADefineShapeIntoADefineShape2)
{
    for (int i = 0; i < 300; i++)
        swf_ShapeAddSolidFillStyle(s, &kRed);
    Tag *t = make_tag(TAG_DEFINESHAPE);
    // The id and the bounds are already in the tag when its type changes. That works because both
    // versions begin with the same two fields.
    swf_SetU16(t, 1);
    Rect r = {0, 0, 100, 100};
    swf_SetRect(t, &r);
    CaptureStderr();
    // The header works out the index widths itself, so no swf_ShapeCountBits call comes before it.
    swf_SetShapeHeader(t, s);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Warning: 300 fill styles need a DefineShape2, tag changed\n");
    EXPECT_EQ(t->id, TAG_DEFINESHAPE2);
    // 300 needs 9 bits. If the header and the records disagreed about that width, the parsed index
    // below would not be 300.
    swf_ShapeSetAll(t, s, 0, 0, 0, 300, 0);
    swf_ShapeSetLine(t, s, 100, 0);
    swf_ShapeSetEnd(t);

    Shape2 back{};
    swf_ParseDefineShape(t, &back);
    EXPECT_EQ(back.numfillstyles, 300);
    ASSERT_NE(back.lines, nullptr);
    ASSERT_NE(back.lines->next, nullptr);
    // The first segment is the move, the second the line drawn with the fill.
    EXPECT_EQ(back.lines->next->fillstyle0, 300);
    swf_Shape2Free(&back);
    free_tag(t);

    // Below 255 the tag stays as it is.
    Shape *few;
    swf_ShapeNew(&few);
    swf_ShapeAddSolidFillStyle(few, nullptr);
    t = make_tag(TAG_DEFINESHAPE);
    swf_SetShapeHeader(t, few);
    EXPECT_EQ(t->id, TAG_DEFINESHAPE);
    free_tag(t);
    swf_ShapeFree(few);
}

// A decoded shape with a gradient fill, two segments and bounds.
Tag *gradient_shape_tag()
{
    Shape *s;
    swf_ShapeNew(&s);
    // Local arrays are enough here: the header writes the stops into the tag as bytes, and parsing
    // the tag later builds arrays of its own.
    U8 ratios[2] = {0, 255};
    RGBA colors[2] = {{255, 255, 0, 0}, {255, 0, 0, 255}};
    Gradient g = {2, ratios, colors};
    swf_ShapeAddGradientFillStyle(s, nullptr, &g, 0);
    swf_ShapeAddLineStyle(s, 40, nullptr);
    Tag *t = make_tag(TAG_DEFINESHAPE3);
    swf_SetU16(t, 5);
    Rect r = {0, 0, 200, 200};
    swf_SetRect(t, &r);
    swf_SetShapeHeader(t, s);
    swf_ShapeSetAll(t, s, 0, 0, 1, 1, 0);
    swf_ShapeSetLine(t, s, 200, 0);
    swf_ShapeSetLine(t, s, 0, 200);
    swf_ShapeSetEnd(t);
    swf_ShapeFree(s);
    return t;
}

TEST(Shape2, CloneCopiesEverythingButGradientArrays)
{
    Tag *t = gradient_shape_tag();
    Shape2 parsed{};
    swf_ParseDefineShape(t, &parsed);
    // The parsed shape keeps nothing that points into the tag, so the tag can go before the clone
    // is made.
    free_tag(t);
    ASSERT_EQ(parsed.numfillstyles, 1);
    ASSERT_EQ(parsed.fillstyles[0].gradient.num, 2);

    Shape2 *c = swf_Shape2Clone(&parsed);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->fillstyles, parsed.fillstyles);
    EXPECT_NE(c->linestyles, parsed.linestyles);
    EXPECT_EQ(c->fillstyles[0].gradient.rgba, parsed.fillstyles[0].gradient.rgba) << "shared";
    EXPECT_EQ(c->linestyles[0].width, 40);
    ASSERT_NE(c->bbox, nullptr);
    EXPECT_NE(c->bbox, parsed.bbox);
    EXPECT_EQ(*c->bbox, (Rect{0, 0, 200, 200}));
    int n = 0;
    // Runs until both lists have ended; the assertion stops at the first difference in length,
    // before a null pointer is followed.
    for (ShapeLine *a = parsed.lines, *b = c->lines; a || b; a = a->next, b = b->next, n++) {
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->type, b->type);
        EXPECT_EQ(a->x, b->x);
        EXPECT_EQ(a->y, b->y);
        EXPECT_EQ(a->linestyle, b->linestyle);
    }
    // The move and the two lines; the end record makes no segment.
    EXPECT_EQ(n, 3);

    // The clone goes first and leaves the arrays to the parsed shape, which
    // frees them (the sanitizer build checks both halves).
    swf_Shape2Free(c);
    // swf_Shape2Free empties the struct but doesn't release it, so c can still be read here and
    // needs its own jal_free.
    EXPECT_EQ(c->lines, nullptr);
    EXPECT_EQ(c->fillstyles, nullptr);
    EXPECT_EQ(c->bbox, nullptr);
    jal_free(c);
    // The shared arrays must have survived the end of the clone.
    EXPECT_EQ(parsed.fillstyles[0].gradient.ratios[1], 255);
    swf_Shape2Free(&parsed);
    EXPECT_EQ(parsed.linestyles, nullptr);
    swf_Shape2Free(nullptr);

    Shape2 empty{};
    // Cloning an empty shape gives an empty struct, not null.
    Shape2 *c2 = swf_Shape2Clone(&empty);
    EXPECT_EQ(c2->lines, nullptr);
    EXPECT_EQ(c2->bbox, nullptr);
    swf_Shape2Free(c2);
    jal_free(c2);
}

} // namespace
