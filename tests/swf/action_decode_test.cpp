// Action records read by independent readers: the avm1-parser package (which
// keeps the values of one Push together) and Debian's yaswfp. The emitters'
// records must read back as the values they were given, and compiled
// programs must split into the same records for them as for us.
#include "actiontest.h"

#include "action/jalaction.h"
#include "swf/actions.h"
#include "tests/support/testutil.h"

#include <cstdarg>
#include <cstdlib>

using namespace swftest;

namespace
{

std::string player_dir()
{
    return testutil::source_dir() + "/tests/player";
}

// Skips a test that needs the npm reader where it is not installed, and
// fails it in CI, where it must be.
#define REQUIRE_AVM1_PARSER() TESSEL_REQUIRE_TOOLS(testutil::player_missing({"avm1-parser"}, false))

// What avm1-parser reads from the bytes, one line per action.
std::vector<std::string> avm1_listing(const Bytes &bytes)
{
    testutil::TempDir dir;
    std::string path = dir.file("actions.bin");
    testutil::write_file(path, std::string(bytes.begin(), bytes.end()));
    testutil::RunResult r = testutil::run({testutil::node(), player_dir() + "/avm1list.mjs", path});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return testutil::lines(r.out);
}

// How many values a Push line of avm1-parser's listing holds: each is
// written as " Type:value".
size_t pushed_values(const std::string &line)
{
    static const char *const types[] = {"Boolean", "Constant", "Float32", "Float64", "Null",
                                        "Register", "Sint32", "String", "Undefined"};
    size_t n = 0;
    for (const char *type : types) {
        const std::string key = std::string(" ") + type + ":";
        for (size_t at = line.find(key); at != std::string::npos; at = line.find(key, at + key.size()))
            n++;
    }
    return n;
}

// A movie of one frame whose DoAction tags hold the given lists.
std::string movie_with(const std::vector<ActionRecord *> &lists, int version)
{
    Movie m{};
    m.fileVersion = static_cast<U8>(version);
    m.movieSize = {0, 0, 2000, 2000};
    m.frameRate = 12 << 8;
    m.frameCount = 1;
    ListBuilder b(&m);
    for (ActionRecord *r : lists)
        swf_ActionSet(b.add(TAG_DOACTION), r);
    b.add(TAG_SHOWFRAME);
    b.add(TAG_END);
    testutil::TempDir dir;
    std::string path = dir.file("movie.swf");
    EXPECT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
    swf_FreeTags(&m);
    return testutil::read_file(path);
}

// One record of every emitter that carries an operand. yaswfp has no
// reader for pushed undefined values, so they can be left out.
ActionRecord *emitted(bool with_undefined)
{
    ActionRecord *r = action_GotoFrame(nullptr, 7);
    r = action_GetUrl(r, "http://x/a", "_blank");
    r = action_StoreRegister(r, 3);
    r = action_WaitForFrame(r, 10, 2);
    r = action_SetTarget(r, "/clip");
    r = action_GotoLabel(r, "lab");
    r = action_WaitForFrame2(r, 4);
    r = action_Jump(r, -5);
    // avm1-parser reads the flags of GetUrl2 in the published bit order
    // (method in the top bits), players take the method from the low bits:
    // 0 reads the same either way.
    r = action_GetUrl2(r, 0);
    r = action_If(r, 300);
    r = action_GotoFrame2(r, 1);
    r = action_PushString(r, "hi");
    r = action_PushFloat(r, 1.5f);
    r = action_PushNULL(r);
    if (with_undefined)
        r = action_PushUndefined(r);
    r = action_PushRegister(r, 2);
    r = action_PushBoolean(r, 1);
    r = action_PushDouble(r, 0.1);
    r = action_PushDouble(r, -1e300);
    r = action_PushInt(r, -2);
    r = action_PushLookup(r, 200);
    r = action_PushLookup16(r, 0x1234);
    r = action_Call(r);
    r = action_Trace(r);
    return action_End(r);
}

TEST(ActionDecode, EmittedRecordsAsAvm1ParserReadsThem)
{
    REQUIRE_AVM1_PARSER();
    ActionRecord *list = emitted(true);
    const std::vector<std::string> expected = {
        "0 129 GotoFrame frame=7",
        "5 131 GetUrl url=\"http://x/a\" target=\"_blank\"",
        "26 135 StoreRegister register=3",
        "30 138 WaitForFrame frame=10 skip=2",
        "36 139 SetTarget targetName=\"/clip\"",
        "45 140 GotoLabel label=\"lab\"",
        "52 141 WaitForFrame2 skip=4",
        "56 153 Jump offset=-5",
        "61 154 GetUrl2 method=0 loadTarget=false loadVariables=false",
        "65 157 If offset=300",
        "70 159 GotoFrame2 play=true sceneBias=0",
        "74 150 Push String:\"hi\"",
        "81 150 Push Float32:1.5",
        "89 150 Push Null:",
        "93 150 Push Undefined:",
        "97 150 Push Register:2",
        "102 150 Push Boolean:true",
        "107 150 Push Float64:0.1",
        "119 150 Push Float64:-1e+300",
        "131 150 Push Sint32:-2",
        "139 150 Push Constant:200",
        "144 150 Push Constant:4660",
        "150 158 Call",
        "153 38 Trace",
        "154 0 End",
    };
    EXPECT_EQ(avm1_listing(written(list)), expected);
    swf_ActionFree(list);
}

TEST(ActionDecode, EmittedRecordsAsYaswfpReadsThem)
{
    ActionRecord *list = emitted(false);
    testutil::TempDir dir;
    std::string path = dir.file("emitted.swf");
    testutil::write_file(path, movie_with({list}, 8));
    swf_ActionFree(list);
    testutil::RunResult r = testutil::run_tool("/tests/swf/yaswfp_actions.py", {path});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> expected = {
        "DoAction",
        "ActionGotoFrame raw=0700",
        "ActionGetURL UrlString='http://x/a' TargetString='_blank'",
        "ActionStoreRegister raw=03",
        "ActionWaitForFrame raw=0a0002",
        "ActionSetTarget raw=2f636c697000",
        "ActionGoToLabel raw=6c616200",
        "ActionWaitForFrame2 raw=04",
        "ActionJump raw=fbff",
        "ActionGetURL2 raw=00",
        "ActionIf BranchOffset=300",
        "ActionGotoFrame2 raw=01",
        "ActionPush Type=0 String='hi'",
        "ActionPush Type=1 Float=1.5",
        "ActionPush Type=2 Null=None",
        "ActionPush Type=4 RegisterNumber=2",
        "ActionPush Type=5 Boolean=1",
        "ActionPush Type=6 Double=0.1",
        "ActionPush Type=6 Double=-1e+300",
        "ActionPush Type=7 Integer=-2",
        "ActionPush Type=8 Constant8=200",
        "ActionPush Type=9 Constant16=4660",
        "ActionCall raw=",
        "ActionTrace",
    };
    EXPECT_EQ(testutil::lines(r.out), expected);
}

__attribute__((format(printf, 1, 2))) void quiet(const char *, ...) {}

// Byte offset and code of each record of a list, as avm1list.mjs prints
// them.
std::vector<std::string> our_records(ActionRecord *list)
{
    std::vector<std::string> out;
    int at = 0;
    for (ActionRecord *r = list; r; r = r->next) {
        out.push_back(std::to_string(at) + " " + std::to_string(r->op));
        at += ActionTagSize(r);
    }
    return out;
}

int table_version(U8 op)
{
    for (const ActionInfo &a : actions)
        if (a.op == op)
            return a.version;
    return 99;
}

TEST(ActionDecode, CompiledProgramsSplitIntoTheSameRecords)
{
    REQUIRE_AVM1_PARSER();
    SWF_error = quiet;
    SWF_warn = quiet;
    std::string many = "var a = [";
    for (int i = 0; i < 6000; i++)
        many += (i ? ",\"" : "\"") + std::string(25, 's') + std::to_string(100000 + i) + "\"";
    many += "]; trace(a.length);";
    struct Program {
        const char *what;
        std::string source;
        std::vector<int> versions;
    };
    const std::vector<Program> programs = {
        {"functions, loops and objects",
         "function f(a, b) { var s = 0; for (var i = a; i < b; i++) { if (i % 2) continue; s += i; } return "
         "s; }\n"
         "var o = {x: 1, y: \"two\", z: [1, 2.5, -3]}; o.x++; o[\"y\"] += \"!\";\n"
         "for (var k in o) trace(k + \"=\" + o[k]);\n"
         "switch (f(0, 10)) { case 20: trace(\"twenty\"); default: trace(\"other\"); case 1: break; }\n"
         "with (o) { trace(x); } var g = function (n) { return n > 1 ? n * g(n - 1) : 1; }; trace(g(5));",
         {5, 6, 7, 8}},
        {"strings beyond the constant pool", many, {6}},
        {"the version-4 dialect",
         "x = 1; y = x + 2 * 3; s = \"a\" & y; while (x < 10) { x++; if (x == 5) continue; }\n"
         "if (frameLoaded(3)) play(); else stop(); tellTarget(\"/m\") { gotoFrame(2); } trace(/m.x);\n"
         "startDrag(\"/m\", 1, 1, 2, 3, 4); getURL(\"http://x\", \"_self\", POST);",
         {4}},
    };
    for (const Program &p : programs) {
        for (int version : p.versions) {
            SCOPED_TRACE(testing::Message() << p.what << " at version " << version);
            ActionRecord *list = swf_ActionCompile(p.source.c_str(), version);
            ASSERT_NE(list, nullptr);
            std::vector<std::string> theirs = avm1_listing(written(list));
            std::vector<std::string> ours = our_records(list);
            ASSERT_EQ(theirs.size(), ours.size());
            size_t pushes = 0, values = 0;
            for (size_t i = 0; i < ours.size(); i++) {
                EXPECT_EQ(theirs[i].substr(0, ours[i].size() + 1), ours[i] + " ") << theirs[i];
                if (theirs[i].find(" Push ") != std::string::npos) {
                    pushes++;
                    values += pushed_values(theirs[i]);
                }
            }
            // No action newer than the movie, and pushed values merged into
            // one record above version 4 only.
            for (ActionRecord *r = list; r; r = r->next)
                EXPECT_LE(table_version(r->op), version) << "action " << int(r->op);
            if (version == 4)
                EXPECT_EQ(values, pushes);
            else
                EXPECT_LT(pushes, values);
            swf_ActionFree(list);
        }
    }
    SWF_error = nullptr;
    SWF_warn = nullptr;
}

} // namespace
