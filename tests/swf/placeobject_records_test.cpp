// PlaceObject, PlaceObject2 and PlaceObject3 records: the placement helpers,
// the record writer and reader, and the blend-mode names.
#include "swftest.h"

#include <cstring>
#include <string>

using namespace swftest;

namespace
{

// Scale terms are 16.16 fixed point, so 0x10000 is 1.0. Colour multipliers are 8.8, so 256 is 1.0.
// A CXForm lists pairs of multiplier and addend with alpha first, then red, green and blue.
const Matrix kIdentity = {0x10000, 0, 0, 0, 0x10000, 0};
const CXForm kUnit = {256, 0, 256, 0, 256, 0, 256, 0};
const Matrix kZeroMatrix = {0, 0, 0, 0, 0, 0};
const CXForm kZeroCX = {0, 0, 0, 0, 0, 0, 0, 0};

// The bytes of a record, as the format spells them out.
Bytes matrix_bytes(const Matrix &m)
{
    // The bytes come from swf_SetMatrix itself, so the cases below check whether and where a
    // matrix is written, not how its bits are packed.
    return written_in(TAG_PLACEOBJECT2, [&m](Tag *t) { swf_SetMatrix(t, &m); });
}

struct PlaceCase {
    const char *what;
    U16 tagid;
    // A plain function pointer, so the lambdas in the table cannot capture and work on the
    // namespace-level records below.
    int (*write)(Tag *);
    Bytes expected;
};

class ObjectPlaceBytes : public testing::TestWithParam<PlaceCase>
{
};

TEST_P(ObjectPlaceBytes, AreThoseOfTheFormat)
{
    const PlaceCase &c = GetParam();
    Tag *t = make_tag(c.tagid);
    // The call must report success before its bytes are compared. It writes into an empty tag, so
    // the expected bytes are the entire record.
    EXPECT_EQ(c.write(t), 0);
    EXPECT_EQ(tag_bytes(t), c.expected) << c.what;
    free_tag(t);
}

Matrix g_identity = kIdentity;
CXForm g_unit = kUnit;
Matrix g_zeroMatrix = kZeroMatrix;
CXForm g_zeroCX = kZeroCX;
Matrix g_moved = {0x10000, 0, 20, 0, 0x10000, 40};
CXForm g_half = {256, 0, 128, 0, 256, 0, 256, 0}; // red halved

// The first byte holds flags: 0x01 move, 0x02 character, 0x04 matrix, 0x08 colour transform, 0x20
// name, 0x40 clip depth. So 0x62 is clip depth, name and character. Depth and id follow, low byte
// first, and PlaceObject3 puts its second flag byte before the depth. With a character, unit parts
// are left out; with id 0, whatever is passed gets written. The colour fields need 10 bits because
// they are signed: nine bits end at 255, and 256 is needed. They are stored as red, green, blue,
// alpha, unlike the order in CXForm.
INSTANTIATE_TEST_SUITE_P(
    Placement, ObjectPlaceBytes,
    testing::Values(
        PlaceCase{"a character with unit matrix and colour transform: flags, depth, id",
                  TAG_PLACEOBJECT2,
                  [](Tag *t) { return swf_ObjectPlace(t, 5, 1, &g_identity, &g_unit, nullptr); },
                  {0x02, 0x01, 0x00, 0x05, 0x00}},
        PlaceCase{"id 0 writes a given unit matrix and sets move", TAG_PLACEOBJECT2,
                  [](Tag *t) { return swf_ObjectPlace(t, 0, 1, &g_identity, nullptr, nullptr); },
                  cat_bytes({{0x05, 0x01, 0x00}, matrix_bytes(kIdentity)})},
        PlaceCase{"id 0 writes a given unit colour transform",
                  TAG_PLACEOBJECT2,
                  [](Tag *t) { return swf_ObjectPlace(t, 0, 3, nullptr, &g_unit, nullptr); },
                  {0x09, 0x03, 0x00, 0x00}},
        PlaceCase{"an all-zero matrix is unit and left out with a character",
                  TAG_PLACEOBJECT2,
                  [](Tag *t) { return swf_ObjectPlace(t, 5, 1, &g_zeroMatrix, nullptr, nullptr); },
                  {0x02, 0x01, 0x00, 0x05, 0x00}},
        PlaceCase{"an all-zero colour transform is not exactly unit and is written",
                  TAG_PLACEOBJECT2,
                  [](Tag *t) { return swf_ObjectPlace(t, 5, 1, nullptr, &g_zeroCX, nullptr); },
                  // has-mult set, 0 bits per field
                  {0x0a, 0x01, 0x00, 0x05, 0x00, 0x40}},
        PlaceCase{"name comes before clip depth",
                  TAG_PLACEOBJECT2,
                  [](Tag *t) { return swf_ObjectPlaceClip(t, 3, 2, nullptr, nullptr, "ab", 7); },
                  {0x62, 0x02, 0x00, 0x03, 0x00, 'a', 'b', 0x00, 0x07, 0x00}},
        PlaceCase{
            "PlaceObject3 carries the second flag byte and the blend mode last", TAG_PLACEOBJECT3,
            [](Tag *t) { return swf_ObjectPlaceBlend(t, 3, 1, &g_moved, nullptr, "x", 3); },
            cat_bytes({{0x26, 0x02, 0x01, 0x00, 0x03, 0x00}, matrix_bytes(g_moved), {'x', 0x00, 0x03}})},
        PlaceCase{"PlaceObject3 without blend mode has second flags 0",
                  TAG_PLACEOBJECT3,
                  [](Tag *t) { return swf_ObjectPlace(t, 3, 1, nullptr, nullptr, nullptr); },
                  {0x02, 0x00, 0x01, 0x00, 0x03, 0x00}},
        PlaceCase{"a move carries matrix and colour transform with alpha", TAG_PLACEOBJECT2,
                  [](Tag *t) { return swf_ObjectMove(t, 4, &g_moved, &g_half); },
                  cat_bytes({{0x0d, 0x04, 0x00},
                             matrix_bytes(g_moved),
                             // has-mult, 10 bits: 128, 256, 256, 256
                             BitString()
                                 .raw("01")
                                 .field(10, 4)
                                 .field(128, 10)
                                 .field(256, 10)
                                 .field(256, 10)
                                 .field(256, 10)
                                 .bytes()})},
        PlaceCase{"a move without matrix or colour transform has no move flag",
                  TAG_PLACEOBJECT2,
                  [](Tag *t) { return swf_ObjectMove(t, 4, nullptr, nullptr); },
                  {0x00, 0x04, 0x00}}));

TEST(ObjectPlace, NullTagAndBlendModeOnTheWrongTag)
{
    EXPECT_EQ(swf_ObjectPlace(nullptr, 1, 1, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(swf_ObjectMove(nullptr, 1, nullptr, nullptr), -1);

    Tag *t = make_tag(TAG_PLACEOBJECT2);
    CaptureStderr();
    // The call still succeeds: the blend mode is dropped with a message, and the bytes equal those
    // of a placement without one.
    EXPECT_EQ(swf_ObjectPlaceBlend(t, 3, 1, nullptr, nullptr, nullptr, 8), 0);
    EXPECT_EQ(GetCapturedStderr(), "wrong tag- ignoring blend mode\n");
    EXPECT_EQ(tag_bytes(t), (Bytes{0x02, 0x01, 0x00, 0x03, 0x00}));
    free_tag(t);
}

TEST(ObjectPlace, AppendsToWhatTheTagHolds)
{
    // The byte already in the tag stays in front, so placing neither resets the tag nor assumes
    // that it is empty.
    Tag *t = make_tag(TAG_PLACEOBJECT2, {0xaa});
    swf_ObjectPlace(t, 5, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(tag_bytes(t), (Bytes{0xaa, 0x02, 0x01, 0x00, 0x05, 0x00}));
    free_tag(t);
}

// isUnitMatrix and isUnitCXForm accept an all-zero record as well as the true unit.
// swf_ObjectPlace is stricter about colour: as its byte table shows, it writes an all-zero
// transform.
TEST(UnitTests, ZeroedRecordsAndTheNarrowerPlacementTest)
{
    struct {
        Matrix m;
        int unit;
    } matrices[] = {
        {kIdentity, 1},
        {kZeroMatrix, 1},
        {{0x10000, 0, 0, 0, 0, 0}, 0}, // one scale term only
        {{0x10000, 0, 1, 0, 0x10000, 0}, 0},
        {{0x10000, 1, 0, 0, 0x10000, 0}, 0},
        {{0x10000, 0, 0, 0, 0x10000, -1}, 0},
    };
    for (auto &c : matrices)
        EXPECT_EQ(isUnitMatrix(&c.m), c.unit) << c.m;

    // The multipliers must agree, all 256 or all 0. A single 0 among 256s would remove one
    // channel, and any addend, even -1 on the last field, makes the transform count as not unit.
    struct {
        CXForm cx;
        int unit;
    } cxforms[] = {
        {kUnit, 1},
        {kZeroCX, 1},
        {{0, 0, 256, 0, 256, 0, 256, 0}, 0}, // mixed multipliers
        {{256, 1, 256, 0, 256, 0, 256, 0}, 0},
        {{0, 0, 0, 0, 0, 0, 0, -1}, 0},
    };
    for (auto &c : cxforms)
        EXPECT_EQ(isUnitCXForm(&c.cx), c.unit);
}

// ---------------------------------------------------------------------------
// Record writer and reader

PlaceObject record(U16 id, U16 depth)
{
    // The local starts out uninitialised. Reading from a null tag fills in the defaults, so a test
    // has to set only the fields it is about.
    PlaceObject po;
    swf_GetPlaceObject(nullptr, &po);
    po.id = id;
    po.depth = depth;
    return po;
}

// flags and filters are left out on purpose: the writer's input does not carry the flag byte that
// the reader reports, and filters are not handed back. A null name is shown as "<null>" so that it
// differs from an empty one.
void expect_same(const PlaceObject &a, const PlaceObject &b)
{
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.move, b.move);
    EXPECT_EQ(a.matrix, b.matrix);
    EXPECT_EQ(a.cxform, b.cxform);
    EXPECT_EQ(a.ratio, b.ratio);
    EXPECT_EQ(std::string(a.name ? a.name : "<null>"), std::string(b.name ? b.name : "<null>"));
    EXPECT_EQ(a.clipdepth, b.clipdepth);
    EXPECT_EQ(a.blendmode, b.blendmode);
}

TEST(PlaceObjectRecord, NullTagGivesAFreshRecord)
{
    PlaceObject po;
    // The fill pattern makes a field that the call forgot to set show up as 0x55 bytes instead of
    // passing by chance.
    std::memset(&po, 0x55, sizeof po);
    swf_GetPlaceObject(nullptr, &po);
    EXPECT_EQ(po.matrix, kIdentity);
    EXPECT_EQ(po.cxform, kUnit);
    EXPECT_EQ(po.id, 0);
    EXPECT_EQ(po.name, nullptr);
    EXPECT_EQ(po.filters, nullptr);
}

TEST(PlaceObjectRecord, RoundTripsThroughEveryPlacementTag)
{
    // The input records only borrow this array, so they are never passed to swf_PlaceObjectFree.
    // The name in a record that was read is owned by that record and must be freed.
    char name[] = "clip1";
    PlaceObject full = record(7, 3);
    full.matrix = {0x8000, -0x1000, -200, 0x2000, 0x18000, 300};
    full.cxform = {200, -10, 256, 20, 100, 0, 0, 255};
    full.ratio = 1234;
    full.name = name;
    full.clipdepth = 9;

    // Id 0 means no character: this record changes what is already at depth 12.
    PlaceObject move = record(0, 12);
    move.move = 1;
    move.matrix.tx = 400;

    // Only the PlaceObject3 case uses this copy, since PlaceObject2 has no room for a blend mode.
    // It shares the name pointer with full.
    PlaceObject blend = full;
    blend.blendmode = 14;

    struct {
        U16 tagid;
        PlaceObject in;
    } cases[] = {
        {TAG_PLACEOBJECT2, full},
        {TAG_PLACEOBJECT2, move},
        {TAG_PLACEOBJECT3, blend},
        {TAG_PLACEOBJECT3, move},
    };
    for (auto &c : cases) {
        Tag *t = make_tag(c.tagid);
        swf_SetPlaceObject(t, &c.in);
        PlaceObject out;
        swf_GetPlaceObject(t, &out);
        SCOPED_TRACE(c.tagid);
        expect_same(out, c.in);
        // The reader keeps the first flag byte as it stood in the data, for PlaceObject3 too,
        // where a second one follows.
        EXPECT_EQ(out.flags, t->data[0]);
        swf_PlaceObjectFree(&out);
        // The pointer is cleared along with the memory, so the record does not keep a dangling
        // name.
        EXPECT_EQ(out.name, nullptr);
        free_tag(t);
    }
}

TEST(PlaceObjectRecord, PlaceObjectTagHasFixedFieldsAndNoAlpha)
{
    // Distinct bytes in both numbers reveal their order: 02 01 is the id and 04 03 the depth. The
    // id comes first here, whereas PlaceObject2 starts with the depth.
    PlaceObject po = record(0x0102, 0x0304);
    po.cxform = {100, 50, 256, 0, 256, 0, 256, 0};
    Tag *t = make_tag(TAG_PLACEOBJECT);
    swf_SetPlaceObject(t, &po);
    Tag *cx = make_tag(TAG_PLACEOBJECT);
    // The last argument 0 selects the form without alpha, which is the one this tag carries.
    swf_SetCXForm(cx, &po.cxform, 0);
    EXPECT_EQ(tag_bytes(t), cat_bytes({{0x02, 0x01, 0x04, 0x03}, matrix_bytes(kIdentity), tag_bytes(cx)}));

    PlaceObject out;
    swf_GetPlaceObject(t, &out);
    EXPECT_EQ(out.id, 0x0102);
    EXPECT_EQ(out.depth, 0x0304);
    // This tag has no flag byte, so the reader reports 0 for both flags and move.
    EXPECT_EQ(out.flags, 0);
    EXPECT_EQ(out.move, 0);
    // Alpha is not carried: the reader keeps the unit alpha.
    EXPECT_EQ(out.cxform, (CXForm{256, 0, 256, 0, 256, 0, 256, 0}));
    free_tag(cx);
    free_tag(t);

    // The colour transform is optional at the end of the record.
    Tag *bare = make_tag(TAG_PLACEOBJECT, cat_bytes({{0x05, 0x00, 0x01, 0x00}, matrix_bytes(g_moved)}));
    CaptureStderr();
    swf_GetPlaceObject(bare, &out);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(out.matrix, g_moved);
    EXPECT_EQ(out.cxform, kUnit);
    free_tag(bare);
}

TEST(PlaceObjectRecord, UnitPartsAreLeftOutEvenWithoutCharacter)
{
    // This differs from swf_ObjectPlace, which writes a given unit matrix when the id is 0. Here
    // just the move flag 0x01 and the depth remain.
    PlaceObject po = record(0, 2);
    po.matrix = kZeroMatrix;
    po.cxform = kZeroCX;
    po.move = 1;
    Tag *t = make_tag(TAG_PLACEOBJECT2);
    swf_SetPlaceObject(t, &po);
    EXPECT_EQ(tag_bytes(t), (Bytes{0x01, 0x02, 0x00}));
    free_tag(t);
}

TEST(PlaceObjectRecord, FiltersAndBlendModeInPlaceObject3)
{
    // swf_NewFilter returns the general Filter type, so the result is cast to the concrete one to
    // reach its fields and cast back for the list.
    BlurFilter *blur = reinterpret_cast<BlurFilter *>(swf_NewFilter(FILTERTYPE_BLUR));
    blur->blurx = 2;
    blur->blury = 3;
    blur->passes = 2;
    DropShadowFilter *shadow = reinterpret_cast<DropShadowFilter *>(swf_NewFilter(FILTERTYPE_DROPSHADOW));
    shadow->color = {0x80, 1, 2, 3};
    shadow->strength = 1;
    shadow->passes = 1;
    // The list lives on the stack, while its filters come from swf_NewFilter. Writing the record
    // does not take them over, so the test deletes them at the end.
    FilterList list{};
    list.num = 2;
    list.filter[0] = reinterpret_cast<Filter *>(blur);
    list.filter[1] = reinterpret_cast<Filter *>(shadow);

    PlaceObject po = record(5, 1);
    po.filters = &list;
    po.blendmode = 3;
    Tag *t = make_tag(TAG_PLACEOBJECT3);
    swf_SetPlaceObject(t, &po);

    // The expected filter bytes are produced one filter at a time. In the record they follow the
    // count 2, and the blend mode comes after them. The second flag byte 0x03 joins filters (0x01)
    // and blend mode (0x02).
    Tag *f = make_tag(TAG_PLACEOBJECT3);
    swf_SetFilter(f, list.filter[0]);
    swf_SetFilter(f, list.filter[1]);
    EXPECT_EQ(tag_bytes(t), cat_bytes({{0x02, 0x03, 0x01, 0x00, 0x05, 0x00, 0x02}, tag_bytes(f), {0x03}}));

    PlaceObject out;
    swf_GetPlaceObject(t, &out);
    EXPECT_EQ(out.blendmode, 3);
    // The reader steps over filters without returning them. Reaching the end of the tag with the
    // right blend mode shows that it skipped the correct number of bytes.
    EXPECT_EQ(out.filters, nullptr);
    EXPECT_EQ(t->pos, t->len);

    // The same record in a PlaceObject2 tag loses both.
    Tag *t2 = make_tag(TAG_PLACEOBJECT2);
    swf_SetPlaceObject(t2, &po);
    EXPECT_EQ(tag_bytes(t2), (Bytes{0x02, 0x01, 0x00, 0x05, 0x00}));

    free_tag(t2);
    free_tag(f);
    free_tag(t);
    swf_DeleteFilter(list.filter[0]);
    swf_DeleteFilter(list.filter[1]);
}

// Records as other programs write them: PlaceObject3 fields this library
// never writes must still be stepped over.
struct ForeignCase {
    const char *what;
    Bytes data;
    U16 id;
    // "<null>" stands for a record without a name, matching the substitution made in the test
    // body.
    const char *name;
    U8 blendmode;
};

class ForeignPlaceObject3 : public testing::TestWithParam<ForeignCase>
{
};

TEST_P(ForeignPlaceObject3, FieldsAreReadFromTheirOwnBytes)
{
    const ForeignCase &c = GetParam();
    Tag *t = make_tag(TAG_PLACEOBJECT3, c.data);
    PlaceObject po;
    swf_GetPlaceObject(t, &po);
    // Every case uses depth 1, so a reader that misjudges the second flag byte already fails here.
    EXPECT_EQ(po.depth, 1) << c.what;
    EXPECT_EQ(po.id, c.id) << c.what;
    EXPECT_EQ(std::string(po.name ? po.name : "<null>"), c.name) << c.what;
    EXPECT_EQ(po.blendmode, c.blendmode) << c.what;
    swf_PlaceObjectFree(&po);
    free_tag(t);
}

Bytes colormatrix_filter()
{
    Bytes b{FILTERTYPE_COLORMATRIX};
    // One type byte and twenty floats of four bytes each. The filler value does not matter, only
    // the length does.
    b.resize(1 + 80, 0x3f);
    return b;
}

// In the second flag byte 0x08 announces a class name and 0x10 an image. The image flag brings a
// class name only together with the character flag 0x02, hence 0x22 against 0x20 in the first
// byte. Filters carry no length, so the reader must work out each size: the 2x1 convolution has 8
// bytes for divisor and bias, 8 for two values, 4 for the colour and 1 for flags. A wrong size
// would deliver a filler byte instead of 12. For the same reason nothing after an unknown filter
// type can be located, and the blend mode stays 0.
INSTANTIATE_TEST_SUITE_P(
    Reader, ForeignPlaceObject3,
    testing::Values(ForeignCase{"class name before the character id",
                                {0x22, 0x08, 0x01, 0x00, 'C', 'l', 's', 0x00, 0x09, 0x00, 'n', 0x00},
                                9,
                                "n",
                                0},
                    ForeignCase{"an image flag with a character also announces the class name",
                                {0x22, 0x10, 0x01, 0x00, 'C', 0x00, 0x09, 0x00, 'n', 0x00},
                                9,
                                "n",
                                0},
                    ForeignCase{"an image flag without character announces nothing",
                                {0x20, 0x10, 0x01, 0x00, 'n', 0x00},
                                0,
                                "n",
                                0},
                    ForeignCase{"filter list of every published kind before the blend mode",
                                cat_bytes({{0x02, 0x03, 0x01, 0x00, 0x04, 0x00, 0x04},
                                           // convolution 2x1: sizes, divisor, bias, two values, colour, flags
                                           {FILTERTYPE_CONVOLUTION, 2, 1},
                                           Bytes(8 + 8 + 4 + 1, 0x11),
                                           colormatrix_filter(),
                                           // gradient bevel with two colours
                                           {FILTERTYPE_GRADIENTBEVEL, 2},
                                           Bytes(10 + 16 + 2 + 1, 0x22),
                                           {FILTERTYPE_GLOW},
                                           Bytes(4 + 8 + 2 + 1, 0x33),
                                           {12}}),
                                4, "<null>", 12},
                    ForeignCase{"an unknown filter type leaves the blend mode unread",
                                {0x02, 0x03, 0x01, 0x00, 0x04, 0x00, 0x01, 0x09, 0x05, 0x05, 0x05},
                                4,
                                "<null>",
                                0},
                    ForeignCase{"a name that is not terminated keeps the bytes that are there",
                                {0x20, 0x00, 0x01, 0x00, 'a', 'b', 'c'},
                                0,
                                "abc",
                                0},
                    ForeignCase{"a filter list longer than the data",
                                {0x00, 0x03, 0x01, 0x00, 0x01, 0x00, 0x01},
                                0,
                                "<null>",
                                0}));

TEST(PlaceObjectRecord, OtherTagsAndShortData)
{
    Tag *t = make_tag(TAG_SHOWFRAME, {1, 2, 3});
    PlaceObject po;
    CaptureStderr();
    swf_GetPlaceObject(t, &po);
    EXPECT_EQ(GetCapturedStderr(), "jalswf: Bad Tag: 1 not a placeobject\n");
    PlaceObject zero;
    std::memset(&zero, 0, sizeof zero);
    // A tag of the wrong kind leaves the record entirely zero, unlike a null tag, which gives unit
    // matrix and colours. Comparing raw memory covers every field at once.
    EXPECT_EQ(std::memcmp(&po, &zero, sizeof po), 0);
    free_tag(t);

    // Every flag set on a record of three bytes: the reader stops at the
    // end of the data.
    Tag *shortTag = make_tag(TAG_PLACEOBJECT3, {0xff, 0xff, 0x01});
    CaptureStderr();
    swf_GetPlaceObject(shortTag, &po);
    // This ends the capture and discards the text: whether the short read prints a message is not
    // part of the check.
    GetCapturedStderr();
    EXPECT_EQ(po.flags, 0xff);
    EXPECT_EQ(po.move, 1);
    EXPECT_EQ(shortTag->pos, shortTag->len);
    swf_PlaceObjectFree(&po);
    free_tag(shortTag);
}

TEST(BlendModes, NamesByValue)
{
    // The index is the blend mode value stored in the record, so 3 is "multiply" and 14 is
    // "hardlight". The strings must match the table's own spelling exactly.
    const char *expected[] = {"normal",  "normal2", "layer",      "multiply", "screen",
                              "lighten", "darken",  "difference", "add",      "substract",
                              "invert",  "alpha",   "erase",      "overlay",  "hardlight"};
    for (int i = 0; i < 15; i++)
        EXPECT_STREQ(blendModeNames[i], expected[i]) << i;
    // A null entry ends the table, so a loop over the names can stop there without knowing their
    // number.
    EXPECT_EQ(blendModeNames[15], nullptr);
}

} // namespace
