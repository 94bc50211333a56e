// The ActionScript 3 scanner: token streams, start conditions, labels,
// include lines, positions and errors.
#include "tests/as3/scan.h"
#include "tests/support/testutil.h"

#include <string>
#include <vector>

using as3scan::ErrorCase;
using as3scan::scan;
using as3scan::ScanError;
using Tokens = std::vector<std::string>;

namespace
{

// The expected tokens use scan's notation: id(a), int(5), re(pattern,flags), str(text), and
// operators or keywords as their own text. Loop words and switch carry their label in brackets,
// empty when there is none, as in for(outer) and for(). Floats are written with up to 17
// significant digits, which is why 1E-6 is expected as 9.9999999999999995e-07.
struct StreamCase {
    const char *what;
    std::string source;
    Tokens tokens;
};

class TokenStream : public testing::TestWithParam<StreamCase>
{
};

// Both checks are EXPECT, so when a scan stops with an error the tokens read up to that point are
// still compared and printed beside the error text.
TEST_P(TokenStream, Scans)
{
    const StreamCase &c = GetParam();
    auto s = scan(c.source);
    EXPECT_FALSE(s.outcome.exited) << s.outcome.err;
    EXPECT_EQ(s.tokens, c.tokens);
}

// What '/', '-' and '{' mean depends on the token before them.
INSTANTIATE_TEST_SUITE_P(
    OperandOrOperator, TokenStream,
    testing::Values(
        StreamCase{"division", "a / b / c", {"id(a)", "/", "id(b)", "/", "id(c)"}},
        StreamCase{"regexp after =", "x = /b/g", {"id(x)", "=", "re(b,g)"}},
        StreamCase{"escaped slash", "x = /a\\/b/", {"id(x)", "=", "re(a\\/b,)"}},
        StreamCase{"regexp at file start", "/a+/.test(s)", {"re(a+,)", ".", "id(test)", "(", "id(s)", ")"}},
        StreamCase{"regexp after keyword", "return /x/i", {"return", "re(x,i)"}},
        StreamCase{"division after )", "(a) / 2 / 1", {"(", "id(a)", ")", "/", "int(2)", "/", "int(1)"}},
        StreamCase{"division after ++", "a++ / 2", {"id(a)", "++", "/", "int(2)"}},
        StreamCase{"comment, not regexp", "f(/*a*/b)", {"id(f)", "(", "id(b)", ")"}},
        StreamCase{"signed number", "x = -5", {"id(x)", "=", "int(-5)"}},
        StreamCase{"minus", "x - 5", {"id(x)", "-", "int(5)"}},
        StreamCase{"minus minus", "a - -1", {"id(a)", "-", "int(-1)"}},
        StreamCase{"signed fraction", "x = -.5", {"id(x)", "=", "float(-0.5)"}},
        StreamCase{
            "object literal", "x = {a:1}", {"id(x)", "=", "{ (dictionary)", "id(a)", ":", "int(1)", "}"}},
        StreamCase{"block", "if (x) {", {"if", "(", "id(x)", ")", "{"}},
        StreamCase{"block at file start", "{ }", {"{", "}"}}),
    as3scan::case_name<StreamCase>);

// Some rows depend on exact bytes. Both the pair C2 A0 and a lone A0 count as a blank. CDATA in
// code loses its delimiters and ends at the last possible "]]>", so "a]]]>" yields "a]", while an
// XML comment keeps its delimiters. An include line must start in the first column; after a blank
// the word is an ordinary identifier.
INSTANTIATE_TEST_SUITE_P(
    Words, TokenStream,
    testing::Values(
        StreamCase{"whole words only", "forx function functions", {"id(forx)", "function", "id(functions)"}},
        StreamCase{"case-sensitive", "Function NULL null", {"id(Function)", "id(NULL)", "null"}},
        StreamCase{"type names are identifiers",
                   "int uint Number String Boolean",
                   {"id(int)", "id(uint)", "id(Number)", "id(String)", "id(Boolean)"}},
        StreamCase{"NaN", "x = NaN", {"id(x)", "=", "NaN"}},
        StreamCase{"default xml", "default xml namespace", {"default xml", "namespace"}},
        StreamCase{"default, two blanks, xml", "default  xml", {"default", "id(xml)"}},
        StreamCase{"dollar", "$", {"$"}},
        StreamCase{"underscore and backslash", "_a\\u0041", {"id(_a\\u0041)"}},
        StreamCase{"indented include", " include", {"id(include)"}},
        StreamCase{"no-break spaces", "\xc2\xa0x \xa0y", {"id(x)", "id(y)"}},
        StreamCase{"byte-order mark", "\xef\xbb\xbfpackage", {"package"}},
        StreamCase{"CDATA in code", "x = <![CDATA[a]]]>;", {"id(x)", "=", "str(a])", ";"}},
        StreamCase{"XML comment in code", "x = <!-- c -->;", {"id(x)", "=", "str(<!-- c -->)", ";"}}),
    as3scan::case_name<StreamCase>);

// A number or a line comment may end the input; '.' may follow an integer;
// exponents take either case and a sign.
INSTANTIATE_TEST_SUITE_P(
    NumbersAndEnds, TokenStream,
    testing::Values(StreamCase{"number at the end", "x = 5", {"id(x)", "=", "int(5)"}},
                    StreamCase{"float at the end", "1.5", {"float(1.5)"}},
                    StreamCase{"comment at the end", "x // no newline", {"id(x)"}},
                    StreamCase{"only a comment", "//", {}},
                    StreamCase{"method of an integer", "1.toString", {"int(1)", ".", "id(toString)"}},
                    StreamCase{"exponents",
                               "1e3 1E-6 2.5e+2 1.5E3",
                               {"float(1000)", "float(9.9999999999999995e-07)", "float(250)", "float(1500)"}},
                    StreamCase{"hex", "0x1F 0xff", {"int(31)", "int(255)"}},
                    StreamCase{"range", "1..2", {"int(1)", "..", "int(2)"}}),
    as3scan::case_name<StreamCase>);

// A label is the identifier alone; reserved words and case values are none.
INSTANTIATE_TEST_SUITE_P(
    Labels, TokenStream,
    testing::Values(
        StreamCase{"labelled for", "outer: for (", {"for(outer)", "("}},
        StreamCase{"label on its own line", "outer:\n\twhile(x)", {"while(outer)", "(", "id(x)", ")"}},
        StreamCase{"label, blanks before the colon", "inner \t :do {", {"do(inner)", "{"}},
        StreamCase{"unlabelled", "for (;;)", {"for()", "(", ";", ";", ")"}},
        StreamCase{"loop word inside a name", "a: format", {"id(a)", ":", "id(format)"}},
        StreamCase{"default is no label", "default: for(;;)", {"default", ":", "for()", "(", ";", ";", ")"}},
        StreamCase{"default: while", "default: while", {"default", ":", "while()"}},
        StreamCase{"case value is no label",
                   "case X: while (x)",
                   {"case", "id(X)", ":", "while()", "(", "id(x)", ")"}},
        StreamCase{"case with ?:",
                   "case a ? b : c: switch (v)",
                   {"case", "id(a)", "?", "id(b)", ":", "id(c)", ":", "switch()", "(", "id(v)", ")"}},
        StreamCase{"case with brackets",
                   "case f(a ? b : c): do",
                   {"case", "id(f)", "(", "id(a)", "?", "id(b)", ":", "id(c)", ")", ":", "do()"}},
        StreamCase{"label after a case", "case 1: outer: for (", {"case", "int(1)", ":", "for(outer)", "("}}),
    as3scan::case_name<StreamCase>);

TEST(Tokenizer, EveryOperatorOfTheTableScansAsItself)
{
    // Named token codes are consecutive, so the walk goes up from first_named_token until
    // token_info returns null. Entries of another kind, such as keywords, are skipped.
    for (int code = first_named_token; const TokenInfo *t = token_info(code); code++) {
        if (t->kind != TokenKind::OPERATOR)
            continue;
        // The leading name puts the scanner where an operator is expected, so an operator that
        // begins with '/' or '-' is not taken for a regexp or a signed number.
        auto s = scan(std::string("a ") + t->text + " b");
        EXPECT_EQ(s.tokens, (Tokens{"id(a)", t->text, "id(b)"})) << t->text;
        // Index 1 is the condition after the operator itself, which has to agree with the table's
        // after column. If the two differ, a following '/' would be read the wrong way.
        EXPECT_EQ(s.conditions[1], t->after == TokenAfter::O ? SCAN_OPERAND : SCAN_OPERATOR) << t->text;
    }
}

TEST(Tokenizer, ConditionsAfterTokens)
{
    // FILESTART at the start; O after operators, '.', ':' and O keywords; X
    // after names, literals, ')' and X keywords.
    auto s = scan("{ a = b.c : return x ) ++ [ 'q' new");
    // Entry i is the condition left by token i, fourteen of each. The '{' at the start and the
    // '++' leave OPERATOR although most punctuation here leaves OPERAND; the '++' entry is what
    // makes "a++ / 2" a division.
    EXPECT_EQ(s.conditions,
              (std::vector<int>{SCAN_OPERATOR, SCAN_OPERATOR, SCAN_OPERAND, SCAN_OPERATOR, SCAN_OPERAND,
                                SCAN_OPERATOR, SCAN_OPERAND, SCAN_OPERAND, SCAN_OPERATOR, SCAN_OPERATOR,
                                SCAN_OPERATOR, SCAN_OPERAND, SCAN_OPERATOR, SCAN_OPERAND}));
}

TEST(Tokenizer, LineAndColumnAfterEachToken)
{
    using P = as3scan::Position;
    // Comments, blanks, strings and labels move the position byte by byte;
    // a byte-order mark does not move it.
    auto s = scan("\xef\xbb\xbf"
                  "ab\n  c /* x\ny */ d \"p\\\nq\" outer:\nfor (");
    // The backslash and newline inside the string are dropped from its value, giving "pq", yet
    // they still count as a line in the positions below.
    EXPECT_EQ(s.tokens, (Tokens{"id(ab)", "id(c)", "id(d)", "str(pq)", "for(outer)", "("}));
    EXPECT_EQ(s.positions, (std::vector<P>{{1, 2}, {2, 3}, {3, 6}, {4, 2}, {5, 3}, {5, 5}}));
}

// The excerpt in a message starts at the offending text and stops at the end of the line or after
// 128 bytes: '#' plus 127 letters in the last row. A minus sign before a bad number is left out of
// it. The state number is the start condition: 2 at file start, 3 where an operator is expected, 1
// where an operand is.
INSTANTIATE_TEST_SUITE_P(
    Errors, ScanError,
    testing::Values(
        ErrorCase{"unterminated comment", "a /* b", "syntax error: unterminated comment"},
        ErrorCase{"digit first", "x = 12abc + 1\nnext",
                  "syntax error: 12abc + 1 (identifiers must not start with a digit)"},
        ErrorCase{"signed, digit first", "x = -12abc",
                  "syntax error: 12abc (identifiers must not start with a digit)"},
        ErrorCase{"incomplete exponent", "1e", "syntax error: 1e (identifiers must not start with a digit)"},
        ErrorCase{"float run into a name", "1.5abc",
                  "syntax error: 1.5abc (identifiers must not start with a digit)"},
        ErrorCase{"hex letter beyond f", "0x1G",
                  "syntax error: 0x1G (identifiers must not start with a digit)"},
        ErrorCase{"hex float with a p part", "0x1.8p3",
                  "syntax error: 0x1.8p3 (identifiers must not start with a digit)"},
        ErrorCase{"bare 0x", "0x;", "syntax error: 0x; (identifiers must not start with a digit)"},
        ErrorCase{"capital X", "0X1", "syntax error: 0X1 (identifiers must not start with a digit)"},
        ErrorCase{"stray byte at file start", "#x y\nz", "syntax error [state=2]: #x y"},
        ErrorCase{"stray byte after a name", "a #", "syntax error [state=3]: #"},
        ErrorCase{"stray byte after an operator", "a = #", "syntax error [state=1]: #"},
        ErrorCase{"unterminated string", "'abc\n'", "syntax error [state=2]: 'abc"},
        ErrorCase{"lone C2", "\xc2 x", "syntax error [state=2]: \xc2 x"},
        ErrorCase{"3rr0r", "3rr0r", "3rr0r"},
        ErrorCase{"excerpt of 128 bytes", "#" + std::string(300, 'a'),
                  "syntax error [state=2]: #" + std::string(127, 'a')}),
    as3scan::case_name<ErrorCase>);

TEST(Tokenizer, ErrorsCarryThePositionOfTheLastToken)
{
    auto s = scan("a\n  bc #");
    // Column 5 is made of two blanks, "bc" and the blank before '#'; the offending byte is not
    // counted. The long file name follows on a line of its own.
    EXPECT_EQ(s.outcome.err, "t.as:2:5: error: syntax error [state=3]: #\n/src/t.as\n");
}

// The number in each pair is how many tokens have been read when the switch is called. The third
// token is '<', the eighth the '>' of the start tag, the twelfth the '}' and the sixteenth the
// closing '>'. Adding a token to the source shifts the numbers after it.
TEST(Tokenizer, XmlLiteralsWithTheGrammarsSwitches)
{
    // x = <a b="1">t{y}</a>; with the calls the grammar makes: after '<' the
    // tag, after the start tag's '>' and after an embedded expression the
    // text, after the closing '>' back to code. Blanks inside a tag are
    // dropped; the text keeps its own.
    auto s = scan("x = <a  b=\"1\" >t {y}</a >;", {{3, tokenizer_begin_xml},
                                                   {8, tokenizer_begin_xmltext},
                                                   {12, tokenizer_begin_xmltext},
                                                   {16, tokenizer_end_xml}});
    EXPECT_FALSE(s.outcome.exited) << s.outcome.err;
    // An attribute value keeps its quotes, unlike a string in code, and the text "t " keeps its
    // trailing blank.
    EXPECT_EQ(s.tokens, (Tokens{"id(x)", "=", "<", "id(a)", "id(b)", "=", "str(\"1\")", ">", "str(t )", "{",
                                "id(y)", "}", "<", "/", "id(a)", ">", ";"}));
    EXPECT_EQ(s.conditions[12], SCAN_XMLTAG); // '<' in the text opens a tag by itself
}

TEST(Tokenizer, XmlTextKeepsCommentsAndCdataRaw)
{
    // The count 0 makes the switch before the first token is read. Unlike in code, the CDATA
    // section keeps its delimiters here, and a '>' within the text is a token of its own that
    // splits it.
    auto s = scan("<!-- c --><![CDATA[<x>]]>a>b", {{0, tokenizer_begin_xmltext}});
    EXPECT_EQ(s.tokens, (Tokens{"str(<!-- c -->)", "str(<![CDATA[<x>]]>)", "str(a)", ">", "str(b)"}));
    // Input that ends while the scanner is still in XML text is an error, not a normal end.
    ASSERT_TRUE(s.outcome.exited);
    EXPECT_EQ(as3scan::message(s.outcome), "unexpected end of file");
}

TEST(Tokenizer, XmlTagNamesAndAttributes)
{
    // In a tag the colon is part of the name, and tabs, carriage returns and newlines are dropped
    // like blanks. The '{' switches to OPERAND by itself, so an embedded expression is scanned as
    // code without a call from the grammar.
    auto s = scan("ns:a \t\r\n{", {{0, tokenizer_begin_xml}});
    EXPECT_FALSE(s.outcome.exited) << s.outcome.err;
    EXPECT_EQ(s.tokens, (Tokens{"id(ns:a)", "{"}));
    EXPECT_EQ(s.conditions, (std::vector<int>{SCAN_XMLTAG, SCAN_OPERAND}));
    // A hyphen does not continue a tag name: "a" is accepted and the scan fails at "-b", in state
    // 5, the tag condition.
    s = scan("a-b", {{0, tokenizer_begin_xml}});
    ASSERT_TRUE(s.outcome.exited);
    EXPECT_EQ(as3scan::message(s.outcome), "syntax error [state=5]: -b");
}

TEST(Tokenizer, TraceOfTheXmlSwitchesGoesToStandardError)
{
    // The verbosity is global, so it has to be raised before the scan and lowered again
    // afterwards, or later tests would find trace lines in their error text.
    as3_verbosity = 3;
    testing::internal::CaptureStdout();
    auto s = scan("", {{0, tokenizer_begin_xml}});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    as3_verbosity = 1;
    // The trace line comes first because the switch is made before any token is read. Nothing has
    // been consumed by then, so the error is at column 0.
    EXPECT_EQ(s.outcome.err,
              "(tokenizer) begin reading xml\nt.as:1:0: error: unexpected end of file\n/src/t.as\n");
}

TEST(Tokenizer, TokensAcrossBufferRefills)
{
    // The input comes in pieces of 8192 bytes; a token may straddle them.
    std::string text(20000, 'a');
    auto s = scan("x = '" + text + "'; y");
    // This is an ASSERT because the checks below index the vector. The 20000-byte string is longer
    // than two pieces (16384 bytes), so it cannot fit without several refills.
    ASSERT_EQ(s.tokens.size(), 5u);
    EXPECT_EQ(s.tokens[2], "str(" + text + ")");
    EXPECT_EQ(s.tokens[4], "id(y)");
}

TEST(Tokenizer, ReadsAnOpenFile)
{
    testutil::TempDir dir;
    std::string source = "var s = '" + std::string(30000, 'z') + "';\n";
    testutil::write_file(dir.file("big.as"), source);
    FILE *f = std::fopen(dir.file("big.as").c_str(), "rb");
    ASSERT_TRUE(f);
    // The file is entered before its input is set, so that the scanner has a name and position to
    // work with. The FILE stays with the caller, who closes it after the scanner is destroyed.
    enter_file("big.as", dir.file("big.as").c_str(), nullptr);
    as3_file_input(f);
    std::vector<int> tokens;
    for (int t; (t = as3_lex());) {
        tokens.push_back(t);
        // Each token's value belongs to the caller, and the token code tells tokenvalue_free what
        // there is to release.
        tokenvalue_free(t, &a3_lval);
    }
    EXPECT_EQ(tokens,
              (std::vector<int>{as3token::KW_VAR, as3token::T_IDENTIFIER, '=', as3token::T_STRING, ';'}));
    // The newline that ends the source has been consumed as well, so the line is already 2.
    EXPECT_EQ(current_line, 2);
    as3_lex_destroy();
    leave_file();
    std::fclose(f);
}

TEST(Tokenizer, EndOfInputStaysTheEnd)
{
    enter_file("t.as", "t.as", nullptr);
    as3_buffer_input("a", 1);
    EXPECT_EQ(as3_lex(), as3token::T_IDENTIFIER);
    // An identifier's text is allocated with malloc and handed over to the caller, so it is freed
    // before the next call overwrites a3_lval.
    std::free(a3_lval.id);
    EXPECT_EQ(as3_lex(), 0);
    EXPECT_EQ(as3_lex(), 0);
    EXPECT_EQ(include_stack_ptr, 0);
    as3_lex_destroy();
}

TEST(Tokenizer, TheGrammarsTokenSourceCountsTokens)
{
    enter_file("t.as", "t.as", nullptr);
    as3_buffer_input("a b", 3);
    // The count is a global that other scans may have raised, so it starts from zero here.
    as3_tokencount = 0;
    TokenValue v;
    // Given a pointer, a3_lex stores the value there; called without one, it leaves it in a3_lval.
    // The text has to be freed from whichever place was used.
    EXPECT_EQ(a3_lex(&v), as3token::T_IDENTIFIER);
    EXPECT_STREQ(v.id, "a");
    std::free(v.id);
    EXPECT_EQ(a3_lex(), as3token::T_IDENTIFIER);
    std::free(a3_lval.id);
    EXPECT_EQ(a3_lex(), 0);
    // The end counts too: two identifiers and the final 0 make three.
    EXPECT_EQ(as3_tokencount, 3);
    as3_lex_destroy();
}

TEST(Tokenizer, ZeroBytearray)
{
    // The failure comes from as3_buffer_input itself, before any token is asked for, so the call
    // is made inside run, which records the exit and its message.
    auto o = as3scan::run([] { as3_buffer_input(nullptr, 0); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(as3scan::message(o), "trying to parse zero bytearray");
}

// Gives each test a temporary folder as its include folder. The include list is global, so it is
// taken down after each test; IncludeWithoutIncludeFolders depends on finding it empty.
class Includes : public testing::Test
{
  protected:
    void SetUp() override { add_include_dir(dir.path().c_str()); }
    void TearDown() override
    {
        del_include_dirs(current_include_dirs, nullptr);
        // Without this reset the next add_include_dir would start from the list that was just
        // deleted.
        current_include_dirs = nullptr;
    }
    void write(const std::string &name, const std::string &text)
    {
        testutil::write_file(dir.file(name), text);
    }
    // A chain: the text includes c1.as, which includes c2.as, ... up to cN.as.
    void chain(int n)
    {
        // With n = 2, c1.as holds an include line for c2.as, and c2.as holds "leaf" without a
        // newline. Only the last file yields a token.
        for (int i = 1; i <= n; i++)
            write("c" + std::to_string(i) + ".as",
                  i < n ? "include \"c" + std::to_string(i + 1) + ".as\"\n" : std::string("leaf"));
    }
    testutil::TempDir dir;
};

TEST_F(Includes, QuotedAndBareFormsScanTheFileInPlace)
{
    write("inc.as", "x = 1;\n");
    const Tokens inside{"id(a)", ";", "id(x)", "=", "int(1)", ";", "id(b)", ";"};
    const Tokens at_end{"id(a)", ";", "id(x)", "=", "int(1)", ";"};
    // The rows cover what may follow the name: blanks, tabs, a carriage return, or the end of the
    // input with no newline. None of it may end up in a bare file name or produce a token.
    for (const auto &[source, tokens] : {std::pair{"a;\ninclude \"inc.as\"  \r\nb;", inside},
                                         {"a;\ninclude  inc.as \t\nb;", inside},
                                         {"a;\ninclude \"inc.as\"", at_end},
                                         {"a;\ninclude\tinc.as", at_end}}) {
        auto s = scan(source);
        EXPECT_FALSE(s.outcome.exited) << s.outcome.err;
        EXPECT_EQ(s.tokens, tokens) << source;
    }
}

TEST_F(Includes, PositionsAndNamesFollowTheFile)
{
    write("inc.as", "\n  x");
    enter_file("t.as", "/src/t.as", nullptr);
    std::string source = "a\ninclude \"inc.as\"\nb";
    as3_buffer_input(source.data(), static_cast<int>(source.size()));
    std::vector<std::string> where;
    // The loop reads a3_lval.id for each token, so the sources here must contain nothing but
    // identifiers. The text is copied into the string before the value is freed.
    for (int t; (t = as3_lex());) {
        where.push_back(std::string(a3_lval.id) + "@" + current_filename + ":" +
                        std::to_string(current_line) + ":" + std::to_string(current_column));
        tokenvalue_free(t, &a3_lval);
    }
    EXPECT_EQ(where, (std::vector<std::string>{"a@t.as:1:1", "x@inc.as:2:3", "b@t.as:3:1"}));
    EXPECT_EQ(current_filename_long, std::string("/src/t.as"));
    EXPECT_EQ(include_stack_ptr, 0);
    as3_lex_destroy();
}

TEST_F(Includes, SixteenFilesDeepAreAccepted)
{
    // The text itself and fifteen nested includes.
    chain(15);
    auto s = scan("include \"c1.as\"\n");
    EXPECT_FALSE(s.outcome.exited) << s.outcome.err;
    EXPECT_EQ(s.tokens, (Tokens{"id(leaf)"}));
}

TEST_F(Includes, SeventeenFilesDeepAreRefused)
{
    // The scanned text is level one and c1.as level two, so c15.as is the sixteenth and its
    // include of c16.as is the one refused. That is why the error is reported inside c15.as.
    chain(16);
    auto s = scan("include \"c1.as\"\n");
    ASSERT_TRUE(s.outcome.exited);
    EXPECT_EQ(as3scan::message(s.outcome), "Includes nested too deeply");
    EXPECT_NE(s.outcome.err.find("c15.as:"), std::string::npos) << s.outcome.err;
    // The scanner left every file it entered: the next text scans normally.
    EXPECT_EQ(scan("ok").tokens, (Tokens{"id(ok)"}));
}

TEST_F(Includes, MissingFile)
{
    auto s = scan("include \"nope.as\"\n");
    ASSERT_TRUE(s.outcome.exited);
    EXPECT_EQ(as3scan::message(s.outcome), "Couldn't find file nope.as");
}

TEST(Tokenizer, IncludeWithoutIncludeFolders)
{
    // This is a plain TEST without the fixture, so no folder has been added and a warning precedes
    // the error. Column 14 is the length of the whole include line without its newline.
    auto s = scan("include \"x.as\"\n");
    ASSERT_TRUE(s.outcome.exited);
    EXPECT_EQ(s.outcome.err,
              "t.as:1:14: warning: Include directory stack is empty, while looking for file x.as\n"
              "t.as:1:14: error: Couldn't find file x.as\n/src/t.as\n");
}

} // namespace
