// Token dumps, made from the token table.
#include "as3/tokens.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(TokenDump, Texts)
{
    using namespace as3token;
    struct Case {
        int token;
        const char *text;
        int length;
        std::string shown;
    };
    // Text and length matter for identifiers, strings and regexps; the other rows pass null and 0.
    // Some tokens are shown by a word or sign, others by their decimal code, such as '{' as 123.
    for (const Case &c :
         {Case{0, nullptr, 0, "***END***"}, Case{T_IDENTIFIER, "foo", 3, "<ID>foo"},
          Case{T_STRING, "ab", 2, "<string>ab (2 bytes)"}, Case{T_REGEXP, "a+", 2, "<regexp>a+"},
          Case{T_INT, nullptr, 0, "<int>"}, Case{T_UINT, nullptr, 0, "<uint>"},
          Case{T_FLOAT, nullptr, 0, "<float>"}, Case{KW_FUNCTION, nullptr, 0, "function"},
          Case{KW_FALSE, nullptr, 0, "False"}, Case{KW_TRUE, nullptr, 0, "True"},
          Case{KW_NUMBER, nullptr, 0, "number"}, Case{KW_INT, nullptr, 0, "int"}, Case{LE, nullptr, 0, "<="},
          Case{PLUSPLUS, nullptr, 0, "++"}, Case{KW_FOR, nullptr, 0, "265"},
          Case{KW_STRING, nullptr, 0, "315"}, Case{EQEQ, nullptr, 0, "326"}, Case{'{', nullptr, 0, "123"}})
        EXPECT_EQ(token2string(c.token, c.text, c.length), c.shown) << c.token;
}

TEST(TokenDump, LongTextsAreCut)
{
    std::string name(1000, 'n');
    // The whole dump is limited to 255 characters: the four of "<ID>" leave room for 251 of the
    // 1000 letters. A longer prefix would leave less room for the text.
    EXPECT_EQ(token2string(as3token::T_IDENTIFIER, name.c_str(), 1000), "<ID>" + std::string(251, 'n'));
}

} // namespace
