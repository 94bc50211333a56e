/*
 * Feeds script text to the scanner and compares the tokens it returns by kind, text and position.
 * Most tests go through scan(), which flattens the token array into strings up to and including
 * the end token, so that a whole script can be compared in one step. Two tables drive the
 * parameterised tests, one for whole scripts and one for the escapes in a quoted string. The tests
 * of positions read the array directly and release it with freeTokens when done. The include tests
 * write real files first, as the scanner opens them by path.
 */
#include "tessel/scanner.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/testutil.h"

namespace
{

// The tokens of a script as "kind text", the closing end token included.
std::vector<std::string> scan(const std::string &src)
{
    // The array carries no count: the token of type END is its last element and the one thing that
    // stops the loop below.
    Token *t = generateTokensFromMemory(src.data(), src.size());
    std::vector<std::string> out;
    for (;; t++) {
        out.push_back(std::string(type_names[t->type]) + " " + t->text);
        // Tested after the push, so the end token is part of the result. Its text is empty, which
        // is why the expected lists close with "end " and a trailing blank.
        if (t->type == END)
            break;
    }
    // By now t points at the end token and no longer at the start of the array. The texts were
    // copied into out, so the result does not depend on the memory released here.
    freeTokens(nullptr);
    return out;
}

struct ScanCase {
    const char *what;
    std::string src;
    std::vector<std::string> tokens;
};

// GoogleTest finds this by the namespace of ScanCase, so it has to stay beside the type. It makes
// a failing parameter show its description instead of its raw bytes.
void PrintTo(const ScanCase &c, std::ostream *os)
{
    *os << c.what;
}

class Tokens : public testing::TestWithParam<ScanCase>
{
};

// Runs once for every ScanCase in the table below. A new case needs a new row and no code.
TEST_P(Tokens, Scan)
{
    EXPECT_EQ(scan(GetParam().src), GetParam().tokens) << GetParam().what;
}

// A number is a twip when it comes to whole twentieths: 12.05 x 20 = 241 and 12.25 x 20 = 245, but
// 12.33 x 20 = 246.6 and 12.125 x 20 = 242.5, so those two are plain numbers. Several rows turn on
// what follows a token: 20 is a number before a line break but an identifier at the very end of
// the script. The marks of += and -= are put in front of the value's text, and the name before
// them stays an ordinary assignment.
INSTANTIATE_TEST_SUITE_P(
    Scanner, Tokens,
    testing::Values(
        ScanCase{"empty script", "", {"end "}},
        ScanCase{
            "assignments", "x=10 y=20\n", {"assignment x", "twip 10", "assignment y", "twip 20", "end "}},
        ScanCase{"a value at the very end is an identifier",
                 "x=10 y=20",
                 {"assignment x", "twip 10", "assignment y", "identifier 20", "end "}},
        ScanCase{"twips and numbers",
                 "a 12 12. 12.5 12.05 12.25 -3 12.33 12.125 -0.5\n",
                 {"identifier a", "twip 12", "twip 12.", "twip 12.5", "twip 12.05", "twip 12.25", "twip -3",
                  "number 12.33", "number 12.125", "twip -0.5", "end "}},
        ScanCase{"+= and -= mark the value",
                 "x += 5\ny -= 1.33\nz+=a\n",
                 {"assignment x", "twip <plus>5", "assignment y", "number <minus>1.33", "assignment z",
                  "identifier <plus>a", "end "}},
        ScanCase{"a string after += loses the mark; a value starting with a full stop keeps it",
                 "x += \"s\" y+= .end\n",
                 {"assignment x", "string s", "assignment y", "identifier <plus>.end", "end "}},
        ScanCase{"the mark survives whitespace and comments",
                 "x+=\n# note\n 7\n",
                 {"assignment x", "twip <plus>7", "end "}},
        ScanCase{"after = almost anything up to whitespace is one value",
                 "c=#ff0000 p=100% q=(10,20) r=+0 s=.5 t=[x] u=a:b.end\n",
                 {"assignment c", "identifier #ff0000", "assignment p", "identifier 100%", "assignment q",
                  "identifier (10,20)", "assignment r", "identifier +0", "assignment s", "identifier .5",
                  "assignment t", "identifier [x]", "assignment u", "identifier a", "label b", "end "}},
        ScanCase{"a value that forms an assignment itself",
                 "x= y=3\nx= y= 3\n",
                 {"assignment x", "identifier y=3", "assignment x", "assignment y", "twip 3", "end "}},
        ScanCase{"whitespace before the operator", "width \n = 3\n", {"assignment width", "twip 3", "end "}},
        ScanCase{"names with dashes",
                 "change-sets-all=yes a-=2 b--c\n",
                 {"assignment change-sets-all", "identifier yes", "assignment a", "twip <minus>2",
                  "identifier b--c", "end "}},
        ScanCase{"commands and names starting with a full stop",
                 ".flash .end .5x ./a\n",
                 {"command flash", "command end", "identifier .5x", "command /a", "end "}},
        ScanCase{"labels run to an .end followed by whitespace",
                 ".action:\ntrace(1);\n.end\n.stop\n",
                 {"command action", "label \ntrace(1);\n", "command stop", "end "}},
        ScanCase{"a label runs past .endx to the last .end", ":a.endxb.end", {"label a.endxb", "end "}},
        ScanCase{"the first .end followed by whitespace wins",
                 ":a.end b.end\n",
                 {"label a", "identifier b.end", "end "}},
        ScanCase{"comments at the start of a line or after a blank",
                 "# one\n.end # two\n.end\t# three\n",
                 {"command end", "command end", "end "}},
        ScanCase{"after = a blank and # start a comment, and the value comes after it",
                 "c= #ff0000\n.end\n",
                 {"assignment c", "identifier .end", "end "}},
        ScanCase{"bracket comments span lines in the normal state",
                 "[ .box\n x=1 \" ] .end\n",
                 {"command end", "end "}},
        ScanCase{"carriage returns are whitespace",
                 ".end\r\nx=1\r\n",
                 {"command end", "assignment x", "twip 1", "end "}},
        ScanCase{"a byte-order mark at the start of the script is skipped",
                 "\xEF\xBB\xBF.flash\r\n.end\r\n",
                 {"command flash", "command end", "end "}},
        ScanCase{"a byte-order mark before a comment on the first line",
                 "\xEF\xBB\xBF# title\n.end\n",
                 {"command end", "end "}}));

// src is the string as a script would hold it, quotes included; text is what has to be left after
// decoding.
struct EscapeCase {
    const char *src;
    std::string text;
};

void PrintTo(const EscapeCase &c, std::ostream *os)
{
    *os << c.src;
}

class Escapes : public testing::TestWithParam<EscapeCase>
{
};

TEST_P(Escapes, Decode)
{
    std::vector<std::string> tokens = scan(std::string(GetParam().src) + "\n");
    // One string and the end token. The assertion also guards tokens[0], and it catches a string
    // that was split in two.
    ASSERT_EQ(tokens.size(), 2u) << GetParam().src;
    EXPECT_EQ(tokens[0], "string " + GetParam().text) << GetParam().src;
}

// An unknown escape keeps its backslash, while \x without digits vanishes, so "\q\x" leaves \q. \x
// takes two digits at most: \x4a4 is J followed by 4. Braces allow longer codes, and a missing
// closing brace is tolerated. Codes above 127 come out as UTF-8, three bytes for 263a and four for
// 1F600. The expected text "a...b" is written as two literals because C++ would read the b as one
// more hex digit of \xBA.
INSTANTIATE_TEST_SUITE_P(
    Scanner, Escapes,
    testing::Values(EscapeCase{R"("plain")", "plain"}, EscapeCase{R"("a\"b\\c")", "a\"b\\c"},
                    EscapeCase{R"("\b\f\n\r\t")", "\b\f\n\r\t"}, EscapeCase{R"("\q\x")", "\\q"},
                    EscapeCase{R"("a\u{263a}b")", "a\xE2\x98\xBA"
                                                  "b"},
                    EscapeCase{R"("\u263a\u00E9x")", "\xE2\x98\xBA\xC3\xA9x"},
                    EscapeCase{R"("\x41\x4a4\x{1F600}")", "AJ4\xF0\x9F\x98\x80"},
                    EscapeCase{R"("\u{41")", "A"},
                    // a decoded backslash is not read again
                    EscapeCase{R"("\\x41")", "\\x41"}, EscapeCase{R"("#[]:=")", "#[]:="}));

TEST(Scanner, PositionsCountFromOne)
{
    // A tab counts as one column: with the tab in column 1 and the blank in column 2, .end starts
    // in column 3. An assignment is placed at its name, and its value at the first character after
    // the equals sign.
    Token *t = generateTokensFromMemory("a=1\n\t .end\n", 11);
    EXPECT_EQ(t[0].line, 1);
    EXPECT_EQ(t[0].column, 1);
    EXPECT_EQ(t[1].line, 1);
    EXPECT_EQ(t[1].column, 3);
    EXPECT_EQ(t[2].line, 2);
    EXPECT_EQ(t[2].column, 3);
    EXPECT_EQ(t[3].type, END);
    freeTokens(t);
}

TEST(Scanner, AByteOrderMarkMovesNoColumn)
{
    // The length is in bytes: 3 for the mark, 4 for .end and 1 for the line break. The mark is
    // skipped without being counted, so .end is still in column 1.
    Token *t = generateTokensFromMemory("\xEF\xBB\xBF.end\n", 8);
    EXPECT_EQ(t[0].line, 1);
    EXPECT_EQ(t[0].column, 1);
    freeTokens(t);
}

// The strings are 0 to 36 characters long, so empty texts occur among the others. scan() reads the
// texts once scanning is over, which would show any that still pointed into a pool's former place.
TEST(Scanner, ManyTokensKeepTheirTexts)
{
    // enough tokens and text to move both pools several times
    std::string src;
    std::vector<std::string> expect;
    for (int i = 0; i < 5000; i++) {
        src += "name" + std::to_string(i) + "=\"" + std::string(i % 37, 'x') + "\"\n";
        expect.push_back("assignment name" + std::to_string(i));
        expect.push_back("string " + std::string(i % 37, 'x'));
    }
    expect.push_back("end ");
    EXPECT_EQ(scan(src), expect);
}

TEST(Scanner, IncludesAreReadInPlace)
{
    // The second path is quoted because it holds a blank. The blanks and tab before it and the
    // carriage return after it are no part of the path, and a byte-order mark is skipped in an
    // included file as well. The included tokens stand where the .include was, without an end
    // token of their own.
    testutil::TempDir dir;
    testutil::write_file(dir.file("inner.tes"), ".frame\nx=1\n");
    testutil::write_file(dir.file("with space.tes"), "\xEF\xBB\xBF.stop\n");
    std::string src = ".flash\n.include " + dir.file("inner.tes") + "\n" + ".include \t \"" +
                      dir.file("with space.tes") + "\" \r\n" + ".end\n";
    EXPECT_EQ(scan(src), (std::vector<std::string>{"command flash", "command frame", "assignment x", "twip 1",
                                                   "command stop", "command end", "end "}));
}

TEST(Scanner, IncludedLinesCountOnAndTheIncludingFileKeepsItsOwn)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("inner.tes"), "a\nb\n");
    std::string src = "x\n  .include " + dir.file("inner.tes") + "\ny\n";
    Token *t = generateTokensFromMemory(src.data(), src.size());
    ASSERT_STREQ(t[1].text, "a");
    EXPECT_EQ(t[1].line, 2); // counted on from the .include
    EXPECT_EQ(t[1].column, 3);
    ASSERT_STREQ(t[2].text, "b");
    EXPECT_EQ(t[2].line, 3);
    ASSERT_STREQ(t[3].text, "y");
    EXPECT_EQ(t[3].line, 3); // the line after the .include in its own file
    EXPECT_EQ(t[3].column, 1);
    freeTokens(t);
}

TEST(Scanner, IncludeStartsInTheNormalStateAndReturnsInTheStateItEnded)
{
    testutil::TempDir dir;
    // Right after x= a bracket would begin a value, as t=[x] does in the table above. Here it
    // opens a comment, which shows that the included file does not inherit the wait for a value.
    // That wait is not resumed afterwards either: .end comes out as a command and not as the value
    // of x.
    testutil::write_file(dir.file("inner.tes"), "[");
    // the file ends inside a bracket comment; the including file goes on in it
    std::string src = "x=\n.include " + dir.file("inner.tes") + "\n.box ] .end\n";
    EXPECT_EQ(scan(src), (std::vector<std::string>{"assignment x", "command end", "end "}));
}

} // namespace
