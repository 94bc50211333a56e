// Runs the built program and compares standard output, standard error and
// exit status exactly.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/testutil.h"

namespace
{

// The text is put together when a test asks for it, because it contains the path of the program
// under test and so can't be a fixed string like the version line.
std::string usage()
{
    // The comparison is exact, so blanks count: the text starts and ends with an empty line, and a
    // space follows "verbosity." before the newline.
    return "\n"
           "Usage: " +
           testutil::tessel_binary() +
           " [-o file.swf] file.tes\n"
           "\n"
           "-h , --help                    Print short help message and exit\n"
           "-V , --version                 Print version info and exit\n"
           "-C , --cgi                     Output to stdout (for use in CGI environments)\n"
           "-v , --verbose                 Increase verbosity. \n"
           "-o , --output <filename>       Set output file to <filename>.\n"
           "\n";
}

// The whole of standard output for -V and --version, newline included. When the program's version
// string changes, this line has to change with it.
const char version[] = "tessel - part of glintkit 2011-12-15-1229\n";
// Put in the out field of a table row and swapped for usage() in the test body. The tables
// therefore don't need to know where the program lies.
const char usage_marker[] = "<usage>";

// One run of the program and all it must produce. The rows fill the fields by position, so a field
// inserted in the middle shifts the values of existing rows; one added at the end with a default,
// as codefile has, leaves them alone.
struct RunCase {
    const char *what;
    // Passed on as they stand. The test doesn't add s.tes, so a row that wants its script read has
    // to name it here.
    std::vector<std::string> args;
    // The file is written even when the script is empty or not named in args. The "missing script"
    // row therefore asks for nofile.tes to get a name that isn't there.
    std::string script; // written to s.tes in the working folder
    std::string out;    // "<usage>" stands for the usage text
    // Holds warnings as well as errors, so a row can expect text here and still expect status 0.
    std::string err;
    // Printing the usage text counts as failure, even when -h asked for it: those rows expect 1,
    // while the version rows expect 0.
    int status;
    std::string codefile = ""; // written to code.as when not empty
};

// gtest finds this function by argument-dependent lookup, so it has to stay in the namespace of
// RunCase. Without it a failing case would be shown as a dump of the struct's bytes instead of its
// description.
void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.what;
}

// Only carries the parameter. Each table below is a separate instantiation, so its tests are
// listed under its own prefix, such as ScannerErrors/Run, and can be filtered by it.
class Run : public testing::TestWithParam<RunCase>
{
};

// Sets up a folder for the case, runs the program in it and compares all three results. The checks
// are EXPECT rather than ASSERT, so a wrong status is still reported when the output already
// differed.
TEST_P(Run, Output)
{
    const RunCase &c = GetParam();
    testutil::TempDir dir;
    testutil::write_file(dir.file("s.tes"), c.script);
    // Rows that leave codefile empty run without a code.as in the folder.
    if (!c.codefile.empty())
        testutil::write_file(dir.file("code.as"), c.codefile);
    // The second argument is the text for standard input, which is empty here because these cases
    // read their script from a file. Messages name plain "s.tes" since the program runs inside the
    // folder.
    testutil::RunResult r = testutil::run_tessel(c.args, "", dir.path());
    // c.out is a std::string, so this compares the characters with the marker and not two
    // pointers.
    EXPECT_EQ(r.out, c.out == usage_marker ? usage() : c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
}

// A script that parses and then stops at its first command, since no movie
// is open: it shows that the command line got as far as running it.
const char box[] = ".box b 10 10\n.end\n";
// Column 11 is the second 10 of ".box b 10 10": the place reported is that of the last argument
// read, not of the command itself.
const char no_movie[] = "\"s.tes\", line 1 column 11: error- No movie defined- use .flash first\n";
// This line goes to standard output, while the error that follows it goes to standard error. It
// takes a verbosity of two to appear.
const char verbose_line[] = "VERBOSE parse Command: box (line 1)\n";

// A short option that isn't known is reported on standard output, a long one on standard error,
// both with status 1. In "-o s.tes" the script name is taken as the output name, which leaves no
// script and gives the usage text. Options after the script count too: "-v s.tes -v" is as verbose
// as "-vv". Rows that expect no_movie prove that the options were accepted and the script was
// started.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Run,
    testing::Values(
        RunCase{"no arguments", {}, "", usage_marker, "", 1},
        RunCase{"-h", {"-h", "s.tes"}, box, usage_marker, "", 1},
        RunCase{"--help", {"--help"}, "", usage_marker, "", 1},
        RunCase{"-?", {"-?"}, "", usage_marker, "", 1}, RunCase{"-V", {"-V"}, "", version, "", 0},
        RunCase{"--version", {"--version", "s.tes"}, box, version, "", 0},
        RunCase{"V after other letters", {"-vV"}, "", version, "", 0},
        RunCase{"no script", {"-v"}, "", usage_marker, "", 1},
        RunCase{"-o as the last argument", {"s.tes", "-o"}, box, usage_marker, "", 1},
        RunCase{"--output as the last argument", {"s.tes", "--output"}, box, usage_marker, "", 1},
        RunCase{"-o takes the next argument", {"-o", "s.tes"}, box, usage_marker, "", 1},
        RunCase{"-o with the name attached", {"-oout.swf", "s.tes"}, box, "", no_movie, 1},
        RunCase{"-o with the name apart", {"-o", "out.swf", "s.tes"}, box, "", no_movie, 1},
        RunCase{"o last of bundled letters", {"-vo", "out.swf", "s.tes"}, box, "", no_movie, 1},
        RunCase{"--output=name", {"--output=out.swf", "s.tes"}, box, "", no_movie, 1},
        RunCase{"--output name", {"--output", "out.swf", "s.tes"}, box, "", no_movie, 1},
        RunCase{"-C and -O", {"-CO", "s.tes"}, box, "", no_movie, 1},
        RunCase{"unknown letter", {"-x", "s.tes"}, box, "Unknown option: -x\n", "", 1},
        RunCase{"unknown letter after a known one", {"-vx", "s.tes"}, box, "Unknown option: -x\n", "", 1},
        RunCase{"unknown long option", {"--foo", "s.tes"}, box, "", "Unknown option: --foo\n", 1},
        RunCase{
            "unknown long option with a value", {"--foo=1", "s.tes"}, box, "", "Unknown option: --foo\n", 1},
        RunCase{"one -v is not enough for verbose lines", {"-v", "s.tes"}, box, "", no_movie, 1},
        RunCase{"bundled -vv", {"-vv", "s.tes"}, box, verbose_line, no_movie, 1},
        RunCase{"separate -v -v", {"-v", "s.tes", "-v"}, box, verbose_line, no_movie, 1},
        RunCase{"--verbose twice", {"--verbose", "--verbose", "s.tes"}, box, verbose_line, no_movie, 1},
        RunCase{"--verbose with a value warns and counts",
                {"--verbose=1", "-v", "s.tes"},
                box,
                verbose_line,
                std::string("Warning: Option --verbose takes no parameter.\n") + no_movie,
                1},
        RunCase{"two scripts: the second one runs",
                {"other.tes", "s.tes"},
                box,
                "",
                std::string("Only one file allowed. You supplied at least two. (other.tes and s.tes)\n") +
                    no_movie,
                1},
        RunCase{"missing script",
                {"nofile.tes"},
                "",
                "",
                "\"nofile.tes\": error- Couldn't find file nofile.tes\nparser returned error.\n",
                1},
        RunCase{"a folder is not a script",
                {"."},
                "",
                "",
                "\".\": error- Couldn't find file .\nparser returned error.\n",
                1}));

// Scanner errors go to standard error, where they cannot end up inside a
// movie written to standard output, with the place of the offending text.
std::string scannerError(int line, int column, const std::string &message)
{
    // For syntax errors the message repeats the place in its own text, so callers give line and
    // column twice, and the two must agree.
    return "\"s.tes\", line " + std::to_string(line) + " column " + std::to_string(column) + ": error- " +
           message + "\n";
}

// Columns count from 1: in "  x ? y" the question mark is the fifth character, hence 2, 5. The NUL
// row passes its length, 6, because a string built from the pointer alone would stop after the
// "a". A block left open is reported at the last token of the script, and with a sprite inside
// .flash it is the inner block that is named.
INSTANTIATE_TEST_SUITE_P(
    ScannerErrors, Run,
    testing::Values(
        RunCase{
            "digit starting a name",
            {"s.tes"},
            "12abc\n",
            "",
            scannerError(1, 1, "Syntax error in line 1, 1: 12abc (identifiers must not start with a digit)"),
            1},
        RunCase{"the column of the offending character, and the rest of its line",
                {"s.tes"},
                ".end\n  x ? y\nz\n",
                "",
                scannerError(2, 5, "Syntax error in line 2, 5: ? y"),
                1},
        RunCase{"a number needs whitespace behind it",
                {"s.tes"},
                ".end 12",
                "",
                scannerError(1, 6, "Syntax error in line 1, 6: 12 (identifiers must not start with a digit)"),
                1},
        RunCase{"a comment needs its newline",
                {"s.tes"},
                ".end\n# note",
                "",
                scannerError(2, 1, "Syntax error in line 2, 1: # note"),
                1},
        RunCase{"# inside a word",
                {"s.tes"},
                "a#b\n",
                "",
                scannerError(1, 2, "Syntax error in line 1, 2: #b"),
                1},
        RunCase{"a NUL byte shows as an empty character",
                {"s.tes"},
                std::string("a\0b c\n", 6),
                "",
                scannerError(1, 2, "Syntax error in line 1, 2: b c"),
                1},
        RunCase{"a name cannot end in a dash",
                {"s.tes"},
                "ab- x\n",
                "",
                scannerError(1, 3, "Syntax error in line 1, 3: - x"),
                1},
        RunCase{"a colon without .end",
                {"s.tes"},
                ".flash\n.action:\ncode\n",
                "",
                scannerError(2, 8, "Syntax error in line 2, 8: :"),
                1},
        RunCase{"unterminated string",
                {"s.tes"},
                ".end\nx=\"abc\n\"\n",
                "",
                scannerError(2, 3, "unterminated string in line 2: \"abc"),
                1},
        RunCase{"missing include",
                {"s.tes"},
                ".flash\n  .include \"none.tes\"\n",
                "",
                scannerError(2, 3, "Couldn't open none.tes"),
                1},
        RunCase{"a script that ends inside .flash",
                {"s.tes"},
                ".flash\n.box b 10 10\n",
                "",
                scannerError(2, 11, "End of file encountered in .flash block"),
                1},
        RunCase{"a script that ends inside a sprite, before the label of .action",
                {"s.tes"},
                ".flash\n.sprite s\n.action\n",
                "",
                scannerError(3, 1, "End of file encountered in .sprite block"),
                1}));

// These scripts scan without trouble and fail while commands run. The place is that of the
// argument at fault where there is one: the second fill in the first row starts at column 25. A
// missing value has no place of its own, so for ".circle c" the error points at the command,
// column 1. The .swf rows show that a warning alone leaves the status at 0, and that it is printed
// before a later error.
INSTANTIATE_TEST_SUITE_P(
    ScriptErrors, Run,
    testing::Values(
        RunCase{"value set twice",
                {"s.tes"},
                ".box b 10 10 red 2 fill fill=red\n.end\n",
                "",
                "\"s.tes\", line 1 column 25: error- value fill set twice (old value:fill)\n",
                1},
        RunCase{"required value missing",
                {"s.tes"},
                ".circle c\n.end\n",
                "",
                "\"s.tes\", line 1 column 1: error- value for parameter r missing (no default)\n",
                1},
        RunCase{"too many values",
                {"s.tes"},
                ".point p 1 2 3\n.end\n",
                "",
                "\"s.tes\", line 1 column 14: error- Illegal argument \"3\" to .point\n",
                1},
        RunCase{"unknown parameter",
                {"s.tes"},
                ".point p\n  z=1\n.end\n",
                "",
                "\"s.tes\", line 2 column 3: error- Illegal argument \"z\" to .point\n",
                1},
        RunCase{"placement without a character",
                {"s.tes"},
                ".put\n.end\n",
                "",
                "\"s.tes\", line 1 column 1: error- character name expected\n",
                1},
        RunCase{
            "no command", {"s.tes"}, "x=1\n", "", "\"s.tes\", line 1 column 1: error- command expected\n", 1},
        RunCase{"unknown command",
                {"s.tes"},
                "\n.foo\n.end\n",
                "",
                "\"s.tes\", line 2 column 1: error- command foo not known\n",
                1},
        RunCase{"arguments running into the end of the script",
                {"s.tes"},
                ".box b 10 10\n",
                "",
                "\"s.tes\", line 1 column 11: error- No movie defined- use .flash first\n",
                1},
        RunCase{"a command before .flash", {"s.tes"}, box, "", no_movie, 1},
        RunCase{".end before .flash",
                {"s.tes"},
                ".end\n",
                "",
                "\"s.tes\", line 1 column 1: error- No movie defined- use .flash first\n",
                1},
        RunCase{".swf before .flash runs as .flash",
                {"s.tes"},
                ".swf bbox=10x10\n.end\n",
                "",
                "\"s.tes\", line 1 column 1: warning- Please use .flash instead of .swf- this will be "
                "mandatory soon\n",
                0},
        RunCase{".swf before .flash takes the arguments of .flash",
                {"s.tes"},
                ".swf bbox=10x10 as3name=x\n.end\n",
                "",
                "\"s.tes\", line 1 column 1: warning- Please use .flash instead of .swf- this will be "
                "mandatory soon\n"
                "\"s.tes\", line 1 column 17: error- Illegal argument \"as3name\" to .flash\n",
                1}));

// Wraps body in a movie so that its commands find one open. The body must end in a newline,
// because the closing .end is appended directly and has to start a line.
std::string movie(int version, const std::string &body)
{
    return ".flash bbox=10x10 version=" + std::to_string(version) + "\n" + body + ".end\n";
}

// Names the output file explicitly, since the rows that use this run with an open movie, and one
// of them ends with status 0.
const std::vector<std::string> to_out = {"-o", "out.swf", "s.tes"};

// ActionScript 1/2 in a script: what the compiler says is said once, at the
// place in the script (or in the file of filename=) it is about, with the
// line of code and a caret under the character; an error ends the run.
INSTANTIATE_TEST_SUITE_P(
    ActionScript, Run,
    testing::Values(
        RunCase{"a syntax error in .action", to_out, movie(6, ".action:\n  var a = 1;\n  b = (a + ;\n.end\n"),
                "", "\"s.tes\", line 4 column 12: error- syntax error\n  b = (a + ;\n           ^\n", 1, ""},
        RunCase{"code on the line of the colon goes on from the colon", to_out,
                movie(6, ".action: x = 1 @ 2;\n.end\n"), "",
                "\"s.tes\", line 2 column 16: error- Unrecognized character: @\n x = 1 @ 2;\n       ^\n", 1,
                ""},
        RunCase{"a tab in the line stays in the caret's line", to_out,
                movie(6, ".action:\n\tif (x { y = 1; }\n.end\n"), "",
                "\"s.tes\", line 3 column 8: error- syntax error\n\tif (x { y = 1; }\n\t      ^\n", 1, ""},
        RunCase{"the version-4 dialect", to_out, movie(4, ".action:\n  x = 1;\n  y = = 2;\n.end\n"), "",
                "\"s.tes\", line 4 column 7: error- syntax error\n  y = = 2;\n      ^\n", 1, ""},
        RunCase{"code that ends too early points behind its last character", to_out,
                movie(6, ".action:\n  function f() {\n    return 1;\n\n.end\n"), "",
                "\"s.tes\", line 4 column 14: error- Unexpected EOF found while looking for input.\n"
                "    return 1;\n             ^\n",
                1, ""},
        RunCase{"an error of the code generator", to_out, movie(6, ".action:\n  return 1;\n.end\n"), "",
                "\"s.tes\", line 3 column 11: error- return outside function\n  return 1;\n          ^\n", 1,
                ""},
        RunCase{".initaction", to_out, movie(6, ".sprite s\n.end\n.initaction s:\n  trace(;\n.end\n"), "",
                "\"s.tes\", line 5 column 9: error- syntax error\n  trace(;\n        ^\n", 1, ""},
        RunCase{"a button event", to_out,
                movie(6, ".box b 10 10\n.button k\n.show b\n.on_press:\n  trace(;\n.end\n.end\n"), "",
                "\"s.tes\", line 6 column 9: error- syntax error\n  trace(;\n        ^\n", 1, ""},
        RunCase{"code from a file is placed in that file", to_out, movie(6, ".action filename=code.as\n"), "",
                "\"code.as\", line 2 column 5: error- syntax error\nx = ;\n    ^\n", 1,
                "\xEF\xBB\xBFtrace(1);\nx = ;\n"},
        RunCase{"a warning is placed too, and the run goes on", to_out,
                movie(6, ".action:\n  x = \"abc\n  ;\n.end\n"), "",
                "\"s.tes\", line 3 column 10: warning- Unterminated string!\n  x = \"abc\n         ^\n", 0,
                ""}));

// A plain TEST, which doesn't use the Run class in spite of the shared name. "-" selects standard
// input as the script and also takes the place of the file name in messages.
TEST(Run, ScriptFromStandardInput)
{
    testutil::RunResult r = testutil::run_tessel({"-"}, "\n.foo\n.end\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\"-\", line 2 column 1: error- command foo not known\n");
    EXPECT_EQ(r.status, 1);
}

// f1.tes includes f2.tes and so on; the main script includes f1.tes.
void writeIncludeChain(const testutil::TempDir &dir, int depth)
{
    // This name is written without quotes and the ones in the chain with them, so both forms of
    // .include are exercised.
    testutil::write_file(dir.file("s.tes"), ".include f1.tes\n");
    // Writes f1 to f(depth - 1), each including the next. For depth 16 that is f1 to f15, and for
    // depth 1 the loop writes nothing.
    for (int i = 1; i < depth; i++)
        testutil::write_file(dir.file("f" + std::to_string(i) + ".tes"),
                             ".include \"f" + std::to_string(i + 1) + ".tes\"\n");
    testutil::write_file(dir.file("f" + std::to_string(depth) + ".tes"), "\n.end\n");
}

// Tries both sides of the limit. The main script isn't counted, so f16.tes is still read and its
// .end fails, while f17.tes is refused.
TEST(Run, IncludesNestSixteenDeep)
{
    // Both runs fail with status 1, so only the message tells them apart. Both messages name s.tes
    // although the trouble lies in an included file; the line is that of the inner file, 2 for the
    // .end of f16.tes.
    const struct {
        int depth;
        const char *err;
    } cases[] = {
        {16, "\"s.tes\", line 2 column 1: error- No movie defined- use .flash first\n"},
        {17, "\"s.tes\", line 1 column 1: error- Includes nested too deeply\n"},
    };
    for (const auto &c : cases) {
        // Made anew for each depth, so the deeper chain can't pick up files of the shorter one.
        testutil::TempDir dir;
        writeIncludeChain(dir, c.depth);
        testutil::RunResult r = testutil::run_tessel({"s.tes"}, "", dir.path());
        EXPECT_EQ(r.out, "") << c.depth;
        EXPECT_EQ(r.err, c.err) << c.depth;
        EXPECT_EQ(r.status, 1) << c.depth;
    }
}

// The line count of an included file must not carry over into the file that includes it.
TEST(Run, ErrorsAfterAnIncludeNameTheirOwnLine)
{
    testutil::TempDir dir;
    // Nothing but newlines: the file yields no command, yet moves the line count while it is read.
    testutil::write_file(dir.file("inner.tes"), "\n\n\n");
    testutil::write_file(dir.file("s.tes"), ".include inner.tes\n.include inner.tes\n\n.foo\n.end\n");
    testutil::RunResult r = testutil::run_tessel({"s.tes"}, "", dir.path());
    EXPECT_EQ(r.err, "\"s.tes\", line 4 column 1: error- command foo not known\n");
    EXPECT_EQ(r.status, 1);
}

} // namespace
