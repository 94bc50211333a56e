/*
 * Runs the argument parser, the error exit and the tag dump inside the test process instead of
 * starting the program. The parser tests work on the scanner's global state:
 * generateTokensFromMemory fills file, pos is the index of the next token, and readToken moves on
 * and sets type, text, line and column. A test can therefore look at these after a parse to see
 * exactly where it stopped. The error test fills the same globals by hand and puts a throwing hook
 * in place of the process exit.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "base/dict.h"
#include "base/mem.h"
#include "swf/tags.h"
#include "tessel/commands.h"
#include "tessel/scanner.h"
#include "tessel/tessel.h"

namespace
{

// Scans a script, reads its first command and parses that command's
// arguments against its row of the command table. The cursor is left where
// parseArguments left it.
class Arguments : public testing::Test
{
  protected:
    // Returns copies of the arguments, so the caller owns nothing from the parser. The tokens stay
    // in file, which lets a test go on reading behind the arguments.
    std::map<std::string, std::string> parse(const std::string &src)
    {
        file = generateTokensFromMemory(src.data(), src.size());
        // pos is global and keeps its value from an earlier parse, so it has to go back to 0
        // before the first readToken.
        pos = 0;
        readToken();
        CommandSpec *row = findCommand(text);
        // The ASSERT macros return without a value, so they can't be used in a function that
        // returns a map.
        EXPECT_NE(row, nullptr) << text;
        StringMap *args = parseArguments(row->name, row->defaults);
        std::map<std::string, std::string> out;
        // The lambda captures nothing and so can serve as a plain callback; the result map reaches
        // it through the user pointer. Assigning to std::string copies the characters, so args can
        // be destroyed afterwards.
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
        freeTokens(file);
        file = nullptr;
    }
};

using Values = std::map<std::string, std::string>;

struct ArgumentCase {
    const char *what;
    const char *script;
    Values values; // a selection of the parsed values
};

// "x+=5" is stored as "<plus>5" and "alpha-=50%" as "<minus>50%", while a plain "+0" stays as
// written. A bare flag gets its own name as value. In ".box b fill 10 20" the flag uses up no
// position, so 10 is still the width. For .put, "a=obj" names no parameter and is split into
// instance and character.
TEST_F(Arguments, Values)
{
    const ArgumentCase cases[] = {
        {"instance and character from one word",
         ".put obj 10 20\n.end\n",
         {{"commandname", "put"},
          {"instance", "obj"},
          {"character", "obj"},
          {"x", "10"},
          {"y", "20"},
          {"alpha", "+0"},
          {"noinstancename", "0"}}},
        {"instance named by an assignment",
         ".put a=obj x=5\n.end\n",
         {{"instance", "a"}, {"character", "obj"}, {"x", "5"}, {"y", "0"}}},
        {"positional values fill the parameters in order, a bare flag word sets the flag",
         ".box b 10 10 red 2 fill\n.end\n",
         {{"name", "b"},
          {"width", "10"},
          {"height", "10"},
          {"color", "red"},
          {"line", "2"},
          {"fill", "fill"}}},
        {"flags are matched before positions",
         ".box b fill 10 20\n.end\n",
         {{"fill", "fill"}, {"width", "10"}, {"height", "20"}, {"color", "white"}}},
        {"a flag with a value", ".box b 10 20 fill=#ff0000\n.end\n", {{"fill", "#ff0000"}, {"line", "1"}}},
        {"a flag's default", ".box b 10 20\n.end\n", {{"fill", "none"}}},
        {"relative default", ".frame\n.end\n", {{"n", "<plus>1"}, {"name", ""}, {"cut", "no"}}},
        {"relative values",
         ".change obj x+=5 alpha-=50%\n.end\n",
         {{"x", "<plus>5"}, {"alpha", "<minus>50%"}, {"y", ""}}},
        {"a string value", ".text t \"a b\" f\n.end\n", {{"text", "a b"}, {"font", "f"}, {"size", "100%"}}},
    };
    for (const ArgumentCase &c : cases) {
        Values v = parse(c.script);
        for (const auto &[name, value] : c.values) {
            // Has to come before v[name], which would insert an empty string for a missing key and
            // so satisfy a row that expects "".
            ASSERT_TRUE(v.count(name)) << c.what << ": " << name;
            EXPECT_EQ(v[name], value) << c.what << ": " << name;
        }
        freeTokens(file);
    }
}

// Compares the whole map, so a surplus key fails too. The unset name must be present with an empty
// value.
TEST_F(Arguments, EmptyDefaultAndTrailingBlank)
{
    Values v = parse(".stop\n.end\n");
    EXPECT_EQ(v, (Values{{"commandname", "stop"}, {"name", ""}}));
}

// The label ends the arguments without being consumed; the next readToken must deliver it, with
// its text lacking the colon.
TEST_F(Arguments, ArgumentsEndAtALabelWhichStaysUnread)
{
    Values v = parse(".action filename=a.as :code.end\n.end\n");
    EXPECT_EQ(v["filename"], "a.as");
    readToken();
    EXPECT_EQ(type, LABEL);
    EXPECT_STREQ(text, "code");
}

// "x=1" would be illegal for .end, but it isn't looked at: pos stays at 1, just behind the
// command.
TEST_F(Arguments, CommandWithoutParametersReadsNothing)
{
    Values v = parse(".end x=1\n.end\n");
    EXPECT_EQ(v, (Values{{"commandname", "end"}}));
    EXPECT_EQ(pos, 1);
}

// The tokens are .point, p, 1 and .end, at 0 to 3. The .end closes the list but must still be the
// next to be read, while text and column describe the 1, so an error raised now points at the last
// argument.
TEST_F(Arguments, PushBackNamesThePreviousToken)
{
    parse(".point p 1\n.end\n");
    // the .end that ended the arguments is next; the current token is "1"
    EXPECT_EQ(pos, 3);
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(column, 10);
    readToken();
    EXPECT_EQ(type, COMMAND);
    EXPECT_TRUE(noMoreTokens());
}

TEST_F(Arguments, SkipParametersStopsBeforeTheNextCommand)
{
    std::string src = ".font f a.ttf x=1 \"s\"\n.text t\n";
    file = generateTokensFromMemory(src.data(), src.size());
    // Skips the .font token, as if it had just been read.
    pos = 1;
    skipParameters();
    readToken();
    EXPECT_EQ(type, COMMAND);
    EXPECT_STREQ(text, "text");
}

// Thrown by the exit hook to get out of syntaxerror, carrying the status the program would have
// ended with.
struct Exited {
    int status;
};

// At namespace scope so that the clean-up lambda can reach it without a capture.
int cleaned = 0;

TEST(Diagnostics, SyntaxErrorRunsTheCleanUpHookOnceAndExits)
{
    Token t{IDENTIFIER, 1, const_cast<char *>("x"), 3, 7};
    file = &t;
    pos = 0;
    // readToken normally sets these; the error message takes its place from line and column.
    type = t.type;
    line = t.line;
    column = t.column;
    filename = "a.tes";
    cleaned = 0;
    cleanUp = [] { cleaned++; };
    jal_exit_hook = [](int status) { throw Exited{status}; };
    testing::internal::CaptureStderr();
    // A value that stays -1 shows that the hook was never called.
    int status = -1;
    try {
        syntaxerror("bad %s", "thing");
    } catch (const Exited &e) {
        status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\"a.tes\", line 3 column 7: error- bad thing\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(cleaned, 1);
    // The hook is cleared by the error path, so a second error can't run the clean-up again.
    EXPECT_EQ(cleanUp, nullptr);
    // These globals outlive the test: the hook would throw in later ones, and file points at a
    // token on this stack.
    jal_exit_hook = nullptr;
    file = nullptr;
    filename = nullptr;
}

// The length is right-aligned in eight columns; tag 1000 has no name and prints as UNKNOWN.
TEST(DumpSWF, OneLinePerTag)
{
    Movie movie{};
    movie.firstTag = swf_InsertTag(nullptr, TAG_SETBACKGROUNDCOLOR);
    const U8 rgb[3] = {1, 2, 3};
    swf_SetBlock(movie.firstTag, rgb, 3);
    Tag *t = swf_InsertTag(movie.firstTag, TAG_SHOWFRAME);
    t = swf_InsertTag(t, 1000);
    swf_SetU16(t, 7);
    testing::internal::CaptureStdout();
    dumpSWF(&movie);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vvvvvvvvvvvvvvvvvvvvv\n"
                                                      "       3 SETBACKGROUNDCOLOR\n"
                                                      "       0 SHOWFRAME\n"
                                                      "       2 UNKNOWN\n"
                                                      "^^^^^^^^^^^^^^^^^^^^^\n");
    swf_FreeTags(&movie);
}

} // namespace
