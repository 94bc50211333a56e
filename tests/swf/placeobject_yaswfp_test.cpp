// Placement records and filters in a movie, as Debian's yaswfp reads them.
#include "swftest.h"

#include "base/mem.h"
#include "tests/support/testutil.h"

#include <string>

using namespace swftest;

namespace
{

// Saves the movie to a file in a temporary directory and returns the script's output split into
// lines. The save is checked with EXPECT_EQ because a fatal assertion needs a function that
// returns void, so a failed save still goes on to run the script.
std::vector<std::string> yaswfp_lines(Movie *m)
{
    testutil::TempDir dir;
    std::string path = dir.file("place.swf");
    EXPECT_EQ(swf_SaveSWF(m, path.c_str()), 1);
    return testutil::lines(testutil::tool_output("/tests/swf/yaswfp_place.py", {path}));
}

TEST(PlacementYaswfp, RecordsAndFiltersAsAnotherParserReadsThem)
{
    Movie m{};
    m.fileVersion = 8;
    m.movieSize = {0, 0, 4000, 3000};
    m.frameRate = 25 << 8;
    ListBuilder list(&m);
    std::vector<std::string> expected;

    // Members run scale x, second rotation term, x offset, first rotation term, scale y, y offset.
    // The script prints both scales first, then the fourth member before the second: 0x18000 is
    // 98304, or 1.5 in 16.16 fixed point.
    Matrix mat = {0x18000, -0x4000, 100, 0x2000, 0x8000, -60};
    // Each channel is a factor and an addend, alpha first. The script prints the four factors and
    // then the four addends, alpha last: 128,256,300,200/20,0,-255,-10.
    CXForm cx = {200, -10, 128, 20, 256, 0, 300, -255};
    swf_ObjectPlace(list.add(TAG_PLACEOBJECT2), 1, 1, &mat, &cx, "inst");
    expected.push_back("PlaceObject2 depth=1 id=1 m=98304,32768,8192,-16384,100,-60 "
                       "cx=128,256,300,200/20,0,-255,-10 name=inst");

    swf_ObjectPlaceClip(list.add(TAG_PLACEOBJECT2), 2, 2, nullptr, nullptr, "mask", 5);
    expected.push_back("PlaceObject2 depth=2 id=2 name=mask clip=5");

    Matrix moved = {0x10000, 0, 200, 0, 0x10000, 0};
    // A move carries no character id and no name, so its line has neither.
    swf_ObjectMove(list.add(TAG_PLACEOBJECT2), 1, &moved, nullptr);
    expected.push_back("PlaceObject2 depth=1 move m=65536,65536,0,0,200,0");

    // RGBA starts with alpha, so {128, 1, 2, 3} is read back as 1,2,3,128.
    auto *shadow = make_filter<DropShadowFilter>(FILTERTYPE_DROPSHADOW);
    *shadow = {FILTERTYPE_DROPSHADOW, {128, 1, 2, 3}, 2.5, 4, 0.25, 3, 1.5f, 1, 0, 1, 3};
    auto *blur = make_filter<BlurFilter>(FILTERTYPE_BLUR);
    *blur = {FILTERTYPE_BLUR, 1, 0.5, 2};
    // The members after the strength, 1 0 1 1, come back as 0 1 1 1, because the struct's order is
    // not the printed one.
    auto *glow = make_filter<GlowFilter>(FILTERTYPE_GLOW);
    *glow = {FILTERTYPE_GLOW, {255, 255, 0, 0}, 3, 3, 2, 1, 0, 1, 1};
    auto *bevel = make_filter<BevelFilter>(FILTERTYPE_BEVEL);
    *bevel = {FILTERTYPE_BEVEL, {255, 0, 0, 0}, {255, 255, 255, 255}, 1, 1, 1, 2, 1, 0, 0, 1, 1, 2};
    U8 ratios[2] = {0, 255};
    RGBA colors[2] = {{255, 16, 32, 48}, {0, 64, 80, 96}};
    Gradient gradient = {2, ratios, colors};
    auto *gglow = make_filter<GradientGlowFilter>(FILTERTYPE_GRADIENTGLOW);
    *gglow = {FILTERTYPE_GRADIENTGLOW, &gradient, 1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 1};
    FilterList filters{5,
                       {reinterpret_cast<Filter *>(shadow), reinterpret_cast<Filter *>(blur),
                        reinterpret_cast<Filter *>(glow), reinterpret_cast<Filter *>(bevel),
                        reinterpret_cast<Filter *>(gglow)}};
    PlaceObject po;
    // Without a tag this call fills po with defaults. The matrix and colour transform keep them,
    // so the expected line has no m= or cx= part.
    swf_GetPlaceObject(nullptr, &po);
    po.id = 3;
    po.depth = 3;
    po.ratio = 7;
    char name[] = "fx";
    po.name = name;
    po.filters = &filters;
    po.blendmode = 13;
    swf_SetPlaceObject(list.add(TAG_PLACEOBJECT3), &po);
    expected.push_back("PlaceObject3 depth=3 id=3 ratio=7 name=fx "
                       "filter=dropshadow 1,2,3,128 2.5 4 0.25 3 1.5 1 0 1 3 "
                       "filter=blur 1 0.5 2 "
                       "filter=glow 255,0,0,255 3 3 2 0 1 1 1 "
                       "filter=bevel 0,0,0,255 255,255,255,255 1 1 1 2 1 0 0 1 1 2 "
                       "filter=gradientglow 16,32,48,255 64,80,96,0 0 255 1 0 0 0 0.5 1 0 0 0 1 "
                       "blend=13");

    swf_ObjectPlaceBlend(list.add(TAG_PLACEOBJECT3), 4, 4, nullptr, nullptr, nullptr, 8);
    expected.push_back("PlaceObject3 depth=4 id=4 blend=8");

    // The script's output has no lines for these two tags; the count below covers the five
    // placements alone.
    list.add(TAG_SHOWFRAME);
    list.add(TAG_END);

    std::vector<std::string> got = yaswfp_lines(&m);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], expected[i]);

    for (int i = 0; i < filters.num; i++)
        swf_DeleteFilter(filters.filter[i]);
    swf_FreeTags(&m);
}

} // namespace
