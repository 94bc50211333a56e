// Font and text tag bodies: DefineFont2/3, DefineFont, DefineFontInfo,
// static text records, DefineEditText, text measured and drawn.
#include "fonttest.h"
#include "swftest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace fonttest;
using namespace swftest;

namespace
{

struct TagDeleter {
    void operator()(Tag *t) const { free_tag(t); }
};
using TagPtr = std::unique_ptr<Tag, TagDeleter>;

TagPtr new_tag(U16 id)
{
    return TagPtr(swf_InsertTag(nullptr, id));
}

// The outline goes through the library's own shape writer into a scratch tag. Expected bodies are
// built from these bytes, so the tests check where a glyph lands, not how shapes are encoded.
Bytes shape_bytes(const Shape *s)
{
    TagPtr t = new_tag(TAG_DEFINESHAPE);
    swf_SetSimpleShape(t.get(), s);
    return tag_bytes(t.get());
}

// ---------------------------------------------------------------------------
// DefineFont2 and DefineFont3

TEST(FontDefine2, WritesTheWholeBody)
{
    FontPtr f(make_font({{'A', 900, 800, 700}, {'B', 500, 0, 0, false}}));
    f->id = 7;
    Rect *b = swf_FontAddLayout(f.get(), 700, 200, 33);
    // The box of A and the leading of 33 are set but must not come back: the expected body has 0
    // for the leading and one zero byte per glyph for the bounds.
    b[0] = Rect{0, -700, 800, 0};
    f->layout->kerning = static_cast<KerningPair *>(jal_calloc(sizeof(KerningPair)));
    f->layout->kerningcount = 1;
    f->layout->kerning[0] = KerningPair{'A', 'B', -40};
    TagPtr t = new_tag(TAG_DEFINEFONT2);
    EXPECT_EQ(swf_FontSetDefine2(t.get(), f.get()), 0);

    Bytes glyph = shape_bytes(f->glyph[0].shape);
    // Two glyphs and the code table behind them make 3 * 4 = 12 bytes of offsets, counted from the
    // start of the offset table. The glyph without outline takes two bytes, so the codes begin at
    // 12 + size of A + 2.
    U32 first = 12; // three U32 offsets
    Bytes expected = cat_bytes({u16(7),
                                {0xAC, 0, 5, 'T', 'e', 's', 't', 0},
                                u16(2),
                                u32(first),
                                u32(first + static_cast<U32>(glyph.size())),
                                u32(first + static_cast<U32>(glyph.size()) + 2),
                                glyph,
                                // a glyph without outline: index widths 0 and the end record
                                {0, 0},
                                u16('A'),
                                u16('B'),
                                // ascent, descent, leading 0, advances, empty bounds, kerning
                                u16(700),
                                u16(200),
                                u16(0),
                                u16(900),
                                u16(500),
                                {0, 0},
                                u16(1),
                                u16('A'),
                                u16('B'),
                                u16(-40)});
    EXPECT_EQ(tag_bytes(t.get()), expected);
}

TEST(FontDefine2, FlagsFromStyleEncodingAndLayout)
{
    // 0x0C is set in each case and a layout adds 0x80. The style fills the low two bits; the
    // encodings 1, 2 and 4 become 0x20, 0x10 and 0x40. Style 2 with encoding 2 and a layout is
    // 0x0C | 0x02 | 0x10 | 0x80 = 0x9E.
    struct Case {
        U8 style, encoding;
        bool layout;
        int flags;
    } cases[] = {
        {0, 0, false, 0x0C}, {0, 0, true, 0x8C}, {1, 1, false, 0x2D}, {2, 2, true, 0x9E}, {3, 4, false, 0x4F},
    };
    for (const Case &c : cases) {
        FontPtr f(make_font({{'A', 900, 800, 700}}));
        f->style = c.style;
        f->encoding = c.encoding;
        if (c.layout)
            swf_FontAddLayout(f.get(), 0, 0, 0);
        TagPtr t = new_tag(TAG_DEFINEFONT3);
        swf_FontSetDefine2(t.get(), f.get());
        EXPECT_EQ(t->data[2], c.flags) << "style " << int(c.style) << " encoding " << int(c.encoding);
    }
}

TEST(FontDefine2, OffsetTableAndNames)
{
    FontPtr f(make_font({{'A', 900, 800, 700}, {'B', 900, 800, 700}, {'C', 900, 800, 700}}, 3, nullptr));
    TagPtr t = new_tag(TAG_DEFINEFONT3);
    swf_FontSetDefine2(t.get(), f.get());
    // No name: length 1 and the NUL; then three glyphs and four offsets.
    EXPECT_EQ(Bytes(t->data + 3, t->data + 7), (Bytes{0, 1, 0, 3}));
    EXPECT_EQ(Bytes(t->data + 8, t->data + 12), u32(16));

    // A name of more than 254 bytes is cut so that its length byte holds.
    std::string longname(300, 'n');
    jal_free(f->name);
    f->name = reinterpret_cast<U8 *>(strdup(longname.c_str()));
    TagPtr t2 = new_tag(TAG_DEFINEFONT3);
    swf_FontSetDefine2(t2.get(), f.get());
    // 254 letters and the NUL make 255, the most that one byte can hold. The name starts at byte
    // 5, so its NUL sits at 5 + 254 = 259.
    EXPECT_EQ(t2->data[4], 255);
    EXPECT_EQ(t2->data[4 + 255], 0);
}

// ---------------------------------------------------------------------------
// DefineFont and DefineFontInfo

TEST(FontDefine1, OffsetsOverTheGlyphsWithShapes)
{
    // B has no outline and gets no offset, unlike in DefineFont2. The U16 offsets of A and C fill
    // 4 bytes, so A starts at 4 and C at 4 plus the size of A.
    FontPtr f(make_font({{'A', 900, 800, 700}, {'B', 500, 0, 0, false}, {'C', 900, 400, 300}}));
    f->id = 3;
    TagPtr t = new_tag(TAG_DEFINEFONT);
    EXPECT_EQ(swf_FontSetDefine(t.get(), f.get()), 0);
    Bytes a = shape_bytes(f->glyph[0].shape), c = shape_bytes(f->glyph[2].shape);
    EXPECT_EQ(tag_bytes(t.get()), cat_bytes({u16(3), u16(4), u16(4 + static_cast<int>(a.size())), a, c}));

    // A font without any outline still gets a body, the id (0 here) and one zero word, along with
    // the warning.
    FontPtr empty(make_font({{'B', 500, 0, 0, false}}));
    TagPtr e = new_tag(TAG_DEFINEFONT);
    CaptureStderr();
    swf_FontSetDefine(e.get(), empty.get());
    EXPECT_EQ(GetCapturedStderr(), "jalswf: warning: Font is empty\n");
    EXPECT_EQ(tag_bytes(e.get()), cat_bytes({u16(0), u16(0)}));
    EXPECT_EQ(swf_FontSetDefine(nullptr, f.get()), -1);
}

TEST(FontInfo, WideCodesWhenAnyCodeNeedsThem)
{
    // 0x20 comes from the encoding and 0x01 is added when codes take two bytes. 255 is the last
    // code that fits in one; a single 0x20AC widens the whole list, A included.
    struct Case {
        std::vector<GlyphSpec> glyphs;
        int flags;
        Bytes codes;
    } cases[] = {
        {{{'A', 900, 800, 700}, {255, 900, 800, 700}}, 0x20, {'A', 255}},
        {{{'A', 900, 800, 700}, {0x20AC, 900, 800, 700}}, 0x21, cat_bytes({u16('A'), u16(0x20AC)})},
        // Only glyphs with outlines are listed, and only they decide.
        {{{'A', 900, 800, 700}, {0x20AC, 900, 0, 0, false}}, 0x20, {'A'}},
    };
    for (const Case &c : cases) {
        FontPtr f(make_font(c.glyphs, 1, "Ab"));
        f->id = 9;
        TagPtr t = new_tag(TAG_DEFINEFONTINFO);
        EXPECT_EQ(swf_FontSetInfo(t.get(), f.get()), 0);
        EXPECT_EQ(tag_bytes(t.get()),
                  cat_bytes({u16(9), {2, 'A', 'b', static_cast<uint8_t>(c.flags)}, c.codes}));
    }

    // More than 255 glyphs.
    std::vector<GlyphSpec> many;
    // The codes 0 to 255 each fit in one byte, so only the number of glyphs can force wide codes
    // here.
    for (int i = 0; i < 256; i++)
        many.push_back({static_cast<U16>(i), 10, 10, 10});
    FontPtr f(make_font(many, 1, nullptr));
    f->style = 3;
    f->encoding = 2;
    TagPtr t = new_tag(TAG_DEFINEFONTINFO);
    swf_FontSetInfo(t.get(), f.get());
    EXPECT_EQ(t->data[2], 0); // no name
    // Style 3 and encoding 2 account for 0x02, 0x04 and 0x08, and 0x01 marks the wide codes. The
    // bits lie in other places than in DefineFont2, where style 3 is 0x03.
    EXPECT_EQ(t->data[3], 0x02 | 0x04 | 0x08 | 0x01);
    EXPECT_EQ(t->len, 4u + 2 * 256);
}

// ---------------------------------------------------------------------------
// Static text

// What the text-record walker reports of a DefineText body.
struct Record {
    int fontid, size, x, y;
    std::vector<int> glyphs, xpos;
};

std::vector<Record> records(Tag *tag)
{
    std::vector<Record> out;
    swf_ParseDefineText(
        tag,
        [](void *self, int *glyphs, int *xpos, int count, int fontid, int size, int x, int y, RGBA *) {
            // Both arrays are copied into the record, so it does not depend on the walker's
            // buffers after the callback returns.
            static_cast<std::vector<Record> *>(self)->push_back({fontid, size, x, y,
                                                                 std::vector<int>(glyphs, glyphs + count),
                                                                 std::vector<int>(xpos, xpos + count)});
        },
        &out);
    return out;
}

// Style bytes of the records, in order, from the start of the records.
std::vector<int> style_bytes(Tag *t)
{
    // Steps over the header: the U16 id, the bounds, the matrix, then the bit widths of glyph
    // index and advance. The bounds can end inside a byte, so the reader is aligned before the
    // matrix.
    swf_SetTagPos(t, 2);
    swf_GetRect(t, nullptr);
    swf_ResetReadBits(t);
    swf_GetMatrix(t, nullptr);
    int gbits = swf_GetU8(t);
    int abits = swf_GetU8(t);
    std::vector<int> out;
    for (;;) {
        int style = swf_GetU8(t);
        if (!style)
            return out;
        out.push_back(style);
        // Skips the fields announced by the style bits: 8 is font id and size (2 + 2 bytes), 4 the
        // colour (3 or 4 bytes by tag type), 1 and 2 the x and y words. Only the sum matters, so
        // their order is ignored: 0x8C in DefineText2 is 2 + 4 + 2 = 8 bytes.
        swf_GetBlock(t, nullptr,
                     ((style & 8) ? 2 : 0) + ((style & 4) ? (t->id == TAG_DEFINETEXT2 ? 4 : 3) : 0) +
                         ((style & 1) ? 2 : 0) + ((style & 2) ? 2 : 0) + ((style & 8) ? 2 : 0));
        int n = swf_GetU8(t);
        // Index and advance pairs are packed without gaps, but the next record starts on a whole
        // byte, hence the reset after them.
        swf_GetBits(t, n * (gbits + abits));
        swf_ResetReadBits(t);
    }
}

// The leading of 1200 is the line step at size 100 in the tests below. y grows downwards and the
// boxes stand on the baseline, so ymin is negative and ymax 0.
FontPtr text_font(int version = 2)
{
    FontPtr f(make_font({{'a', 1000, 800, 600}, {'b', 900, 700, 700}, {' ', 500, 0, 0}}, version));
    f->id = 4;
    Rect *b = swf_FontAddLayout(f.get(), 700, 200, 1200);
    b[0] = Rect{0, -600, 800, 0};
    b[1] = Rect{0, -700, 700, 0};
    return f;
}

TEST(StaticText, LongLinesAreCutAt127Glyphs)
{
    FontPtr f = text_font();
    TagPtr t = new_tag(TAG_DEFINETEXT2);
    // The caller writes the id of the text first; swf_SetDefineText puts the rest of the body
    // behind it.
    swf_SetU16(t.get(), 1);
    RGBA red = {255, 255, 0, 0};
    Rect r = swf_SetDefineText(t.get(), f.get(), &red, std::string(200, 'a').c_str(), 100);
    // The last of the 200 letters begins after 199 advances of 1000, and its box is 800 wide.
    EXPECT_EQ(r, (Rect{0, -600, 199 * 1000 + 800, 0}));
    std::vector<Record> recs = records(t.get());
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].glyphs.size(), 127u);
    EXPECT_EQ(recs[1].glyphs.size(), 73u);
    EXPECT_EQ(recs[1].x, 127000); // the pen goes on
    EXPECT_EQ(recs[0].size, 1024);
    EXPECT_EQ(recs[0].fontid, 4);
    // Font, colour, and neither x nor y in both.
    EXPECT_EQ(style_bytes(t.get()), (std::vector<int>{0x8C, 0x8C}));
}

TEST(StaticText, LineEndsStartNewRecords)
{
    // CR, LF and CR LF each count as one line end. An empty line keeps a record without glyphs, so
    // there is one record per line, and the empty text has a single one.
    struct Case {
        const char *text;
        int size;
        std::vector<int> counts; // glyphs per record
        std::vector<int> ys;
    } cases[] = {
        {"a\nb", 100, {1, 1}, {0, 1200}},
        {"a\r\nb", 100, {1, 1}, {0, 1200}},
        {"a\rb", 100, {1, 1}, {0, 1200}},
        {"a\n\nb", 100, {1, 0, 1}, {0, 1200, 2400}},
        // Line spacing grows with the size.
        {"a\nb", 50, {1, 1}, {0, 600}},
        {"a\nb", 200, {1, 1}, {0, 2400}},
        {"", 100, {0}, {0}},
    };
    for (const Case &c : cases) {
        FontPtr f = text_font();
        TagPtr t = new_tag(TAG_DEFINETEXT);
        swf_SetU16(t.get(), 1);
        Rect r = swf_SetDefineText(t.get(), f.get(), nullptr, c.text, c.size);
        std::vector<Record> recs = records(t.get());
        std::vector<int> counts, ys;
        for (const Record &rec : recs) {
            counts.push_back(static_cast<int>(rec.glyphs.size()));
            ys.push_back(rec.y);
            EXPECT_EQ(rec.x, 0) << c.text;
        }
        EXPECT_EQ(counts, c.counts) << c.text;
        EXPECT_EQ(ys, c.ys) << c.text;
        // The bounds reach down to the glyphs of the last line.
        if (c.ys.back()) {
            EXPECT_EQ(r.ymax, c.ys.back()) << c.text;
        }
    }
    // The second record of a\nb carries x = 0 and y.
    FontPtr f = text_font();
    TagPtr t = new_tag(TAG_DEFINETEXT);
    swf_SetU16(t.get(), 1);
    swf_SetDefineText(t.get(), f.get(), nullptr, "a\nb", 100);
    // No colour is passed, so bit 4 is missing from both: 0x88 is the font alone, and 0x8B adds 1
    // for x and 2 for y.
    EXPECT_EQ(style_bytes(t.get()), (std::vector<int>{0x88, 0x8B}));
}

TEST(StaticText, WithoutLayoutTheBoundsAreAGuess)
{
    // There are neither boxes nor a leading to work from, so the bounds are a plain square and the
    // line step equals the size, 100.
    FontPtr f(make_font({{'a', 1000, 800, 600}}));
    TagPtr t = new_tag(TAG_DEFINETEXT);
    swf_SetU16(t.get(), 1);
    CaptureStderr();
    Rect r = swf_SetDefineText(t.get(), f.get(), nullptr, "a\na", 100);
    EXPECT_EQ(GetCapturedStderr(), "No layout information- can't compute text bbox accurately");
    EXPECT_EQ(r, (Rect{0, 0, 20480, 20480}));
    std::vector<Record> recs = records(t.get());
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].y, 100);
}

TEST(StaticText, FlashtypeUnitsAreTwentiethsOfTwips)
{
    FontPtr f = text_font(3);
    for (int i = 0; i < 3; i++)
        f->glyph[i].advance = static_cast<S16>(f->glyph[i].advance * 20 / 2);
    f->layout->bounds[0] = Rect{0, -12000, 16000, 0};
    f->layout->leading = 24000;
    TagPtr t = new_tag(TAG_DEFINETEXT2);
    swf_SetU16(t.get(), 1);
    // Units are divided by 20 and doubled for size 200: the top of -12000 becomes -1200, the right
    // edge of 16000 becomes 1600 behind one advance of 1000, and the leading of 24000 becomes
    // 2400.
    Rect r = swf_SetDefineText(t.get(), f.get(), nullptr, "aa\na", 200);
    // advance 10000 units = 500 twips at 100%, 1000 at 200%
    EXPECT_EQ(r, (Rect{0, -1200, 1000 + 1600, 2400}));
    std::vector<Record> recs = records(t.get());
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].xpos, (std::vector<int>{0, 1000}));
    EXPECT_EQ(recs[1].y, 2400);
}

TEST(StaticText, BitWidthsCoverEveryGlyph)
{
    FontPtr f(make_font({{'a', 1000, 10, 10}, {'b', 10, 10, 10}, {'c', 10, 10, 10}, {'d', -300, 10, 10}}));
    U8 gbits = 99, abits = 99;
    const U8 *text = reinterpret_cast<const U8 *>("ab");
    EXPECT_EQ(swf_TextCountBits(f.get(), text, 2000, &gbits, &abits), 0);
    // a and b are glyphs 0 and 1 and need one bit, c is glyph 2 and needs two. Advances carry a
    // sign bit: 1000 takes 10 + 1 bits, and 10 doubled by scale 4000 is 20, which takes 5 + 1. The
    // starting values of 99 are replaced, not widened.
    EXPECT_EQ(gbits, 1);
    EXPECT_EQ(abits, 11); // 1000 as a signed field
    EXPECT_EQ(swf_TextCountBitsUTF8(f.get(), reinterpret_cast<const U8 *>("c"), 4000, &gbits, &abits), 0);
    EXPECT_EQ(gbits, 2);
    EXPECT_EQ(abits, 6); // 20
    EXPECT_EQ(swf_TextCountBits(f.get(), text, 2000, nullptr, nullptr), -1);
    EXPECT_EQ(swf_TextCountBits(nullptr, text, 2000, &gbits, &abits), -1);
    // A glyph advance of 1000 at scale 2000 is written as 1000.
    TagPtr t = new_tag(TAG_DEFINETEXT);
    EXPECT_EQ(swf_TextSetCharRecord(t.get(), f.get(), reinterpret_cast<const U8 *>("a"), 2000, 1, 11), 0);
    EXPECT_EQ(tag_bytes(t.get()), BitString().byte(1).field(0, 1).field(1000, 11).bytes());
    CaptureStderr();
    swf_TextSetCharRecord2(t.get(), f.get(), reinterpret_cast<const U8 *>("a"), 2000, 1, 11, "latin9");
    EXPECT_EQ(GetCapturedStderr(), "Unknown encoding: latin9");
}

TEST(StaticText, StyleRecordPositions)
{
    // A position of 0 is left out of the record, and INT_MIN asks for a written 0. Values beyond
    // 16 bits are warned about and keep their low 16 bits: 40000 is 0x9C40, and -40000 leaves
    // 0x63C0, both written low byte first.
    struct Case {
        int x, y;
        Bytes expected;
        const char *message;
    } cases[] = {
        {0, 0, {0x88, 4, 0, 0, 4}, ""},
        {INT_MIN, 0, {0x89, 4, 0, 0, 0, 0, 4}, ""},
        {-5, INT_MIN, {0x8B, 4, 0, 0xFB, 0xFF, 0, 0, 0, 4}, ""},
        {40000, 0, {0x89, 4, 0, 0x40, 0x9C, 0, 4}, "Warning: Horizontal char position overflow: 40000\n"},
        {0, -40000, {0x8A, 4, 0, 0xC0, 0x63, 0, 4}, "Warning: Vertical char position overflow: -40000\n"},
    };
    for (const Case &c : cases) {
        FontPtr f = text_font();
        TagPtr t = new_tag(TAG_DEFINETEXT);
        CaptureStderr();
        EXPECT_EQ(swf_TextSetInfoRecord(t.get(), f.get(), 1024, nullptr, c.x, c.y), 0);
        EXPECT_EQ(GetCapturedStderr(), c.message);
        EXPECT_EQ(tag_bytes(t.get()), c.expected) << c.x << " " << c.y;
    }
    // Colours: RGB in DefineText, RGBA in DefineText2.
    RGBA c = {0x40, 1, 2, 3};
    TagPtr t1 = new_tag(TAG_DEFINETEXT), t2 = new_tag(TAG_DEFINETEXT2);
    // Without a font the size goes unwritten too. RGBA holds alpha first in memory, 0x40 here,
    // while DefineText2 has it last.
    swf_TextSetInfoRecord(t1.get(), nullptr, 0, &c, 0, 0);
    swf_TextSetInfoRecord(t2.get(), nullptr, 0, &c, 0, 0);
    EXPECT_EQ(tag_bytes(t1.get()), (Bytes{0x84, 1, 2, 3}));
    EXPECT_EQ(tag_bytes(t2.get()), (Bytes{0x84, 1, 2, 3, 0x40}));
    EXPECT_EQ(swf_TextSetInfoRecord(nullptr, nullptr, 0, nullptr, 0, 0), -1);
}

// ---------------------------------------------------------------------------
// Edit text

TEST(EditText, PresenceBitsComeFromTheArguments)
{
    // No text, length limit or layout is given, so 0x8000, 0x0200 and 0x0020 are cleared from the
    // caller's 0xFFFF. The missing variable name still takes its NUL.
    RGBA c = {255, 1, 2, 3};
    Rect box = {0, 0, 2000, 400};
    TagPtr t = new_tag(TAG_DEFINEEDITTEXT);
    // Every bit of the caller: only the ones that are not presence bits stay.
    swf_SetEditText(t.get(), 0xFFFF, box, nullptr, &c, 0, 5, 240, nullptr, nullptr);
    // 2000 needs 11 bits and a sign, so each edge takes 12. The tag has xmin, xmax, ymin, ymax,
    // whereas Rect lists both minima first.
    Bytes rect = BitString().field(12, 5).field(0, 12).field(2000, 12).field(0, 12).field(400, 12).bytes();
    // 0x785F, with has-font and has-colour
    EXPECT_EQ(tag_bytes(t.get()), cat_bytes({rect, {0x7D, 0x5F}, u16(5), u16(240), {1, 2, 3, 255}, {0}}));

    // The arguments are turned round: text, length limit and layout are given, font and colour are
    // not. 0x8000, 0x0200 and 0x0020 join the border bit to give 0x8228, the height is dropped
    // along with the font, and the variable name precedes the text.
    EditTextLayout layout = {2, 1, 2, 3, 4};
    TagPtr t2 = new_tag(TAG_DEFINEEDITTEXT);
    swf_SetEditText(t2.get(), ET_BORDER, box, "hi", nullptr, 40000, 0, 240, &layout, "v");
    EXPECT_EQ(
        tag_bytes(t2.get()),
        cat_bytes(
            {rect, {0x82, 0x28}, u16(40000), {2}, u16(1), u16(2), u16(3), u16(4), {'v', 0, 'h', 'i', 0}}));
}

// ---------------------------------------------------------------------------
// Drawing

struct Call {
    char op;
    float x, y, cx, cy;
};

struct RecordingDrawer {
    Drawer d{};
    std::vector<Call> calls;
    RecordingDrawer()
    {
        // The drawer points back at this object, so it must stay where it was built: a copy would
        // still record into the first one.
        d.internal = this;
        d.moveTo = [](Drawer *dr, const DrawPoint *p) { self(dr)->calls.push_back({'M', p->x, p->y, 0, 0}); };
        d.lineTo = [](Drawer *dr, const DrawPoint *p) { self(dr)->calls.push_back({'L', p->x, p->y, 0, 0}); };
        d.splineTo = [](Drawer *dr, const DrawPoint *c, const DrawPoint *p) {
            self(dr)->calls.push_back({'S', p->x, p->y, c->x, c->y});
        };
    }
    static RecordingDrawer *self(Drawer *dr) { return static_cast<RecordingDrawer *>(dr->internal); }
};

TEST(DrawText, ReplaysOutlinesScaledAlongThePen)
{
    struct Case {
        // The pen moves in whole pixels while outlines keep their fractions: 1010 units are 50.5
        // pixels at 1/20 and move it by 50, and 2.525 pixels at 1/400 move it by 2.
        int version, size;
        float scale; // pixels per glyph unit
        int pen;     // pixels after 'a'
    } cases[] = {{2, 100, 1 / 20.0f, 50}, {2, 200, 1 / 10.0f, 101}, {3, 100, 1 / 400.0f, 2}};
    for (const Case &c : cases) {
        FontPtr f(make_font({{'a', 1010, 800, 600}, {'b', 900, 0, 0}}, c.version));
        swf_ShapeFree(f->glyph[1].shape);
        f->glyph[1].shape = box_glyph(0, -400, 200, 0);
        RecordingDrawer rd;
        CaptureStderr();
        swf_DrawText(&rd.d, f.get(), c.size, reinterpret_cast<const U8 *>("a?b"));
        EXPECT_EQ(GetCapturedStderr(), "No char 63 in font Test\n");
        // Each box is a move and four lines. The ? has no glyph: it adds no call and leaves the
        // pen where a put it, as the position of b shows.
        ASSERT_EQ(rd.calls.size(), 10u) << c.size;
        EXPECT_EQ(rd.calls[0].op, 'M');
        EXPECT_FLOAT_EQ(rd.calls[0].y, -600 * c.scale);
        EXPECT_FLOAT_EQ(rd.calls[1].x, 800 * c.scale);
        // 'b' starts at the pen, moved by the advance of 'a' in whole pixels.
        EXPECT_EQ(rd.calls[5].op, 'M');
        EXPECT_FLOAT_EQ(rd.calls[5].x, static_cast<float>(c.pen));
        EXPECT_FLOAT_EQ(rd.calls[6].x, c.pen + 200 * c.scale);
    }
}

TEST(DrawText, CurvesKeepTheirControlPoints)
{
    Drawer d;
    swf_Shape01DrawerInit(&d, nullptr);
    draw_string(&d, "M 0 0 curveTo 10 0 10 10");
    d.finish(&d);
    FontPtr f(make_font({{'a', 100, 0, 0}}));
    swf_ShapeFree(f->glyph[0].shape);
    f->glyph[0].shape = swf_ShapeDrawerToShape(&d);
    d.dealloc(&d);
    RecordingDrawer rd;
    swf_DrawText(&rd.d, f.get(), 200, reinterpret_cast<const U8 *>("a"));
    ASSERT_GE(rd.calls.size(), 2u);
    EXPECT_EQ(rd.calls[1].op, 'S');
    // 10 pixels are stored as 200 units, and size 200 draws a version 2 font at 1/10 pixel per
    // unit, so 10 comes back as 20.
    EXPECT_FLOAT_EQ(rd.calls[1].cx, 20);
    EXPECT_FLOAT_EQ(rd.calls[1].cy, 0);
    EXPECT_FLOAT_EQ(rd.calls[1].x, 20);
    EXPECT_FLOAT_EQ(rd.calls[1].y, 20);
}

} // namespace
