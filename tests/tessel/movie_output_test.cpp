// Scripts with .flash, .sprite, .define, .point and .end run through the
// program; the movies it writes are read with yaswfp (tests/tools/swfcheck.py)
// and, for tag bodies yaswfp does not decode, with a plain tag lister.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/support/testutil.h"

namespace
{

using Args = std::vector<std::string>;

// Puts the expectations before the movie path, which the checker takes last. An empty list still
// makes it read the movie, and the verdict is the exit status.
testutil::RunResult swfcheck(const std::string &path, const Args &expect)
{
    Args argv = {testutil::python(), testutil::source_dir() + "/tests/tools/swfcheck.py"};
    argv.insert(argv.end(), expect.begin(), expect.end());
    argv.push_back(path);
    return testutil::run(argv);
}

// "<code> <hex body>" per tag, sprite contents indented.
std::string tagBodies(const std::string &path)
{
    return testutil::tool_output("/tests/tessel/swf_tags.py", {path});
}

std::string err(int line, int column, const std::string &kind, const std::string &message)
{
    return "\"s.tes\", line " + std::to_string(line) + " column " + std::to_string(column) + ": " + kind +
           "- " + message + "\n";
}

// Runs the program on the script s.tes in the folder, with args before it.
testutil::RunResult runScript(const testutil::TempDir &dir, Args args, const std::string &script)
{
    testutil::write_file(dir.file("s.tes"), script);
    args.push_back("s.tes");
    // The folder is also the working directory of the run, so relative names such as m.swf end up
    // in it, where the tests look for them.
    return testutil::run_tessel(args, "", dir.path());
}

// One movie that a script has to write. The checker compares decoded properties; the optional tag
// listing pins the exact bytes of the tag bodies as well.
struct Movie {
    std::string file; // written into the working folder
    Args swfcheck;    // expectations for swfcheck.py
    std::string tags; // when set: the exact tag listing of swf_tags.py
    // Lets a case leave the listing out; an empty one switches the byte comparison off.
    Movie(std::string f, Args check, std::string t = "")
        : file(std::move(f)), swfcheck(std::move(check)), tags(std::move(t))
    {
    }
};

// One script and all it should produce. err and out are compared whole, so an expected warning has
// to be spelled out in full, and a case that leaves out at its default demands that nothing is
// printed there.
struct MovieCase {
    const char *what;
    Args args; // before the script name
    std::string script;
    std::string err;
    std::vector<Movie> movies;
    std::string out = "";
};

// GoogleTest finds this overload by the type's namespace and prints the case's title in a failure
// instead of the raw bytes of the struct.
void PrintTo(const MovieCase &c, std::ostream *os)
{
    *os << c.what;
}

class Movies : public testing::TestWithParam<MovieCase>
{
};

// Runs one case and checks its messages first, then the movies one by one. The checks are EXPECTs,
// so a wrong first movie does not hide what is wrong with the second.
TEST_P(Movies, Written)
{
    const MovieCase &c = GetParam();
    testutil::TempDir dir;
    testutil::RunResult r = runScript(dir, c.args, c.script);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
    for (const Movie &m : c.movies) {
        testutil::RunResult check = swfcheck(dir.file(m.file), m.swfcheck);
        EXPECT_EQ(check.status, 0) << m.file << "\n" << check.out << check.err;
        if (!m.tags.empty()) {
            EXPECT_EQ(tagBodies(dir.file(m.file)), m.tags) << m.file;
        }
    }
}

const std::string empty_stage = err(2, 1, "warning", "Empty bounding box for movie");

// Sizes are stored in twips, 20 to a pixel: "100x50:10:5" starts at 10 * 20 = 200 and ends at (10
// + 100) * 20 = 2200 across, and runs from 100 to 1100 down. Frame rates are 8.8 fixed point:
// 255.99 * 256 is 65533.44, stored as 65533 and read back as 255.98828125. Lengths are cut and not
// rounded: 1.33 is 26.6 twips, which becomes 26, or 1.30.
INSTANTIATE_TEST_SUITE_P(
    Flash, Movies,
    testing::Values(
        MovieCase{
            "stage, background, frame rate and version",
            {},
            ".flash filename=m.swf bbox=320x240 background=#3366cc version=8 fps=24\n.end\n",
            "",
            {{"m.swf",
              {"--version", "8", "--compression", "zlib", "--size", "320x240", "--rate", "24", "--background",
               "3366cc", "--frames", "1", "--tags", "SetBackgroundColor ShowFrame End"}}}},
        MovieCase{"a stage with an origin, a named colour with alpha, a fractional rate",
                  {},
                  ".flash filename=m.swf bbox=\"100x50:10:5\" background=red/80 fps=12.5\n.end\n",
                  "",
                  {{"m.swf", {"--rect", "200,2200,100,1100", "--background", "ff0000", "--rate", "12.5"}}}},
        MovieCase{"the defaults: version 6, compressed, 50 frames a second, black, named output.swf",
                  {},
                  ".flash bbox=10x10\n.end\n",
                  "",
                  {{"output.swf",
                    {"--version", "6", "--compression", "zlib", "--rate", "50", "--background", "000000"}}}},
        MovieCase{"compress=default at version 5 is uncompressed",
                  {},
                  ".flash filename=m.swf bbox=10x10 version=5\n.end\n",
                  "",
                  {{"m.swf", {"--version", "5", "--compression", "none"}}}},
        MovieCase{"compress=no at version 6",
                  {},
                  ".flash filename=m.swf bbox=10x10 compress=no\n.end\n",
                  "",
                  {{"m.swf", {"--version", "6", "--compression", "none"}}}},
        MovieCase{"compress=yes at version 5",
                  {},
                  ".flash filename=m.swf bbox=10x10 version=5 compress=yes\n.end\n",
                  "",
                  {{"m.swf", {"--version", "5", "--compression", "zlib"}}}},
        MovieCase{"the bare word compress at version 4",
                  {},
                  ".flash filename=m.swf bbox=10x10 version=4 compress\n.end\n",
                  "",
                  {{"m.swf", {"--version", "4", "--compression", "zlib"}}}},
        MovieCase{"autocrop with nothing on the stage gives 20 x 20 twips and a warning",
                  {},
                  ".flash filename=m.swf\n.end\n",
                  empty_stage,
                  {{"m.swf", {"--rect", "0,20,0,20"}}}},
        MovieCase{"a stage of no height counts as autocrop",
                  {},
                  ".flash filename=m.swf bbox=100x0\n.end\n",
                  empty_stage,
                  {{"m.swf", {"--rect", "0,20,0,20"}}}},
        MovieCase{"the slowest and fastest frame rates",
                  {},
                  ".flash filename=a.swf bbox=10x10 fps=0\n.end\n.flash filename=b.swf bbox=10x10 "
                  "fps=255.99\n.end\n",
                  "",
                  {{"a.swf", {"--rate", "0"}}, {"b.swf", {"--rate", "255.98828125"}}}},
        MovieCase{"-o names the output instead of filename=",
                  {"-o", "x.swf"},
                  ".flash filename=m.swf bbox=10x10\n.end\n",
                  "",
                  {{"x.swf", {"--size", "10x10"}}}},
        MovieCase{"name= is the old filename=, noted at -v",
                  {"-v"},
                  ".flash name=n.swf bbox=10x10\n.end\n",
                  "",
                  {{"n.swf", {"--size", "10x10"}}},
                  "NOTICE  line 1: .flash name=... is deprecated, use .flash filename=...\n"},
        MovieCase{".define and .point run inside a movie",
                  {},
                  ".flash filename=m.swf bbox=10x10\n.define w 10\n.point p x=w y=w*2\n.define w 20\n.end\n",
                  "",
                  {{"m.swf", {"--tags", "SetBackgroundColor ShowFrame End"}}}},
        MovieCase{"expression messages do not stop the script",
                  {},
                  ".flash filename=m.swf bbox=10x10\n.define w 1.33\n.define v value=3*-4\n.end\n",
                  err(2, 11, "warning", "precision loss: 1.33 converted to twip: 1.30") +
                      "Syntax error in expression\n",
                  {{"m.swf", {"--tags", "SetBackgroundColor ShowFrame End"}}}},
        MovieCase{"a second movie goes on with the ids of the first",
                  {},
                  ".flash filename=a.swf bbox=10x10 export=0\n.sprite s\n.end\n.end\n"
                  ".flash filename=b.swf bbox=10x10 export=0\n.sprite s\n.end\n.end\n",
                  "",
                  {{"a.swf", {}, "9 000000\n39 01000100\n  1 \n  0 \n1 \n0 \n"},
                   {"b.swf", {}, "9 000000\n39 02000100\n  1 \n  0 \n1 \n0 \n"}}}));

// Numbers in the bodies are little-endian: "39 01000100" is a DefineSprite with id 1 and one
// frame. A sprite takes its id when it opens but is written when it closes, so the inner one has
// id 2 and yet stands first. The scaling grid is the id, then a rectangle with 9-bit fields 0,
// 200, 0, 200, which is 10 pixels each way.
INSTANTIATE_TEST_SUITE_P(
    Sprites, Movies,
    testing::Values(
        MovieCase{
            "a sprite is exported under its name by default",
            {},
            ".flash filename=m.swf bbox=10x10\n.sprite s\n.end\n.end\n",
            "",
            {{"m.swf",
              {"--tags", "SetBackgroundColor DefineSprite[ShowFrame End] Tag40 ExportAssets ShowFrame End"},
              "9 000000\n39 01000100\n  1 \n  0 \n40 01007300\n56 010001007300\n1 \n0 \n"}}},
        MovieCase{"export=0 and the bare word export write no names",
                  {},
                  ".flash filename=a.swf bbox=10x10 export=0\n.sprite s\n.end\n.end\n"
                  ".flash filename=b.swf bbox=10x10 export\n.sprite s\n.end\n.end\n",
                  "",
                  {{"a.swf", {"--tags", "SetBackgroundColor DefineSprite[ShowFrame End] ShowFrame End"}},
                   {"b.swf", {"--tags", "SetBackgroundColor DefineSprite[ShowFrame End] ShowFrame End"}}}},
        MovieCase{"a sprite in a sprite stands before it in the file",
                  {},
                  ".flash filename=m.swf bbox=10x10\n.sprite outer\n.sprite inner\n.end\n.end\n.end\n",
                  "",
                  {{"m.swf",
                    {"--tags", "SetBackgroundColor DefineSprite[ShowFrame End] Tag40 ExportAssets "
                               "DefineSprite[ShowFrame End] Tag40 ExportAssets ShowFrame End"},
                    "9 000000\n"
                    "39 02000100\n  1 \n  0 \n40 0200696e6e657200\n56 01000200696e6e657200\n"
                    "39 01000100\n  1 \n  0 \n40 01006f7574657200\n56 010001006f7574657200\n"
                    "1 \n0 \n"}}},
        MovieCase{
            "a scaling grid and a class name",
            {},
            ".flash filename=m.swf bbox=10x10 export=0\n.sprite s scalinggrid=10x10 "
            "as3name=Foo\n.end\n.end\n",
            "",
            {{"m.swf",
              {"--tags", "SetBackgroundColor DefineSprite[ShowFrame End] DefineScalingGrid SymbolClass "
                         "ShowFrame End"},
              "9 000000\n39 01000100\n  1 \n  0 \n78 0100480190006400\n76 01000100466f6f00\n1 \n0 \n"}}},
        MovieCase{"the class name comes after the exports",
                  {},
                  ".flash filename=m.swf bbox=10x10\n.sprite s as3name=Foo\n.end\n.end\n",
                  "",
                  {{"m.swf",
                    {"--tags", "SetBackgroundColor DefineSprite[ShowFrame End] Tag40 ExportAssets "
                               "SymbolClass ShowFrame End"}}}}));

// Scripts that stop with an error write no movie.
struct ErrorCase {
    const char *what;
    std::string script;
    // Holds the whole of standard error, so a second message after the first makes the case fail
    // too.
    std::string err;
    Args args = {};
};

// As for MovieCase, a failure shows the title of the case instead of its bytes.
void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.what;
}

class Errors : public testing::TestWithParam<ErrorCase>
{
};

// The run has to end with status 1 and print exactly the one message. output.swf is the name a
// movie gets when neither the script nor -o gives one, so that is the file which must not appear.
TEST_P(Errors, Reported)
{
    const ErrorCase &c = GetParam();
    testutil::TempDir dir;
    testutil::RunResult r = runScript(dir, c.args, c.script);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(testutil::file_exists(dir.file("output.swf")));
}

// Opens n sprites inside one another and closes none, to fill the block stack.
std::string sprites(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += ".sprite s" + std::to_string(i) + "\n";
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Movie, Errors,
    testing::Values(
        ErrorCase{"a movie inside a movie", ".flash\n.flash\n.end\n",
                  err(2, 1, "error", ".swf blocks can't be nested")},
        ErrorCase{"the script ends inside .flash", ".flash\n.sprite a\n.end\n",
                  err(3, 1, "error", "End of file encountered in .flash block")},
        ErrorCase{"the script ends inside .sprite", ".flash\n.sprite a\n.sprite b\n.end\n",
                  err(4, 1, "error", "End of file encountered in .sprite block")},
        ErrorCase{"256 blocks may be open, not 257", ".flash\n" + sprites(256) + ".end\n",
                  err(257, 9, "error", "too many nested blocks (at most 256)")},
        ErrorCase{"a character name used twice", ".flash\n.sprite a\n.end\n.sprite a\n.end\n.end\n",
                  err(5, 1, "error", "character a defined twice")},
        ErrorCase{"a version beyond a byte", ".flash version=256\n.end\n",
                  err(1, 16, "error", "version 256 out of range (0 to 255)")},
        ErrorCase{"a version that is no integer", ".flash version=six\n.end\n",
                  err(1, 16, "error", "Not an Integer: \"six\"")},
        ErrorCase{"a frame rate beyond 8.8 fixed point", ".flash fps=256\n.end\n",
                  err(1, 12, "error", "frame rate 256 out of range (0 to 255.99)")},
        ErrorCase{"a negative frame rate", ".flash fps=-1\n.end\n",
                  err(1, 12, "error", "frame rate -1 out of range (0 to 255.99)")},
        ErrorCase{"an unknown compress value", ".flash compress=maybe\n.end\n",
                  err(1, 17, "error", "value \"maybe\" not supported for the compress argument")},
        ErrorCase{
            "the bare word change-sets-all", ".flash change-sets-all\n.end\n",
            err(1, 8, "error", "value \"change-sets-all\" not supported for the change-sets-all argument")},
        ErrorCase{"a background that is no colour", ".flash background=#zz0000\n.end\n",
                  err(1, 19, "error", "Expression '#zz0000' is not a color")},
        ErrorCase{
            "a stage that is no box", ".flash bbox=640x480px\n.end\n",
            err(1, 13, "error",
                "expression 640x480px is not a valid bound Box.\nE.g. 1024x768 or bbox=\"1024x768:30:30\" would "
                "have been valid bounding Boxes.")},
        // A value ends at a colon, where a label begins: the box with an
        // offset needs its quotes, which is how the message above writes it.
        ErrorCase{"a box with an offset, unquoted", ".flash bbox=100x50:10:5\n.end\n",
                  err(1, 19, "error", "command expected")},
        ErrorCase{"a colour with a letter that is no hexadecimal digit", ".flash background=#ff00zz\n.end\n",
                  err(1, 19, "error", "Expression '#ff00zz' is not a color")},
        ErrorCase{"a .define that is no number", ".flash\n.define w abc\n.end\n",
                  err(2, 11, "error", "Not an Integer: \"abc\"")},
        ErrorCase{"a .point that is no coordinate", ".flash\n.point p x=1.5.5\n.end\n",
                  err(2, 12, "error", "Not a coordinate: \"1.5.5\"")},
        ErrorCase{
            "an output file that cannot be created", ".flash bbox=1x1 filename=no/such/dir.swf\n.end\n",
            err(2, 1, "error", "couldn't create output file no/such/dir.swf: No such file or directory")},
        ErrorCase{"an output file that is a folder", ".flash bbox=1x1 filename=.\n.end\n",
                  err(2, 1, "error", "couldn't create output file .: Is a directory")},
        // A device is written as it is, and the writer's own complaint is
        // left out of the message that says why.
        ErrorCase{"a failing write",
                  ".flash bbox=1x1\n.end\n",
                  err(2, 1, "error", "WriteSWF() failed: No space left on device"),
                  {"-o", "/dev/full"}}));

TEST(Output, FileMode0644)
{
    testutil::TempDir dir;
    // The program inherits this mask. Under a usual mask of 022 a file created with 0666 would
    // come out as 0644 too, so the mask is cleared to see the mode the program itself sets. It is
    // restored before the first ASSERT, which could leave the test early.
    mode_t old = umask(0);
    testutil::RunResult r = runScript(dir, {}, ".flash bbox=1x1 filename=m.swf\n.end\n");
    umask(old);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat(dir.file("m.swf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A run that stops with an error leaves no movie behind, and an older file
// of the same name as it was; so does a write that fails part-way. Nothing
// else is left in the folder.
TEST(Output, AFailedRunLeavesTheOldFile)
{
    // Over 512 bytes in an uncompressed movie: past a file-size limit of
    // one block.
    const std::string big = ".action:\n  trace(\"" + std::string(2000, 'a') + "\");\n.end\n";
    // In the first two cases m.swf has been completed by its .end when the error comes, and still
    // the older file has to survive: finished movies take their place only once the whole script
    // has run. The third turns compression off because 2000 equal letters would shrink to far less
    // than the limit.
    const struct {
        const char *what;
        std::string script;
        std::string limit; // a file-size limit in blocks for the run
        std::string err;
    } cases[] = {
        {"an error after the movie's end", ".flash bbox=1x1 filename=m.swf\n.end\n.end\n", "",
         err(3, 1, "error", "No movie defined- use .flash first")},
        {"an error in a later movie",
         ".flash bbox=1x1 filename=m.swf\n.end\n.flash bbox=1x1 filename=n.swf\n.put x\n.end\n", "",
         err(4, 6, "error", "character x not known (in .put x=x)")},
        {"a write that fails part-way", ".flash bbox=1x1 filename=m.swf compress=no\n" + big + ".end\n", "1",
         err(5, 1, "error", "WriteSWF() failed: File too large")},
    };
    for (const auto &c : cases) {
        testutil::TempDir dir;
        testutil::write_file(dir.file("m.swf"), "the older movie");
        testutil::write_file(dir.file("s.tes"), c.script);
        // exec puts the program in the place of the shell, so the status seen below is its own.
        std::string command = "exec " + testutil::tessel_binary() + " s.tes";
        // The limit is set in the shell that becomes the program, so it holds for this run alone
        // and not for the test process. By default the system ends a process that writes past it
        // with a signal; the expected message and status 1 need the program to see a failed write
        // instead.
        if (!c.limit.empty())
            command = "ulimit -f " + c.limit + " && " + command;
        testutil::RunResult r = testutil::run({"/bin/sh", "-c", command}, "", dir.path());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(testutil::read_file(dir.file("m.swf")), "the older movie") << c.what;
        // Listing the folder also catches temporary files and the n.swf of the second case. The
        // names are sorted because the iterator gives them in no particular order.
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"m.swf", "s.tes"})) << c.what;
    }
}

// A movie replaces the file of its name with the file's permissions; a
// symbolic link keeps pointing at its file, which gets the movie.
TEST(Output, ReplacedFilesKeepModeAndLinks)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("old.swf"), "old");
    // 0600 differs from the 0644 of a new file, so a file that was merely created afresh would be
    // noticed.
    ASSERT_EQ(chmod(dir.file("old.swf").c_str(), 0600), 0);
    // The target is relative and is resolved from the folder of the link, so it names the old.swf
    // beside it.
    ASSERT_EQ(symlink("old.swf", dir.file("link.swf").c_str()), 0);
    // Both movies end up in old.swf, the second through the link. They differ in size so that the
    // check at the end can tell which one is there.
    testutil::RunResult r = runScript(dir, {},
                                      ".flash bbox=1x1 filename=old.swf\n.end\n"
                                      ".flash bbox=2x2 filename=link.swf\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(lstat(dir.file("old.swf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // lstat looks at the link itself; stat would follow it and could not tell whether it had been
    // replaced by a plain file.
    ASSERT_EQ(lstat(dir.file("link.swf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Finding 2x2 here shows that the movie written to link.swf reached the file behind the link
    // and replaced the 1x1 movie.
    testutil::RunResult check = swfcheck(dir.file("old.swf"), {"--size", "2x2"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// Where the movie goes to standard output, log lines go to standard error.
TEST(Output, StandardOutputHoldsOnlyTheMovie)
{
    // Four ways to send the movie to standard output, each at a log level that prints the parser's
    // lines. header is what must stand before the movie: nothing, except for -C, which puts HTTP
    // headers there whose Content-Length counts the bytes of the movie alone.
    const struct {
        const char *what;
        Args args;
        std::string script;
        std::string header;
    } cases[] = {
        {"-o -", {"-vv", "-o", "-"}, ".flash bbox=10x10 filename=m.swf\n.end\n", ""},
        {"filename=-", {"-vv"}, ".flash bbox=10x10 filename=-\n.end\n", ""},
        {"a quoted \"-\" given as name",
         {"-vvv"},
         ".flash bbox=10x10 background=black version=6 fps=50 \"-\"\n.end\n",
         ""},
        {"-C",
         {"-vv", "-C"},
         ".flash bbox=10x10 filename=m.swf\n.end\n",
         "Content-type: application/x-shockwave-flash\nAccept-Ranges: bytes\nContent-Length: 33\n"
         "Expires: Thu, 13 Apr 2000 23:59:59 GMT\n\n"},
    };
    for (const auto &c : cases) {
        testutil::TempDir dir;
        testutil::RunResult r = runScript(dir, c.args, c.script);
        EXPECT_EQ(r.status, 0) << c.what << r.err;
        // The log lines have to turn up on standard error; otherwise clean output could just mean
        // that nothing was logged.
        for (const char *log :
             {"VERBOSE parse Command: flash (line 1)\n", "VERBOSE parse Command: end (line 2)\n"})
            EXPECT_NE(r.err.find(log), std::string::npos) << c.what << r.err;
        // This has to be an ASSERT: substr below throws when the output is shorter than the
        // header.
        ASSERT_EQ(r.out.substr(0, c.header.size()), c.header) << c.what;
        std::string movie = r.out.substr(c.header.size());
        // CWS is the signature of a zlib-compressed movie, so a log line in front of the movie
        // would show here.
        EXPECT_EQ(movie.substr(0, 3), "CWS") << c.what;
        testutil::write_file(dir.file("out.swf"), movie);
        testutil::RunResult check = swfcheck(dir.file("out.swf"), {"--size", "10x10"});
        EXPECT_EQ(check.status, 0) << c.what << check.out << check.err;
        // Where the script names m.swf as well, -o or -C must win and leave no such file.
        EXPECT_FALSE(testutil::file_exists(dir.file("m.swf"))) << c.what;
    }
}

// Standard output is closed with the movie; a second movie cannot go there.
TEST(Output, OneMovieOnStandardOutput)
{
    // The first movie has already gone out when the second fails, so unlike a movie written to a
    // file it cannot be held back. The run ends with status 1, but the output still contains the
    // complete 1x1 movie.
    testutil::TempDir dir;
    testutil::RunResult r = runScript(dir, {"-o", "-"}, ".flash bbox=1x1\n.end\n.flash bbox=2x2\n.end\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, err(4, 1, "error", "WriteSWF() failed: Bad file descriptor"));
    testutil::write_file(dir.file("out.swf"), r.out);
    testutil::RunResult check = swfcheck(dir.file("out.swf"), {"--size", "1x1"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
}

// change-sets-all belongs to the movie that asks for it: a later movie of the
// same run is written as if it stood alone.
TEST(Output, ChangeSetsAllEndsWithItsMovie)
{
    // The object is moved in frames 3 and 4, once to a fixed place and once relative to it, so the
    // file depends on how changes between frames are handled.
    const std::string second = ".flash filename=b.swf bbox=200x100 compress=no\n"
                               ".box r 10 10 fill=red\n.put r x=10\n"
                               ".frame 3\n.move r x=100\n"
                               ".frame 4\n.move r x+=10\n.end\n";
    testutil::TempDir dir;
    // The first movie defines no characters on purpose: ids run on from one movie to the next, and
    // a character in it would shift those of b.swf and make the files differ for another reason.
    testutil::RunResult both =
        runScript(dir, {}, ".flash filename=a.swf bbox=10x10 change-sets-all=yes\n.end\n" + second);
    ASSERT_EQ(both.status, 0) << both.err;
    // Both runs write b.swf in the same folder, so the first result has to be read before the
    // second run replaces it.
    std::string afterOther = testutil::read_file(dir.file("b.swf"));
    testutil::RunResult alone = runScript(dir, {}, second);
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(afterOther, testutil::read_file(dir.file("b.swf")));
}

} // namespace
