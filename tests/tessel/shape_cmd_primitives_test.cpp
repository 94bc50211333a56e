// .box, .circle, .filled with .outline, and the placeholder shape of .egon,
// .morphshape and .movie, as yaswfp reads the DefineShape3 tags the
// program writes: bounds, styles and the outline of every shape.
#include "tests/tessel/shapecmd.h"

#include <cmath>
#include <sstream>

using shapecmd::compile;
using shapecmd::Compiled;
using shapecmd::shape;

namespace
{

// One script and the exact listing it must give. Coordinates are twips, 20 to the pixel, so a 100
// x 50 box ends at 2000 1000. A line of n pixels, n above 1, comes out (n - 1) x 20 twips wide:
// line=3 gives 40, its bounds move out by 20 and yaswfp's box by 60.
struct ShapeCase {
    const char *what;
    // Only the body: compile() puts the .flash line before it and the closing .end after it.
    const char *script;
    // It has to end with a newline, because shape() cuts the listing just after the end of the
    // "box" line. In "f1/0 l1" the numbers select styles from the shape's own lists, counted from
    // 1, and 0 means none.
    const char *expected; // the listing of shape 1
};

// Box outlines are one run of four edges from the origin; a line width w
// widens yaswfp's box by 3w/2, our bounds by w/2.
const ShapeCase kShapes[] = {
    {"line=1 is a hairline and leaves the bounds at the box", ".box b 100 50 color=red",
     "shape 1 DefineShape3\nbounds 0 0 2000 1000\nline 0 255,0,0,255\n"
     "M 0 0 f0/0 l1\nL 2000 0 f0/0 l1\nL 2000 1000 f0/0 l1\nL 0 1000 f0/0 l1\nL 0 0 f0/0 l1\n"
     "box 0 0 2000 1000\n"},
    {"line=3 is 40 twips wide and grows the bounds by half of it", ".box b 100 50 color=red line=3",
     "shape 1 DefineShape3\nbounds -20 -20 2020 1020\nline 40 255,0,0,255\n"
     "M 0 0 f0/0 l1\nL 2000 0 f0/0 l1\nL 2000 1000 f0/0 l1\nL 0 1000 f0/0 l1\nL 0 0 f0/0 l1\n"
     "box -60 -60 2060 1060\n"},
    {"line=2 is 20 twips wide", ".box b 10 10 color=blue line=2",
     "shape 1 DefineShape3\nbounds -10 -10 210 210\nline 20 0,0,255,255\n"
     "M 0 0 f0/0 l1\nL 200 0 f0/0 l1\nL 200 200 f0/0 l1\nL 0 200 f0/0 l1\nL 0 0 f0/0 l1\n"
     "box -30 -30 230 230\n"},
    {"half a pixel of line is still a hairline", ".box b 10 10 color=blue line=0.5",
     "shape 1 DefineShape3\nbounds 0 0 200 200\nline 0 0,0,255,255\n"
     "M 0 0 f0/0 l1\nL 200 0 f0/0 l1\nL 200 200 f0/0 l1\nL 0 200 f0/0 l1\nL 0 0 f0/0 l1\n"
     "box 0 0 200 200\n"},
    {"the bare word fill fills in the line colour", ".box b 100 50 color=red fill",
     "shape 1 DefineShape3\nbounds 0 0 2000 1000\nfill 0x00 255,0,0,255\nline 0 255,0,0,255\n"
     "M 0 0 f1/0 l1\nL 2000 0 f1/0 l1\nL 2000 1000 f1/0 l1\nL 0 1000 f1/0 l1\nL 0 0 f1/0 l1\n"
     "box 0 0 2000 1000\n"},
    {"fill=none is an outline only", ".box b 100 50 color=red fill=none",
     "shape 1 DefineShape3\nbounds 0 0 2000 1000\nline 0 255,0,0,255\n"
     "M 0 0 f0/0 l1\nL 2000 0 f0/0 l1\nL 2000 1000 f0/0 l1\nL 0 1000 f0/0 l1\nL 0 0 f0/0 l1\n"
     "box 0 0 2000 1000\n"},
    {"line=0 and a colour fill with alpha: a fill and no line style", ".box b 20 10 line=0 fill=#00ff0080",
     "shape 1 DefineShape3\nbounds 0 0 400 200\nfill 0x00 0,255,0,128\n"
     "M 0 0 f1/0 l0\nL 400 0 f1/0 l0\nL 400 200 f1/0 l0\nL 0 200 f1/0 l0\nL 0 0 f1/0 l0\n"
     "box 0 0 400 200\n"},
    {"a named colour fill other than the line colour", ".box b 20 10 color=black fill=yellow/80",
     "shape 1 DefineShape3\nbounds 0 0 400 200\nfill 0x00 255,255,0,128\nline 0 0,0,0,255\n"
     "M 0 0 f1/0 l1\nL 400 0 f1/0 l1\nL 400 200 f1/0 l1\nL 0 200 f1/0 l1\nL 0 0 f1/0 l1\n"
     "box 0 0 400 200\n"},
    {"a box with no line and no fill has no styles at all", ".box b 20 10 line=0",
     "shape 1 DefineShape3\nbounds 0 0 400 200\n"
     "M 0 0 f0/0 l0\nL 400 0 f0/0 l0\nL 400 200 f0/0 l0\nL 0 200 f0/0 l0\nL 0 0 f0/0 l0\n"
     "box 0 0 400 200\n"},
    {"a box wider than a 17-bit edge is drawn in halves that add up", ".box b 10000 1 line=0 fill=red",
     "shape 1 DefineShape3\nbounds 0 0 200000 20\nfill 0x00 255,0,0,255\n"
     "M 0 0 f1/0 l0\nL 50000 0 f1/0 l0\nL 100000 0 f1/0 l0\nL 150000 0 f1/0 l0\nL 200000 0 f1/0 l0\n"
     "L 200000 20 f1/0 l0\nL 150000 20 f1/0 l0\nL 100000 20 f1/0 l0\nL 50000 20 f1/0 l0\nL 0 20 f1/0 l0\n"
     "L 0 0 f1/0 l0\nbox 0 0 200000 20\n"},
    // The outline is drawn once with fill 1 and line 1; each shape keeps the
    // styles it has and drops the other.
    {".filled with a fill and no line",
     ".outline o:\n M 10 10 L 50 10 L 50 30 z\n.end\n.filled f o color=red fill line=0",
     "shape 1 DefineShape3\nbounds 200 200 1000 600\nfill 0x00 255,0,0,255\n"
     "M 200 200 f1/0 l0\nL 1000 200 f1/0 l0\nL 1000 600 f1/0 l0\nL 200 200 f1/0 l0\nbox 200 200 1000 600\n"},
    {".filled with a line and no fill",
     ".outline o:\n M 10 10 L 50 10 L 50 30 z\n.end\n.filled f o color=blue line=2",
     "shape 1 DefineShape3\nbounds 190 190 1010 610\nline 20 0,0,255,255\n"
     "M 200 200 f0/0 l1\nL 1000 200 f0/0 l1\nL 1000 600 f0/0 l1\nL 200 200 f0/0 l1\nbox 170 170 1030 630\n"},
    {".filled with both", ".outline o:\n M 10 10 L 50 10 L 50 30\n.end\n.filled f o color=red fill",
     "shape 1 DefineShape3\nbounds 200 200 1000 600\nfill 0x00 255,0,0,255\nline 0 255,0,0,255\n"
     "M 200 200 f1/0 l1\nL 1000 200 f1/0 l1\nL 1000 600 f1/0 l1\nL 200 200 f1/0 l1\nbox 200 200 1000 600\n"},
    {".filled of a curved outline keeps its curves and the control points in the bounds",
     ".outline o:\n M 0 0 curveTo 50 0 50 50 L 0 50\n.end\n.filled f o fill=green line=0",
     "shape 1 DefineShape3\nbounds 0 0 1000 1000\nfill 0x00 0,255,0,255\n"
     "M 1 0 f1/0 l0\nS 1000 0 1000 1000 f1/0 l0\nL 0 1000 f1/0 l0\nL 1 0 f1/0 l0\nbox 0 0 1000 1000\n"},
    {"an empty outline gives an empty shape", ".outline o:\n.end\n.filled f o fill=green line=0",
     "shape 1 DefineShape3\nbounds 0 0 0 0\nfill 0x00 0,255,0,255\nbox 0 0 0 0\n"},
    // The placeholder: a 0 x 0 box with a hairline in the all-zero colour.
    {".egon is the placeholder", ".egon e 3",
     "shape 1 DefineShape3\nbounds 0 0 0 0\nline 0 0,0,0,0\n"
     "M 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nbox 0 0 0 0\n"},
    {".morphshape is the placeholder", ".morphshape m a b",
     "shape 1 DefineShape3\nbounds 0 0 0 0\nline 0 0,0,0,0\n"
     "M 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nbox 0 0 0 0\n"},
    {".movie is the placeholder and reads no file", ".movie mv no/such/file.swf",
     "shape 1 DefineShape3\nbounds 0 0 0 0\nline 0 0,0,0,0\n"
     "M 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nL 0 0 f0/0 l1\nbox 0 0 0 0\n"},
};

// The listings are compared as whole strings, so an extra style, a reordered edge or a coordinate
// one twip off fails the case. Each script gets its own run of the program, which is why the shape
// looked up has id 1 every time.
TEST(ShapeCommands, ShapesAsYaswfpReadsThem)
{
    for (const ShapeCase &c : kShapes) {
        SCOPED_TRACE(c.what);
        Compiled r = compile(c.script);
        // Without status 0 no listings are made, so this stops the test here, leaving the
        // remaining cases unrun, and prints the program's own message.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(shape(r.shapes, 1), c.expected) << r.shapes;
    }
}

// One outline record taken from a listing line. For 'M' and 'L', v holds x and y; for 'S' it holds
// four numbers, the control point first and then the anchor where the curve ends.
struct Segment {
    char kind;
    std::vector<int> v;
};

// Turns the outline lines of a listing into numbers, in drawing order, for checks that need a
// tolerance instead of an exact text. "S 1000 0 1000 1000 f1/0 l0" becomes kind 'S' with v =
// {1000, 0, 1000, 1000}.
std::vector<Segment> segments(const std::string &listing)
{
    std::vector<Segment> out;
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        // The length is tested first because line[0] and line[1] are read after it. The capital
        // letter and the space keep out the lines for styles, bounds and box, which begin in lower
        // case.
        if (line.size() < 2 || (line[0] != 'M' && line[0] != 'L' && line[0] != 'S') || line[1] != ' ')
            continue;
        std::istringstream words(line.substr(2));
        Segment s{line[0], {}};
        int n;
        // Reading stops at the first word that is not a number, the "f1/0" style field, so the
        // style numbers never end up in v.
        while (words >> n)
            s.v.push_back(n);
        out.push_back(s);
    }
    return out;
}

// The points of a circle are rounded to whole twips, so they are tested by their distance from the
// centre and not against a fixed listing. What must be exact is the number of segments, the
// closing point and the styles.
TEST(ShapeCommands, CircleLiesOnItsRadiusAndCloses)
{
    // r=100 pixels: centre (2000, 2000), radius 2000 twips; line=2 (20
    // twips).
    Compiled r = compile(".circle c 100 color=blue line=2 fill=red");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string s = shape(r.shapes, 1);
    // The circle spans 0 to 4000 both ways, and half of the 20 twip line is added on every side.
    EXPECT_NE(s.find("bounds -10 -10 4010 4010\n"), std::string::npos) << s;
    EXPECT_NE(s.find("fill 0x00 255,0,0,255\nline 20 0,0,255,255\n"), std::string::npos) << s;

    std::vector<Segment> segs = segments(s);
    // The indexing below relies on this count, so a mismatch has to end the test before any
    // element is read.
    ASSERT_EQ(segs.size(), 10u) << s; // the style change, the circle's own move, eight curves
    EXPECT_EQ(segs[0].kind, 'M');
    EXPECT_EQ(segs[0].v[0], 0);
    EXPECT_EQ(segs[1].kind, 'M');
    auto distance = [](int x, int y) { return std::hypot(x - 2000.0, y - 2000.0); };
    // Ten twips are half a pixel.
    EXPECT_NEAR(distance(segs[1].v[0], segs[1].v[1]), 2000, 10);
    for (size_t i = 2; i < segs.size(); i++) {
        // Only an 'S' segment has v[2] and v[3], so another kind must stop the test before they
        // are read.
        ASSERT_EQ(segs[i].kind, 'S') << i;
        // Anchors on the circle; each control point where the tangents of
        // its two anchors meet, 1/cos(22.5 degrees) of the radius out.
        EXPECT_NEAR(distance(segs[i].v[2], segs[i].v[3]), 2000, 10) << i;
        // pi / 8 is 22.5 degrees, half of the 45 degrees that each of the eight curves covers:
        // 2000 / cos(22.5 degrees) is about 2164.8 twips.
        EXPECT_NEAR(distance(segs[i].v[0], segs[i].v[1]), 2000 / std::cos(M_PI / 8), 20) << i;
    }
    // No tolerance here: the last anchor must be the very point the circle's own move went to.
    // Edges are stored as differences from the previous point, so rounding errors that did not
    // cancel out would leave a gap.
    EXPECT_EQ(segs.back().v[2], segs[1].v[0]);
    EXPECT_EQ(segs.back().v[3], segs[1].v[1]);
    for (const std::string &curve : shapecmd::lines(s, "S "))
        EXPECT_EQ(curve.substr(curve.size() - 8), " f1/0 l1") << curve;
}

// The .outline between b and c takes no id: it is only a path for .filled to use, so c is
// character 3 and d, the placeholder, is 4.
TEST(ShapeCommands, OneCharacterPerShapeInScriptOrder)
{
    Compiled r = compile(".box a 10 10\n.circle b 5\n.outline o:\nM 0 0 L 5 5\n.end\n.filled c o\n.egon d 1\n"
                         ".put a\n.put b\n.put c\n.put d");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shapecmd::lines(r.shapes, "shape "),
              (std::vector<std::string>{"shape 1 DefineShape3", "shape 2 DefineShape3",
                                        "shape 3 DefineShape3", "shape 4 DefineShape3"}));
    // The placements tie each name to its id, which the shape listing alone cannot show.
    EXPECT_EQ(
        shapecmd::lines(r.tags, "PlaceObject2"),
        (std::vector<std::string>{"PlaceObject2 depth=1 id=1 name=a", "PlaceObject2 depth=2 id=2 name=b",
                                  "PlaceObject2 depth=3 id=3 name=c", "PlaceObject2 depth=4 id=4 name=d"}));
}

// An oversized width is a warning and not an error: the movie is still written, with the width cut
// to the largest value that fits.
TEST(ShapeCommands, LineWidthHeldToItsSixteenBits)
{
    // line=4000 would be 79980 twips, which the style's U16 cannot hold.
    Compiled r = compile(".box b 10 10 line=4000");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shapecmd::message(r.err, "warning- "), "line width 79980 twips too large, 65535 used");
    std::string s = shape(r.shapes, 1);
    // The bounds follow the reduced width, not the one asked for: half of 65535 truncates to
    // 32767, giving -32767 and 200 + 32767 = 32967. Half of 79980 would have given -39990.
    EXPECT_NE(s.find("bounds -32767 -32767 32967 32967\nline 65535 255,255,255,255\n"), std::string::npos)
        << s;
}

// A script that must be refused, and the whole text expected between "error- " and the end of that
// line.
struct ErrorCase {
    const char *script;
    const char *message;
};

TEST(ShapeCommands, ScriptErrors)
{
    // -0.05 pixels is a single twip below zero, so even the smallest negative size is refused. The
    // two "defined twice" cases for b use different commands, because characters share one set of
    // names whatever made them. A bad fill and a bad color give different messages, since a fill
    // may also name a gradient, texture or image.
    const ErrorCase cases[] = {
        {".box b -1 10", "values width, height, line, r must be positive"},
        {".box b 10 -0.05", "values width, height, line, r must be positive"},
        {".circle c 10 line=-1", "values width, height, line, r must be positive"},
        {".circle c -10", "values width, height, line, r must be positive"},
        {".filled f o line=-2", "values width, height, line, r must be positive"},
        {".filled f nothere", "outline nothere not defined"},
        {".box b 10 10\n.circle b 10", "character b defined twice"},
        {".box b 10 10\n.egon b 1", "character b defined twice"},
        {".box b 10 10 fill=#zz0000", "not a color/fillstyle: #zz0000"},
        {".box b 10 10 fill=#12345", "not a color/fillstyle: #12345"},
        {".box b 10 10 fill=nothing", "not a color/fillstyle: nothing"},
        {".box b 10 10 color=nothing", "Expression 'nothing' is not a color"},
        {".outline o\n.box b 1 1", "colon (:) expected"},
        {".outline o:\nM 0 0\n.end\n.outline o:\nM 1 1\n.end", "outline o defined twice"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.script);
        Compiled r = compile(c.script);
        // These checks do not stop the loop, so one wrong message leaves the other cases to be
        // tried. If the output holds no "error- ", message() returns all of it and the comparison
        // fails with the full text shown.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(shapecmd::message(r.err), c.message) << r.err;
    }
}

// An unknown path command does not fail the script: the run must end with status 0 and still tell
// the user.
TEST(ShapeCommands, PathWarningsReachTheUser)
{
    Compiled r = compile(".outline o:\n M 0 0 Q 10 10\n.end\n.filled f o");
    ASSERT_EQ(r.status, 0) << r.err;
    // This warning has its own prefix instead of "warning- ", so the raw error output is searched
    // rather than passed through message().
    EXPECT_NE(r.err.find("drawer: Warning: unknown primitive 'Q'"), std::string::npos) << r.err;
}

} // namespace
