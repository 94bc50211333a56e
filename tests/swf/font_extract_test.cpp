// Fonts taken from SWF movies: font tags built byte by byte after the file
// format (narrow and wide offsets and codes, layout and kerning, font info,
// align zones, glyph names), text records walked, damaged tags bounded.
#include "fonttest.h"
#include "swftest.h"

#include "swf/fonts_internal.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace fonttest;
using namespace swftest;

namespace
{

// Copies the characters without a closing zero byte, because most names in these tags are preceded
// by their length. Tests for zero-terminated names append {0} themselves.
Bytes str(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// The SHAPE record of a glyph: a box w wide standing h high on the baseline,
// filled with fill style 1.
Bytes box_shape(int w, int h)
{
    // Width of the signed coordinate fields, so moves and edges must lie between -8192 and 8191.
    // The straight edge records store the width less two, which is why 12 is written before each
    // delta.
    const int n = 14;
    BitString b;
    b.field(1, 4).field(0, 4);
    // A style change with two flags set, the move and fill style 0. With y growing downward the
    // pen starts at (0, -h), then goes to (w, -h), (w, 0), (0, 0) and back, so a 600 by 700 box
    // spans -700 to 0 in y. The move must come first, since the edges are relative to it.
    b.raw("000011").field(n, 5).field(0, n).field(-h, n).field(1, 1);
    b.raw("11").field(n - 2, 4).raw("00").field(w, n); // horizontal
    b.raw("11").field(n - 2, 4).raw("01").field(h, n); // vertical
    b.raw("11").field(n - 2, 4).raw("00").field(-w, n);
    b.raw("11").field(n - 2, 4).raw("01").field(-h, n);
    // Six zero bits are the end record; without them a reader would take the padding or the next
    // glyph's bytes for further records.
    b.raw("000000");
    return b.bytes();
}

struct Glyph2 {
    int code, w, h, advance;
    Rect bounds;
};

// A DefineFont2/3 body; offsets and codes narrow or wide.
Bytes define_font2(int id, const std::string &name, const std::vector<Glyph2> &glyphs, bool wideoffsets,
                   bool widecodes, bool layout, const std::vector<KerningPair> &kerning = {},
                   int extraflags = 0)
{
    // Wide offsets and wide codes have separate bits, so the tests can mix them. The bits given in
    // extraflags, such as style and encoding, are merged in unchanged and do not alter what is
    // written below.
    int flags = (layout ? 0x80 : 0) | (wideoffsets ? 0x08 : 0) | (widecodes ? 0x04 : 0) | extraflags;
    // After the id come the flags, a zero language byte and the name's length, which is a single
    // byte and so limits names to 255 characters.
    Bytes out = cat_bytes({u16(id),
                           {static_cast<uint8_t>(flags), 0, static_cast<uint8_t>(name.size())},
                           str(name),
                           u16(static_cast<int>(glyphs.size()))});
    std::vector<Bytes> shapes;
    for (const Glyph2 &g : glyphs)
        shapes.push_back(box_shape(g.w, g.h));
    U32 osize = wideoffsets ? 4 : 2;
    // Offsets count from the start of the offset table, which has one entry more than there are
    // glyphs. With two glyphs the first shape therefore lies at 2 * 3 = 6 for narrow offsets and
    // at 4 * 3 = 12 for wide ones.
    U32 off = osize * static_cast<U32>(glyphs.size() + 1);
    auto offset = [&](U32 v) { return wideoffsets ? u32(v) : u16(static_cast<int>(v)); };
    for (const Bytes &s : shapes) {
        out = cat_bytes({out, offset(off)});
        off += static_cast<U32>(s.size());
    }
    // The extra entry: by now off points just behind the last shape, which is where the code table
    // begins.
    out = cat_bytes({out, offset(off)});
    for (const Bytes &s : shapes)
        out = cat_bytes({out, s});
    for (const Glyph2 &g : glyphs)
        out = cat_bytes({out, widecodes ? u16(g.code) : Bytes{static_cast<uint8_t>(g.code)}});
    if (!layout)
        return out;
    // Ascent, descent and leading as the tag stores them. The extractor reports the leading as a
    // line distance, so these values come back as 800 + 200 + 100 = 1100.
    out = cat_bytes({out, u16(800), u16(200), u16(100)});
    for (const Glyph2 &g : glyphs)
        out = cat_bytes({out, u16(g.advance)});
    for (const Glyph2 &g : glyphs) {
        const Rect &r = g.bounds;
        // Each box gets a BitString of its own, so that it starts on a byte boundary as the format
        // asks. The leading 5 bits give the width, 14, of the four signed values.
        out = cat_bytes({out, BitString()
                                  .field(14, 5)
                                  .field(r.xmin, 14)
                                  .field(r.xmax, 14)
                                  .field(r.ymin, 14)
                                  .field(r.ymax, 14)
                                  .bytes()});
    }
    // The kerning count is part of every layout and is written even when it is zero. The codes of
    // a pair are as wide as those in the code table, while the adjustment always takes 16 bits.
    out = cat_bytes({out, u16(static_cast<int>(kerning.size()))});
    for (const KerningPair &k : kerning) {
        auto code = [&](int c) { return widecodes ? u16(c) : Bytes{static_cast<uint8_t>(c)}; };
        out = cat_bytes({out, code(k.char1), code(k.char2), u16(k.adjustment)});
    }
    return out;
}

struct MovieFixture {
    // Must stay declared before lb, which is built with its address. The destructor frees the
    // tags, so tests add them and never release them one by one.
    Movie m{};
    ListBuilder lb{&m};
    ~MovieFixture() { swf_FreeTags(&m); }
    Tag *add(U16 id, const Bytes &data) { return lb.add(id, data); }
    FontPtr extract(int id)
    {
        // Starts as a bad non-null pointer so that success without a font is noticed: the call
        // returns 0 in that case too and has to store null itself. If it left the pointer alone,
        // the tests expecting no font would fail.
        Font *f = reinterpret_cast<Font *>(1);
        EXPECT_EQ(swf_FontExtract(&m, id, &f), 0);
        return FontPtr(f);
    }
};

// A brings its own bounds and B an all-zero box, so one font covers both the stored box and the
// one derived from the outline. A's stored box agrees with its 600 by 700 shape.
const std::vector<Glyph2> kAB = {{'A', 600, 700, 650, {0, -700, 600, 0}}, {'B', 500, 700, 560, {0, 0, 0, 0}}};

// ---------------------------------------------------------------------------

TEST(FontExtract, DefineFont2WithLayoutAndKerning)
{
    // Narrow and wide tables must give the same font, so every expectation below holds for both
    // passes. The extra flags 0x20 and 0x01 are what encoding 1 and style 1 are read from.
    for (bool wide : {false, true}) {
        MovieFixture mf;
        mf.add(TAG_DEFINEFONT2,
               define_font2(12, "Box", kAB, wide, wide, true, {{'A', 'B', -30}}, 0x20 | 0x01));
        FontPtr f = mf.extract(12);
        ASSERT_TRUE(f) << wide;
        EXPECT_EQ(f->id, 12);
        EXPECT_EQ(f->version, 2);
        EXPECT_STREQ(reinterpret_cast<char *>(f->name), "Box");
        EXPECT_EQ(f->style, 1);
        EXPECT_EQ(f->encoding, 1);
        EXPECT_EQ(codes(f.get()), (std::vector<int>{'A', 'B'}));
        EXPECT_EQ(f->maxascii, 256);
        EXPECT_EQ(f->ascii2glyph['B'], 1);
        EXPECT_EQ(advances(f.get()), (std::vector<int>{650, 560}));
        ASSERT_TRUE(f->layout);
        EXPECT_EQ(f->layout->ascent, 800);
        EXPECT_EQ(f->layout->descent, 200);
        // From line to line: ascent, descent and the tag's leading.
        EXPECT_EQ(f->layout->leading, 1100);
        EXPECT_EQ(f->layout->bounds[0], (Rect{0, -700, 600, 0}));
        // An all-zero box is taken from the outline.
        EXPECT_EQ(f->layout->bounds[1], (Rect{0, -700, 500, 0}));
        ASSERT_EQ(f->layout->kerningcount, 1);
        EXPECT_EQ(f->layout->kerning[0].char1, 'A');
        EXPECT_EQ(f->layout->kerning[0].char2, 'B');
        EXPECT_EQ(f->layout->kerning[0].adjustment, -30);
        ASSERT_TRUE(f->glyph[1].shape);
        EXPECT_EQ(font_glyph_bounds(f->glyph[1].shape), (Rect{0, -700, 500, 0}));
    }
}

// A device font (no glyphs, the player's own outlines) as an authoring tool
// writes it comes without the code-table offset; as this library writes it,
// with one. Both read quietly, with their layout.
TEST(FontExtract, DeviceFontsWithoutGlyphs)
{
    const Bytes head = cat_bytes({u16(5), {0x80, 1, 5}, str("Arial"), u16(0)});
    const Bytes layout = cat_bytes({u16(900), u16(200), u16(0)});
    // With no glyphs, the word after the glyph count is either the code-table offset or already
    // the ascent. The offset is 2 here, the size of a table holding just that narrow entry,
    // whereas a layout starts with 900. Mistaking one for the other would shift the ascent and
    // descent checked below.
    const struct {
        const char *what;
        Bytes body;
        int ascent; // -1: no layout
    } cases[] = {
        {"no offset, a layout", cat_bytes({head, layout, u16(0)}), 900},
        {"no offset, a layout with kerning", cat_bytes({head, layout, u16(1), {'A', 'V'}, u16(-40)}), 900},
        {"an offset, a layout", cat_bytes({head, u16(2), layout, u16(0)}), 900},
        {"no offset, no layout", cat_bytes({u16(5), {0, 1, 5}, str("Arial"), u16(0)}), -1},
        {"an offset, no layout", cat_bytes({u16(5), {0, 1, 5}, str("Arial"), u16(0), u16(2)}), -1},
    };
    for (const auto &c : cases) {
        MovieFixture mf;
        mf.add(TAG_DEFINEFONT3, c.body);
        CaptureStderr();
        FontPtr f = mf.extract(5);
        // Reading the captured text also ends the capture, so this comes before the assertion that
        // could leave the test early.
        EXPECT_EQ(GetCapturedStderr(), "") << c.what;
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(f->numchars, 0) << c.what;
        EXPECT_STREQ(reinterpret_cast<char *>(f->name), "Arial") << c.what;
        EXPECT_EQ(f->layout ? f->layout->ascent : -1, c.ascent) << c.what;
        if (f->layout) {
            EXPECT_EQ(f->layout->descent, 200) << c.what;
        }
    }
}

// The code map has room for at least 256 codes and otherwise ends one past the highest code: 90
// and 255 both give 256, while 300 gives 301. The version follows the tag type.
TEST(FontExtract, CodeMapSizeAndVersion)
{
    struct Case {
        int code;
        U16 tag;
        int maxascii, version;
    } cases[] = {
        {90, TAG_DEFINEFONT2, 256, 2}, {300, TAG_DEFINEFONT3, 301, 3}, {255, TAG_DEFINEFONT2, 256, 2}};
    for (const Case &c : cases) {
        MovieFixture mf;
        // One byte cannot hold a code above 255, so the 300 case asks for wide codes and the
        // others stay narrow.
        mf.add(c.tag, define_font2(3, "", {{c.code, 100, 100, 100, {}}}, false, c.code > 255, false));
        FontPtr f = mf.extract(3);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->maxascii, c.maxascii) << c.code;
        EXPECT_EQ(f->version, c.version);
        EXPECT_EQ(f->ascii2glyph[c.code], 0);
        EXPECT_FALSE(f->layout);
    }
}

// DefineFont holds nothing but outlines, so the name, style and codes have to come from the info
// tag with the same id. Asking for id 0 accepts whichever font the movie has, and the result still
// reports its real id, 7.
TEST(FontExtract, DefineFontWithItsInfoFromAnyId)
{
    MovieFixture mf;
    Bytes a = box_shape(300, 400), b = box_shape(200, 100);
    // This table has no extra entry for codes, so its first offset tells the number of glyphs: 4
    // bytes of 2-byte offsets make 2 glyphs. The second offset skips the table and the first
    // shape.
    mf.add(TAG_DEFINEFONT, cat_bytes({u16(7), u16(4), u16(4 + static_cast<int>(a.size())), a, b}));
    // The info flags are laid out differently from those of DefineFont2: here 0x01 means wide
    // codes, and 0x02 with 0x04 give style 3. The euro sign needs the wide form and makes the map
    // 0x20AC + 1 entries long.
    mf.add(TAG_DEFINEFONTINFO,
           cat_bytes({u16(7), {4}, str("Info"), {0x20 | 0x04 | 0x02 | 0x01}, u16('x'), u16(0x20AC)}));
    FontPtr f = mf.extract(0);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, 7);
    EXPECT_EQ(f->version, 1);
    EXPECT_EQ(f->numchars, 2);
    EXPECT_STREQ(reinterpret_cast<char *>(f->name), "Info");
    EXPECT_EQ(f->style, 3);
    EXPECT_EQ(f->encoding, 1);
    EXPECT_EQ(codes(f.get()), (std::vector<int>{'x', 0x20AC}));
    EXPECT_EQ(f->maxascii, 0x20AD);
    EXPECT_EQ(f->ascii2glyph[0x20AC], 1);
    EXPECT_EQ(font_glyph_bounds(f->glyph[0].shape), (Rect{0, -400, 300, 0}));

    // DefineFontInfo2 carries the language; narrow codes.
    MovieFixture mf2;
    mf2.add(TAG_DEFINEFONT, cat_bytes({u16(7), u16(2), a}));
    // An empty name, flag 0x08 for encoding 2, the language byte 3, and then a one-byte code
    // because bit 0x01 is clear.
    mf2.add(TAG_DEFINEFONTINFO2, cat_bytes({u16(7), {0}, {0x08}, {3}, {'q'}}));
    FontPtr g = mf2.extract(7);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->language, 3);
    EXPECT_EQ(g->encoding, 2);
    EXPECT_EQ(codes(g.get()), (std::vector<int>{'q'}));
}

// A DefineFont2 already carries its name and codes. The info tag here has the same id and the
// right number of codes, so it could be applied, yet neither its name, its codes nor its style bit
// 0x02 may reach the font.
TEST(FontExtract, InfoForADefineFont2ChangesNothing)
{
    MovieFixture mf;
    mf.add(TAG_DEFINEFONT2, define_font2(5, "Two", kAB, true, true, false));
    mf.add(TAG_DEFINEFONTINFO, cat_bytes({u16(5), {3}, str("One"), {0x02}, {'y', 'z'}}));
    FontPtr f = mf.extract(5);
    ASSERT_TRUE(f);
    EXPECT_STREQ(reinterpret_cast<char *>(f->name), "Two");
    EXPECT_EQ(codes(f.get()), (std::vector<int>{'A', 'B'}));
    EXPECT_EQ(f->style, 0);
}

// A missing font is not an error: the call returns 0 and leaves null. Only a null movie or a null
// place for the result gives -1.
TEST(FontExtract, NoFontOfThatId)
{
    MovieFixture mf;
    mf.add(TAG_DEFINEFONT2, define_font2(5, "Two", kAB, true, true, false));
    EXPECT_FALSE(mf.extract(6));
    MovieFixture none;
    none.add(TAG_SHOWFRAME, {});
    EXPECT_FALSE(none.extract(0));
    Font *f = nullptr;
    EXPECT_EQ(swf_FontExtract(nullptr, 0, &f), -1);
    EXPECT_EQ(swf_FontExtract(&mf.m, 0, nullptr), -1);
}

TEST(FontExtract, AlignZonesAndGlyphNames)
{
    MovieFixture mf;
    // The zones and names that follow hold one entry per glyph in glyph order and refer to this
    // font by id 8.
    mf.add(TAG_DEFINEFONT3, define_font2(8, "Z", kAB, true, true, true));
    // Glyph 0: both axes; glyph 1: one pair of values and only the first axis.
    mf.add(TAG_DEFINEFONTALIGNZONES, cat_bytes({u16(8),
                                                {0x40},
                                                {2},
                                                u16(0x1111),
                                                u16(0x2222),
                                                u16(0x3333),
                                                u16(0x4444),
                                                {3},
                                                {1},
                                                u16(0x5555),
                                                u16(0),
                                                {1}}));
    // One name more than the font has glyphs. Names are matched by position, so the first two
    // belong to A and B and the third has no glyph to go to.
    mf.add(TAG_GLYPHNAMES,
           cat_bytes({u16(8), u16(3), str("alpha"), {0}, str("beta"), {0}, str("gamma"), {0}}));
    FontPtr f = mf.extract(8);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->alignzone_flags, 0x40);
    ASSERT_TRUE(f->alignzones);
    const AlignZone &z0 = f->alignzones[0], &z1 = f->alignzones[1];
    EXPECT_EQ(std::vector<int>({z0.x, z0.y, z0.dx, z0.dy}),
              (std::vector<int>{0x1111, 0x2222, 0x3333, 0x4444}));
    // Values are stored in the order x, y, dx, dy, followed by a byte with one bit per axis. Glyph
    // 1 has a single pair, so dx and dy remain at 0xFFFF, the mark for no value. Its y was given
    // as 0 but also reads 0xFFFF, since the axis byte 1 names only the first axis.
    EXPECT_EQ(std::vector<int>({z1.x, z1.y, z1.dx, z1.dy}),
              (std::vector<int>{0x5555, 0xFFFF, 0xFFFF, 0xFFFF}));
    ASSERT_TRUE(f->glyphnames);
    EXPECT_STREQ(f->glyphnames[0], "alpha");
    EXPECT_STREQ(f->glyphnames[1], "beta");
}

// Odd zone data is reported on stderr and the font is still extracted, with 0xFFFF in the fields
// that were not accepted. The second case supplies a zone for glyph 0 alone, and the exact
// comparison also requires that the missing zone of glyph 1 adds no further text.
TEST(FontExtract, AlignZoneMessages)
{
    struct Case {
        Bytes zones;
        const char *message;
        int x0, dx0;
    } cases[] = {
        {{3, 0, 0, 0, 0, 0, 0, 0}, "jalswf: Can't parse alignzone tags with 3 zones", 0xFFFF, 0xFFFF},
        // No first axis, but values for it.
        {cat_bytes({{2}, u16(0x10), u16(0), u16(0x20), u16(0x30), {2}}),
         "Warning: weird combination of alignzone bits and values (2 x:0010-0020 y:0000-0030)\n", 0xFFFF,
         0xFFFF},
    };
    for (const Case &c : cases) {
        MovieFixture mf;
        mf.add(TAG_DEFINEFONT3, define_font2(8, "Z", kAB, true, true, true));
        mf.add(TAG_DEFINEFONTALIGNZONES, cat_bytes({u16(8), {0}, c.zones}));
        CaptureStderr();
        FontPtr f = mf.extract(8);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->alignzones[0].x, c.x0);
        EXPECT_EQ(f->alignzones[0].dx, c.dx0);
    }
}

// Tags are reported in movie order, one call for each font or info tag, so id 2 appears twice:
// first without a name from its DefineFont, then as "Bar" from the info tag. The frame tag is not
// counted.
TEST(FontExtract, EnumeratesFontTagsWithTheirNames)
{
    MovieFixture mf;
    mf.add(TAG_DEFINEFONT, cat_bytes({u16(2), u16(2), box_shape(10, 10)}));
    mf.add(TAG_DEFINEFONT2, define_font2(3, "Foo", kAB, false, false, false));
    mf.add(TAG_DEFINEFONTINFO, cat_bytes({u16(2), {3}, str("Bar"), {0}, {'a'}}));
    mf.add(TAG_SHOWFRAME, {});
    std::vector<std::string> seen;
    // The lambda captures nothing, as it has to convert to a plain function pointer; the list
    // travels through the last argument and arrives as self. Without a callback the tags are
    // merely counted.
    int n = swf_FontEnumerate(
        &mf.m,
        [](void *self, U16 id, U8 *name) {
            static_cast<std::vector<std::string> *>(self)->push_back(std::to_string(id) + ":" +
                                                                     reinterpret_cast<char *>(name));
        },
        &seen);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"2:", "3:Foo", "2:Bar"}));
    EXPECT_EQ(swf_FontEnumerate(&mf.m, nullptr, nullptr), 3);
    EXPECT_EQ(swf_FontEnumerate(nullptr, nullptr, nullptr), -1);
}

// A DefineText body: font 7 at height 1024, glyph bits 4, advance bits 10.
Bytes define_text(U16 tagid, int fontid, const std::vector<std::pair<int, int>> &glyphs, int gbits = 4,
                  int abits = 10)
{
    // Text id, an empty box and an identity matrix, then the two bit widths. Flag byte 0x8D opens
    // a record with a font, a colour and an x offset but no y offset, which is why y reads 0
    // later.
    Bytes out = cat_bytes({u16(1),
                           BitString().field(0, 5).bytes(),
                           BitString().raw("000").field(0, 5).bytes(),
                           {static_cast<uint8_t>(gbits), static_cast<uint8_t>(abits)},
                           {0x8D},
                           u16(fontid),
                           {1, 2, 3}});
    // Colours in DefineText2 have a fourth byte, the alpha. It must directly follow the three
    // colour bytes, before the x offset.
    if (tagid == TAG_DEFINETEXT2)
        out.push_back(200);
    out = cat_bytes({out, u16(100), u16(1024), {static_cast<uint8_t>(glyphs.size())}});
    BitString b;
    // Index and advance pairs are packed without gaps and only the whole run is padded to a byte.
    // The zero byte after it ends the list of records.
    for (auto [g, a] : glyphs)
        b.field(g, gbits).field(a, abits);
    return cat_bytes({out, b.bytes(), {0}});
}

TEST(FontExtract, TextRecordsWalked)
{
    MovieFixture mf;
    Tag *t = mf.add(TAG_DEFINETEXT2, define_text(TAG_DEFINETEXT2, 7, {{1, 30}, {0, -12}, {15, 5}}));
    struct Seen {
        std::vector<int> glyphs, xpos;
        int fontid = 0, size = 0, x = 0, y = 0;
        RGBA colour{};
    } seen;
    swf_ParseDefineText(
        t,
        [](void *self, int *glyphs, int *xpos, int count, int fontid, int size, int x, int y, RGBA *colour) {
            Seen *s = static_cast<Seen *>(self);
            // The values are copied out, so the checks after the walk do not rely on the arrays
            // handed to the callback.
            s->glyphs.assign(glyphs, glyphs + count);
            s->xpos.assign(xpos, xpos + count);
            s->fontid = fontid;
            s->size = size;
            s->x = x;
            s->y = y;
            s->colour = *colour;
        },
        &seen);
    EXPECT_EQ(seen.glyphs, (std::vector<int>{1, 0, 15}));
    // Positions are running sums of the advances before each glyph: 0, then 30, then 30 - 12 = 18.
    // The negative step shows that advances are read as signed.
    EXPECT_EQ(seen.xpos, (std::vector<int>{0, 30, 18}));
    EXPECT_EQ(seen.fontid, 7);
    EXPECT_EQ(seen.size, 1024);
    EXPECT_EQ(seen.x, 100);
    EXPECT_EQ(seen.y, 0);
    EXPECT_EQ(seen.colour.a, 200);

    // Flag 1 prints the codes; flag 2 takes the advances of glyphs the font has.
    FontPtr f(make_font({{'h', 0, 10, 10}, {'i', 0, 10, 10}}, 1));
    // The text record names font 7, so the model font takes that id. It has only two glyphs, which
    // leaves index 15 without a match: it prints nothing and sets no advance.
    f->id = 7;
    CaptureStdout();
    EXPECT_EQ(swf_TextPrintDefineText(t, f.get()), 0);
    EXPECT_EQ(GetCapturedStdout(), "ih\n");
    swf_FontExtract_DefineText(7, f.get(), t, 2);
    // Text advances are scaled from the text height to font units, 20480 / 1024 = 20 here, so 30
    // becomes 600 for glyph 1 and -12 becomes -240 for glyph 0.
    EXPECT_EQ(advances(f.get()), (std::vector<int>{-240, 600}));
    Tag *other = mf.add(TAG_DEFINESHAPE, {});
    EXPECT_EQ(swf_TextPrintDefineText(other, f.get()), -1);
}

// DefineFont stores no advances, so extraction takes them from texts in the same movie that use
// the font. At height 1024 the factor is 20: 17 gives 340 and 22 gives 440.
TEST(FontExtract, AdvancesFromTextsForFontsWithoutLayout)
{
    MovieFixture mf;
    Bytes a = box_shape(300, 400);
    mf.add(TAG_DEFINEFONT, cat_bytes({u16(7), u16(4), u16(4 + static_cast<int>(a.size())), a, a}));
    mf.add(TAG_DEFINETEXT, define_text(TAG_DEFINETEXT, 7, {{0, 17}, {1, 22}}));
    FontPtr f = mf.extract(7);
    ASSERT_TRUE(f);
    EXPECT_EQ(advances(f.get()), (std::vector<int>{340, 440}));
}

TEST(FontExtract, FlashtypeTextsFeedThePairStatistics)
{
    MovieFixture mf;
    mf.add(TAG_DEFINEFONT3, define_font2(7, "P", kAB, true, true, true));
    // Advance 650 units at height 1024 moves the pen 650 * 1024 / 20480 = 32
    // twips; 0 -> 1 at 30 is a pair, 1 -> 0 at 500 is too far away.
    mf.add(TAG_DEFINETEXT, define_text(TAG_DEFINETEXT, 7, {{0, 30}, {1, 470}, {0, 0}}));
    FontPtr f = mf.extract(7);
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->use);
    // Glyph 0 occurs twice in the text but counts once.
    EXPECT_EQ(f->use->used_glyphs, 2);
    EXPECT_EQ(f->use->smallest_size, 1024);
    EXPECT_EQ(f->use->num_pairs, 1);
    // The result is the pair's place in the list, starting at 1, and not how often it occurred.
    EXPECT_EQ(swf_FontUseGetPair(f.get(), 0, 1), 1);
}

TEST(FontExtract, DamagedTagsStayInBounds)
{
    // Glyph counts far beyond the data, offsets past the end, a glyph index
    // beyond the font, bit widths beyond 32.
    MovieFixture mf;
    // The flags promise a layout, wide offsets and wide codes for 65535 glyphs, but the data ends
    // after a single offset.
    mf.add(TAG_DEFINEFONT2, cat_bytes({u16(1), {0x8C, 0, 0}, u16(0xFFFF), u32(0xFFFFFF00)}));
    // Taken at its word, the first offset 0xFFFE would mean 32767 glyphs.
    mf.add(TAG_DEFINEFONT, cat_bytes({u16(2), u16(0xFFFE)}));
    mf.add(TAG_DEFINETEXT, define_text(TAG_DEFINETEXT, 2, {{15, 1}, {9, 1}}));
    mf.add(TAG_DEFINETEXT, define_text(TAG_DEFINETEXT, 2, {{3, 1}}, 200, 255));
    mf.add(TAG_DEFINEFONTALIGNZONES, cat_bytes({u16(1), {0}, {2}}));
    // The only name lacks its closing zero, so reading it must stop at the end of the tag.
    mf.add(TAG_GLYPHNAMES, cat_bytes({u16(1), u16(0xFFFF), str("x")}));
    // Messages are captured and dropped; the test requires only that both calls succeed and give a
    // font with at most one glyph.
    CaptureStderr();
    FontPtr f = mf.extract(1);
    FontPtr g = mf.extract(2);
    GetCapturedStderr();
    ASSERT_TRUE(f);
    EXPECT_LE(f->numchars, 1);
    ASSERT_TRUE(g);
    EXPECT_LE(g->numchars, 1);
}

// A font file is recognised by the id of its font: the same movie is written with SWF_FONTFILE_ID
// and with 5, and just the first can be read back. A file that is no movie gives null and a
// message, and a null path gives null.
TEST(FontExtract, ReadFontTakesTheFontOfSwfFontFiles)
{
    testutil::TempDir dir;
    for (int id : {SWF_FONTFILE_ID, 5}) {
        Movie m{};
        m.fileVersion = 8;
        m.movieSize = {0, 0, 2000, 2000};
        ListBuilder lb(&m);
        lb.add(TAG_DEFINEFONT2, define_font2(id, "File", kAB, true, true, true));
        lb.add(TAG_END, {});
        std::string path = dir.file("font" + std::to_string(id) + ".swf");
        ASSERT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
        // The tags are released before reading, so whatever the font contains must have come from
        // the file.
        swf_FreeTags(&m);
        FontPtr f(swf_ReadFont(path.c_str()));
        EXPECT_EQ(bool(f), id == SWF_FONTFILE_ID) << id;
        if (f) {
            EXPECT_STREQ(reinterpret_cast<char *>(f->name), "File");
            EXPECT_EQ(codes(f.get()), (std::vector<int>{'A', 'B'}));
            EXPECT_TRUE(f->layout);
        }
    }
    std::string junk = dir.file("junk.swf");
    testutil::write_file(junk, "not a movie");
    CaptureStderr();
    EXPECT_FALSE(swf_ReadFont(junk.c_str()));
    EXPECT_EQ(GetCapturedStderr(), junk + " is not a valid SWF font file or contains errors.\n");
    EXPECT_FALSE(swf_ReadFont(nullptr));
}

} // namespace
