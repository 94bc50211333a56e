// Fills of the shape commands: colours, gradients (linear, radial, turned),
// textures made from gradients and bitmaps, and the order in which a fill
// name is looked up. The fill styles are read back with yaswfp; the
// matrices are worked out by hand from the box, the gradient square of
// 32768 twips a side and the texture's placement.
#include "tests/tessel/shapecmd.h"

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

TEST(Fills, GradientsSayWhenColoursAreMissing)
{
    auto stops = [](int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += " " + std::to_string(i * 10) + "% #" + (i % 2 ? "ff0000" : "0000ff");
        return s;
    };
    struct Case {
        const char *what;
        std::string script;
        const char *warning; // "" for none
    } cases[] = {
        {"eight stops fit", ".gradient g:" + stops(8) + "\n.end\n.box b 10 10 fill=g", ""},
        {"ten stops in a fill", ".gradient g:" + stops(10) + "\n.end\n.box b 10 10 fill=g",
         "gradient g has 10 colours, a shape holds 8: the last 2 are left out"},
        {"ten stops in a texture",
         ".gradient g:" + stops(10) + "\n.end\n.texture t=g x=0 y=0\n.circle c 5 fill=t",
         "gradient t has 10 colours, a shape holds 8: the last 2 are left out"},
        {"a glow takes them all", ".gradient g:" + stops(10) + "\n.end\n.gradientglow gg gradient=g", ""},
        {"no colours at all", ".gradient g:\n.end\n.box b 10 10 fill=g", "gradient g has no colours"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Compiled r = compile(c.script);
        ASSERT_EQ(r.status, 0) << r.err;
        if (*c.warning)
            EXPECT_EQ(shapecmd::message(r.err, "warning- "), c.warning);
        else
            EXPECT_EQ(r.err.find("warning- "), std::string::npos) << r.err;
    }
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
// Bitmaps: a 40 x 40 PNG (800 twips a side). .png defines the bitmap (id 1)
// and a shape showing it (id 2, the first fill listed).

std::string png()
{
    return "\"" + testutil::source_dir() + "/tests/tessel/fixtures/media/quad.png\"";
}

TEST(Fills, Bitmaps)
{
    // Stretched: 2000 twips over 800: a bitmap pixel, one twip of fill
    // space, becomes 2.5 twips (2.5 x 20 x 65536 = 3276800). Tiled: 5 as
    // 16.16, times 20 (bitmap pixels are twips). Turned: the placement's
    // rotation (-65535 and 65536, the terms of -1 and 1) times 5, times 20
    // like the scale. Named: 8 px of 40 is 0.2 (13107 as 16.16), times 20,
    // from the texture and not from the box.
    EXPECT_EQ(
        fills(".png img " + png() +
              "\n.box stretched 100 100 fill=img line=0\n"
              ".texture tiles=img x=10 y=10 scale=500%\n.box tiled 60 60 fill=tiles line=0\n"
              ".texture turned=img x=40 y=0 scale=500% rotate=90\n.box rotated 40 40 fill=turned line=0\n"
              ".texture img x=0 y=0 width=8\n.box named 10 10 fill=img line=0"),
        (std::vector<std::string>{"fill 0x40 bitmap 1 matrix 1310720 0 0 0 1310720 0",
                                  "fill 0x40 bitmap 1 matrix 3276800 0 0 0 3276800 0",
                                  "fill 0x40 bitmap 1 matrix 6553600 0 200 0 6553600 200",
                                  "fill 0x40 bitmap 1 matrix 0 -6553580 800 6553600 0 0",
                                  "fill 0x40 bitmap 1 matrix 262140 0 0 0 1310720 0"}));
}

TEST(Fills, ImagesComeAfterTexturesAndBeforeGradients)
{
    // A gradient under the image's name loses to the image.
    EXPECT_EQ(fills(".png img " + png() +
                    "\n.gradient img:\n 0% red 100% blue\n.end\n.box b 10 10 fill=img line=0"),
              (std::vector<std::string>{"fill 0x40 bitmap 1 matrix 1310720 0 0 0 1310720 0",
                                        "fill 0x40 bitmap 1 matrix 327680 0 0 0 327680 0"}));
}

} // namespace
