// Surface filter records: the layout of each kind on the wire, reading them
// back, and the kinds without support.
#include "swftest.h"

#include "base/mem.h"

#include <cstdio>
#include <string>

using namespace swftest;

namespace
{

// Returns the bytes swf_SetFilter produces for a filter, type byte included.
Bytes written(Filter *f)
{
    return written_in(TAG_PLACEOBJECT3, [f](Tag *t) { swf_SetFilter(t, f); });
}

// Static data for the gradient glow case: the gradient points at these arrays and the filter
// points at the gradient. The test passes that filter to swf_DeleteFilter, so this relies on
// deletion leaving the gradient alone.
U8 g_ratios[2] = {0, 255};
RGBA g_colors[2] = {{0xff, 0x10, 0x20, 0x30}, {0x00, 0x40, 0x50, 0x60}};
Gradient g_gradient = {2, g_ratios, g_colors};

// One filter kind: a function that builds a new filter, which the test deletes, and the bytes it
// must produce. The lambdas below capture nothing, so they convert to the plain function pointer.
struct Case {
    const char *what;
    Filter *(*make)();
    Bytes expected;
};

class FilterLayout : public testing::TestWithParam<Case>
{
};

TEST_P(FilterLayout, WritesTheFormatsBytesAndReadsThemBack)
{
    const Case &c = GetParam();
    Filter *f = c.make();
    Bytes out = written(f);
    EXPECT_EQ(out, c.expected) << c.what;

    // Reading gives the same record: writing it again gives the same bytes.
    Tag *t = make_tag(TAG_PLACEOBJECT3, out);
    Filter *back = swf_GetFilter(t);
    ASSERT_NE(back, nullptr);
    // The reader must use up the whole record; otherwise whatever follows it in a tag would be
    // read from the wrong place.
    EXPECT_EQ(t->pos, t->len);
    EXPECT_EQ(written(back), out) << c.what;
    if (back->type == FILTERTYPE_GRADIENTGLOW) {
        Gradient *g = reinterpret_cast<GradientGlowFilter *>(back)->gradient;
        ASSERT_EQ(g->num, 2);
        EXPECT_EQ(g->ratios[1], 255);
        EXPECT_EQ(g->rgba[1].b, 0x60);
        // Deleting the filter does not release its gradient, so the one made by the reader is
        // freed by hand first, contents before struct.
        swf_FreeGradient(g);
        jal_free(g);
    }
    swf_DeleteFilter(back);
    swf_DeleteFilter(f);
    free_tag(t);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FilterLayout,
    testing::Values(
        Case{"drop shadow",
             [] {
                 auto *f = make_filter<DropShadowFilter>(FILTERTYPE_DROPSHADOW);
                 // RGBA starts with alpha but the wire has it last: 01 02 03 80.
                 f->color = {0x80, 1, 2, 3};
                 // Blurs, angle and distance are 16.16 fixed point, low byte first: 2.5 is
                 // 0x00028000, written 00 80 02 00, and the distance -1 is 00 00 ff ff. Strength
                 // is 8.8, so 1.5 is 80 01.
                 f->blurx = 2.5;
                 f->blury = 4;
                 f->angle = 0.25;
                 f->distance = -1;
                 f->strength = 1.5;
                 f->innershadow = 1;
                 f->composite = 1;
                 // The last byte joins the flags and the passes: 0x80 for the inner shadow, 0x20
                 // for composite and 3 give 0xa3.
                 f->passes = 3;
                 return reinterpret_cast<Filter *>(f);
             },
             {0x00, 0x01, 0x02, 0x03, 0x80, 0x00, 0x80, 0x02, 0x00, 0x00, 0x00, 0x04,
              0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x80, 0x01, 0xa3}},
        Case{"blur keeps its passes in the high bits",
             [] {
                 auto *f = make_filter<BlurFilter>(FILTERTYPE_BLUR);
                 f->blurx = 1;
                 f->blury = 0.5;
                 // The passes sit above three unused bits: 2 << 3 is 0x10.
                 f->passes = 2;
                 return reinterpret_cast<Filter *>(f);
             },
             {0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00, 0x10}},
        Case{
            "glow has no angle or distance",
            [] {
                auto *f = make_filter<GlowFilter>(FILTERTYPE_GLOW);
                f->rgba = {0xff, 0xff, 0, 0};
                f->blurx = 3;
                f->blury = 3;
                f->strength = 2;
                f->knockout = 1;
                f->composite = 1;
                // Knockout is 0x40 and composite 0x20, so with one pass the last byte is 0x61.
                f->passes = 1;
                return reinterpret_cast<Filter *>(f);
            },
            {0x02, 0xff, 0x00, 0x00, 0xff, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x02, 0x61}},
        Case{"bevel: highlight, then shadow, four passes bits",
             [] {
                 auto *f = make_filter<BevelFilter>(FILTERTYPE_BEVEL);
                 // The two colours differ so that their order shows: the highlight's four ff bytes
                 // must come before the shadow.
                 f->shadow = {0xff, 0, 0, 0};
                 f->highlight = {0xff, 0xff, 0xff, 0xff};
                 f->blurx = 1;
                 f->blury = 1;
                 f->angle = 1;
                 f->distance = 2;
                 f->strength = 1;
                 f->composite = 1;
                 f->ontop = 1;
                 // The on-top flag takes 0x10, which leaves four bits for the passes: 0x20 + 0x10
                 // + 2 is 0x32.
                 f->passes = 2;
                 return reinterpret_cast<Filter *>(f);
             },
             {0x03, 0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x01, 0x00, 0x00,
              0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x32}},
        Case{"gradient glow: every colour, then every ratio",
             [] {
                 auto *f = make_filter<GradientGlowFilter>(FILTERTYPE_GRADIENTGLOW);
                 f->gradient = &g_gradient;
                 // The vertical blur, angle and distance are not set and must come out as twelve
                 // zero bytes between the blur of 1 and the strength 80 00.
                 f->blurx = 1;
                 f->strength = 0.5;
                 f->innershadow = 1;
                 f->passes = 1;
                 return reinterpret_cast<Filter *>(f);
             },
             {0x04, 0x02, 0x10, 0x20, 0x30, 0xff, 0x40, 0x50, 0x60, 0x00, 0x00, 0xff, 0x00, 0x00, 0x01, 0x00,
              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x81}}));

TEST(Filters, CreationByType)
{
    for (U8 type : {FILTERTYPE_DROPSHADOW, FILTERTYPE_BLUR, FILTERTYPE_BEVEL, FILTERTYPE_GRADIENTGLOW}) {
        Filter *f = swf_NewFilter(type);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type, type);
        swf_DeleteFilter(f);
    }
    // Glow is refused here although the layout cases write and read it: creating by type covers
    // fewer kinds than the reader does. 0x2a is a number outside the named kinds. The values are
    // int to suit the %02x below.
    for (int type : {int(FILTERTYPE_GLOW), int(FILTERTYPE_CONVOLUTION), 0x2a}) {
        CaptureStderr();
        EXPECT_EQ(swf_NewFilter(static_cast<U8>(type)), nullptr);
        char msg[64];
        std::snprintf(msg, sizeof msg, "Creation of filter type %02x not supported yet\n", type);
        EXPECT_EQ(GetCapturedStderr(), msg);
    }
}

TEST(Filters, KindsWithoutSupport)
{
    // The first byte is the filter type; the reader must give up on it with a message and a null
    // result.
    Tag *t = make_tag(TAG_PLACEOBJECT3, {FILTERTYPE_COLORMATRIX, 0, 0});
    CaptureStderr();
    EXPECT_EQ(swf_GetFilter(t), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Reading of filter type 06 not supported yet\n");
    free_tag(t);

    Filter f{FILTERTYPE_CONVOLUTION};
    CaptureStderr();
    // The type byte is still written before the message, but no body follows it.
    EXPECT_EQ(written(&f), Bytes{FILTERTYPE_CONVOLUTION});
    EXPECT_EQ(GetCapturedStderr(), "Writing of filter type 05 not supported yet\n");
}

TEST(Filters, Names)
{
    const char *expected[] = {"dropshadow",   "blur",        "glow",        "bevel",
                              "gradientglow", "convolution", "colormatrix", "gradientbevel"};
    for (int i = 0; i < 8; i++)
        EXPECT_STREQ(filtername[i], expected[i]);
    // A null entry ends the table, so it can be walked without knowing its length.
    EXPECT_EQ(filtername[8], nullptr);
}

} // namespace
