// The path language: its tokens and numbers, and the drawer calls that each
// command makes.
#include "shapetest.h"
#include "swftest.h"

#include "base/mem.h"

#include <cmath>
#include <sstream>

using namespace swftest;

namespace
{

// A drawer that writes down its calls, one line each.
struct Recorder {
    // The callbacks find their Recorder through d.internal, which holds this object's address. A
    // copied or moved Recorder would still log into the first one, so of() returns the calls and
    // never the Recorder itself.
    Drawer d{};
    std::vector<std::string> calls;
    int splines = 0;

    Recorder()
    {
        d.internal = this;
        // The lambdas capture nothing, which lets them convert to the plain function pointers
        // Drawer holds. Each one must also advance d->pos, because curve commands take their start
        // point from it.
        d.moveTo = [](Drawer *d, const DrawPoint *p) { self(d)->add("M", {*p}), d->pos = *p; };
        d.lineTo = [](Drawer *d, const DrawPoint *p) { self(d)->add("L", {*p}), d->pos = *p; };
        d.splineTo = [](Drawer *d, const DrawPoint *c, const DrawPoint *p) {
            self(d)->add("S", {*c, *p});
            self(d)->splines++;
            d->pos = *p;
        };
    }
    static Recorder *self(Drawer *d) { return static_cast<Recorder *>(d->internal); }
    // Numbers print with the stream's default six significant digits, so 20 appears as "20" and
    // small float rounding does not show in the expected strings.
    void add(const char *what, std::initializer_list<DrawPoint> pts)
    {
        std::ostringstream os;
        os << what;
        for (const DrawPoint &p : pts)
            os << " " << p.x << "," << p.y;
        calls.push_back(os.str());
    }
    // The calls of a path text, with the warnings it printed.
    static std::pair<std::vector<std::string>, std::string> of(const char *text)
    {
        Recorder r;
        // Capturing has to begin before the text is drawn and end right after it, so that err
        // holds the warnings of this text alone.
        CaptureStderr();
        draw_string(&r.d, text);
        std::string err = GetCapturedStderr();
        return {r.calls, err};
    }
};

using Calls = std::vector<std::string>;

TEST(PathTokens, SeparatorsAndGluedLetters)
{
    struct Case {
        const char *text;
        std::vector<std::string> tokens;
    };
    std::vector<Case> cases = {
        {"M10,20", {"M", "10", "20"}},
        {"L+3 l-4 m5", {"L", "+3", "l", "-4", "m", "5"}},
        {"Mx M.5", {"Mx", "M.5"}}, // only a digit or sign splits a letter off
        {"lineTo(1,2)", {"lineTo", "1", "2"}},
        {" \t\r\n(,) ", {}},
        {"curveTo\t3\n-4", {"curveTo", "3", "-4"}},
        {"10L20", {"10L20"}}, // the rule is for the start of a token only
    };
    for (const Case &c : cases) {
        const char *p = c.text;
        std::vector<std::string> got;
        // getToken moves p past what it consumed and marks the end of the text with an empty
        // token. Each token is a separate allocation, so it is copied into s before being freed.
        for (;;) {
            char *t = getToken(&p);
            std::string s = t;
            jal_free(t);
            if (s.empty())
                break;
            got.push_back(s);
        }
        EXPECT_EQ(got, c.tokens) << c.text;
        // The pointer must rest on the terminating zero, also when the text holds nothing but
        // separators.
        EXPECT_EQ(*p, 0) << c.text;
    }
}

TEST(PathTokens, NumbersReadLikeStrtod)
{
    struct Case {
        const char *text;
        float value;
    };
    // 1e999 already overflows a double, while -1e300 is a finite double that becomes infinite only
    // when narrowed to float. An empty text yields 0 rather than an error.
    for (const Case &c : std::vector<Case>{{"12.5", 12.5f},
                                           {"-3", -3.0f},
                                           {"1e3x", 1000.0f}, // trailing characters ignored
                                           {"abc", 0.0f},
                                           {"", 0.0f}, // missing number
                                           {"0x10", 16.0f},
                                           {"1e999", INFINITY},
                                           {"-1e300", -INFINITY}}) {
        const char *p = c.text;
        EXPECT_EQ(getFloat(&p), c.value) << c.text;
    }
    // NaN compares unequal to itself, so it cannot be a row of the table above.
    const char *p = "nan";
    EXPECT_TRUE(std::isnan(getFloat(&p)));
}

TEST(PathLanguage, Commands)
{
    struct Case {
        const char *text;
        Calls calls;
    };
    // A box goes down its left side first and ends with an explicit line back to its corner. z
    // leaves no call at all, so the first case records only its three points.
    std::vector<Case> cases = {
        {"M 10 10 L 20 10 L 20 20 z", {"M 10,10", "L 20,10", "L 20,20"}},
        {"moveTo(10,10) lineTo(20,10)", {"M 10,10", "L 20,10"}},
        {"M10,10 L20,10", {"M 10,10", "L 20,10"}},
        {"Move 1 2 Line 3 4", {"M 1,2", "L 3,4"}}, // first letters do
        {"box 0 0 10 5", {"M 0,0", "L 0,5", "L 10,5", "L 10,0", "L 0,0"}},
        {"box 0.9 -0.9 10.7 5.2", {"M 0,0", "L 0,5", "L 10,5", "L 10,0", "L 0,0"}}, // truncated
        {"curveTo 1 2 3 4 splineTo 5 6 7 8", {"S 1,2 3,4", "S 5,6 7,8"}},
        {"M 1 2 L", {"M 1,2", "L 0,0"}}, // missing numbers are 0
        {"z zz", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        auto [calls, err] = Recorder::of(c.text);
        EXPECT_EQ(calls, c.calls) << c.text;
        // None of these texts may print a warning, not even the one whose numbers are missing.
        EXPECT_EQ(err, "") << c.text;
    }
}

TEST(PathLanguage, UnknownTokensAreReportedOneByOne)
{
    // Only the unknown token itself is dropped. Its numbers are then taken for commands and
    // reported in turn, until M is recognised and drawing resumes.
    auto [calls, err] = Recorder::of("Q 1 2 M 3 4");
    EXPECT_EQ(calls, (Calls{"M 3,4"}));
    EXPECT_EQ(err, "drawer: Warning: unknown primitive 'Q'\n"
                   "drawer: Warning: unknown primitive '1'\n"
                   "drawer: Warning: unknown primitive '2'\n");
    // Lower-case m and l are split off like their capitals but are no
    // commands.
    EXPECT_EQ(Recorder::of("m5").second, "drawer: Warning: unknown primitive 'm'\n"
                                         "drawer: Warning: unknown primitive '5'\n");
}

TEST(PathLanguage, ConicAndCubicCommandsDrawSplines)
{
    // A straight cubic is one spline; a conic elevated to a cubic is matched
    // by its own quadratic.
    auto [cubic, e1] = Recorder::of("M 0 0 cubic 10 0 20 0 30 0");
    EXPECT_EQ(cubic, (Calls{"M 0,0", "S 15,0 30,0"}));
    auto [c2, e2] = Recorder::of("M 0 0 C 10,0 20,0 30,0");
    EXPECT_EQ(c2, cubic);
    auto [conic, e3] = Recorder::of("M 0 0 conic 50 100 100 0");
    // Elevation gives inner control points near 33.3,66.7 and 66.7,66.7. Going back, (3 * (33.3 +
    // 66.7) - 0 - 100) / 4 = 50 and (3 * (66.7 + 66.7) - 0 - 0) / 4 = 100, the control point that
    // was given.
    EXPECT_EQ(conic, (Calls{"M 0,0", "S 50,100 100,0"}));
}

TEST(PathLanguage, CircleIsFourConicsFromTheTop)
{
    Recorder r;
    draw_string(&r.d, "circle 0 0 100.9");
    // One move and at least four splines. The assertion also guards the access to calls[0].
    ASSERT_GE(r.calls.size(), 5u);
    EXPECT_EQ(r.calls[0], "M 0,-100") << "the radius is truncated";
    EXPECT_EQ(r.d.pos.x, 0.0f);
    EXPECT_EQ(r.d.pos.y, -100.0f);

    // The conics' control points lie on the circle, so the figure is a
    // rounded square inside it: its points stay between 0.85 r and r.
    Recorder q;
    draw_string(&q.d, "circle 0 0 100");
    // The loop skips the M line, so the first spline's start is set by hand to the top of the
    // circle.
    DrawPoint from = {0, -100};
    int n = 0;
    double closest = 1e9, farthest = 0;
    for (const std::string &c : q.calls) {
        if (c[0] != 'S')
            continue;
        float cx, cy, x, y;
        ASSERT_EQ(std::sscanf(c.c_str(), "S %f,%f %f,%f", &cx, &cy, &x, &y), 4);
        // Rounding in the repeated 0.05 may leave out t = 1. No point is lost, since each end is
        // sampled as the next spline's start and the last end is the top again.
        for (double t = 0; t <= 1; t += 0.05) {
            double px = (1 - t) * (1 - t) * from.x + 2 * t * (1 - t) * cx + t * t * x;
            double py = (1 - t) * (1 - t) * from.y + 2 * t * (1 - t) * cy + t * t * y;
            closest = std::min(closest, std::hypot(px, py));
            farthest = std::max(farthest, std::hypot(px, py));
        }
        from = {x, y};
        n++;
    }
    EXPECT_GE(n, 4);
    // For the conic from 0,-100 to 100,0 the control point is about 70.7,-70.7. Its middle is 0.5
    // * 70.7 + 0.25 * 100 = 60.4 in each direction, and 60.4 * sqrt(2) is about 85.4.
    EXPECT_NEAR(closest, 85.4, 0.5);
    EXPECT_NEAR(farthest, 100.0, 0.01);
    EXPECT_EQ(from.x, 0.0f);
    EXPECT_EQ(from.y, -100.0f);
}

TEST(PathLanguage, CircleThroughTheShapeDrawer)
{
    Rect box;
    Shape *s = draw_path("circle 50 50 50", 1, 1, &box);
    Shape2 *s2 = swf_ShapeToShape2(s);
    int moves = 0, splines = 0, lines = 0;
    ShapeLine *last = nullptr;
    for (ShapeLine *l = s2->lines; l; l = l->next) {
        moves += l->type == SHAPELINE_MOVETO;
        splines += l->type == SHAPELINE_SPLINETO;
        lines += l->type == SHAPELINE_LINETO;
        last = l;
    }
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(lines, 0) << "the path ends where it started: no closing edge";
    EXPECT_GE(splines, 4);
    ASSERT_NE(last, nullptr);
    // Shape coordinates are twentieths of a pixel: the top of the circle at 50,0 becomes 1000,0,
    // and the 100 pixel width becomes 2000 in the box.
    EXPECT_EQ(last->x, 1000);
    EXPECT_EQ(last->y, 0);
    EXPECT_NEAR(box.xmin, 0, 2);
    EXPECT_NEAR(box.xmax, 2000, 2);
    EXPECT_NEAR(box.ymin, 0, 2);
    EXPECT_NEAR(box.ymax, 2000, 2);
    // The contents of s2 are released before the record itself, as the first call still needs to
    // read it.
    swf_Shape2Free(s2);
    jal_free(s2);
    swf_ShapeFree(s);
}

TEST(PathLanguage, DoubleArgumentForms)
{
    Recorder r;
    draw_moveTo2(&r.d, 1.5, 2.5);
    draw_lineTo2(&r.d, 1e300, -1e300); // beyond float: infinities
    // The move back to 0,0 is needed because the previous line left the position at infinity,
    // where the conic would otherwise start.
    draw_moveTo2(&r.d, 0, 0);
    draw_conicTo2(&r.d, 5, 10, 10, 0);
    EXPECT_EQ(r.calls, (Calls{"M 1.5,2.5", "L inf,-inf", "M 0,0", "S 5,10 10,0"}));
    EXPECT_EQ(r.d.pos.x, 10.0f);
}

} // namespace
