// .action in movies of version 9 and above: ActionScript 3 compiled into
// one DoABC tag behind the movie's first tag, with the SymbolClass tag that
// names the main timeline's class, through the program. The movies are
// read back with swf_tags.py and checked with yaswfp, whose run walks the
// bytecode of every DoABC tag (tests/tools/abcwalk.py).
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/testutil.h"
#include "tests/tessel/media_script.h"

namespace
{

const char *kHead = ".flash bbox=100x100 version=9\n";

const char *kMain = ".action:\n"
                    "package {\n"
                    "    import flash.display.MovieClip;\n"
                    "    public class Main extends MovieClip {\n"
                    "        public function Main() { trace(\"main\"); }\n"
                    "    }\n"
                    "}\n"
                    ".end\n";

// The tag codes of the top level, in order.
std::vector<std::string> codes(const std::vector<std::string> &listing)
{
    std::vector<std::string> out;
    for (const std::string &line : listing)
        if (line[0] != ' ')
            out.push_back(line.substr(0, line.find(' ')));
    return out;
}

// A SymbolClass body binding character 0 to the class.
std::string mainTimeline(const std::string &cls)
{
    return media::le16(1) + media::le16(0) + media::hex(cls + '\0');
}

void expectWalked(const std::string &movie)
{
    testutil::RunResult r = testutil::run_tool("/tests/tools/swfcheck.py", {movie});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

} // namespace

// The program goes behind the first tag (the background), the binding of
// the main timeline right behind it; the movie writer puts FileAttributes
// with the ActionScript 3 bit in front. No DoAction is written.
TEST(ActionScript3Movie, TagsAndTheirPlace)
{
    testutil::TempDir dir;
    auto r = media::compile(dir, std::string(kHead) + kMain + ".end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto listing = media::tags(r.movie);
    EXPECT_EQ(codes(listing), (std::vector<std::string>{"69", "9", "82", "76", "1", "0"}));
    auto attributes = media::bodies(listing, 69);
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(std::stoul(attributes[0].substr(0, 2), nullptr, 16) & 0x08, 0x08u) << attributes[0];
    EXPECT_EQ(media::bodies(listing, 76), std::vector<std::string>{mainTimeline("Main")});
    expectWalked(r.movie);
}

// All .action blocks of a movie are one program: one DoABC, and the second
// block uses a class of the first. Code may come from a file.
TEST(ActionScript3Movie, BlocksOfOneMovie)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("user.as"),
                         "package { public class User { public function User() {} "
                         "public static function greet():void { trace(Helper.word()); } } }\n");
    auto r = media::compile(dir, std::string(kHead) +
                                     ".action:\npackage { public class Helper {"
                                     " public static function word():String { return \"hi\"; } } }\n.end\n" +
                                     ".action filename=user.as\n" + kMain + ".end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto listing = media::tags(r.movie);
    EXPECT_EQ(media::bodies(listing, 82).size(), 1u);
    EXPECT_EQ(media::bodies(listing, 12).size(), 0u);
    expectWalked(r.movie);
}

// The class of the main timeline: mainclass= (even one the code does not
// declare), else the first public subclass of MovieClip, else none and a
// warning.
TEST(ActionScript3Movie, MainClass)
{
    struct Case {
        std::string flash, code, symbolclass, warning;
    };
    const std::vector<Case> cases = {
        {".flash bbox=100x100 version=9 mainclass=Other\n", kMain, mainTimeline("Other"), ""},
        {kHead, kMain, mainTimeline("Main"), ""},
        {kHead,
         ".action:\npackage app.ui { public class Screen extends flash.display.MovieClip {} }\n"
         "package { public class Later extends flash.display.MovieClip {} }\n.end\n",
         mainTimeline("app.ui.Screen"), ""},
        {kHead, ".action:\npackage { public class Plain {} }\n.end\n", "",
         "no global public MovieClip subclass\n"},
    };
    testutil::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flash + c.code);
        auto r = media::compile(dir, c.flash + c.code + ".end\n");
        ASSERT_EQ(r.status, 0) << r.err;
        auto listing = media::tags(r.movie);
        EXPECT_EQ(media::bodies(listing, 82).size(), 1u);
        auto symbols = media::bodies(listing, 76);
        EXPECT_EQ(symbols, c.symbolclass.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.symbolclass});
        EXPECT_EQ(media::warnings(r.err), c.warning);
    }
}

// A movie of version 9 without ActionScript gets neither tag.
TEST(ActionScript3Movie, NoCodeNoTags)
{
    testutil::TempDir dir;
    auto r = media::compile(dir, std::string(kHead) + ".box b 10 10\n.put b\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto listing = media::tags(r.movie);
    EXPECT_EQ(media::bodies(listing, 82).size(), 0u);
    EXPECT_EQ(media::bodies(listing, 76).size(), 0u);
}

// Errors of the compiler are script errors at their place in the script:
// the line of the label and the lines after it, or the file of
// filename=. The run stops with status 1 and writes no movie.
TEST(ActionScript3Movie, ErrorsAtTheirPlace)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("broken.as"), "package {\n  var x:int = ;\n}\n");
    struct Case {
        std::string script, where;
    };
    const std::vector<Case> cases = {
        {std::string(kHead) + ".box b 10 10\n.action:\npackage {\n  trace(\"a\" b);\n}\n.end\n.end\n",
         "\"t.tes\", line 5 column 13: error- syntax error, unexpected T_IDENTIFIER, expecting ')'"},
        {std::string(kHead) + ".action: trace(a::b);\n.end\n.end\n",
         "\"t.tes\", line 2 column 19: error- qualified names (ns::name) are not supported"},
        {std::string(kHead) + ".action filename=broken.as\n.end\n",
         "\"broken.as\", line 2 column 15: error- syntax error, unexpected ';'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        auto r = media::compile(dir, c.script);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.where) << r.err;
        EXPECT_EQ(r.movie, "");
    }
}

// Each movie of a script is a program of its own: a second movie declares
// the classes of the first again (-o sends both to one file: the second
// stays).
TEST(ActionScript3Movie, MoviesOfOneScript)
{
    testutil::TempDir dir;
    auto r = media::compile(dir, std::string(kHead) + kMain + ".end\n" + kHead + kMain + ".end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    expectWalked(r.movie);
    EXPECT_EQ(media::bodies(media::tags(r.movie), 76), std::vector<std::string>{mainTimeline("Main")});
}
