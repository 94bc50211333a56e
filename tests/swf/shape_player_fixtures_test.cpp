// The movies that the player cases shape_*.json play: a filled box, a
// circle, a filled path of curves and two gradients, made by the shape
// writer, the drawer and the path language. The committed files must be
// what the writers make now; TESSEL_UPDATE_FIXTURES=1 writes them anew.
#include "shapetest.h"
#include "swftest.h"

#include "tests/support/testutil.h"

#include <cstdlib>
#include <functional>

using namespace swftest;

namespace
{

const RGBA kWhite = {255, 255, 255, 255};
const RGBA kRed = {255, 255, 0, 0};
const RGBA kGreen = {255, 0, 160, 0};
const RGBA kBlue = {255, 0, 0, 255};
const RGBA kBlack = {255, 0, 0, 0};

// A movie on a white stage, as file contents.
struct MovieBuilder : ShapeMovie {
    MovieBuilder(int width, int height) : ShapeMovie(width, height)
    {
        const RGBA white = {255, 255, 255, 255};
        swf_SetRGB(add(TAG_SETBACKGROUNDCOLOR), &white);
    }
    std::string bytes()
    {
        testutil::TempDir dir;
        std::string path = dir.file("movie.swf");
        EXPECT_TRUE(save(path.c_str()));
        return testutil::read_file(path);
    }
};

// A red box of 100 x 80 pixels at (50, 50), and a blue one of 60 x 30 with
// a green border 10 pixels wide at (120, 150).
std::string box_movie()
{
    MovieBuilder mb(200, 200);
    swf_ShapeSetRectangle(mb.add(TAG_DEFINESHAPE), 1, 2000, 1600, &kRed);
    swf_ShapeSetRectangleWithBorder(mb.add(TAG_DEFINESHAPE), 2, 1200, 600, &kBlue, 200, &kGreen);
    mb.place(1, 50, 50);
    mb.place(2, 120, 150);
    return mb.bytes();
}

// A red circle of radius 60 pixels around (100, 100).
std::string circle_movie()
{
    MovieBuilder mb(200, 200);
    Tag *t = mb.add(TAG_DEFINESHAPE3);
    Shape *s;
    swf_ShapeNew(&s);
    swf_ShapeAddSolidFillStyle(s, &kRed);
    begin_shape(t, 1, Rect{800, 800, 3200, 3200}, s);
    circle_records(t, s, 0, 2000, 2000, 1200);
    swf_ShapeFree(s);
    mb.place(1, 0, 0);
    return mb.bytes();
}

// A green "D": a cubic bulge to x = 160 on the right, a conic to x = 20 on
// the left, straight edges between.
std::string path_movie()
{
    MovieBuilder mb(200, 200);
    Shape *s;
    swf_ShapeNew(&s);
    swf_ShapeAddSolidFillStyle(s, &kGreen);
    drawn_shape(mb.add(TAG_DEFINESHAPE), 1,
                "M 40 40 L 100 40 C 180 40 180 160 100 160 L 40 160 conic 0 100 40 40", s);
    swf_ShapeFree(s);
    mb.place(1, 0, 0);
    return mb.bytes();
}

// A linear gradient from red to blue over a box of 256 x 60 pixels at
// (22, 20), and a radial one from white to black over a circle of radius 60
// around (150, 200).
std::string gradient_movie()
{
    MovieBuilder mb(300, 300);
    static U8 ratios[2] = {0, 255};
    static RGBA linear[2] = {kRed, kBlue};
    static RGBA radial[2] = {kWhite, kBlack};
    {
        Gradient g = {2, ratios, linear};
        // The gradient square spans -16384..16384 twips; 256 pixels are
        // 5120 twips.
        Matrix m = {10240, 0, 2560, 0, 10240, 600};
        Shape *s;
        swf_ShapeNew(&s);
        swf_ShapeAddGradientFillStyle(s, &m, &g, 0);
        Tag *t = mb.add(TAG_DEFINESHAPE3);
        begin_shape(t, 1, Rect{0, 0, 5120, 1200}, s);
        swf_ShapeSetAll(t, s, 0, 0, 0, 1, 0);
        swf_ShapeSetLine(t, s, 5120, 0);
        swf_ShapeSetLine(t, s, 0, 1200);
        swf_ShapeSetLine(t, s, -5120, 0);
        swf_ShapeSetLine(t, s, 0, -1200);
        swf_ShapeSetEnd(t);
        swf_ShapeFree(s);
    }
    {
        Gradient g = {2, ratios, radial};
        Matrix m = {4800, 0, 0, 0, 4800, 0}; // radius 16384 -> 1200 twips
        Shape *s;
        swf_ShapeNew(&s);
        swf_ShapeAddGradientFillStyle(s, &m, &g, 1);
        Tag *t = mb.add(TAG_DEFINESHAPE3);
        begin_shape(t, 2, Rect{-1200, -1200, 1200, 1200}, s);
        circle_records(t, s, 0, 0, 0, 1200);
        swf_ShapeFree(s);
    }
    mb.place(1, 22, 20);
    mb.place(2, 150, 200);
    return mb.bytes();
}

// Two boxes of 50 x 50 pixels at (10, 10) and (100, 10): the first filled
// with style 1 (red); then a new-styles record that brings blue and green
// and selects fill style 1 in the same record: the player takes that as the
// first of the new styles (blue), as the shape parser does.
std::string new_styles_movie()
{
    MovieBuilder mb(200, 100);
    Tag *t = mb.add(TAG_DEFINESHAPE3);
    Shape *s;
    swf_ShapeNew(&s);
    swf_ShapeAddSolidFillStyle(s, &kRed);
    begin_shape(t, 1, Rect{200, 200, 3000, 1200}, s);
    auto box = [&](Shape *widths) {
        swf_ShapeSetLine(t, widths, 1000, 0);
        swf_ShapeSetLine(t, widths, 0, 1000);
        swf_ShapeSetLine(t, widths, -1000, 0);
        swf_ShapeSetLine(t, widths, 0, -1000);
    };
    swf_ShapeSetAll(t, s, 200, 200, 0, 1, 0);
    box(s);
    Shape *added;
    swf_ShapeNew(&added);
    swf_ShapeAddSolidFillStyle(added, &kBlue);
    swf_ShapeAddSolidFillStyle(added, &kGreen);
    // Style change: new styles, fill0 and a move, written field by field.
    swf_SetBits(t, 0, 1);
    swf_SetBits(t, 0x13, 5);
    swf_SetBits(t, 12, 5);
    swf_SetBits(t, 2000, 12);
    swf_SetBits(t, 200, 12);
    swf_SetBits(t, 1, s->fillbits);
    swf_SetShapeStyles(t, added);
    swf_ShapeCountBits(added, nullptr, nullptr);
    swf_SetBits(t, added->fillbits, 4);
    swf_SetBits(t, added->linebits, 4);
    box(added);
    swf_ShapeSetEnd(t);
    swf_ShapeFree(s);
    swf_ShapeFree(added);
    mb.place(1, 0, 0);
    return mb.bytes();
}

TEST(ShapePlayerFixtures, NewStylesRecordSelectsFromTheNewArrays)
{
    // The movie of the player case, read back by the parser.
    testutil::TempDir dir;
    testutil::write_file(dir.file("m.swf"), new_styles_movie());
    Movie *m = swf_OpenSWF(dir.file("m.swf").c_str());
    ASSERT_NE(m, nullptr);
    Tag *t = m->firstTag;
    while (t && t->id != TAG_DEFINESHAPE3)
        t = t->next;
    ASSERT_NE(t, nullptr);
    Shape2 s2{};
    swf_ParseDefineShape(t, &s2);
    ASSERT_EQ(s2.numfillstyles, 3);
    std::vector<int> fills;
    for (ShapeLine *l = s2.lines; l; l = l->next)
        fills.push_back(l->fillstyle0);
    EXPECT_EQ(fills, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    EXPECT_EQ(s2.fillstyles[1].color.b, 255) << "fill 2 is the blue one";
    swf_Shape2Free(&s2);
    swf_FreeTags(m);
    free(m);
}

TEST(ShapePlayerFixtures, AreWhatTheWritersMake)
{
    struct Fixture {
        const char *name;
        std::function<std::string()> make;
    };
    std::string dir = testutil::source_dir() + "/tests/player/fixtures/shapes/";
    bool update = std::getenv("TESSEL_UPDATE_FIXTURES") != nullptr;
    for (const Fixture &f : std::vector<Fixture>{{"box", box_movie},
                                                 {"circle", circle_movie},
                                                 {"path", path_movie},
                                                 {"gradient", gradient_movie},
                                                 {"newstyles", new_styles_movie}}) {
        std::string movie = f.make();
        std::string path = dir + f.name + ".swf";
        if (update)
            testutil::write_file(path, movie);
        ASSERT_TRUE(testutil::file_exists(path)) << path << ": run with TESSEL_UPDATE_FIXTURES=1";
        EXPECT_TRUE(testutil::read_file(path) == movie)
            << path << " is out of date: run with TESSEL_UPDATE_FIXTURES=1";
    }
}

} // namespace
