// .blur, .dropshadow, .bevel and .gradientglow: each named filter is placed
// on a box, and the PlaceObject3 record the program writes is read back
// with yaswfp (blur values, angle, distance and strength as the file's
// fixed-point numbers, printed with six digits).
#include "tests/tessel/shapecmd.h"

using shapecmd::compile;
using shapecmd::Compiled;

namespace
{

// The filter words of the one PlaceObject3 record.
std::string placedFilters(const std::string &definitions, const std::string &list)
{
    // The definitions go ahead of the .put, whose list looks the filters up by name. The box is
    // called b, and ListsNameFiltersInOrder also defines a filter b, so the two kinds of name must
    // not collide.
    Compiled r = compile(definitions + "\n.box b 10 10\n.put b filter=" + list);
    // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value. After a failed compile the function still returns a string for the caller
    // to compare.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> place = shapecmd::lines(r.tags, "PlaceObject3 ");
    // With no record, or more than one, the whole tag listing is returned, so the caller's
    // comparison fails and prints what was written.
    if (place.size() != 1)
        return r.tags;
    // The leading space makes the match start at a field of its own, and at + 1 drops it again.
    // Everything to the end of the line is kept, so a record with several filters yields them all.
    size_t at = place[0].find(" filter=");
    return at == std::string::npos ? place[0] : place[0].substr(at + 1);
}

// One row of the table below: the definition must name its filter f, as the loop places that name.
struct FilterCase {
    const char *what;
    const char *definition; // of the filter f
    const char *expected;
};

// Put ahead of every script in both tables, whether it uses g or not, so it has to end in a
// newline. Its two stops come back as colours 255,0,0,255 and 0,0,255,255 with ratios 0 and 255.
const char *kGradient = ".gradient g:\n 0% red 100% blue\n.end\n";

// After the colours come blur x and y, angle, distance, strength, innershadow, knockout,
// composite, then ontop for bevels and gradient glows only, and passes last. The alpha in red/80
// is hexadecimal, hence 128. Angles lose their fraction instead of being rounded: 90 degrees is
// 102943.7 / 65536 before the cut.
TEST(FilterCommands, RecordsAsYaswfpReadsThem)
{
    // Angles are radians: 90 degrees is 102943 / 65536 (1.57079), 45 is
    // 51471 / 65536 (0.785385).
    const FilterCase cases[] = {
        {"blur defaults", ".blur f", "filter=blur 1 1 1"},
        {"blurx and blury override blur", ".blur f blur=4 blurx=8", "filter=blur 8 4 1"},
        {"one axis and no passes", ".blur f blury=3.5 passes=0", "filter=blur 1 3.5 0"},
        {"the most passes a blur holds", ".blur f passes=31", "filter=blur 1 1 31"},
        {"drop shadow defaults", ".dropshadow f color=black",
         "filter=dropshadow 0,0,0,255 1 1 0 0 1 0 0 1 1"},
        {"drop shadow angle in degrees, distance, strength",
         ".dropshadow f color=red/80 angle=90 distance=5 strength=0.5 blur=2",
         "filter=dropshadow 255,0,0,128 2 2 1.57079 5 0.5 0 0 1 1"},
        {"innershadow=1 is not the bare word", ".dropshadow f color=black innershadow=1 knockout=yes",
         "filter=dropshadow 0,0,0,255 1 1 0 0 1 0 0 1 1"},
        {"bare words set the flags", ".dropshadow f color=black innershadow knockout passes=31",
         "filter=dropshadow 0,0,0,255 1 1 0 0 1 1 1 1 31"},
        {"composite is always on", ".dropshadow f color=black composite=0",
         "filter=dropshadow 0,0,0,255 1 1 0 0 1 0 0 1 1"},
        {"bevel defaults", ".bevel f shadow=black highlight=white",
         "filter=bevel 0,0,0,255 255,255,255,255 1 1 0 0 1 0 0 1 0 1"},
        {"bevel on top with its own values",
         ".bevel f shadow=navy highlight=yellow blur=3 angle=45 distance=4 strength=2 ontop passes=15",
         "filter=bevel 0,0,128,255 255,255,0,255 3 3 0.785385 4 2 0 0 1 1 15"},
        {"bevel ontop=1 stays off", ".bevel f shadow=black highlight=white ontop=1 innershadow",
         "filter=bevel 0,0,0,255 255,255,255,255 1 1 0 0 1 1 0 1 0 1"},
        {"gradient glow with the colours and ratios of its gradient",
         ".gradientglow f gradient=g blur=2 angle=45 distance=3 knockout ontop passes=2",
         "filter=gradientglow 255,0,0,255 0,0,255,255 0 255 2 2 0.785385 3 1 0 1 1 1 2"},
        {"gradient glow of the built-in gradient", ".gradientglow f gradient=no_gradient",
         "filter=gradientglow 0,0,0,0 0,0,0,0 0 255 1 1 0 0 1 0 0 1 0 1"},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row compiles a script of its own, so all can reuse the name f, and a failing row
        // doesn't stop the rest.
        EXPECT_EQ(placedFilters(std::string(kGradient) + c.definition, "f"), c.expected);
    }
}

TEST(FilterCommands, ListsNameFiltersInOrder)
{
    // Defined as a, b, c but listed as c,a,b: the record must follow the list, not the order of
    // definition.
    EXPECT_EQ(placedFilters(".blur a blur=2\n.dropshadow b color=white distance=1\n.blur c blur=3", "c,a,b"),
              "filter=blur 3 3 1 filter=blur 2 2 1 filter=dropshadow 255,255,255,255 1 1 0 1 1 0 0 1 1");
}

TEST(FilterCommands, FilterChangedByChange)
{
    // The later key holds another filter of the same kind; halfway there
    // the blur is between the two.
    Compiled r = compile(
        ".blur a blur=2\n.blur z blur=10\n.box b 10 10\n.put b filter=a\n.frame 3\n.change b filter=z");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> place = shapecmd::lines(r.tags, "PlaceObject3 ");
    // Fatal, since the lines below index three records: the .put, the step between, and the
    // .change at frame 3.
    ASSERT_EQ(place.size(), 3u) << r.tags;
    EXPECT_NE(place[0].find(" filter=blur 2 2 1"), std::string::npos) << place[0];
    // Halfway from 2 to 10 is 2 + (10 - 2) / 2 = 6; the pass count is 1 at both ends and stays 1.
    EXPECT_NE(place[1].find(" filter=blur 6 6 1"), std::string::npos) << place[1];
    EXPECT_NE(place[2].find(" filter=blur 10 10 1"), std::string::npos) << place[2];
}

// The "defined twice" rows show that the built-in no_ filters already occupy their names, and that
// filters of all kinds share one set of names: a bevel x clashes with a blur x.
TEST(FilterCommands, ScriptErrors)
{
    struct ErrorCase {
        const char *script;
        const char *message;
    };
    const char *comma =
        "the comma (,) is used to separate filters in filterlists. Please do not use in filternames.";
    const ErrorCase cases[] = {
        // A comma can only reach a name in quotes; bare, the scanner refuses it.
        {".blur \"a,b\"", comma},
        {".dropshadow \"a,b\" color=red", comma},
        {".bevel \"a,b\" shadow=red highlight=red", comma},
        {".gradientglow \"a,b\" gradient=g", comma},
        {".blur no_blur", "filter no_blur defined twice"},
        {".dropshadow no_dropshadow color=red", "filter no_dropshadow defined twice"},
        {".bevel no_bevel shadow=red highlight=red", "filter no_bevel defined twice"},
        {".gradientglow no_gradientglow gradient=g", "filter no_gradientglow defined twice"},
        {".blur no_filters", "filter no_filters defined twice"},
        {".blur x\n.bevel x shadow=red highlight=blue", "filter x defined twice"},
        {".gradientglow f gradient=nothere", "unknown gradient nothere"},
        {".dropshadow f color=nocolour", "Expression 'nocolour' is not a color"},
        {".bevel f shadow=red highlight=nocolour", "Expression 'nocolour' is not a color"},
        {".blur f passes=two", "Not an Integer: \"two\""},
        // Pass counts share their byte with the flags: five bits for blurs
        // and drop shadows, four for bevels and gradient glows.
        {".blur f passes=32", "passes must be 0 to 31 for a blur filter, not 32"},
        {".dropshadow f color=red passes=-1", "passes must be 0 to 31 for a dropshadow filter, not -1"},
        {".bevel f shadow=red highlight=red passes=16", "passes must be 0 to 15 for a bevel filter, not 16"},
        {".gradientglow f gradient=g passes=16", "passes must be 0 to 15 for a gradientglow filter, not 16"},
        {".box b 1 1\n.put b filter=unknown", "unknown filter unknown"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.script);
        // The gradient comes first so that rows with gradient=g get past the lookup and fail only
        // for the reason they test, such as passes=16.
        Compiled r = compile(std::string(kGradient) + c.script);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(shapecmd::message(r.err), c.message) << r.err;
    }
}

} // namespace
