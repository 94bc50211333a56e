// What the compiler reports through its hooks, the compilations that fail,
// the default printers, and the state that must not survive a compilation.
#include "tests/action/actionbytes.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace ab;

namespace
{

TEST(Messages, SyntaxErrorShowsLineTextAndCaret)
{
    // The message shows the line only as far as the scanner has read, so it ends with the second
    // `=` and the 3 is missing. The caret stands under that last character, after four spaces.
    Result r = compile("a = 1;\nb = 2;\nc = = 3;", 6);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(r.errors, "\nc = =\n    ^\nLine 3:  Reason: 'syntax error'\n");
}

TEST(Messages, CrLfCountsLikeLf)
{
    // The carriage returns neither add to the line count nor appear in the text shown.
    Result r = compile("a = 1;\r\nb = 2;\r\nc = = 3;", 6);
    EXPECT_EQ(r.errors, "\nc = =\n    ^\nLine 3:  Reason: 'syntax error'\n");
}

TEST(Messages, EndOfInput)
{
    // At the end of input there is no token to point at, so this message has neither source text
    // nor caret.
    Result r = compile("x = 1;\nx = ", 6);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errors, "\nLine 2: Reason: 'Unexpected EOF found while looking for input.'\n");
}

TEST(Messages, MisplacedStatementsFailTheCompilation)
{
    // A function starts afresh: the loop around it does not make a break inside it legal. A switch
    // accepts break but not continue.
    struct {
        const char *source;
        const char *reason;
    } cases[] = {
        {"return;", "return outside function"},
        {"x = 1; return x;", "return outside function"},
        {"break;", "break outside switch / loop"},
        {"while (a) { f = function () { break; }; }", "break outside switch / loop"},
        {"continue;", "continue outside loop"},
        {"switch (a) { case 1: continue; }", "continue outside loop"},
        {"function f() { continue; }", "continue outside loop"},
    };
    for (const auto &c : cases) {
        Result r = compile(c.source, 6);
        EXPECT_FALSE(r.ok) << c.source;
        EXPECT_TRUE(r.bytes.empty());
        // Only the reason is compared, since the source text and caret before it differ from case
        // to case.
        EXPECT_NE(r.errors.find(std::string("Reason: '") + c.reason + "'"), std::string::npos)
            << c.source << "\n"
            << r.errors;
    }
}

TEST(Messages, LimitsThatDoNotFitAreErrors)
{
    // Each statement compiles to 16 bytes: a Push of two names (7), GetVariable, a Push (5),
    // GetVariable, Add2 and SetVariable. 3000 of them make 48000 bytes, beyond the 32767 a branch
    // can span.
    const std::string longBody = "while (a) {" + [] {
        std::string s;
        for (int i = 0; i < 3000; i++)
            s += "x = y + z;";
        return s;
    }() + "}";
    // 7000 statements of 16 bytes make 112000, more than the 16-bit body size of a function can
    // hold. There is no loop here, so the branch limit does not come first.
    const std::string longFunction = "function f() {" + [] {
        std::string s;
        for (int i = 0; i < 7000; i++)
            s += "x = y + z;";
        return s;
    }() + "}";
    // The register and frame rows with 256 and 65536 use the first value that no longer fits in
    // one and two bytes.
    struct {
        std::string source;
        const char *message;
    } cases[] = {
        {longBody, "is too long for a branch"},
        {longFunction, "function f is too long"},
        {"trace(\"" + std::string(70000, 's') + "\");", "is too long for a push"},
        {"asm { setRegister r:256 };", "register r:256 does not fit in one byte"},
        {"asm { push r:1000 };", "register r:1000 does not fit in one byte"},
        {"gotoFrame(65536);", "frame number 65536 does not fit in 16 bits"},
        {"asm { branch \"nowhere\" };", "branch to undefined label nowhere"},
        {"asm { a: pop a: };", "label a is defined twice"},
        {"switch (x) { default: a(); default: b(); }", "switch has more than one default"},
        // Falling into the next case jumps over its test, here 54000 bytes long.
        {"switch (x) { case 1: a(); case 1" +
             [] {
                 std::string s;
                 // Past the first, each "+1" costs a Push of 8 bytes and an Add2 of one, so 6000
                 // of them come to about 54000.
                 for (int i = 0; i < 6000; i++)
                     s += "+1";
                 return s;
             }() +
             ": b(); }",
         "jump of 54013 bytes is too long for a branch"},
    };
    for (const auto &c : cases) {
        Result r = compile(c.source, 6);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors.substr(0, 300);
    }
}

TEST(Messages, ParserStackIsBounded)
{
    // Every open parenthesis stays on the parser's stack until its partner is read, so the depth
    // of the source sets the depth of the stack. The message is the one Bison's parsers give when
    // the stack may not grow further.
    const std::string deep = "x = " + std::string(20000, '(') + "1" + std::string(20000, ')') + ";";
    Result r = compile(deep, 6);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.errors.find("Reason: 'memory exhausted'"), std::string::npos);
    // Version 4 is parsed by the other grammar, whose stack needs its own check.
    r = compile("x = " + std::string(20000, '(') + "1" + std::string(20000, ')') + ";", 4);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.errors.find("Reason: 'memory exhausted'"), std::string::npos);
    // Well within the bound.
    r = compile("x = " + std::string(500, '(') + "1" + std::string(500, ')') + ";", 6);
    EXPECT_TRUE(r.ok) << r.errors.substr(0, 200);
}

TEST(Messages, UnrecognizedCharactersAreSkipped)
{
    // A carriage return counts as a line end only together with a line feed; alone it is reported
    // like any other stray character. These reports do not fail the compilation.
    Result r = compile("x = 1; @\r#", 6);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.errors, "Unrecognized character: @\nUnrecognized character: \r\nUnrecognized character: #\n");
    EXPECT_EQ(hex(r.bytes), hex(cat({pool({"x"}), push({C(0), I(1)}), op(SetVariable)})));
}

TEST(Messages, UnterminatedStringWarnsWithBothLines)
{
    // The line end closes the string and a warning is given, not an error. Scanning goes on with
    // the next line, so the assignment to `c` is compiled. The expected pool shows that `xy` is
    // not kept as the value.
    Result r = compile("a = 1;\nb = 'xy\n; c = 2;", 6);
    ASSERT_TRUE(r.ok) << r.errors;
    // The text shown includes the line before the one at fault. The caret stands under the last
    // character read, the seventh.
    EXPECT_EQ(r.warnings, "\na = 1;\nb = 'xy\n      ^\nLine 0002:  Reason: 'Unterminated string!' \n");
    EXPECT_EQ(hex(r.bytes),
              hex(cat({pool({"a", "b", "", "c"}), push({C(0), I(1)}), op(SetVariable), push({C(1), C(2)}),
                       op(SetVariable), push({C(3), I(2)}), op(SetVariable)})));
}

TEST(Messages, QuoteBeforeBackslashLineEndIsUnrecognized)
{
    // A backslash before the line end does not continue a string here. No string is recognised at
    // all, and the quote is reported as a stray character.
    Result r = compile("x = 1; \"a\\\ny = 2;", 6);
    EXPECT_NE(r.errors.find("Unrecognized character: \"\n"), std::string::npos) << r.errors;
}

TEST(Messages, UnicodeAndHexEscapes)
{
    // The doubled backslashes are for C++; the compiler sees a single one. The surrogate pair D83D
    // DE00 stands for U+1F600, which is F0 9F 98 80 in UTF-8. At version 5, E9 fits in one byte
    // and is written so, while 20AC does not fit and gets the same three bytes as at version 6.
    const struct {
        const char *source;
        int version;
        std::string text; // the string pushed
        bool warns;
    } cases[] = {
        {"x = \"caf\\u00e9 \\x41\";", 6, "caf\xC3\xA9 A", false},
        {"x = \"\\u20AC\";", 6, "\xE2\x82\xAC", false},
        {"x = '\\uD83D\\uDE00';", 6, "\xF0\x9F\x98\x80", false},
        // Below version 6 strings are not UTF-8: a character up to 255 is
        // its own byte.
        {"x = \"caf\\u00e9\";", 5, "caf\xE9", false},
        {"x = \"\\u20AC\";", 5, "\xE2\x82\xAC", false},
        // Too few digits, a half of a surrogate pair or a NUL: the backslash
        // goes, the letter stays.
        {"x = \"\\u004\";", 6, "u004", true},
        {"x = \"\\xZ1\";", 6, "xZ1", true},
        {"x = \"\\uD83Dx\";", 6, "uD83Dx", true},
        {"x = \"a\\x00b\";", 6, "ax00b", true},
    };
    for (const auto &c : cases) {
        Result r = compile(c.source, c.version);
        ASSERT_TRUE(r.ok) << c.source;
        // The warning must appear exactly when the row asks for it, so a good escape that warns
        // fails as well.
        EXPECT_EQ(r.warnings.find("Reason: 'unsupported escape sequence'") != std::string::npos, c.warns)
            << c.source;
        EXPECT_EQ(hex(r.bytes), hex(cat({pool({"x", c.text}), push({C(0), C(1)}), op(SetVariable)})))
            << c.source;
    }
}

// With the placed hook set, every message comes there with its line and
// column and the reason alone, and nothing goes to the printf hooks.
struct PlacedMessage {
    // 1 for an error, 0 for a warning.
    int error;
    int line;
    // Counted from 1, and it is the column of the last character read, not of the start of the
    // statement. For `  return 1;` that is the semicolon at 11.
    int column;
    std::string reason;
    // Compares all four fields; EXPECT_EQ needs it to compare the two vectors.
    bool operator==(const PlacedMessage &) const = default;
};

// The hook is a plain function pointer and can carry no state, so the messages have to be gathered
// in a static.
std::vector<PlacedMessage> &placedMessages()
{
    static std::vector<PlacedMessage> m;
    return m;
}

void capturePlaced(int error, int line, int column, const char *reason)
{
    // The reason is copied into a string, so it stays readable after the hook has returned.
    placedMessages().push_back({error, line, column, reason});
}

// GoogleTest finds this function by the namespace of its argument, so it has to stay beside the
// struct. A failure then prints `1 2:5 syntax error` instead of raw bytes.
void PrintTo(const PlacedMessage &m, std::ostream *os)
{
    *os << m.error << " " << m.line << ":" << m.column << " " << m.reason;
}

TEST(Messages, PlacedHookGetsLineColumnAndReason)
{
    const struct {
        const char *source;
        int version;
        std::vector<PlacedMessage> messages;
    } cases[] = {
        {"a = 1;\nc = = 3;", 6, {{1, 2, 5, "syntax error"}}},
        {"a = 1;\nb = (", 6, {{1, 2, 5, "Unexpected EOF found while looking for input."}}},
        // The character is skipped, so the grammar then meets 1 2 (columns
        // leave the skipped character out).
        {"x = 1 @ 2;", 6, {{1, 1, 7, "Unrecognized character: @"}, {1, 1, 8, "syntax error"}}},
        {"\n  return 1;", 6, {{1, 2, 11, "return outside function"}}},
        {"x = 'ab\n;", 6, {{0, 1, 7, "Unterminated string!"}}},
        {"x = = 1;", 4, {{1, 1, 5, "syntax error"}}},
    };
    for (const auto &c : cases) {
        placedMessages().clear();
        SWF_placed = capturePlaced;
        Result r = compile(c.source, c.version);
        // The hook is global and takes messages away from the printf hooks. It has to be cleared
        // before the next test, or compile() would capture nothing there.
        SWF_placed = nullptr;
        EXPECT_EQ(placedMessages(), c.messages) << c.source;
        EXPECT_EQ(r.errors + r.warnings, "") << c.source;
    }
}

TEST(Messages, LongLinesKeepTheReasonWithinOneMessage)
{
    std::string line;
    // Ten statements of 8 characters and eighty of 9 make 800.
    for (int i = 0; i < 90; i++) // about 800 characters, all kept
        line += "a" + std::to_string(i) + " = 1; ";
    Result r = compile(line + "x = = 1;", 6);
    EXPECT_FALSE(r.ok);
    // The end of the line before the caret, the caret under the token, the reason.
    const std::string shown = (line + "x = =").substr(line.size() + 5 - 400);
    // 399 spaces put the caret under the 400th character, the second `=`. The whole message comes
    // to 835 characters.
    EXPECT_EQ(r.errors, "\n" + shown + "\n" + std::string(399, ' ') + "^\nLine 1:  Reason: 'syntax error'\n");
    EXPECT_LE(r.errors.size(), 1022u);
}

// Runs f with standard error sent to a file; returns what was written.
template <class F> std::string captureStderr(F f)
{
    testutil::TempDir dir;
    const std::string path = dir.file("stderr");
    // Text still waiting in the buffer must go to the old destination before descriptor 2 is
    // switched.
    std::fflush(stderr);
    int saved = dup(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    // Descriptor 2 now keeps the file open, so this one is no longer needed.
    close(fd);
    f();
    // Flushed while descriptor 2 still points to the file; later the text would reach the real
    // standard error and be missing from the result.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return testutil::read_file(path);
}

// Newlines at the end of a message are reduced to one, and a message without any gets one.
TEST(Printers, OneTrailingNewline)
{
    EXPECT_EQ(captureStderr([] { print_error("abc\n\n\n"); }), "error: abc\n");
    EXPECT_EQ(captureStderr([] { print_error("%d", 5); }), "error: 5\n");
    EXPECT_EQ(captureStderr([] { print_warn("w\n"); }), "warning: w\n");
}

TEST(Printers, LongMessagesAreCut)
{
    const std::string text(2000, 'x');
    // The limit of 1022 applies to the message itself; the prefix and the newline are added on
    // top.
    EXPECT_EQ(captureStderr([&] { print_error("%s", text.c_str()); }),
              "error: " + std::string(1022, 'x') + "\n");
}

TEST(Printers, DefaultHooksWriteOnlyToStandardError)
{
    // With both hooks null, the compiler has to install its own printers. The checks after the
    // call look for exactly those two functions.
    SWF_error = nullptr;
    SWF_warn = nullptr;
    unsigned char *out = nullptr;
    int len = 0;
    std::string err = captureStderr([&] { compileSWFActionCode("x = 'a\n;", 6, &out, &len); });
    EXPECT_EQ(SWF_error, print_error);
    EXPECT_EQ(SWF_warn, print_warn);
    EXPECT_NE(err.find("warning: \nLine 0001:  Reason: 'Unterminated string!'"), std::string::npos) << err;
    std::free(out);
}

TEST(State, FailedCompilationLeavesNothingBehind)
{
    // Dies inside a function, a for-in loop and a switch, with strings pooled.
    Result r = compile("function f() { for (k in o) { switch (k) { case \"zz\": x = \"yy\";", 6);
    EXPECT_FALSE(r.ok);
    // No open function: return is misplaced again.
    r = compile("return;", 6);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.errors.find("return outside function"), std::string::npos);
    // The pool starts empty.
    r = compile("trace(\"q\");", 6);
    ASSERT_TRUE(r.ok);
    // Had the earlier strings stayed in the pool, "q" would not be its only entry at index 0.
    EXPECT_EQ(hex(r.bytes), hex(cat({pool({"q"}), push({C(0)}), op(Trace)})));
    // And so does the version-4 scanner after a failure.
    r = compile("x = (", 4);
    EXPECT_FALSE(r.ok);
    r = compile("x = 1;\ny = ;", 4);
    EXPECT_NE(r.errors.find("Line 2:"), std::string::npos) << r.errors;
}

TEST(State, ScannerStartsOverInNormalMode)
{
    // A failure inside an assembler block must not leave the next source in it.
    Result r = compile("asm { push", 6);
    EXPECT_FALSE(r.ok);
    r = compile("push = 1;", 6);
    EXPECT_TRUE(r.ok) << r.errors;
}

TEST(State, NullSourceIsEmpty)
{
    SWF_error = captureError;
    unsigned char *out = nullptr;
    // Starts at -1 so that the check for 0 proves the compiler set the length.
    int len = -1;
    // A null source succeeds with no bytes, as an empty program does.
    EXPECT_EQ(compileSWFActionCode(nullptr, 6, &out, &len), 1);
    EXPECT_EQ(len, 0);
    std::free(out);
}

} // namespace
