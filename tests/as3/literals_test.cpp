// Values of number and string literals and their errors.
#include "as3/literals.h"
#include "tests/as3/scan.h"

#include <string>
#include <vector>

using as3scan::ErrorCase;
using as3scan::scan;
using as3scan::ScanError;
using Tokens = std::vector<std::string>;

namespace
{

// One number literal and what the scanner must make of it: the token text, and whether a warning
// accompanies it.
struct NumberCase {
    std::string source; // scanned behind "x = ", where a '-' signs the number
    // The printed token, int(...) or float(...), so a case fixes the type chosen as well as the
    // value.
    std::string token;
    bool converted; // an integer literal that became a Number (soft warning)
};

class NumberLiteral : public testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberLiteral, Value)
{
    const NumberCase &c = GetParam();
    // At this level the soft overflow warning reaches the captured error text. The level is a
    // global, so it goes back to 1 right after the scan, ahead of the checks.
    as3_verbosity = 2;
    auto s = scan("x = " + c.source);
    as3_verbosity = 1;
    EXPECT_FALSE(s.outcome.exited) << s.outcome.err;
    EXPECT_EQ(s.tokens, (Tokens{"id(x)", "=", c.token})) << c.source;
    // The column is that of the literal's last character: "x = " takes 4, so 2147483648 with its
    // ten digits is reported at 14.
    std::string warning = "t.as:1:" + std::to_string(4 + c.source.size()) +
                          ": warning: integer overflow: " + c.source + " (converted to Number)\n";
    // Compared whole, so a case without conversion also proves that nothing was printed.
    EXPECT_EQ(s.outcome.err, c.converted ? warning : "") << c.source;
}

// The sign counts towards the range: -2147483648 is still an int, while 2147483648 is not. Length
// matters too, without the sign: ten digits of 0000000001 give an int, eleven give a Number with
// the warning although the value is 1. Negative zero has no int form, so -0 becomes a Number
// silently.
INSTANTIATE_TEST_SUITE_P(
    Decimal, NumberLiteral,
    testing::Values(NumberCase{"2147483647", "int(2147483647)", false},
                    NumberCase{"2147483648", "float(2147483648)", true},
                    NumberCase{"-2147483648", "int(-2147483648)", false},
                    NumberCase{"-2147483649", "float(-2147483649)", true},
                    NumberCase{"0000000001", "int(1)", false}, NumberCase{"00000000001", "float(1)", true},
                    NumberCase{"99999999999", "float(99999999999)", true}, NumberCase{"0", "int(0)", false},
                    NumberCase{"-0", "float(-0)", false}, NumberCase{"-00", "float(-0)", false},
                    NumberCase{"1.5", "float(1.5)", false}, NumberCase{".25", "float(0.25)", false},
                    NumberCase{"-2.5e-1", "float(-0.25)", false}, NumberCase{"1E3", "float(1000)", false},
                    NumberCase{"6e+2", "float(600)", false}));

// Unlike its decimal twin, -0x80000000 becomes a Number. Digits behind the point are sixteenths,
// then 256ths: 0xA.Bf is 10 + 191/256 = 10.74609375.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, NumberLiteral,
                         testing::Values(NumberCase{"0x7FFFFFFF", "int(2147483647)", false},
                                         NumberCase{"0x80000000", "float(2147483648)", true},
                                         NumberCase{"-0x80000000", "float(-2147483648)", true},
                                         NumberCase{"-0x10", "int(-16)", false},
                                         NumberCase{"-0x0", "float(-0)", false},
                                         NumberCase{"0xaBcD", "int(43981)", false},
                                         // more than eight digits: a Number, not an error
                                         NumberCase{"0x100000000", "float(4294967296)", true},
                                         NumberCase{"0x000000001", "float(1)", true},
                                         NumberCase{"0x1.8", "float(1.5)", false},
                                         NumberCase{"-0x.4", "float(-0.25)", false},
                                         NumberCase{"0xA.Bf", "float(10.74609375)", false}));

// The instantiated suites carry a prefix, as in Decimal/NumberLiteral, so this plain test can
// share their name.
TEST(NumberLiteral, SixtyFourBytesOfNumberText)
{
    // 62 digits and ".5" make 64 characters, which is refused; 61 digits make 63, the longest text
    // accepted.
    auto s = scan(std::string(62, '1') + ".5");
    ASSERT_TRUE(s.outcome.exited);
    EXPECT_EQ(as3scan::message(s.outcome), "decimal number overflow");
    EXPECT_EQ(scan(std::string(61, '1') + ".5").tokens.size(), 1u);
}

struct StringCase {
    std::string source; // a whole literal, quotes included
    // The content as the token prints it: control bytes and those from 0x7f on appear as the four
    // characters \xhh, hence the doubled backslashes in the cases.
    std::string bytes;
};

class StringLiteral : public testing::TestWithParam<StringCase>
{
};

TEST_P(StringLiteral, Bytes)
{
    const StringCase &c = GetParam();
    auto s = scan(c.source);
    EXPECT_FALSE(s.outcome.exited) << s.outcome.err;
    EXPECT_EQ(s.tokens, (Tokens{"str(" + c.bytes + ")"})) << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, StringLiteral,
    testing::Values(StringCase{R"("plain")", "plain"}, StringCase{R"('single "q"')", "single \"q\""},
                    StringCase{R"("\"\'\\")", "\"'\\"}, StringCase{R"('it\'s')", "it's"},
                    StringCase{R"("\b\f\n\r\t")", "\\x08\\x0c\\x0a\\x0d\\x09"},
                    StringCase{"\"a\\\nb\"", "ab"}, StringCase{"\"a\\\r\nb\"", "ab"},
                    StringCase{"\"a\\\rb\"", "ab"}, StringCase{R"("\101\60")", "A0"},
                    StringCase{R"("a\0b")", "a\\x00b"}, StringCase{R"("\0101")", "\\x081"},
                    StringCase{R"("\x41\x4a\x{42}")", "AJB"}, StringCase{R"("\u00e9abc")", "\\xc3\\xa9abc"},
                    StringCase{R"("\u{1F600}")", "\\xf0\\x9f\\x98\\x80"},
                    StringCase{R"("\u{00000041}")", "A"}, StringCase{R"("\u0000")", "\\x00"},
                    StringCase{R"("\u{10FFFF}")", "\\xf4\\x8f\\xbf\\xbf"},
                    // bytes from 0x80 on are code points, written in UTF-8
                    StringCase{R"("\xC3\xA9")", "\\xc3\\x83\\xc2\\xa9"},
                    StringCase{R"("\351")", "\\xc3\\xa9"}, StringCase{R"("\x7f\x80")", "\\x7f\\xc2\\x80"},
                    // an escape of no meaning is the character alone
                    StringCase{R"("\d+\q\8")", "d+q8"}, StringCase{R"("\xz")", "\\x00z"}));

// Octal 400 is 4 * 64 = 256, one past the limit. The twelve-digit code point is reported as
// 0x7fffffff: the value is capped, not wrapped into the valid range.
INSTANTIATE_TEST_SUITE_P(
    Escapes, ScanError,
    testing::Values(ErrorCase{"octal above 255", R"("\400")", "octal number out of range (0-255): 256"},
                    ErrorCase{"byte above 255", R"("\x{100}")", "byte out of range (0-255): 256"},
                    ErrorCase{"code point above 10FFFF", R"("\u{110000}")",
                              "code point out of range (0-0x10ffff): 0x110000"},
                    ErrorCase{"huge code point", R"("\u{FFFFFFFFFFFF}")",
                              "code point out of range (0-0x10ffff): 0x7fffffff"},
                    ErrorCase{"two digits after u", R"("\u12")",
                              "invalid \\u escape: four hexadecimal digits expected"},
                    ErrorCase{"three digits after u", R"("\u00e")",
                              "invalid \\u escape: four hexadecimal digits expected"},
                    ErrorCase{"unclosed brace", R"("\x{41")", "missing terminating '}'"},
                    ErrorCase{"u at the end", R"("\u")", "invalid \\u or \\x at end of string"},
                    ErrorCase{"x at the end", R"("\x")", "invalid \\u or \\x at end of string"},
                    ErrorCase{"brace at the end", R"("\u{")", "invalid \\u{ at end of string"}),
    as3scan::case_name<ErrorCase>);

TEST(StringLiteral, BackslashEndingTheBody)
{
    // Called directly, because in source text a backslash before the closing quote would escape
    // that quote. The end pointer, not the terminating zero, bounds the body.
    const char body[] = "ab\\";
    auto o = as3scan::run([&] { do_unescape(body, body + 3, nullptr); });
    EXPECT_EQ(as3scan::message(o), "invalid \\ at end of string");
}

TEST(StringLiteral, CountThenWrite)
{
    const char body[] = "x\\u00e9\\0y";
    // With a null output the call only counts: x, two bytes of UTF-8, the zero byte and y make 5.
    int n = do_unescape(body, body + sizeof body - 1, nullptr);
    // Stops the test on a wrong count, before the second call writes into the five bytes of out.
    ASSERT_EQ(n, 5);
    char out[5];
    EXPECT_EQ(do_unescape(body, body + sizeof body - 1, out), 5);
    // Both strings are given their length, since the zero byte inside would otherwise end them
    // early.
    EXPECT_EQ(std::string(out, 5), std::string("x\xc3\xa9\0y", 5));
}

} // namespace
