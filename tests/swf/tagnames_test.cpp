// Tag names, classification, field accessors, depth relocation and dumps.
#include "swftest.h"

#include "swf/dump.h"
#include "swf/fonts.h"
#include "swf/shapes.h"
#include "swf/tagnames.h"

#include <vector>

using namespace swftest;

namespace
{

// A tag on the stack-like lifetime of a test.
struct TagHolder {
    // The holder owns this tag and frees it in its destructor, also when an ASSERT leaves the test
    // early, so a holder must not be copied.
    Tag *t;
    TagHolder(U16 id, const Bytes &data) : t(make_tag(id, data)) {}
    ~TagHolder() { free_tag(t); }
    Tag *operator->() const { return t; }
    operator Tag *() const { return t; }
};

int count(const int *table)
{
    int n = 0;
    for (; table[n] != -1; n++) {
    }
    return n;
}

TEST(Classification, Tables)
{
    // The sizes are fixed numbers: an id added to or removed from a table needs its number changed
    // here too.
    EXPECT_EQ(count(swf_spritetagids), 14);
    EXPECT_EQ(count(swf_definingtagids), 24);
    EXPECT_EQ(count(swf_pseudodefiningtagids), 12);

    struct Case {
        U16 id;
        bool sprite, defining, pseudo;
    };
    const Case cases[] = {
        {TAG_END, true, false, false},           {TAG_SHOWFRAME, true, false, false},
        {TAG_DEFINESHAPE, false, true, false},   {TAG_DEFINESPRITE, false, true, false},
        {TAG_PLACEOBJECT2, true, false, false},  {TAG_PLACEOBJECT3, true, false, false},
        {TAG_DOABC, true, false, false},         {TAG_DOINITACTION, false, false, true},
        {TAG_GLYPHNAMES, false, false, true},    {TAG_NAMECHARACTER, false, false, true},
        {TAG_DEFINEBINARY, false, true, false},  {TAG_SYMBOLCLASS, false, false, false},
        {TAG_EXPORTASSETS, false, false, false}, {TAG_SOUNDSTREAMBLOCK, true, false, false},
    };
    // The tags are empty, so each answer has to come from the tag id alone.
    for (const auto &c : cases) {
        TagHolder t(c.id, {});
        EXPECT_EQ(swf_isAllowedSpriteTag(t), c.sprite) << c.id;
        EXPECT_EQ(swf_isDefiningTag(t), c.defining) << c.id;
        EXPECT_EQ(swf_isPseudoDefiningTag(t), c.pseudo) << c.id;
    }

    struct Kind {
        U16 id;
        bool shape, place, text, font, image;
    };
    // Near misses stand beside the matches: a morph shape does not count as a shape, an edit text
    // not as a text tag, and JPEGTABLES not as an image.
    const Kind kinds[] = {
        {TAG_DEFINESHAPE4, true, false, false, false, false},
        {TAG_DEFINEMORPHSHAPE, false, false, false, false, false},
        {TAG_PLACEOBJECT, false, true, false, false, false},
        {TAG_DEFINETEXT2, false, false, true, false, false},
        {TAG_DEFINEEDITTEXT, false, false, false, false, false},
        {TAG_DEFINEFONTINFO, false, false, false, true, false},
        {TAG_DEFINEFONT3, false, false, false, true, false},
        {TAG_DEFINEBITSLOSSLESS2, false, false, false, false, true},
        {TAG_JPEGTABLES, false, false, false, false, false},
    };
    for (const auto &k : kinds) {
        TagHolder t(k.id, {});
        EXPECT_EQ(swf_isShapeTag(t), k.shape) << k.id;
        EXPECT_EQ(swf_isPlaceTag(t), k.place) << k.id;
        EXPECT_EQ(swf_isTextTag(t), k.text) << k.id;
        EXPECT_EQ(swf_isFontTag(t), k.font) << k.id;
        EXPECT_EQ(swf_isImageTag(t), k.image) << k.id;
    }
}

TEST(Classification, Names)
{
    struct Case {
        int id;
        const char *name;
    };
    const Case cases[] = {
        {0, "END"},           {6, "DEFINEBITSJPEG"},
        {16, nullptr},        {24, nullptr},
        {31, "FREEALL"},      {63, "MX4"},
        {72, "RAWABC"},       {86, "SCENEDESCRIPTION"},
        {87, "DEFINEBINARY"}, {88, "DEFINEFONTNAME"},
        {89, nullptr},        {777, "KESTRO"},
        {778, "GLYPHNAMES"},  {1023, nullptr},
    };
    for (const auto &c : cases) {
        TagHolder t(static_cast<U16>(c.id), {});
        if (c.name)
            EXPECT_STREQ(swf_TagGetName(t), c.name);
        else
            EXPECT_EQ(swf_TagGetName(t), nullptr) << c.id;
    }
    // Every id of the three tables has a name.
    for (const int *table : {swf_spritetagids, swf_definingtagids, swf_pseudodefiningtagids})
        for (const int *id = table; *id >= 0; id++)
            EXPECT_NE(swf_TagIdName(*id), nullptr) << *id;
}

TEST(Accessors, DefineId)
{
    // The id is the first two bytes, low byte first. Setting it to 7 overwrites only these two, so
    // 0xAA stays in place.
    TagHolder shape(TAG_DEFINESHAPE, {0x34, 0x12, 0xAA});
    EXPECT_EQ(swf_GetDefineID(shape), 0x1234);
    swf_SetDefineID(shape, 7);
    EXPECT_EQ(tag_bytes(shape), (Bytes{7, 0, 0xAA}));
    TagHolder info(TAG_DOINITACTION, {9, 0});
    EXPECT_EQ(swf_GetDefineID(info), 9);

    // A tag kind without an id gives 0 and a message, which names the tag or says UNKNOWN where
    // the id has no name.
    TagHolder frame(TAG_SHOWFRAME, {});
    CaptureStderr();
    EXPECT_EQ(swf_GetDefineID(frame), 0);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Error: tag 1 (SHOWFRAME) has no id\n");
    TagHolder odd(500, {1, 0});
    CaptureStderr();
    EXPECT_EQ(swf_GetDefineID(odd), 0);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Error: tag 500 (UNKNOWN) has no id\n");

    // Too short to hold an id: nothing is written past the data.
    TagHolder tiny(TAG_DEFINESHAPE, {5});
    EXPECT_EQ(swf_GetDefineID(tiny), 0);
    CaptureStderr();
    swf_SetDefineID(tiny, 3);
    EXPECT_NE(GetCapturedStderr(), "");
    EXPECT_EQ(tag_bytes(tiny), (Bytes{5}));
}

TEST(Accessors, Depths)
{
    struct Case {
        U16 id;
        Bytes data;
        int depth;
        Bytes after_set_7;
    };
    // Where the depth sits depends on the kind: after one flag byte in PlaceObject2, after two in
    // PlaceObject3, after the character id in PlaceObject and RemoveObject, and first in the other
    // two. Setting 7 over 0x104 must clear the high byte too.
    const Case cases[] = {
        {TAG_PLACEOBJECT2, {0x06, 0x05, 0x00, 0x01, 0x00, 0x00}, 5, {0x06, 0x07, 0x00, 0x01, 0x00, 0x00}},
        {TAG_PLACEOBJECT, {0x03, 0x00, 0x09, 0x00, 0x00}, 9, {0x03, 0x00, 0x07, 0x00, 0x00}},
        {TAG_PLACEOBJECT3, {0x02, 0x00, 0x04, 0x01, 0x01, 0x00}, 0x104, {0x02, 0x00, 0x07, 0x00, 0x01, 0x00}},
        {TAG_REMOVEOBJECT, {0x01, 0x00, 0x02, 0x00}, 2, {0x01, 0x00, 0x07, 0x00}},
        {TAG_REMOVEOBJECT2, {0x03, 0x00}, 3, {0x07, 0x00}},
        {TAG_SETTABINDEX, {0x04, 0x00, 0x01, 0x00}, 4, {0x07, 0x00, 0x01, 0x00}},
    };
    for (const auto &c : cases) {
        TagHolder t(c.id, c.data);
        swf_GetU8(t); // the read position is restored, not reset
        EXPECT_EQ(swf_GetDepth(t), c.depth) << c.id;
        swf_SetDepth(t, 7);
        EXPECT_EQ(tag_bytes(t), c.after_set_7) << c.id;
        EXPECT_EQ(t->pos, 1u);
    }
    TagHolder shape(TAG_DEFINESHAPE, {1, 0, 0, 0});
    EXPECT_EQ(swf_GetDepth(shape), -1);
    CaptureStderr();
    swf_SetDepth(shape, 3);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Error: tag 2 has no depth\n");
    EXPECT_EQ(tag_bytes(shape), (Bytes{1, 0, 0, 0}));
    // The depth would take bytes 1 and 2, but only byte 1 exists. The setter must leave the data
    // alone instead of writing half a depth.
    TagHolder cut(TAG_PLACEOBJECT2, {0x06, 0x05});
    EXPECT_EQ(swf_GetDepth(cut), -1);
    CaptureStderr();
    swf_SetDepth(cut, 3);
    GetCapturedStderr();
    EXPECT_EQ(tag_bytes(cut), (Bytes{0x06, 0x05}));
}

// PlaceObject2/3 bodies spelled out field by field.
Bytes place2(U8 flags, U16 depth, std::initializer_list<Bytes> fields)
{
    // Nothing checks the fields against the flags, so the caller has to list exactly the fields
    // its flag bits announce, in the order of the format.
    Bytes out{flags, static_cast<U8>(depth), static_cast<U8>(depth >> 8)};
    for (const auto &f : fields)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

Bytes place3(U8 flags, U8 flags2, U16 depth, std::initializer_list<Bytes> fields)
{
    // The second flag byte moves the depth to offset 2 and the first field to offset 4, against 1
    // and 3 in place2.
    Bytes out{flags, flags2, static_cast<U8>(depth), static_cast<U8>(depth >> 8)};
    for (const auto &f : fields)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Scale 1.0 is 0x10000 in 16.16 and needs 18 bits with its sign. The single 0 bit says there is no
// rotation. The total is 1+5+36+1+5+16 = 64 bits, exactly 8 bytes.
const Bytes kMatrix = BitString()
                          .raw("1")
                          .field(18, 5)
                          .field(0x10000, 18)
                          .field(0x10000, 18)
                          .raw("0")
                          .field(8, 5)
                          .field(100, 8)
                          .field(-100, 8)
                          .bytes();
// Each term takes 10 bits because 256 needs nine and a sign bit. That makes 2+4+80 = 86 bits,
// padded to 11 bytes, so the next field starts on a byte boundary.
const Bytes kCXForm = BitString()
                          .raw("11")
                          .field(10, 4)
                          .field(255, 10)
                          .field(256, 10)
                          .field(100, 10)
                          .field(128, 10)
                          .field(0, 10)
                          .field(0, 10)
                          .field(0, 10)
                          .field(-255, 10)
                          .bytes();

TEST(Accessors, PlacedIdsAndNames)
{
    struct Case {
        const char *what;
        U16 id;
        Bytes data;
        U16 placed;
        const char *name;
    };
    // Flag 0x02 announces the character, 0x04 the matrix, 0x08 the colour transform, 0x10 the
    // ratio, 0x20 the name and 0x40 the clip depth. With 0x7E all are present and the name starts
    // after 3+2+8+11+2 = 26 bytes. In the second flag byte of PlaceObject3, 0x08 puts a class name
    // before the id, but 0x10 does so only together with a character: without one, "s" is the
    // instance name.
    const Case cases[] = {
        {"character and name", TAG_PLACEOBJECT2, place2(0x22, 1, {{5, 0}, {'a', 'b', 0}}), 5, "ab"},
        {"matrix only", TAG_PLACEOBJECT2, place2(0x04, 1, {kMatrix}), 0, nullptr},
        {"all before the name", TAG_PLACEOBJECT2,
         place2(0x7E, 2, {{9, 1}, kMatrix, kCXForm, {3, 0}, {'i', 'n', 's', 't', 0}, {4, 0}}), 0x109, "inst"},
        {"name without character", TAG_PLACEOBJECT2, place2(0x21, 1, {{'m', 0}}), 0, "m"},
        {"unterminated name", TAG_PLACEOBJECT2, place2(0x20, 1, {{'x', 'y'}}), 0, "xy"},
        {"PlaceObject3", TAG_PLACEOBJECT3, place3(0x26, 0x00, 1, {{8, 0}, kMatrix, {'p', 0}}), 8, "p"},
        {"class name", TAG_PLACEOBJECT3, place3(0x22, 0x08, 1, {{'C', 'l', 0}, {8, 0}, {'q', 0}}), 8, "q"},
        {"image with character", TAG_PLACEOBJECT3, place3(0x22, 0x10, 1, {{'I', 0}, {6, 0}, {'r', 0}}), 6,
         "r"},
        {"image without character", TAG_PLACEOBJECT3, place3(0x20, 0x10, 1, {{'s', 0}}), 0, "s"},
        {"PlaceObject", TAG_PLACEOBJECT, {4, 0, 1, 0, 0}, 4, nullptr},
        {"RemoveObject", TAG_REMOVEOBJECT, {3, 0, 1, 0}, 3, nullptr},
        {"StartSound", TAG_STARTSOUND, {2, 0, 0}, 2, nullptr},
        {"FreeCharacter", TAG_FREECHARACTER, {1, 0}, 1, nullptr},
        {"frame label", TAG_FRAMELABEL, {'o', 'n', 'e', 0}, 0, "one"},
        {"shape", TAG_DEFINESHAPE, {1, 0}, 0, nullptr},
        {"cut before the id", TAG_PLACEOBJECT2, place2(0x02, 1, {{5}}), 0, nullptr},
    };
    for (const auto &c : cases) {
        TagHolder t(c.id, c.data);
        EXPECT_EQ(swf_GetPlaceID(t), c.placed) << c.what;
        char *name = swf_GetName(t);
        if (c.name) {
            ASSERT_NE(name, nullptr) << c.what;
            EXPECT_STREQ(name, c.name) << c.what;
        } else {
            EXPECT_EQ(name, nullptr) << c.what;
        }
        // Both getters leave the read position at 0. The length check matters for the unterminated
        // name, where ending "xy" must not make the tag longer.
        EXPECT_EQ(t->pos, 0u) << c.what;
        EXPECT_EQ(t->len, c.data.size()) << c.what;
    }
}

TEST(Accessors, PlaceFieldOffsets)
{
    TagHolder t(TAG_PLACEOBJECT3,
                place3(0x7E, 0x08, 2, {{'K', 0}, {9, 1}, kMatrix, kCXForm, {3, 0}, {'n', 0}, {4, 0}}));
    PlaceFieldOffsets o;
    ASSERT_TRUE(swf_GetPlaceFieldOffsets(t, &o));
    // Offsets count from the start of the data: four bytes of flags and depth, "K" with its NUL at
    // 4, the id at 6. The 8 matrix bytes and 11 colour bytes then put cxform at 16, ratio at 27,
    // name at 29 and clip depth at 31.
    int id = 6, matrix = 8, cxform = matrix + static_cast<int>(kMatrix.size());
    int ratio = cxform + static_cast<int>(kCXForm.size());
    EXPECT_EQ(o.classname, 4);
    EXPECT_EQ(o.id, id);
    EXPECT_EQ(o.matrix, matrix);
    EXPECT_EQ(o.cxform, cxform);
    EXPECT_EQ(o.ratio, ratio);
    EXPECT_EQ(o.name, ratio + 2);
    EXPECT_EQ(o.clipdepth, ratio + 4);

    // A matrix that runs past the end of the data.
    Bytes cut = place2(0x44, 1, {Bytes(kMatrix.begin(), kMatrix.end() - 2)});
    // Only six of the eight matrix bytes remain, so the clip depth behind them cannot be located.
    // The struct is reused, and its clipdepth must become -1 instead of keeping 31.
    TagHolder c(TAG_PLACEOBJECT2, cut);
    EXPECT_FALSE(swf_GetPlaceFieldOffsets(c, &o));
    EXPECT_EQ(o.clipdepth, -1);
    TagHolder other(TAG_PLACEOBJECT, {1, 0, 1, 0, 0});
    EXPECT_FALSE(swf_GetPlaceFieldOffsets(other, &o));
}

TEST(Accessors, BoundingBoxes)
{
    // Rect lists xmin, ymin, xmax, ymax, but the bytes hold xmin, xmax, ymin, ymax, so 2000 comes
    // before 40 below. It needs 12 bits: eleven and a sign.
    Rect r{-20, 40, 2000, 1000};
    Bytes body = cat_bytes(
        {{3, 0},
         BitString().field(12, 5).field(-20, 12).field(2000, 12).field(40, 12).field(1000, 12).bytes(),
         {0xEE, 0xFF}});
    for (U16 id : {TAG_DEFINESHAPE, TAG_DEFINETEXT, TAG_DEFINESHAPE2, TAG_DEFINESHAPE3, TAG_DEFINETEXT2,
                   TAG_DEFINEEDITTEXT, TAG_DEFINESHAPE4}) {
        TagHolder t(id, body);
        EXPECT_EQ(swf_GetDefineBBox(t), r) << id;
    }
    // Morph shapes: the union of the start and end bounds.
    Bytes morph =
        cat_bytes({{3, 0},
                   BitString().field(8, 5).field(0, 8).field(100, 8).field(0, 8).field(50, 8).bytes(),
                   BitString().field(9, 5).field(-200, 9).field(10, 9).field(20, 9).field(80, 9).bytes()});
    // The start covers x 0 to 100 and y 0 to 50, the end x -200 to 10 and y 20 to 80. The
    // outermost value on each side gives the result.
    TagHolder m(TAG_DEFINEMORPHSHAPE, morph);
    EXPECT_EQ(swf_GetDefineBBox(m), (Rect{-200, 0, 100, 80}));
    TagHolder po(TAG_PLACEOBJECT2, body);
    EXPECT_EQ(swf_GetDefineBBox(po), (Rect{0, 0, 0, 0}));

    // Replacing keeps the id and what follows the old RECT.
    TagHolder s(TAG_DEFINESHAPE3, body);
    // Moves the read position off 0 to show that replacing the bounds sets it back to the start,
    // while the depth setter keeps it.
    swf_GetU8(s);
    // The values 0 and 1 fit in 2 signed bits, so the new RECT takes 13 bits, or 2 bytes, where
    // the old one took 7. The bytes behind it have to move up.
    swf_SetDefineBBox(s, Rect{0, 0, 1, 1});
    EXPECT_EQ(tag_bytes(s),
              cat_bytes({{3, 0},
                         BitString().field(2, 5).field(0, 2).field(1, 2).field(0, 2).field(1, 2).bytes(),
                         {0xEE, 0xFF}}));
    EXPECT_EQ(s->pos, 0u);
    EXPECT_EQ(swf_GetDefineBBox(s), (Rect{0, 0, 1, 1}));
    // Bounds of DefineShape4 and morph shapes can be read but not replaced by this call. It prints
    // a message and leaves the data unchanged.
    for (U16 id : {TAG_DEFINESHAPE4, TAG_DEFINEMORPHSHAPE, TAG_SHOWFRAME}) {
        TagHolder t(id, body);
        CaptureStderr();
        swf_SetDefineBBox(t, Rect{0, 0, 1, 1});
        std::string name = id == TAG_SHOWFRAME      ? "SHOWFRAME"
                           : id == TAG_DEFINESHAPE4 ? "DEFINESHAPE4"
                                                    : "DEFINEMORPHSHAPE";
        EXPECT_EQ(GetCapturedStderr(), "jalswf: Tag " + std::to_string(id) + " (" + name + ") has no bbox\n");
        EXPECT_EQ(tag_bytes(t), body);
    }
}

TEST(Accessors, BackgroundColor)
{
    Movie m{};
    RGBA c = swf_GetSWFBackgroundColor(&m);
    EXPECT_EQ((std::vector<int>{c.a, c.r, c.g, c.b}), (std::vector<int>{255, 0, 0, 0}));
    ListBuilder b(&m);
    b.add(TAG_SHOWFRAME);
    // The search passes over other tags and the first colour wins, so {1, 1, 1} is ignored. The
    // tag holds three bytes, and alpha is given as 255.
    b.add(TAG_SETBACKGROUNDCOLOR, {0x20, 0x30, 0x40});
    b.add(TAG_SETBACKGROUNDCOLOR, {1, 1, 1});
    c = swf_GetSWFBackgroundColor(&m);
    EXPECT_EQ((std::vector<int>{c.a, c.r, c.g, c.b}), (std::vector<int>{255, 0x20, 0x30, 0x40}));
    swf_FreeTags(&m);
}

TEST(Depths, RelocatedAboveTheUsedOnes)
{
    // One entry per depth, non-zero where it is taken. The highest, 10, decides the shift: depths
    // grow by 11, so 1 becomes 12 and 2 becomes 13. Free depths below 10 are not filled.
    std::vector<U8> used(65536, 0);
    used[3] = used[10] = 1;
    Movie m{};
    ListBuilder b(&m);
    Tag *po = b.add(TAG_PLACEOBJECT, {1, 0, 2, 0, 0});
    // A clip depth refers to a depth too and must shift by the same 11, here from 20 to 31. The
    // character and matrix have to be passed to reach it.
    Tag *po2 = b.add(TAG_PLACEOBJECT2, place2(0x46, 1, {{5, 0}, kMatrix, {20, 0}}));
    // Clip actions after the clip depth must survive unchanged.
    Bytes actions = {0, 0, 1, 0, 0, 0, 0xAB, 0xCD, 0, 0};
    Tag *po2a = b.add(TAG_PLACEOBJECT2, cat_bytes({place2(0xC2, 4, {{5, 0}, {30, 0}}), actions}));
    Tag *po3 = b.add(TAG_PLACEOBJECT3, place3(0x42, 0x08, 2, {{'K', 0}, {5, 0}, {40, 0}}));
    Tag *rm = b.add(TAG_REMOVEOBJECT2, {1, 0});
    Tag *tab = b.add(TAG_SETTABINDEX, {2, 0, 9, 0});
    Tag *shape = b.add(TAG_DEFINESHAPE, {1, 0, 0});
    swf_RelocateDepth(&m, used.data());
    EXPECT_EQ(swf_GetDepth(po), 13);
    EXPECT_EQ(swf_GetDepth(po2), 12);
    EXPECT_EQ(tag_bytes(po2), place2(0x46, 12, {{5, 0}, kMatrix, {31, 0}}));
    EXPECT_EQ(tag_bytes(po2a), cat_bytes({place2(0xC2, 15, {{5, 0}, {41, 0}}), actions}));
    EXPECT_EQ(tag_bytes(po3), place3(0x42, 0x08, 13, {{'K', 0}, {5, 0}, {51, 0}}));
    EXPECT_EQ(swf_GetDepth(rm), 12);
    EXPECT_EQ(tag_bytes(tab), (Bytes{13, 0, 9, 0}));
    EXPECT_EQ(tag_bytes(shape), (Bytes{1, 0, 0}));

    // Nothing used: nothing moves. Beyond 0xFFFF: the message and 0xFFFF.
    std::vector<U8> none(65536, 0);
    swf_RelocateDepth(&m, none.data());
    EXPECT_EQ(swf_GetDepth(po), 13);
    std::vector<U8> high(65536, 0);
    // This asks for a shift of 0xFFFF, which takes any depth above 0 out of the 16-bit range.
    high[0xFFFE] = 1;
    CaptureStderr();
    swf_RelocateDepth(&m, high.data());
    std::string err = GetCapturedStderr();
    EXPECT_NE(err.find("Couldn't relocate depths: too large values\n"), std::string::npos);
    EXPECT_EQ(swf_GetDepth(po), 0xFFFF);
    swf_FreeTags(&m);
}

TEST(Dumps, Formats)
{
    // Rows hold 16 bytes, so the 17th, 16*15 = 240 or f0, opens a second row.
    Bytes data(17);
    for (int i = 0; i < 17; i++)
        data[static_cast<size_t>(i)] = static_cast<U8>(i * 15);
    TagHolder t(TAG_DOACTION, data);
    CaptureStderr();
    swf_DumpTag(nullptr, t);
    EXPECT_EQ(GetCapturedStderr(), "\n00 0f 1e 2d 3c 4b 5a 69 78 87 96 a5 b4 c3 d2 e1 \nf0 \n");

    Movie m{};
    m.fileSize = 1234;
    // Sizes are in twips, 20 to a pixel: 8000 gives 400 and 6010 gives 300, with the half pixel
    // dropped. The frame rate prints its two bytes as whole numbers, so 0x1880 is 24.128 and not
    // 24.5.
    m.movieSize = Rect{0, 0, 8000, 6010};
    m.frameRate = 0x1880;
    m.frameCount = 3;
    CaptureStderr();
    swf_DumpHeader(nullptr, &m);
    EXPECT_EQ(GetCapturedStderr(),
              "File size\t1234\nMovie width\t400\nMovie height\t300\nFrame rate\t24.128\nFrame count\t3\n");

    // Scale and rotation terms are 16.16, so 0x18000 is 1.50 and -0x8000 is -0.50. The offsets are
    // twips: 30/20 = 1.50 and -50/20 = -2.50.
    Matrix mat{0x18000, -0x8000, 30, 0x4000, 0x10000, -50};
    CaptureStderr();
    swf_DumpMatrix(nullptr, &mat);
    EXPECT_EQ(GetCapturedStderr(), "[00018000][ffff8000]  1.50 -0.50  1.50\n"
                                   "[00004000][00010000]  0.25  1.00 -2.50\n"
                                   " 0000001e, ffffffce \n");

    U8 ratios[2] = {0, 255};
    // RGBA is filled as a, r, g, b but printed as r, g, b, a, so the first colour comes out as
    // ff001080.
    RGBA colors[2] = {{0x80, 0xFF, 0x00, 0x10}, {0xFF, 1, 2, 3}};
    Gradient g{2, ratios, colors};
    CaptureStderr();
    swf_DumpGradient(nullptr, &g);
    EXPECT_EQ(GetCapturedStderr(), "2 gradient steps\n0) ff001080 at 0\n1) 010203ff at 255\n");

    ListBuilder b(&m);
    b.add(TAG_SHOWFRAME);
    b.add(1000, {1, 2, 3});
    // The tag list goes to stdout and the rulers around it to stderr, so both streams are
    // captured.
    CaptureStderr();
    CaptureStdout();
    swf_DumpSWF(nullptr, &m);
    EXPECT_EQ(GetCapturedStdout(), "       0 SHOWFRAME\n       3 UNKNOWN\n");
    EXPECT_EQ(GetCapturedStderr(), "vvvvvvvvvvvvvvvvvvvvv\n^^^^^^^^^^^^^^^^^^^^^\n");
    swf_FreeTags(&m);
}

TEST(Dumps, Shape)
{
    // The lines are declared last first because each needs the address of the next. A spline
    // prints its control point before its end point: 30/20 and -10/20, then 40/20 and 50/20.
    ShapeLine c{SHAPELINE_SPLINETO, 40, 50, 30, -10, 1, 0, 2, nullptr};
    ShapeLine b{SHAPELINE_LINETO, 100, 0, 0, 0, 1, 0, 2, &c};
    ShapeLine a{SHAPELINE_MOVETO, 0, 10, 0, 0, 0, 0, 0, &b};
    Shape2 s{};
    s.lines = &a;
    CaptureStdout();
    swf_DumpShape(&s);
    EXPECT_EQ(GetCapturedStdout(), "moveTo 0.00,0.50 (fill0:0 fill1:0 line:0)\n"
                                   "lineTo 5.00,0.00 (fill0:1 fill1:0 line:2)\n"
                                   "splineTo 1.50,-0.50 2.00,2.50 (fill0:1 fill1:0 line:2)\n");
}

TEST(Dumps, Font)
{
    Font f{};
    f.id = 7;
    f.version = 2;
    // The cast only fits the literal to the field type. This font must not go to code that would
    // change or free its name.
    f.name = const_cast<U8 *>(reinterpret_cast<const U8 *>("Sans"));
    f.numchars = 3;
    f.maxascii = 128;
    f.style = 1;
    f.encoding = 2;
    f.language = 1;
    CaptureStdout();
    swf_DumpFont(&f);
    EXPECT_EQ(GetCapturedStdout(),
              "ID: 7\nVersion: 2\nname: Sans\ncharacters: 3\nbiggest mapped ascii value: 128\n"
              "layout: no\nstyle: 1\nencoding: 2\nlanguage: 1\n");
    // With a null layout the dump said "layout: no". Now it adds the block but prints only the
    // number of kerning records, so 4 needs no records behind it.
    FontLayout layout{};
    layout.ascent = 900;
    layout.descent = 200;
    layout.leading = -5;
    layout.kerningcount = 4;
    f.layout = &layout;
    CaptureStdout();
    swf_DumpFont(&f);
    EXPECT_EQ(GetCapturedStdout(),
              "ID: 7\nVersion: 2\nname: Sans\ncharacters: 3\nbiggest mapped ascii value: 128\n"
              "layout: yes\n ascent:900\n descent:200\n leading:-5\n bounds: (not shown)\n"
              " kerning records:4\n kerning records: (not shown)\nstyle: 1\nencoding: 2\n"
              "language: 1\n");
}

} // namespace
