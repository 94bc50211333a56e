// Coordinate expressions, .define and .point.
#include <climits>
#include <gtest/gtest.h>
#include <string>

#include "tessel/handlers.h"
#include "tessel/values.h"
#include "tests/tessel/inprocess.h"

namespace
{

using inprocess::error;
using inprocess::warning;

// A syntax error gives a message and the value 0, and the script goes on. Text that ends where an
// operand is due, such as "3*", gets both lines.
const char syntax[] = "Syntax error in expression\n";
const char failed[] = "Error in expression\n";

struct ExprCase {
    const char *text;
    int twips;
    std::string err;
};

TEST(Expressions, ValuesAndMessages)
{
    // Results are pixels turned into twips: 10+5*2 is 20 pixels, 400 twips. Division keeps
    // fractions, so 10/4 is 2.5 pixels, 50 twips. A decimal operand that is no multiple of 0.05
    // loses something: 1.33 * 20 = 26.6 becomes 26 with a warning, while the quotient 10/3 is cut
    // without one. Results out of range are held at the limits of int.
    const ExprCase cases[] = {
        {"10+5*2", 400, ""},
        {"(10+5)*2", 600, ""},
        {"-3+4", 20, ""},
        {"-(2+3)*2", -200, ""},
        {"(-2)*-1", 0, syntax}, // minus only at the start or after "("
        {"3*-4", 0, syntax},    // the dropped "-" does not make it 12
        {"+5", 0, syntax},
        {"3*", 0, std::string(syntax) + failed},
        {"", 0, std::string(syntax) + failed},
        {"(1))", 0, syntax},
        {"10/4", 50, ""},
        {"10/3", 66, ""}, // fractions of a twip are cut toward zero
        {"-10/3", -66, ""},
        {"1.25", 25, ""},
        {"1.3", 26, ""},
        {"1.15", 23, ""}, // exactly 23 though 1.15 * 20 is below 23 in binary
        {"1.", 20, ""},
        {".5", 10, ""},
        {"1.33", 26, warning("precision loss: 1.33 converted to twip: 1.30")},
        {"1.29", 25, warning("precision loss: 1.29 converted to twip: 1.25")},
        {"1.2500", 25, warning("precision loss: 1.2500 converted to twip: 1.25")},
        {"1/0", INT_MAX, warning("value of 1/0 is out of range, using 2147483647 twips")},
        {"-1/0", INT_MIN, warning("value of -1/0 is out of range, using -2147483648 twips")},
        {"0/0", 0, warning("value of 0/0 is not a number, using 0")},
        {"2147483647", INT_MAX, warning("value of 2147483647 is out of range, using 2147483647 twips")},
    };
    for (const ExprCase &c : cases) {
        int twips = 0;
        inprocess::Outcome o = inprocess::run([&] { twips = parseTwip(c.text); });
        EXPECT_FALSE(o.exited) << c.text;
        EXPECT_EQ(twips, c.twips) << c.text;
        EXPECT_EQ(o.err, c.err) << c.text;
    }
}

TEST(Expressions, MalformedOperandsStopTheScript)
{
    // Unlike a syntax error, an operand that cannot be read as a number ends the script. A dot in
    // it decides between the two "Not a" messages.
    const struct {
        const char *text;
        std::string err;
    } cases[] = {
        {"abc", error("Not an Integer: \"abc\"")},
        {"10 +2", error("Not an Integer: \"10 \"")}, // blanks belong to the operand
        {"1.5e3", error("Not a coordinate: \"1.5e3\"")},
        {"1.2.3", error("Not a coordinate: \"1.2.3\"")},
        {"2+99999999999", error("Integer out of range: \"99999999999\"")},
    };
    for (const auto &c : cases) {
        inprocess::Outcome o = inprocess::run([&] { parseTwip(c.text); });
        EXPECT_TRUE(o.exited) << c.text;
        EXPECT_EQ(o.err, c.err) << c.text;
    }
}

// The parse stack holds 255 entries: "(" n times, the operand, the closing
// parentheses take n + 3 of them at the deepest point.
TEST(Expressions, NestingIsBounded)
{
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    int twips = -1;
    // 252 + 3 just fills the 255 entries; one more parenthesis needs 256.
    inprocess::Outcome o = inprocess::run([&] { twips = parseTwip(nested(252).c_str()); });
    EXPECT_EQ(twips, 20);
    EXPECT_EQ(o.err, "");

    o = inprocess::run([&] { twips = parseTwip(nested(253).c_str()); });
    EXPECT_EQ(twips, 0);
    EXPECT_EQ(o.err, "Stack overflow while parsing expression\n");

    o = inprocess::run([&] { twips = parseTwip(std::string(100000, '(').c_str()); });
    EXPECT_FALSE(o.exited);
    EXPECT_EQ(twips, 0);
    EXPECT_EQ(o.err, "Stack overflow while parsing expression\n");
}

TEST(Integers, SignsDigitsAndRange)
{
    // Empty text and a lone sign count as 0 without a message. INT_MIN is accepted although
    // 2147483648 without the sign is not, so the range check has to take the sign into account.
    const struct {
        const char *text;
        int value;
        std::string err;
    } cases[] = {
        {"", 0, ""},
        {"-", 0, ""},
        {"+", 0, ""},
        {"+17", 17, ""},
        {"-2147483648", INT_MIN, ""},
        {"2147483648", 0, error("Integer out of range: \"2147483648\"")},
        {"123456789012345678901234567890", 0,
         error("Integer out of range: \"123456789012345678901234567890\"")},
        {"12a", 0, error("Not an Integer: \"12a\"")},
        {" 1", 0, error("Not an Integer: \" 1\"")},
    };
    for (const auto &c : cases) {
        // In the refused rows parseInt does not return, so the expected 0 is this starting value.
        int v = 0;
        inprocess::Outcome o = inprocess::run([&] { v = parseInt(c.text); });
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(o.err, c.err) << c.text;
    }
}

void define(const char *name, const char *value)
{
    // The handler is called directly with a ready argument map, past the script parser. The map
    // stays with the caller, which destroys it after the call.
    StringMap *args = inprocess::arguments({{"commandname", "define"}, {"name", name}, {"value", value}});
    c_define(args);
    map_destroy(args);
}

void point(const char *name, const char *x, const char *y)
{
    StringMap *args = inprocess::arguments({{"commandname", "point"}, {"name", name}, {"x", x}, {"y", y}});
    c_point(args);
    map_destroy(args);
}

TEST(Defines, NamesInExpressions)
{
    inprocess::Outcome o = inprocess::run([] {
        define("w", "10");
        // A value may use names defined before it: w/2 is 5 pixels, so half+1 is 6 pixels, 120
        // twips.
        define("half", "w/2");
        define("x.y", "3");
        EXPECT_EQ(parseTwip("w*2"), 400);
        EXPECT_EQ(parseTwip("half+1"), 120);
        EXPECT_EQ(parseTwip("-w"), -200);
        EXPECT_EQ(parseTwip("x.y"), 60); // a defined name before the decimal rule
    });
    EXPECT_EQ(o.err, "");
    o = inprocess::run([] { parseTwip("y.x"); });
    EXPECT_EQ(o.err, error("Not a coordinate: \"y.x\""));
}

// The dictionary grows inside lookups; the latest definition of a name must
// be found before and after any growth.
TEST(Defines, LaterDefinitionWins)
{
    inprocess::Outcome o = inprocess::run([] {
        for (int round = 0; round < 40; round++) {
            define("again", std::to_string(round).c_str());
            point("spot", std::to_string(round).c_str(), std::to_string(-round).c_str());
            for (int i = 0; i < 10; i++) {
                // Forty rounds of ten give 400 different names, so the definitions and the points
                // keep growing while "again" and "spot" are redefined.
                std::string other = "other" + std::to_string(round * 10 + i);
                define(other.c_str(), "1");
                point(other.c_str(), "1", "1");
                // Looking each name up right after defining it lets growth happen at many moments
                // between the redefinitions, not just once at the end.
                parseTwip(other.c_str());
                getPoint(Rect{0, 0, 0, 0}, other.c_str());
            }
            ASSERT_EQ(parseTwip("again"), round * 20);
            Point p = getPoint(Rect{0, 0, 0, 0}, "spot");
            ASSERT_EQ(p.x, round * 20);
            ASSERT_EQ(p.y, -round * 20);
        }
    });
    EXPECT_EQ(o.err, "");
}

TEST(Points, AnchorsAndNamedPoints)
{
    // Halves are cut toward zero.
    const Rect box = {-21, -11, 0, 0};
    // The rectangle is left, top, right, bottom, and y grows downward, so top is -11. The middle
    // of -21 and 0 is -10.5, cut to -10, where rounding down would give -11.
    const struct {
        const char *name;
        Point p;
    } cases[] = {
        {"center", {-10, -5}},     {"top-left", {-21, -11}},    {"top-center", {-10, -11}},
        {"top-right", {0, -11}},   {"left-center", {-21, -5}},  {"right-center", {0, -5}},
        {"bottom-left", {-21, 0}}, {"bottom-center", {-10, 0}}, {"bottom-right", {0, 0}},
    };
    for (const auto &c : cases) {
        Point p = getPoint(box, c.name);
        EXPECT_EQ(p.x, c.p.x) << c.name;
        EXPECT_EQ(p.y, c.p.y) << c.name;
    }
    // The sum of the two edges does not fit an int, so the middle has to be found in a wider type
    // or without adding them.
    Point far = getPoint(Rect{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, "center");
    EXPECT_EQ(far.x, INT_MAX);

    inprocess::Outcome o = inprocess::run([] {
        // The coordinates are expressions in pixels: (1+1)*3 is 6 pixels, 120 twips. The result
        // does not depend on the rectangle here, and 200 lies outside it.
        point("p", "10", "(1+1)*3");
        Point p = getPoint(Rect{0, 0, 100, 100}, "p");
        EXPECT_EQ(p.x, 200);
        EXPECT_EQ(p.y, 120);
        getPoint(Rect{0, 0, 100, 100}, "nowhere");
    });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err, error("Invalid point: \"nowhere\"."));
}

} // namespace
