/*
 * Runs single script commands through the scanner and argument parser and checks the name-to-value
 * pairs that come out. The scanner's state is global: file holds the tokens, pos the index of the
 * next one, and text, type and column describe the current one. parse sets file and pos, reads the
 * command's token and returns its arguments; some tests then read on from there to see where the
 * parser stopped.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "base/dict.h"
#include "tessel/commands.h"
#include "tessel/scanner.h"

namespace
{

// Scans a script, reads its first command and parses that command's
// arguments against its row of the command table. The cursor is left where
// parseArguments left it.
class Arguments : public testing::Test
{
  protected:
    std::map<std::string, std::string> parse(const std::string &src)
    {
        file = generateTokensFromMemory(src.data(), src.size());
        pos = 0;
        readToken();
        CommandSpec *row = findCommand(text);
        EXPECT_NE(row, nullptr) << text;
        StringMap *args = parseArguments(row->name, row->defaults);
        std::map<std::string, std::string> out;
        // The lambda captures nothing, so the output map travels through the user pointer.
        // Assigning to std::string copies the characters, so the result outlives map_destroy.
        dict_foreach_keyvalue(
            args->dict,
            [](void *user, void *key, void *data) {
                (*static_cast<std::map<std::string, std::string> *>(user))[static_cast<char *>(key)] =
                    static_cast<char *>(data);
            },
            &out);
        map_destroy(args);
        return out;
    }
    void TearDown() override
    {
        // Freed only here because tests may read further tokens after parse returns.
        freeTokens(file);
        file = nullptr;
    }
};

using Values = std::map<std::string, std::string>;

TEST_F(Arguments, InstanceAndCharacterFromOneWord)
{
    Values v = parse(".put obj 10 20\n.end\n");
    EXPECT_EQ(v["instance"], "obj");
    EXPECT_EQ(v["character"], "obj");
    EXPECT_EQ(v["x"], "10");
    EXPECT_EQ(v["y"], "20");
    EXPECT_EQ(v["alpha"], "+0");
    EXPECT_EQ(v["noinstancename"], "0");
    EXPECT_EQ(v["commandname"], "put");
}

TEST_F(Arguments, InstanceNamedByAssignment)
{
    Values v = parse(".put a=obj x=5\n.end\n");
    // The word before = names the instance, the one after it the character.
    EXPECT_EQ(v["instance"], "a");
    EXPECT_EQ(v["character"], "obj");
    EXPECT_EQ(v["x"], "5");
    EXPECT_EQ(v["y"], "0");
}

TEST_F(Arguments, PositionalValuesFillParametersInOrder)
{
    Values v = parse(".box b 10 10 red 2 fill\n.end\n");
    EXPECT_EQ(v["name"], "b");
    EXPECT_EQ(v["width"], "10");
    EXPECT_EQ(v["height"], "10");
    EXPECT_EQ(v["color"], "red");
    EXPECT_EQ(v["line"], "2");
    EXPECT_EQ(v["fill"], "fill"); // the bare flag word
}

TEST_F(Arguments, FlagsAreMatchedBeforePositions)
{
    // "fill" comes before width has a value, yet sets the flag
    Values v = parse(".box b fill 10 20\n.end\n");
    // The flag uses up no position: 10 still goes to width and 20 to height, and color keeps its
    // default.
    EXPECT_EQ(v["fill"], "fill");
    EXPECT_EQ(v["width"], "10");
    EXPECT_EQ(v["height"], "20");
    EXPECT_EQ(v["color"], "white");
}

TEST_F(Arguments, FlagsTakeValuesAndDefaults)
{
    Values v = parse(".box b 10 20 fill=#ff0000\n.end\n");
    EXPECT_EQ(v["fill"], "#ff0000");
    EXPECT_EQ(v["line"], "1");
    v = parse(".box b 10 20\n.end\n");
    EXPECT_EQ(v["fill"], "none");
}

TEST_F(Arguments, RelativeValuesAndRelativeDefaults)
{
    Values v = parse(".frame\n.end\n");
    // No n is written, so the relative mark comes from the default; a written += or -= gives the
    // same kind of prefix.
    EXPECT_EQ(v["n"], "<plus>1");
    EXPECT_EQ(v["cut"], "no");
    v = parse(".change obj x+=5 alpha-=50%\n.end\n");
    EXPECT_EQ(v["x"], "<plus>5");
    EXPECT_EQ(v["alpha"], "<minus>50%");
    EXPECT_EQ(v["y"], "");
}

TEST_F(Arguments, EmptyDefaultAndTrailingBlank)
{
    Values v = parse(".stop\n.end\n");
    // Compares the whole map, since v["name"] would insert an empty string for a missing key and
    // hide its absence.
    EXPECT_EQ(v, (Values{{"commandname", "stop"}, {"name", ""}}));
}

TEST_F(Arguments, ArgumentsEndAtALabelWhichStaysUnread)
{
    Values v = parse(".action filename=a.as :code.end\n.end\n");
    EXPECT_EQ(v["filename"], "a.as");
    readToken();
    EXPECT_EQ(type, LABEL);
    EXPECT_STREQ(text, "code");
}

TEST_F(Arguments, CommandWithoutParametersReadsNothing)
{
    Values v = parse(".end x=1\n.end\n");
    EXPECT_EQ(v, (Values{{"commandname", "end"}}));
    // Only the command token was read; x=1 is still ahead of the cursor.
    EXPECT_EQ(pos, 1);
}

TEST_F(Arguments, PushBackNamesThePreviousToken)
{
    parse(".point p 1\n.end\n");
    // the .end that ended the arguments is next; the current token is "1"
    EXPECT_EQ(pos, 3);
    EXPECT_STREQ(text, "1");
    // Columns count from 1: .point fills 1 to 6, p is at 8, the value at 10.
    EXPECT_EQ(column, 10);
    readToken();
    EXPECT_EQ(type, COMMAND);
    EXPECT_TRUE(noMoreTokens());
}

TEST_F(Arguments, SkipParametersStopsBeforeTheNextCommand)
{
    std::string src = ".font f a.ttf x=1 \"s\"\n.text t\n";
    file = generateTokensFromMemory(src.data(), src.size());
    // Starts behind the command token, as if .font had just been read.
    pos = 1;
    skipParameters();
    readToken();
    EXPECT_EQ(type, COMMAND);
    EXPECT_STREQ(text, "text");
}

} // namespace
