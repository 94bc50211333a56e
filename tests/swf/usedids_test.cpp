// Finding the character ids that tags refer to. Tag bodies are spelled out
// field by field from the file format.
#include "swftest.h"

#include "swf/tagtools.h"

using namespace swftest;

namespace
{

// Checks at which byte offsets of a tag's data character ids are reported. Most tests list cases
// of hand-built bytes and expected offsets; check() passes them to offsets_of(), which builds a
// tag, asks for the number of ids, sizes a buffer by it and has the offsets written there. The
// expected values are mostly sums of the sizes of the pieces before the id, so they depend on the
// exact layout of the shared byte strings. Standard error is captured around the calls, since
// reads past the data are reported there.
std::vector<int> offsets_of(U16 id, const Bytes &data)
{
    Tag *t = make_tag(id, data);
    std::vector<int> out(static_cast<size_t>(swf_GetNumUsedIDs(t)));
    if (!out.empty())
        swf_GetUsedIDs(t, out.data());
    free_tag(t);
    return out;
}

const Bytes kIdentity = {0x00};                                                           // MATRIX
// No scale, no rotation, then a 5-bit width of 8 and two 8-bit moves: 2 + 5 + 16 = 23 bits, padded
// to 3 bytes. Unlike the one-byte identity, it shows whether a reader steps over a matrix by its
// real length.
const Bytes kMove = BitString().raw("00").field(8, 5).field(100, 8).field(-9, 8).bytes(); // MATRIX
const Bytes kUnitAlpha = {0x00};                                                          // CXFORMWITHALPHA
const Bytes kRect0 = {0x00};                                                              // RECT of zeros

// The tables fill this by position, so reordering fields changes their meaning. Offsets are
// compared in the order in which they are reported.
struct Case {
    const char *what;
    U16 id;
    Bytes data;
    std::vector<int> offsets;
    bool truncated = false; // the reader then reports reads past the data
};

void check(const std::vector<Case> &cases)
{
    for (const auto &c : cases) {
        CaptureStderr();
        EXPECT_EQ(offsets_of(c.id, c.data), c.offsets) << c.what;
        // Fetched for truncated cases too, because googletest allows one stderr capture at a time
        // and the next pass starts another.
        std::string err = GetCapturedStderr();
        if (!c.truncated) {
            EXPECT_EQ(err, "") << c.what;
        }
    }
}

TEST(UsedIds, SimpleTags)
{
    // A DefineShape's leading id is the character it defines, so it is not reported. Optional
    // fields move the id: PlaceObject3 has two flag bytes and a depth before it, giving 4, and the
    // class name "Ab" with its NUL moves it to 7. An id with one byte left is not reported.
    check({
        {"show frame", TAG_SHOWFRAME, {}, {}},
        {"place object", TAG_PLACEOBJECT, cat_bytes({u16(3), u16(1), kIdentity}), {0}},
        {"remove object", TAG_REMOVEOBJECT, cat_bytes({u16(3), u16(1)}), {0}},
        {"init action", TAG_DOINITACTION, cat_bytes({u16(4), {0}}), {0}},
        {"font info", TAG_DEFINEFONTINFO, cat_bytes({u16(4), {0, 0}}), {0}},
        {"glyph names", TAG_GLYPHNAMES, cat_bytes({u16(4), u16(0)}), {0}},
        {"too short for an id", TAG_STARTSOUND, {1}, {}},
        {"place2 with character", TAG_PLACEOBJECT2, cat_bytes({{0x06}, u16(1), u16(5), kIdentity}), {3}},
        {"place2 matrix only", TAG_PLACEOBJECT2, cat_bytes({{0x04}, u16(1), kIdentity}), {}},
        {"place2 cut", TAG_PLACEOBJECT2, cat_bytes({{0x02}, u16(1), {5}}), {}},
        {"place3", TAG_PLACEOBJECT3, cat_bytes({{0x02, 0x00}, u16(1), u16(5)}), {4}},
        {"place3 class name",
         TAG_PLACEOBJECT3,
         cat_bytes({{0x02, 0x08}, u16(1), {'A', 'b', 0}, u16(5)}),
         {7}},
        {"place3 image", TAG_PLACEOBJECT3, cat_bytes({{0x02, 0x10}, u16(1), {'I', 0}, u16(5)}), {6}},
        {"define shape", TAG_DEFINESHAPE, cat_bytes({u16(1), kRect0, {0, 0, 0, 0}}), {}},
    });
}

TEST(UsedIds, AssetLists)
{
    // Names vary in length, so each must be scanned to reach the next id: in the export case 2 + 2
    // + 2 = 6. Id 0 in a SymbolClass is reported like the others, and a count of 60000 does not
    // carry the walk past the data.
    check({
        {"export", TAG_EXPORTASSETS, cat_bytes({u16(2), u16(3), {'a', 0}, u16(9), {'b', 'c', 0}}), {2, 6}},
        {"symbol class", TAG_SYMBOLCLASS, cat_bytes({u16(2), u16(0), {'M', 0}, u16(7), {'S', 0}}), {2, 6}},
        {"import", TAG_IMPORTASSETS, cat_bytes({{'u', 0}, u16(1), u16(5), {'n', 0}}), {4}},
        {"import2", TAG_IMPORTASSETS2, cat_bytes({{'u', 0}, {1, 0}, u16(1), u16(5), {'n', 0}}), {6}},
        {"count beyond the data", TAG_EXPORTASSETS, cat_bytes({u16(60000), u16(3), {'a', 0}}), {2}},
        {"name without its NUL", TAG_SYMBOLCLASS, cat_bytes({u16(2), u16(4), {'x'}}), {2}},
    });
}

// A DefineButton2 record: state flags, character, layer, matrix, cxform.
Bytes record2(U8 flags, int id, const Bytes &extra = {})
{
    // The id is one byte into the record, which takes 1 + 2 + 2 + 3 + 1 = 9 bytes without extra.
    // Filters (flag 0x10) and a blend mode (flag 0x20) come after the colour transform, so extra
    // goes last.
    return cat_bytes({{flags}, u16(id), u16(1), kMove, kUnitAlpha, extra});
}

TEST(UsedIds, Buttons)
{
    // Button id, a flag byte and the 16-bit action offset make 5 bytes, which puts the first
    // record's id at 6.
    const Bytes head2 = cat_bytes({u16(1), {0}, u16(0)});
    // Filters carry no length field, so a reader has to know each layout to get past it. A blur is
    // its type, two 32-bit numbers and a flag byte.
    const Bytes blur = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0x08};
    const Bytes shadow = cat_bytes({{0}, Bytes(23, 0x11)});
    // Two stops take 2 * 4 colour bytes and 2 ratio bytes, so the size follows from the stop
    // count.
    const Bytes gglow = cat_bytes({{4, 2}, Bytes(8, 0x22), {0, 255}, Bytes(19, 0)});
    // A 2 by 3 matrix: divisor and bias (8), 6 floats (24), a colour (4) and flags (1).
    const Bytes convolution = cat_bytes({{5, 2, 3}, Bytes(8 + 24 + 4 + 1, 0x33)});
    const Bytes colormatrix = cat_bytes({{6}, Bytes(80, 0x44)});
    const Bytes gbevel = cat_bytes({{7, 1}, Bytes(4, 0), {128}, Bytes(19, 0)});
    const Bytes filters = cat_bytes({{6}, blur, shadow, gglow, convolution, colormatrix, gbevel});
    // 5 + 9 = 14, so the second record's id is at 15.
    int second = static_cast<int>(head2.size() + record2(0x01, 5).size());
    // DefineButton records have no colour transform, so the second id there is at 3 + 4 + 3 + 1 =
    // 11. In the last case the data ends right after an id, which is still reported.
    check({
        {"two records",
         TAG_DEFINEBUTTON2,
         cat_bytes({head2, record2(0x01, 5), record2(0x0E, 6), {0}}),
         {6, second + 1}},
        {"filters and blend mode",
         TAG_DEFINEBUTTON2,
         cat_bytes({head2, record2(0x31, 5, cat_bytes({filters, {3}})), record2(0x02, 6), {0}}),
         {6, static_cast<int>(head2.size() + record2(0x31, 5, cat_bytes({filters, {3}})).size()) + 1}},
        {"button 1",
         TAG_DEFINEBUTTON,
         cat_bytes({u16(1), {0x01}, u16(5), u16(1), kMove, {0x08}, u16(6), u16(2), kIdentity, {0}, {0}}),
         {3, 3 + 4 + static_cast<int>(kMove.size()) + 1}},
        {"records past the data", TAG_DEFINEBUTTON2, cat_bytes({head2, {0x01}, u16(5)}), {6}, true},
    });

    // A filter of unknown layout: nothing after it can be trusted.
    CaptureStderr();
    // The extra bytes announce one filter, of type 9. The id before it is kept; the one in the
    // next record is not reported.
    EXPECT_EQ(offsets_of(TAG_DEFINEBUTTON2,
                         cat_bytes({head2, record2(0x11, 5, {1, 9, 1, 2, 3}), record2(0x01, 6), {0}})),
              (std::vector<int>{6}));
    GetCapturedStderr();
}

TEST(UsedIds, ButtonSounds)
{
    // Flags 0x0F announce in point, out point, loop count and envelope: 1 + 4 + 4 + 2 + 1 + 2 * 8
    // = 28 bytes for two envelope points.
    const Bytes info = {0x0F, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 2, 0, 0,
                        0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Offset 0 is the button the sounds belong to, a reference as well. A zero sound id has no
    // sound info behind it, so the over sound is at 2 + 2 = 4.
    check({
        // Only the over state has a sound: id 0 is "no sound", not a reference.
        {"over only",
         TAG_DEFINEBUTTONSOUND,
         cat_bytes({u16(1), u16(0), u16(9), {0}, u16(0), u16(0)}),
         {0, 4}},
        {"all four with envelopes",
         TAG_DEFINEBUTTONSOUND,
         cat_bytes({u16(1), u16(2), info, u16(3), info, u16(4), {0}, u16(5), {0}}),
         {0, 2, 4 + static_cast<int>(info.size()), 6 + 2 * static_cast<int>(info.size()),
          9 + 2 * static_cast<int>(info.size())}},
    });
}

// A text record: style flags, fields, glyph count and glyph entries of 8
// glyph bits and 8 advance bits.
TEST(UsedIds, TextRecords)
{
    // The last two bytes give the glyph and advance widths, without which glyph entries cannot be
    // skipped. The records start at 6.
    const Bytes head = cat_bytes({u16(1), kRect0, kIdentity, {8, 8}});
    const Bytes rec1 = cat_bytes({{0x88}, u16(5), u16(240), {2, 1, 10, 2, 20}});
    // A glyph count of 0 does not end the records; a zero flag byte does.
    const Bytes empty = cat_bytes({{0x8B}, u16(6), u16(0), u16(300), u16(240), {0}}); // an empty line
    const Bytes rec3 = cat_bytes({{0x8C}, u16(7), {1, 2, 3}, u16(240), {1, 3, 30}});
    // DefineText2 colours have four bytes, so this record is one byte longer than rec3.
    const Bytes rec3a = cat_bytes({{0x8C}, u16(7), {1, 2, 3, 4}, u16(240), {1, 3, 30}});
    // Without the font flag 0x08 there is no id to report, but its 8 bytes still count: the next
    // font id is at 7 + 10 + 8 = 25.
    const Bytes nofont = cat_bytes({{0x83}, u16(0), u16(0), {1, 4, 40}});
    int at = static_cast<int>(head.size());
    check({
        {"font records",
         TAG_DEFINETEXT,
         cat_bytes({head, rec1, nofont, rec1, {0}}),
         {at + 1, at + 1 + static_cast<int>(rec1.size() + nofont.size())}},
        {"after an empty line",
         TAG_DEFINETEXT,
         cat_bytes({head, rec1, empty, rec3, {0}}),
         {at + 1, at + 1 + static_cast<int>(rec1.size()),
          at + 1 + static_cast<int>(rec1.size() + empty.size())}},
        {"RGBA colours",
         TAG_DEFINETEXT2,
         cat_bytes({head, rec3a, rec1, {0}}),
         {at + 1, at + 1 + static_cast<int>(rec3a.size())}},
    });
}

TEST(UsedIds, EditText)
{
    const Bytes bounds =
        BitString().field(10, 5).field(0, 10).field(400, 10).field(0, 10).field(300, 10).bytes();
    // The bounds take 5 + 4 * 10 = 45 bits, padded to 6 bytes, so a font id is at 2 + 6 + 2 = 10.
    // It is present only if bit 0x01 of the first flag byte is set.
    const int at = 2 + static_cast<int>(bounds.size()) + 2;
    check({
        {"with font", TAG_DEFINEEDITTEXT, cat_bytes({u16(1), bounds, {0x05, 0x00}, u16(3), u16(240)}), {at}},
        {"without font", TAG_DEFINEEDITTEXT, cat_bytes({u16(1), bounds, {0x84, 0x00}, {'x', 0}}), {}},
    });
}

// Shape bodies: a bitmap fill, its matrix, and records that select it.
Bytes bitmap_fill(U8 type, int id)
{
    return cat_bytes({{type}, u16(id), kMove});
}

TEST(UsedIds, Shapes)
{
    // Records: widths 1/0, a style change with fill0 = 1, one straight
    // edge, the end record.
    const Bytes records = BitString()
                              .field(1, 4)
                              .field(0, 4)
                              .raw("0 00010 1")
                              .raw("1 1 0110 1")
                              .field(100, 8)
                              .field(0, 8)
                              .raw("0 00000")
                              .bytes();
    const Bytes solid_rgb = {0x00, 1, 2, 3};
    const Bytes solid_rgba = {0x00, 1, 2, 3, 4};
    const Bytes gradient = cat_bytes({{0x10}, kMove, {2, 0, 1, 2, 3, 255, 4, 5, 6}});
    const Bytes gradient_a = cat_bytes({{0x12}, kMove, {2, 0, 1, 2, 3, 9, 255, 4, 5, 6, 9}});
    // The low four bits of 0x11 are the stop count, 1. A focal gradient ends with a 16-bit focal
    // point, which must be skipped too.
    const Bytes focal = cat_bytes({{0x13}, kMove, {0x11, 0, 1, 2, 3, 9}, u16(0x80)});
    const Bytes line_rgb = cat_bytes({u16(20), {1, 2, 3}});
    const Bytes line_rgba = cat_bytes({u16(20), {1, 2, 3, 4}});

    auto shape = [&](const Bytes &fills, int nfills, const Bytes &lines, int nlines) {
        return cat_bytes(
            {u16(1), kRect0, {static_cast<U8>(nfills)}, fills, {static_cast<U8>(nlines)}, lines, records});
    };
    const int fill0 = 4; // id(2) rect(1) count(1)
    // Bitmap id 0xFFFF means no bitmap and is left out. After a solid fill (4) and a gradient (13)
    // the id is at 4 + 17 + 1 = 22.
    check({
        {"one bitmap fill", TAG_DEFINESHAPE, shape(bitmap_fill(0x41, 7), 1, {}, 0), {fill0 + 1}},
        {"no bitmap", TAG_DEFINESHAPE, shape(bitmap_fill(0x40, 0xFFFF), 1, {}, 0), {}},
        {"after other fills",
         TAG_DEFINESHAPE2,
         shape(cat_bytes({solid_rgb, gradient, bitmap_fill(0x42, 8)}), 3, line_rgb, 1),
         {fill0 + static_cast<int>(solid_rgb.size() + gradient.size()) + 1}},
        {"RGBA and focal gradients",
         TAG_DEFINESHAPE3,
         shape(cat_bytes({solid_rgba, gradient_a, focal, bitmap_fill(0x43, 9)}), 4, line_rgba, 1),
         {fill0 + static_cast<int>(solid_rgba.size() + gradient_a.size() + focal.size()) + 1}},
    });

    // DefineShape2 and later: a count of 255 is followed by a 16-bit count.
    check({{"extended count",
            TAG_DEFINESHAPE2,
            cat_bytes({u16(1), kRect0, {255}, u16(2), solid_rgb, bitmap_fill(0x40, 3), {0}, records}),
            {fill0 + 2 + static_cast<int>(solid_rgb.size()) + 1}}});

    // An unknown fill style: the rest cannot be read; a bitmap behind it is
    // not reported.
    CaptureStderr();
    EXPECT_EQ(offsets_of(TAG_DEFINESHAPE, shape(cat_bytes({{0x20}, bitmap_fill(0x40, 7)}), 2, {}, 0)),
              std::vector<int>{});
    // No id is found, so offsets_of() makes only the counting call and the message is expected
    // once.
    EXPECT_EQ(GetCapturedStderr(), "jalswf:glintkit Unknown fillstyle:0x20 in tag 02\n");
}

TEST(UsedIds, ShapesOfLaterVersions)
{
    const Bytes end_records = BitString().field(0, 4).field(0, 4).raw("0 00000").bytes();
    // DefineShape4: edge bounds and flags, and a line style filled with a
    // bitmap.
    const Bytes line4 = cat_bytes({u16(20), u16(0x0008), bitmap_fill(0x40, 11)});
    // Flag 0x0020 is a miter join, which adds a 16-bit limit before the colour; flag 0x0008 in
    // line4 puts a fill style in place of the colour.
    const Bytes line4_miter = cat_bytes({u16(20), u16(0x0020), u16(3), {1, 2, 3, 4}});
    Bytes shape4 = cat_bytes(
        {u16(1), kRect0, kRect0, {0}, {1}, bitmap_fill(0x41, 10), {2}, line4_miter, line4, end_records});
    int fill = 2 + 1 + 1 + 1 + 1;
    // 6 + 6 + 1 + 10 = 23. Width, flags and fill type precede the bitmap id, hence 28.
    int line =
        fill + static_cast<int>(bitmap_fill(0x41, 10).size()) + 1 + static_cast<int>(line4_miter.size());
    check({{"shape4", TAG_DEFINESHAPE4, shape4, {fill + 1, line + 4 + 1}}});

    // A new-styles record brings a bitmap fill of its own.
    Bytes newstyles =
        cat_bytes({BitString().field(1, 4).field(0, 4).raw("0 10010 1").bytes(),
                   {1},
                   bitmap_fill(0x40, 12),
                   {0},
                   BitString().field(1, 4).field(0, 4).raw("0 00010 1").raw("0 00000").bytes()});
    Bytes shape2 = cat_bytes({u16(1), kRect0, {0}, {0}, newstyles});
    // id, rect, two counts, index widths, the style change, the new count and
    // the fill type come before the bitmap id.
    check({{"new styles", TAG_DEFINESHAPE2, shape2, {9}}});

    // Morph shapes: start and end values of every style, two record sets.
    Bytes mfill = cat_bytes({{0x40}, u16(13), kMove, kIdentity});
    // One stop holds a start ratio and RGBA, then an end ratio and RGBA. With both matrices the
    // fill takes 16 bytes.
    Bytes mgrad = cat_bytes({{0x10}, kIdentity, kMove, {1, 0, 1, 2, 3, 4, 255, 5, 6, 7, 8}});
    Bytes mline = cat_bytes({u16(20), u16(40), {1, 2, 3, 4, 5, 6, 7, 8}});
    Bytes morph = cat_bytes(
        {u16(1), kRect0, kRect0, {0, 0, 0, 0}, {2}, mgrad, mfill, {1}, mline, end_records, end_records});
    check({{"morph", TAG_DEFINEMORPHSHAPE, morph, {2 + 1 + 1 + 4 + 1 + static_cast<int>(mgrad.size()) + 1}}});
    Bytes mline2 = cat_bytes({u16(20), u16(40), u16(0x0008), {0x41}, u16(14), kIdentity, kIdentity});
    Bytes morph2 = cat_bytes({u16(1),
                              kRect0,
                              kRect0,
                              kRect0,
                              kRect0,
                              {0},
                              {0, 0, 0, 0},
                              {0},
                              {1},
                              mline2,
                              end_records,
                              end_records});
    // The 6 covers both widths and the flags, the last 1 the fill type: the id is at 20.
    check({{"morph2", TAG_DEFINEMORPHSHAPE2, morph2, {2 + 4 + 1 + 4 + 1 + 1 + 6 + 1}}});
}

TEST(UsedIds, FoldedSprites)
{
    // The PlaceObject2's data starts at sprite offset 6.
    const Bytes place = cat_bytes({{0x06}, u16(1), u16(5), kIdentity});
    // A tag header holds the code above a 6-bit length. The id is at 4 + 2 + 3 = 9.
    Bytes sprite =
        cat_bytes({u16(2), u16(1), u16(26 << 6 | static_cast<int>(place.size())), place, {0x40, 0, 0, 0}});
    check({{"inner placement", TAG_DEFINESPRITE, sprite, {9}}});

    // A long inner header, an inner shape, and a nested sprite in its
    // unfolded form whose End does not end the outer one.
    Bytes remove = u16(5);
    // Length 63 means that a 32-bit length follows. The inner sprite's length of 4 covers just its
    // id and frame count; its tags follow in the same stream. The ids are at 12 and at 20 + 2 + 4
    // + 3 = 29.
    Bytes nested = cat_bytes({u16(2),
                              u16(1),
                              u16(39 << 6 | 4),
                              {3, 0, 1, 0},
                              u16(5 << 6 | 4),
                              u16(8),
                              u16(1),
                              {0x40, 0},
                              {0, 0},
                              u16(26 << 6 | 63),
                              {static_cast<U8>(place.size()), 0, 0, 0},
                              place,
                              {0x40, 0, 0, 0}});
    check({{"nested", TAG_DEFINESPRITE, nested, {12, 29}}});
    check({{"unfolded", TAG_DEFINESPRITE, {2, 0, 1, 0}, {}}});
    // The header promises 20 bytes but 6 follow; the id lies within them and is reported.
    check({{"cut", TAG_DEFINESPRITE, cat_bytes({u16(2), u16(1), u16(26 << 6 | 20), place}), {9}}});
}

TEST(UsedIds, MorphGradientReader)
{
    // The low four bits of 0xF2 give 2 stops, so 1 + 2 * 10 = 21 bytes. Each stop alternates start
    // and end values: ratio 0 goes to a, 10 to b.
    Tag *t = make_tag(TAG_DEFINEMORPHSHAPE,
                      {0xF2, 0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 200, 9, 9, 9, 9, 255, 1, 1, 1, 1});
    Gradient a, b;
    swf_GetMorphGradient(t, &a, &b);
    // Fatal on failure, because the checks below index the second stop.
    ASSERT_EQ(a.num, 2);
    ASSERT_EQ(b.num, 2);
    EXPECT_EQ(a.ratios[0], 0);
    EXPECT_EQ(b.ratios[0], 10);
    EXPECT_EQ(a.rgba[1].r, 9);
    EXPECT_EQ(b.rgba[1].a, 1);
    EXPECT_EQ(b.ratios[1], 255);
    EXPECT_EQ(t->pos, t->len);
    swf_FreeGradient(&a);
    swf_FreeGradient(&b);
    swf_SetTagPos(t, 0);
    // With no gradients to fill, the reader must still consume the same bytes, so that callers can
    // use it to skip.
    swf_GetMorphGradient(t, nullptr, nullptr);
    EXPECT_EQ(t->pos, t->len);
    free_tag(t);
}

} // namespace
