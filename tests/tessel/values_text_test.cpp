// Boxes, points, sizes, percentages, relative values, keywords, filter
// lists, files and gradient words.
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/mem.h"
#include "tessel/movie.h"
#include "tessel/values.h"
#include "tests/support/testutil.h"
#include "tests/tessel/inprocess.h"

namespace
{

using inprocess::error;
using inprocess::warning;

// The tail that each rejected box shares. The test puts "expression", the text as given and a
// space before it, so the line break and the quotes inside must match parseBox's message exactly.
const char bad_box[] =
    "is not a valid bound Box.\nE.g. 1024x768 or bbox=\"1024x768:30:30\" would have been valid bounding Boxes.";

TEST(Boxes, Forms)
{
    // Expected values are in twips, 20 to a pixel. The optional third and fourth numbers move the
    // origin and keep the size: 100x50:10:5 starts at 200,100 and ends at 200+2000, 100+1000.
    // Fractions of a twip are dropped, so 0.33 pixels, or 6.6 twips, gives 6.
    const struct {
        const char *text;
        Rect r;
    } cases[] = {
        {"autocrop", {0, 0, 0, 0}},
        {"100x50:10:5", {200, 100, 2200, 1100}},
        {"100x50", {0, 0, 2000, 1000}},
        {"100x50:10", {200, 0, 2200, 1000}},
        {"100x50:-10:-5", {-200, -100, 1800, 900}},
        {"1.5x2.25", {0, 0, 30, 45}},
        {"0.33x1", {0, 0, 6, 20}},
    };
    for (const auto &c : cases) {
        // Starts at ones so that autocrop's all-zero box has to be written by parseBox and can't
        // be a leftover.
        Rect r = {1, 1, 1, 1};
        inprocess::Outcome o = inprocess::run([&] { r = parseBox(c.text); });
        EXPECT_EQ(o.err, "") << c.text;
        EXPECT_EQ(r.xmin, c.r.xmin) << c.text;
        EXPECT_EQ(r.ymin, c.r.ymin) << c.text;
        EXPECT_EQ(r.xmax, c.r.xmax) << c.text;
        EXPECT_EQ(r.ymax, c.r.ymax) << c.text;
    }
    // Width and height are both required, a colon must be followed by a number, and neither a
    // third offset nor a unit is accepted. Each of these ends the run instead of returning a box.
    for (const char *text : {"", "100", "100x", "x50", "100x50:", "100x50:1:2:3", "100x50px", "axb"}) {
        inprocess::Outcome o = inprocess::run([&] { parseBox(text); });
        EXPECT_TRUE(o.exited) << text;
        EXPECT_EQ(o.err, error(std::string("expression ") + text + " " + bad_box)) << text;
    }
    // 200000000 pixels would be 4000000000 twips, more than an int holds. The edge is clamped to
    // INT_MAX with a warning, and the warning names the whole expression.
    Rect huge = {0, 0, 0, 0};
    inprocess::Outcome o = inprocess::run([&] { huge = parseBox("200000000x10"); });
    EXPECT_EQ(huge.xmax, INT_MAX);
    EXPECT_EQ(o.err, warning("value of 200000000x10 is out of range, using 2147483647 twips"));
}

TEST(Points, Written)
{
    Point p = {0, 0};
    // Each coordinate may be an arithmetic expression: 1+2 is 3 pixels, or 60 twips.
    inprocess::Outcome o = inprocess::run([&] { p = parsePoint("(1+2,-3)"); });
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, -60);

    // The length limit counts the brackets and the comma: 1+33+1+34+1 is 70. Only the absence of
    // the form error is checked, because numbers this long may still draw another message.
    std::string longest = "(" + std::string(33, '1') + "," + std::string(34, '1') + ")"; // 70 characters
    ASSERT_EQ(longest.size(), 70u);
    o = inprocess::run([&] { parsePoint(longest.c_str()); });
    EXPECT_EQ(o.err.find("is not a valid point"), std::string::npos) << o.err;

    // One digit more makes 71 characters, which is refused with the same message as a missing
    // bracket or comma.
    std::string tooLong = "(" + std::string(34, '1') + "," + std::string(34, '1') + ")";
    for (const std::string &text :
         {std::string("10,20"), std::string("(10 20)"), std::string("(10,20"), std::string("("), tooLong}) {
        o = inprocess::run([&] { parsePoint(text.c_str()); });
        EXPECT_TRUE(o.exited) << text;
        EXPECT_EQ(o.err, error("\"" + text + "\" is not a valid point of the form (x,y)")) << text;
    }
    EXPECT_TRUE(isPoint("(1,2)"));
    EXPECT_FALSE(isPoint("center"));
}

TEST(Sizes, PercentagesAndPixels)
{
    // A percentage is taken of the size argument, while a plain number is in pixels and ignores
    // it: 20 gives 400 twips. 250% of 3 is 7.5, cut to 7. Results beyond the int range stop at its
    // ends.
    const struct {
        const char *text;
        int size;
        int twips;
    } sizes[] = {
        {"50%", 1000, 500},       {"20", 1000, 400},         {"250%", 3, 7},
        {"1e20%", 1000, INT_MAX}, {"-1e20%", 1000, INT_MIN},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(parseNewSize(c.text, c.size), c.twips) << c.text;

    // Empty text means the full 100% here, whereas parsePxOrPercent below rejects it.
    EXPECT_FLOAT_EQ(parsePercent(""), 1.0f);
    EXPECT_FLOAT_EQ(parsePercent("50%"), 0.5f);
    // Point sizes become a fraction of 64, so 12pt is 0.1875 and shares a scale with percentages,
    // where 150% is 1.5.
    EXPECT_FLOAT_EQ(parsePxOrPercent("12pt"), 12.0f / 64);
    EXPECT_FLOAT_EQ(parsePxOrPercent("150%"), 1.5f);
    // isPercent accepts a lone sign that parsePercent refuses, so a true result doesn't promise
    // that the text will parse.
    EXPECT_TRUE(isPercent("%"));
    EXPECT_FALSE(isPercent("5"));

    // Only a number may stand before the sign: a relative mark, a word or
    // nothing at all is an error, not a percentage of 0.
    inprocess::Outcome o;
    for (const char *text : {"50", "<plus>50%", "half%", "%", "50%%", "5x%"}) {
        o = inprocess::run([&] { parsePercent(text); });
        EXPECT_EQ(o.err, error(std::string("Expression '") + text + "' is not a percentage")) << text;
    }
    for (const char *text : {"12", "pt", "", "bigpt", "<plus>12pt"}) {
        o = inprocess::run([&] { parsePxOrPercent(text); });
        EXPECT_EQ(o.err, error(std::string("Expression '") + text +
                               "' is neither a point size (?pt) nor a percentage (?%)"))
            << text;
    }
}

TEST(Relative, Marks)
{
    EXPECT_TRUE(isRelative("<plus>10"));
    EXPECT_TRUE(isRelative("<minus>1.5"));
    EXPECT_FALSE(isRelative("10"));
    EXPECT_EQ(getSign("<plus>10"), 1);
    EXPECT_EQ(getSign("<minus>1.5"), -1);
    EXPECT_STREQ(getOffset("<plus>10"), "10");
    EXPECT_STREQ(getOffset("<minus>1.5"), "1.5");
    // getSign and getOffset require a marked text. Callers have to ask isRelative first, since a
    // plain number ends in an internal error, not in a default sign or offset.
    inprocess::Outcome o = inprocess::run([] { getSign("10"); });
    EXPECT_EQ(o.err, error("internal error (348)"));
    o = inprocess::run([] { getOffset("10"); });
    EXPECT_EQ(o.err, error("internal error (347)"));
}

TEST(Keywords, DirectionAndArc)
{
    EXPECT_EQ(parseDir("clockwise"), 1);
    EXPECT_EQ(parseDir("counterclockwise"), 0);
    EXPECT_EQ(parseArc("short"), 1);
    EXPECT_EQ(parseArc("long"), 0);
    inprocess::Outcome o = inprocess::run([] { parseDir("left"); });
    EXPECT_EQ(o.err, error("invalid value for the dir parameter: left"));
    // Keywords are matched with their case, so a capital letter is enough to make one invalid.
    o = inprocess::run([] { parseArc("Short"); });
    EXPECT_EQ(o.err, error("invalid value for the arc parameter: Short"));
}

class FilterLists : public testing::Test
{
  protected:
    // parseFilters looks names up, so the dictionaries have to exist before initBuiltIns runs, and
    // both steps must precede any parsing.
    void SetUp() override
    {
        dict_init(&filters, 16);
        dict_init(&gradients, 16);
        dict_init(&interpolations, 16);
        initBuiltIns();
    }
    void TearDown() override { freeDictionaries(); }
};

TEST_F(FilterLists, NamesInOrder)
{
    // A list with no real filter in it is a null pointer, not a list with num 0, so callers must
    // test for null before reading num.
    EXPECT_EQ(parseFilters("no_filters"), nullptr);

    FilterList *list = parseFilters("no_bevel,no_blur");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->num, 2);
    // The entries are the shared built-in filters themselves, compared by address. The caller
    // therefore frees the list alone and leaves the filters in place.
    EXPECT_EQ(list->filter[0], noBevel);
    EXPECT_EQ(list->filter[1], noBlur);
    free(list);

    // The placeholder stands for no filter wherever it is.
    list = parseFilters("no_filters,no_blur,no_filters");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->num, 1);
    EXPECT_EQ(list->filter[0], noBlur);
    free(list);
    EXPECT_EQ(parseFilters("no_filters,no_filters"), nullptr);

    // Builds nine names: a blur, then drop shadows and blurs in turn. The eighth and ninth differ,
    // which lets the check on filter[7] tell which one was dropped.
    std::string nine = "no_blur";
    for (int i = 0; i < 8; i++)
        nine += i % 2 ? ",no_blur" : ",no_dropshadow";
    inprocess::Outcome o = inprocess::run([&] { list = parseFilters(nine.c_str()); });
    EXPECT_EQ(o.err, warning("too many filters in filterlist, no more than 8 please, rest ignored"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->num, 8);
    EXPECT_EQ(list->filter[7], noDropshadow); // the ninth, a blur, is left out
    free(list);

    o = inprocess::run([] { parseFilters("no_blur,shiny"); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err, error("unknown filter shiny"));
}

TEST(Files, ReadWhole)
{
    testutil::TempDir dir;
    // A name full of shell syntax is a name, nothing more.
    std::string odd = dir.file("a; touch pwned $(touch pwned2) `x`");
    // The explicit length keeps the zero byte in the middle; a plain literal would stop after
    // "code".
    testutil::write_file(odd, std::string("code\0more", 9));
    char *text = nullptr;
    inprocess::Outcome o = inprocess::run([&] { text = readfile(odd.c_str()); });
    EXPECT_EQ(o.err, "");
    ASSERT_NE(text, nullptr);
    // Compares ten bytes for a nine-byte file: the content passes through unchanged, and readfile
    // adds a terminating zero after it.
    EXPECT_EQ(std::string(text, 10), std::string("code\0more\0", 10));
    free(text);
    EXPECT_FALSE(testutil::file_exists(dir.file("pwned")));
    EXPECT_FALSE(testutil::file_exists("pwned2"));

    testutil::write_file(dir.file("empty"), "");
    const struct {
        std::string path;
        std::string err;
    } failures[] = {
        {dir.file("missing"), "Couldn't find file " + dir.file("missing") + ": No such file or directory"},
        {dir.file("empty"), "Couldn't read file " + dir.file("empty") + ": file is empty"},
        {dir.path(), "Couldn't read file " + dir.path() + ": Is a directory"},
    };
    for (const auto &f : failures) {
        o = inprocess::run([&] { readfile(f.path.c_str()); });
        EXPECT_TRUE(o.exited) << f.path;
        EXPECT_EQ(o.err, error(f.err));
    }
}

TEST(GradientWords, SplitOnWhitespace)
{
    const char *cursor = " 0% red\n\t100%\r#00ff00  ";
    std::vector<std::string> words;
    for (;;) {
        // Each call moves the cursor past the word it returns. The word is allocated and belongs
        // to the caller, so it is copied before being freed. The empty word that marks the end is
        // allocated as well, which is why the free comes before the break.
        char *w = gradient_getToken(&cursor);
        std::string word = w;
        free(w);
        if (word.empty())
            break;
        words.push_back(word);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"0%", "red", "100%", "#00ff00"}));
    // The trailing blanks are consumed too, leaving the cursor on the terminating zero.
    EXPECT_STREQ(cursor, "");
}

} // namespace
