// Fills of the shape commands: colours, gradients (linear, radial, turned),
// textures made from gradients and bitmaps, and the order in which a fill
// name is looked up. The fill styles are read back with yaswfp; the
// matrices are worked out by hand from the box, the gradient square of
// 32768 twips a side and the texture's placement. Bitmap fills are also
// played in Ruffle.
#include "tests/tessel/shapecmd.h"

#include <cstring>

#include "swf/jalswf.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"
#include "tests/tessel/inprocess.h"

using shapecmd::compile;
using shapecmd::Compiled;

namespace
{

// The fill lines of all shapes, in order.
std::vector<std::string> fills(const std::string &body)
{
    Compiled r = compile(body);
    EXPECT_EQ(r.status, 0) << r.err;
    return shapecmd::lines(r.shapes, "fill ");
}

struct FillCase {
    const char *what;
    const char *script;
    const char *fill; // the fill line of the one shape
};

const char *kRGB = ".gradient g:\n 0% red 50% green 100% blue\n.end\n";

TEST(Fills, GradientsOverTheBox)
{
    const FillCase cases[] = {
        // The square scaled to the box (4000 = 2 x 2000, as 16.16 over 32768
        // twips) and centred on it.
        {"linear over a 100 x 50 box", ".box b 100 50 fill=g line=0",
         "fill 0x10 matrix 4000 0 1000 0 2000 500 gradient 0:255,0,0,255 127:0,255,0,255 255:0,0,255,255"},
        {"linear over a box that does not start at the origin",
         ".outline o:\n M 10 20 L 60 20 L 60 30\n.end\n.filled f o fill=g line=0",
         "fill 0x10 matrix 2000 0 700 0 400 500 gradient 0:255,0,0,255 127:0,255,0,255 255:0,0,255,255"},
        // Turned by 90 degrees the box is 1000 x 2000, of which the rounding
        // of turned points (+0.5, truncated) keeps 1999.
        {"turned by 90 degrees",
         ".gradient t rotate=90:\n 0% red 100% blue\n.end\n.box b 100 50 fill=t line=0",
         "fill 0x10 matrix 0 2000 1000 -3998 0 500 gradient 0:255,0,0,255 255:0,0,255,255"},
        {"radial over a circle",
         ".gradient r radial:\n 0% white 100% black\n.end\n.circle c 50 fill=r line=0",
         "fill 0x12 matrix 4000 0 1000 0 4000 1000 gradient 0:255,255,255,255 255:0,0,0,255"},
        {"radial=1 is not the bare word and stays linear",
         ".gradient r radial=1:\n 0% white 100% black\n.end\n.circle c 50 fill=r line=0",
         "fill 0x10 matrix 4000 0 1000 0 4000 1000 gradient 0:255,255,255,255 255:0,0,0,255"},
        {"stop colours with alpha",
         ".gradient a:\n 0% red/00 100% #0000ff80\n.end\n.box b 10 10 fill=a line=0",
         "fill 0x10 matrix 400 0 100 0 400 100 gradient 0:255,0,0,0 255:0,0,255,128"},
    };
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fills(std::string(kRGB) + c.script), std::vector<std::string>{c.fill});
    }
}

TEST(Fills, StopRatios)
{
    const FillCase cases[] = {
        {"equal positions are one apart", "0% red 0% blue", "0:255,0,0,255 1:0,0,255,255"},
        {"halves truncate", "0% red 50% green 50% blue 100% white",
         "0:255,0,0,255 127:0,255,0,255 128:0,0,255,255 255:255,255,255,255"},
        // Two stops at 100% would give the second one 256, which wraps to 0
        // in its byte; so would anything past 100% or below 0%.
        {"the ratio byte is held to 0..255", "100% red 100% blue 150% green -10% white",
         "255:255,0,0,255 255:0,0,255,255 255:0,255,0,255 0:255,255,255,255"},
        {"words may be split by line ends and tabs", "\n\t0%\tred\n\n 100%\r\nblue\n",
         "0:255,0,0,255 255:0,0,255,255"},
    };
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> f =
            fills(std::string(".gradient s:") + c.script + "\n.end\n.box b 10 10 fill=s line=0");
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], std::string("fill 0x10 matrix 400 0 100 0 400 100 gradient ") + c.fill);
    }
}

TEST(Fills, SixteenStopsAtMost)
{
    // Shape fills carry eight stops; a gradient glow carries them all.
    std::string stops;
    for (int i = 0; i < 17; i++)
        stops += " " + std::to_string(i * 5) + "% #" + (i % 2 ? "ff0000" : "0000ff");
    Compiled r = compile(".gradient g:" + stops +
                         "\n.end\n.gradientglow gg gradient=g\n.box b 10 10\n.put b filter=gg");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shapecmd::message(r.err, "warning- "), "gradient record too big- max size is 16, rest ignored");
    std::vector<std::string> place = shapecmd::lines(r.tags, "PlaceObject3");
    ASSERT_EQ(place.size(), 1u);
    std::string expected = "filter=gradientglow";
    for (int i = 0; i < 16; i++)
        expected += i % 2 ? " 255,0,0,255" : " 0,0,255,255";
    for (int i = 0; i < 16; i++)
        expected += " " + std::to_string(static_cast<int>(i * 5 / 100.0f * 255.0));
    EXPECT_NE(place[0].find(expected + " "), std::string::npos) << place[0] << "\n" << expected;
}

TEST(Fills, TexturesOfGradients)
{
    const FillCase cases[] = {
        // width 100 px of a linear square: 2000 / 32768 = 4000 / 65536; a
        // linear texture starts at (x, y), moved by the square's corner
        // (16384, 16384) turned by the scale: (1000, 500).
        {"linear, sized", ".texture t=g x=10 y=20 width=100 height=50\n.box b 100 50 fill=t line=0",
         "fill 0x10 matrix 4000 0 1200 0 2000 900 gradient 0:255,0,0,255 127:0,255,0,255 255:0,0,255,255"},
        {"linear, scaled", ".texture t=g x=0 y=0 scalex=200% scaley=50%\n.box b 10 10 fill=t line=0",
         "fill 0x10 matrix 131072 0 32768 0 32768 8192 gradient 0:255,0,0,255 127:0,255,0,255 "
         "255:0,0,255,255"},
        {"linear, one scale for both", ".texture t=g x=0 y=0 scale=50%\n.box b 10 10 fill=t line=0",
         "fill 0x10 matrix 32768 0 8192 0 32768 8192 gradient 0:255,0,0,255 127:0,255,0,255 255:0,0,255,255"},
        // A radial square is 16384 twips to s_getBitmapSize: r=25 px (500
        // twips) gives 2000 / 65536, centred on (x, y).
        {"radial, r for both sizes",
         ".gradient r radial:\n 0% white 100% black\n.end\n.texture t=r x=50 y=50 r=25\n.box b 10 10 fill=t "
         "line=0",
         "fill 0x12 matrix 2000 0 1000 0 2000 1000 gradient 0:255,255,255,255 255:0,0,0,255"},
        {"radial, turned: the placement matrix of a rotation",
         ".gradient r radial:\n 0% white 100% black\n.end\n.texture t=r x=0 y=0 rotate=90\n.box b 10 10 "
         "fill=t line=0",
         "fill 0x12 matrix 0 -65535 0 65536 0 0 gradient 0:255,255,255,255 255:0,0,0,255"},
        {".gradient with x and y is also a texture, which wins in fills",
         ".gradient p x=0 y=0:\n 0% red 100% blue\n.end\n.box b 100 50 fill=p line=0",
         "fill 0x10 matrix 65536 0 16384 0 65536 16384 gradient 0:255,0,0,255 255:0,0,255,255"},
        {".gradient with only y is a texture too",
         ".gradient p y=5 width=10:\n 0% red 100% blue\n.end\n"
         ".box b 100 50 fill=p line=0",
         "fill 0x10 matrix 400 0 100 0 65536 16484 gradient 0:255,0,0,255 255:0,0,255,255"},
        {"a texture of something unknown is transparent",
         ".texture t=nothing x=1\n.box b 10 10 fill=t line=0", "fill 0x00 0,0,0,0"},
    };
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fills(std::string(kRGB) + c.script), std::vector<std::string>{c.fill});
    }
}

TEST(Fills, NamesBeforeColoursButNeverColourCodes)
{
    EXPECT_EQ(fills(std::string(kRGB) + ".texture red=g x=0 y=0\n.box a 10 10 fill=red line=0\n"
                                        ".box b 10 10 fill=#ff0000 line=0\n.box c 10 10 fill=green line=0"),
              (std::vector<std::string>{
                  "fill 0x10 matrix 65536 0 16384 0 65536 16384 gradient 0:255,0,0,255 127:0,255,0,255 "
                  "255:0,0,255,255",
                  "fill 0x00 255,0,0,255", "fill 0x00 0,255,0,255"}));
}

TEST(Fills, ScriptErrors)
{
    struct ErrorCase {
        const char *script;
        const char *message;
    };
    const ErrorCase cases[] = {
        {".gradient h\n.box b 1 1", "colon (:) expected"},
        {".gradient g:\n 0% red\n.end", "gradient g defined twice"},
        {".gradient no_gradient:\n 0% red\n.end", "gradient no_gradient defined twice"},
        {".gradient h:\n 0% red 50%\n.end", "Error in shape data: Color expected after 50%"},
        {".gradient h:\n 0% red 50 blue\n.end", "Expression '50' is not a percentage"},
        {".gradient h:\n 0% nocolour\n.end", "Expression 'nocolour' is not a color"},
        {".gradient h x=0 scale=50% scalex=10%:\n 0% red\n.end", "scale and scalex/scaley can't both be set"},
        {".texture t=g x=\"\" y=\"\"", "x and y must be set"},
        {".texture t=g scale=50% scaley=10%", "scale and scalex/scaley can't both be set"},
        {".texture t=g width=10 r=5", "width/height and radius can't both be set"},
        {".texture t=g height=10 r=5", "width/height and radius can't both be set"},
        {".texture t=g scale=50", "Expression '50' is not a percentage"},
        {".texture t=nothing width=10", "No such bitmap/gradient: nothing"},
        {".texture t=g\n.texture t=g", "texture t defined twice"},
        {".gradient p x=0:\n 0% red\n.end\n.texture p=g", "texture p defined twice"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.script);
        Compiled r = compile(std::string(kRGB) + c.script);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(shapecmd::message(r.err), c.message) << r.err;
    }
}

// ---------------------------------------------------------------------------
// Bitmaps. Until the program reads image files, .png stands in here for the
// image command: it makes a 4 x 4 lossless bitmap of four flat quarters
// through the SWF library and registers it as the image command does.

const RGBA kQuarters[4] = {{255, 230, 20, 20}, {255, 20, 200, 40}, {255, 30, 40, 220}, {255, 250, 220, 40}};

int standInPng(StringMap *args)
{
    RGBA px[16];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            px[y * 4 + x] = kQuarters[(y >= 2) * 2 + (x >= 2)];
    tag = swf_InsertTag(tag, TAG_DEFINEBITSLOSSLESS);
    swf_SetU16(tag, static_cast<U16>(id));
    swf_SetLosslessImage(tag, px, 4, 4);
    s_addimage(lu(args, "name"), static_cast<U16>(id), tag, Rect{0, 0, 80, 80});
    incrementid();
    return 0;
}

struct MapHolder {
    StringMap *map = nullptr;
    ~MapHolder()
    {
        if (map)
            map_destroy(map);
    }
};

// Runs the script in this process (where .png is the stand-in) into the
// movie file; false with the message when a script error stopped it.
bool compileInProcess(const std::string &script, const std::string &movie, std::string *err)
{
    static std::string output;
    output = movie;
    outputname = output.c_str();
    override_outputname = true;
    findCommand("png")->handler = standInPng;
    id = 0; // as in a fresh process
    Token *tokens = nullptr;
    inprocess::Outcome o = inprocess::run([&] {
        tokens = file = generateTokensFromMemory(script.data(), script.size());
        pos = 0;
        while (!noMoreTokens()) {
            readToken();
            std::string command = text;
            CommandSpec *row = findCommand(command.c_str());
            ASSERT_TRUE(row) << command;
            MapHolder args;
            args.map = parseArguments(command.c_str(), row->defaults);
            row->handler(args.map);
        }
        s_close();
    });
    if (stackpos)
        freeDictionaries();
    if (tokens)
        freeTokens(tokens);
    file = nullptr;
    *err = o.err;
    return !o.exited;
}

// Plays the movie through the player harness with a case that expects
// these colours (#rrggbb, within 3 per channel) at these stage pixels.
// Returns the harness's report; status 77 when the player cannot run here.
testutil::RunResult playCase(const testutil::TempDir &dir, const std::string &movie,
                             const std::vector<std::pair<int, int>> &points, const std::vector<RGBA> &colours)
{
    std::string pixels;
    for (size_t i = 0; i < points.size(); i++) {
        char buf[96];
        snprintf(buf, sizeof buf, "%s{\"x\": %d, \"y\": %d, \"colour\": \"#%02x%02x%02x\"}", i ? ", " : "",
                 points[i].first, points[i].second, colours[i].r, colours[i].g, colours[i].b);
        pixels += buf;
    }
    testutil::write_file(dir.file("case.json"),
                         "{\"description\": \"bitmap fills\", \"movie\": \"" + movie +
                             "\", \"renderer\": \"webgl\", \"expect\": {\"tolerance\": 3, "
                             "\"pixels\": [" +
                             pixels + "]}}\n");
    return testutil::run(
        {"/usr/bin/node", testutil::source_dir() + "/tests/player/run-case.mjs", dir.file("case.json")});
}

// A bitmap stretched over a 100 x 100 box; the same bitmap as a texture of
// 5 pixels per bitmap pixel, tiled from (10, 10) of a 60 x 60 box; the
// texture turned by 90 degrees about (40, 0) in a 40 x 40 box; and a
// texture named like the image, which the fill then takes instead.
const char *kBitmapScript = ".flash bbox=240x120 version=8 export=0 background=white\n"
                            ".png img x.png\n"
                            ".box stretched 100 100 fill=img line=0\n"
                            ".texture tiles=img x=10 y=10 scale=500%\n"
                            ".box tiled 60 60 fill=tiles line=0\n"
                            ".texture turned=img x=40 y=0 scale=500% rotate=90\n"
                            ".box rotated 40 40 fill=turned line=0\n"
                            ".texture img x=0 y=0 width=8\n"
                            ".box named 10 10 fill=img line=0\n"
                            ".put stretched\n"
                            ".put tiled x=120 y=0\n"
                            ".put rotated x=190 y=70\n"
                            ".end\n";

TEST(Fills, BitmapsAsYaswfpReadsThem)
{
    testutil::TempDir dir;
    std::string err;
    ASSERT_TRUE(compileInProcess(kBitmapScript, dir.file("b.swf"), &err)) << err;
    Compiled c;
    c.shapes = shapecmd::readWith("/tests/swf/yaswfp_shapes.py", dir.file("b.swf"));
    // Stretched: 2000 twips over 4 pixels (80 twips): a bitmap pixel, one
    // twip of fill space, becomes 500 twips. Tiled: 5 as 16.16, times 20 (bitmap pixels are twips).
    // Turned: the placement's rotation (-65535 and 65536, the terms of
    // -1 and 1) times 5, times 20 like the scale. Named: 8 px of 4 = 2,
    // times 20, from the texture and not the box.
    EXPECT_EQ(shapecmd::lines(c.shapes, "fill "),
              (std::vector<std::string>{"fill 0x40 bitmap 1 matrix 32768000 0 0 0 32768000 0",
                                        "fill 0x40 bitmap 1 matrix 6553600 0 200 0 6553600 200",
                                        "fill 0x40 bitmap 1 matrix 0 -6553580 800 6553600 0 0",
                                        "fill 0x40 bitmap 1 matrix 2621440 0 0 0 1310720 0"}));
}

TEST(Fills, BitmapsInThePlayer)
{
    testutil::TempDir dir;
    std::string err;
    ASSERT_TRUE(compileInProcess(kBitmapScript, dir.file("b.swf"), &err)) << err;
    // Middles of the stretched quarters (50 px each). The tiles are 20 px
    // from (130, 10) on, with quarters of 10 px: (135, 15) to (145, 25) are
    // the four quarters of the first tile; (125, 5) is the last quarter of
    // the tile before it and (175, 55) the first quarter of a later one.
    // Turned by 90 degrees about its box's top right corner (230, 70), the
    // bitmap's columns run down and its rows to the left: the first quarter
    // lies at the right, above the second. Between and beside the shapes
    // the stage is white.
    const RGBA white = {255, 255, 255, 255};
    std::vector<std::pair<int, int>> points = {
        {25, 25}, {75, 25},  {25, 75},  {75, 75},  {135, 15}, {145, 15}, {135, 25}, {145, 25},
        {125, 5}, {175, 55}, {225, 75}, {225, 85}, {215, 75}, {215, 85}, {110, 50}, {185, 110}};
    std::vector<RGBA> expected = {kQuarters[0], kQuarters[1], kQuarters[2], kQuarters[3],
                                  kQuarters[0], kQuarters[1], kQuarters[2], kQuarters[3],
                                  kQuarters[3], kQuarters[0], kQuarters[0], kQuarters[1],
                                  kQuarters[2], kQuarters[3], white,        white};
    testutil::RunResult r = playCase(dir, "b.swf", points, expected);
    if (r.status == 77)
        GTEST_SKIP() << "no player (node, chromium and tests/player/node_modules are needed)";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(Fills, ImagesComeAfterTexturesAndBeforeGradients)
{
    testutil::TempDir dir;
    std::string err;
    // A gradient under the image's name loses to the image.
    ASSERT_TRUE(
        compileInProcess(".flash bbox=100x100 version=8 export=0\n.png img x.png\n"
                         ".gradient img:\n 0% red 100% blue\n.end\n.box b 10 10 fill=img line=0\n.end\n",
                         dir.file("o.swf"), &err))
        << err;
    EXPECT_EQ(shapecmd::lines(shapecmd::readWith("/tests/swf/yaswfp_shapes.py", dir.file("o.swf")), "fill "),
              (std::vector<std::string>{"fill 0x40 bitmap 1 matrix 3276800 0 0 0 3276800 0"}));
}

} // namespace
