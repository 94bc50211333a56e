// Whole scripts compiled one after another in one process, as the fuzz
// target and the in-process tests do: after a script that a script error
// stopped anywhere (while scanning, in the font pre-pass, inside a sprite,
// a button or a clip, with defines, points, fonts and change-sets-all set),
// releaseRun leaves nothing behind, and the next script gives the bytes and
// messages that a fresh program gives.
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tessel/scanner.h"
#include "tessel/tessel.h"
#include "tests/support/testutil.h"
#include "tests/tessel/inprocess.h"

namespace
{

struct Compiled {
    bool exited;
    std::string err;
    std::string swf;
};

Compiled compile(const testutil::TempDir &dir, const std::string &script)
{
    std::string out = dir.file("in.swf");
    testutil::write_file(out, "");
    outputname = out.c_str();
    override_outputname = true;
    inprocess::Outcome o =
        inprocess::run([&] { compileScript(generateTokensFromMemory(script.data(), script.size())); });
    releaseRun();
    outputname = "output.swf";
    override_outputname = false;
    return {o.exited, o.err, testutil::read_file(out)};
}

// Later scripts use what the earlier ones below leave behind when it is not
// released: defines, points, fonts, character names, and a relative change
// that change-sets-all would alter. The last two fail in a fresh program.
const char *const kLater[] = {
    ".flash bbox=100x100 version=8 compress=no\n"
    ".define d 7\n"
    ".point p 3 4\n"
    ".font f tests/player/fixtures/fonts/dejavu-hi.swf\n"
    ".text t text=Hi font=f\n"
    ".box b 10 10 fill=red\n"
    ".sprite s\n.put b\n.end\n"
    ".put b x=d pin=p\n"
    ".put s\n"
    ".frame 3\n"
    ".move b x=50\n"
    ".frame 6\n"
    ".change b x+=10\n"
    ".end\n",
    ".flash bbox=100x100\n.box b d2 d\n.end\n",
    ".flash bbox=100x100\n.text t text=Hi font=f2\n.end\n",
};

TEST(WholeRun, LaterScriptStartsClean)
{
    // Each fails in the main pass, where the font pre-pass has run through.
    const char *const earlier[] = {
        // scanner errors
        ".flash\n.box b 1 1\n\"unterminated\n",
        ".flash\n.box b 1 1 1a\n",
        // the font pre-pass
        ".font f tests/player/fixtures/fonts/dejavu-hi.swf\n"
        ".font f tests/player/fixtures/fonts/dejavu-hi.swf\n.end\n",
        // inside each kind of block, with everything the later scripts name
        ".flash change-sets-all=yes\n.define d 99\n.define d2 1\n.point p 50 50\n"
        ".font f2 tests/player/fixtures/fonts/dejavu-hi.swf\n"
        ".box b 5 5\n.sprite s\n.put b\n.frame 2\n.sprite s2\n.put x=b\n.nosuchcommand\n.end\n",
        ".flash\n.box b 5 5\n.button bt\n.show b\n.on_press\n.on_release:\nplay();\n.end\n.show "
        "nosuch\n.end\n",
        ".flash\n.box b 5 5\n.startclip c=b\n.put b\n.startclip d=b\n.put e=b\n.put e=b\n.end\n",
        // a finished movie, then an error before the next one ends
        ".flash change-sets-all=yes export=0\n.define d2 1\n.box b 5 5\n.put b\n.frame 2\n.end\n"
        ".flash\n.put b\n.end\n",
        // the end of the script inside open blocks
        ".flash\n.sprite s\n.button b\n.end\n",
    };
    testutil::TempDir dir;
    std::string root = testutil::source_dir();
    std::vector<Compiled> fresh;
    for (const char *script : kLater) {
        testutil::write_file(dir.file("t.tes"), script);
        testutil::write_file(dir.file("fresh.swf"), "");
        testutil::RunResult r =
            testutil::run_tessel({"-o", dir.file("fresh.swf"), dir.file("t.tes")}, "", root);
        std::string err = r.err;
        for (size_t at; (at = err.find(dir.file("t.tes"))) != std::string::npos;)
            err.replace(at, dir.file("t.tes").size(), "t.tes");
        fresh.push_back({r.status != 0, err, testutil::read_file(dir.file("fresh.swf"))});
    }
    ASSERT_FALSE(fresh[0].exited) << fresh[0].err;
    ASSERT_FALSE(fresh[0].swf.empty());

    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    for (const char *script : earlier) {
        SCOPED_TRACE(script);
        Compiled first = compile(dir, script);
        EXPECT_TRUE(first.exited);
        EXPECT_EQ(first.err.find("unexpected end of file"), std::string::npos) << first.err;
        for (size_t k = 0; k < fresh.size(); k++) {
            Compiled later = compile(dir, kLater[k]);
            EXPECT_EQ(later.exited, fresh[k].exited) << kLater[k];
            EXPECT_EQ(later.err, fresh[k].err) << kLater[k];
            EXPECT_TRUE(later.swf == fresh[k].swf) << "the movie differs: " << kLater[k];
        }
    }
    std::filesystem::current_path(cwd);
}

} // namespace
