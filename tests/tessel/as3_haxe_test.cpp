// Programs compiled by tessel against the same programs compiled by Debian's
// haxe (fixtures/haxe_as3: <program>/Main.hx and the movie made from it by
// make.sh, beside <program>/<program>.tes): both movies play in Ruffle and
// must trace the same lines, and without any error of the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testutil.h"

namespace
{

std::string fixtures()
{
    return testutil::source_dir() + "/tests/tessel/fixtures/haxe_as3/";
}

// The trace lines of a movie played for one frame, and the player's errors.
struct Played {
    std::vector<std::string> trace;
    std::string errors;
};

Played play(const testutil::TempDir &dir, const std::string &movie)
{
    testutil::RunResult r = testutil::run(
        {testutil::node(), testutil::source_dir() + "/tests/player/play.mjs", movie, "--renderer", "canvas"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    testutil::write_file(dir.file("report.json"), r.out);
    Played p;
    p.trace = testutil::lines(
        testutil::run({testutil::python(), "-c",
                       "import json, sys\nfor line in json.load(open(sys.argv[1]))['trace']: print(line)",
                       dir.file("report.json")})
            .out);
    p.errors = testutil::run({testutil::python(), "-c",
                              "import json, sys\nprint(json.load(open(sys.argv[1]))['errors'])",
                              dir.file("report.json")})
                   .out;
    return p;
}

} // namespace

TEST(ActionScript3Haxe, SameTracesAsHaxe)
{
    TESSEL_REQUIRE_TOOLS(testutil::player_missing({"playwright-core", "@ruffle-rs/ruffle"}, true));
    for (const char *program : {"classes", "functions", "operators", "controlflow"}) {
        SCOPED_TRACE(program);
        testutil::TempDir dir;
        std::string folder = fixtures() + program + "/";
        testutil::RunResult r =
            testutil::run_tessel({"-o", dir.file("ours.swf"), folder + program + ".tes"}, "", dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        Played ours = play(dir, dir.file("ours.swf"));
        Played theirs = play(dir, folder + program + ".swf");
        EXPECT_GE(theirs.trace.size(), 8u);
        EXPECT_EQ(ours.trace, theirs.trace);
        EXPECT_EQ(ours.errors, "[]\n");
        EXPECT_EQ(theirs.errors, "[]\n");
    }
}
