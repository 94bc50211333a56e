// Colours and colour-transform expressions.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "tessel/values.h"
#include "tests/tessel/inprocess.h"

namespace
{

using inprocess::error;
using inprocess::warning;

std::string hex(RGBA c)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return buf;
}

TEST(Colors, NamesAndCodes)
{
    // A short text takes the first table row whose name starts with it. A text that runs past the
    // name, such as redx, matches nothing, and case counts. The alpha after a slash is exactly two
    // hexadecimal digits, and ff when left out.
    const struct {
        const char *text;
        const char *rgba; // null: not a colour
    } cases[] = {
        {"red", "ff0000ff"},
        {"re", "ff0000ff"}, // no earlier name starts with "re"
        {"gr", "bebebeff"}, // gray comes before grey and green
        {"g", "dcdcdcff"},  // gainsboro, the first name with a g
        {"grey", "bebebeff"},
        {"goldenrod", "daa520ff"}, // not gold, which comes first
        {"thistle", "d8bfd8ff"},   // the last row
        {"red/80", "ff000080"},
        {"white/0", "ffffff00"},
        {"#ff000080", "ff000080"},
        {"#00ff00", "00ff00ff"},
        {"#0a0B0c", "0a0b0cff"},
        // Every character of a code is a hexadecimal digit.
        {"#fz0000", nullptr},
        {"#ff00zz", nullptr},
        {"#ff0000z0", nullptr},
        {"#zz0000", nullptr},
        {"#ff00", nullptr}, // neither 7 nor 9 characters
        {"#ff0000/80", nullptr},
        {"red/zz", nullptr},
        {"red/800", nullptr},
        {"red/", nullptr},
        {"", nullptr},
        {"/80", nullptr}, // an empty name before the alpha
        {"redx", nullptr},
        {"Red", nullptr},
        {"rot", nullptr},
    };
    for (const auto &c : cases) {
        // No expected colour has these values, so a parse that returned true without storing
        // anything would show.
        RGBA color = {1, 2, 3, 4};
        bool ok = parseColor2(c.text, &color);
        EXPECT_EQ(ok, c.rgba != nullptr) << c.text;
        EXPECT_EQ(isColor(c.text), c.rgba != nullptr) << c.text;
        if (ok && c.rgba) {
            EXPECT_EQ(hex(color), c.rgba) << c.text;
        }
    }
}

TEST(Colors, NotAColorStopsTheScript)
{
    RGBA c = {0, 0, 0, 0};
    inprocess::Outcome o = inprocess::run([&] { c = parseColor("blue"); });
    EXPECT_EQ(hex(c), "0000ffff");
    EXPECT_EQ(o.err, "");
    for (const char *text : {"", "#ff00zz", "red/zz"}) {
        // parseColor ends the script where parseColor2 just returns false, so it has to run inside
        // inprocess::run.
        o = inprocess::run([&] { parseColor(text); });
        EXPECT_TRUE(o.exited);
        EXPECT_EQ(o.err, error(std::string("Expression '") + text + "' is not a color"));
    }
}

TEST(ColorTransforms, Forms)
{
    // Multipliers are in 256ths: 1.5 is 384 and 50% is 128. A percentage addend is taken of 256
    // and cut toward zero, so -10% is -25. A missing multiplier is 256, a missing addend 0. Both
    // parts are held to -16384..16383: 100 would be 25600. The row with sixty zeros has a value
    // that fits no int, yet it must clamp like the others.
    const struct {
        std::string text;
        int mul, add;
        std::string err;
    } cases[] = {
        {"1.5+20", 384, 20, ""}, // M A
        {"1.5-10", 384, -10, ""},
        {"50%+10", 128, 10, ""},   // M% A
        {"1.5+20%", 384, 51, ""},  // M A%: 20% of 256 is 51.2
        {"50%-10%", 128, -25, ""}, // M% A%
        {"+10%", 256, 25, ""},     // +A%
        {"+20", 256, 20, ""},      // +A
        {"+0", 256, 0, ""},        // the placement default: the identity
        {"-10%", 256, -25, ""},    // -A%
        {"-20", 256, -20, ""},     // -A
        {"50%", 128, 0, ""},       // M%
        {"2", 512, 0, ""},         // M
        {"0", 0, 0, ""},
        {"-0.5", 256, 0, ""}, // "-A" comes before "M": an addend of -0.5, cut to 0
        {"100", 16383, 0, warning("color transform '100' out of range, clamped to 16383")},
        {"+20000", 256, 16383, warning("color transform '+20000' out of range, clamped to 16383")},
        {"-20000", 256, -16384, warning("color transform '-20000' out of range, clamped to -16384")},
        {"1" + std::string(60, '0') + "%", 16383, 0,
         warning("color transform '1" + std::string(60, '0') + "%' out of range, clamped to 16383")},
    };
    for (const auto &c : cases) {
        int word = 0;
        inprocess::Outcome o = inprocess::run([&] { word = parseMulAdd(c.text.c_str()); });
        EXPECT_FALSE(o.exited) << c.text;
        EXPECT_EQ(mulAddMultiplier(word), c.mul) << c.text;
        EXPECT_EQ(mulAddAddend(word), c.add) << c.text;
        EXPECT_EQ(o.err, c.err) << c.text;
    }
}

TEST(ColorTransforms, NotAnExpression)
{
    // A form has to use up the whole text and has at most one addend, so a second % or a third
    // term is refused. Out-of-range values are clamped with a warning, but these texts end the
    // script.
    for (const char *text : {"red", "50%%", "+", "1.5+", "%", "1+2+3", ""}) {
        inprocess::Outcome o = inprocess::run([&] { parseMulAdd(text); });
        EXPECT_TRUE(o.exited) << text;
        EXPECT_EQ(o.err, error(std::string("'") + text + "' is not a valid color transform expression"))
            << text;
    }
}

TEST(ColorTransforms, Merge)
{
    auto word = [](int mul, int add) {
        // The multiplier is the lower half and the addend the upper. The mask keeps the sign bits
        // of a negative multiplier out of the addend, and the shift is unsigned because shifting a
        // negative int left was undefined before C++20.
        return static_cast<int>((static_cast<unsigned>(add) << 16) | (mul & 0xffff));
    };
    // a is applied first: the product of the multipliers is divided by 256, and b scales the
    // addend of a before adding its own. So 20 * 128 / 256 = 10, while 16000 * 512 / 256 + 16000 =
    // 48000 is clamped to 16383.
    const struct {
        int a, b;
        int mul, add;
        std::string err;
    } cases[] = {
        {word(256, 0), word(128, 7), 128, 7, ""},   // the identity first changes nothing
        {word(256, 20), word(128, 0), 128, 10, ""}, // red=+20 under luminance=50%
        {word(256, -3), word(128, 0), 128, -1, ""}, // -1.5 cut toward zero
        {word(-256, 0), word(-256, 0), 256, 0, ""},
        {word(16383, 0), word(512, 0), 16383, 0,
         warning("color transform multiplier out of range, clamped to 16383")},
        {word(256, 16000), word(512, 16000), 512, 16383,
         warning("color transform addend out of range, clamped to 16383")},
    };
    for (const auto &c : cases) {
        int merged = 0;
        inprocess::Outcome o = inprocess::run([&] { merged = mergeMulAdd(c.a, c.b); });
        EXPECT_EQ(mulAddMultiplier(merged), c.mul);
        EXPECT_EQ(mulAddAddend(merged), c.add);
        EXPECT_EQ(o.err, c.err);
    }
}

} // namespace
