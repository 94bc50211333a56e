// .button, .show and the .on_* events through the program; the buttons are
// read back by Debian's yaswfp (button_listing.py), which decodes the
// condition word field by field.
#include <gtest/gtest.h>
#include <string>

#include "tests/support/testutil.h"
#include "tests/tessel/media_script.h"
#include "tests/tessel/scripted.h"

namespace
{

const char *kHead = ".flash bbox=100x100 version=8 export=0\n"
                    ".box a 10 10\n"
                    ".box b 20 20\n";

std::string buttons(const std::string &movie)
{
    return testutil::tool_output("/tests/tessel/button_listing.py", {movie});
}

// The listing of the button that the lines between .button and .end build.
std::string button(const std::string &body)
{
    testutil::TempDir dir;
    auto r = media::compile(dir, std::string(kHead) + ".button btn\n" + body + ".end\n.put btn\n.end\n");
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status)
        return "";
    EXPECT_EQ(media::swfcheck(r.movie).status, 0);
    return buttons(r.movie);
}

const char *kTrace = "ActionConstantPool ActionPush ActionTrace";

} // namespace

// One record per state and character given for it, state by state, on
// layers from 1 in script order, so that a state shows every character
// given for it; a button without a hit area takes what its up state shows;
// with no event the button gets one empty condition.
TEST(ButtonStates, Records)
{
    // The offset leads past the records (7 bytes each without a matrix or
    // colour transform) and their terminating 0 to the first condition.
    struct Case {
        const char *body;
        int offset;
        const char *records;
    } cases[] = {
        {".show a\n", 17, "  record u id=1 depth=1 t=0,0\n  record h id=1 depth=1 t=0,0\n"},
        {".show a as=hover,pressed\n.show b as=s\n", 31,
         "  record u id=2 depth=1 t=0,0\n  record o id=1 depth=1 t=0,0\n  record d id=1 depth=1 t=0,0\n"
         "  record h id=2 depth=1 t=0,0\n"},
        // A box and a label on it: the up state shows both.
        {".show b\n.show a 5 5\n", 35,
         "  record u id=2 depth=1 t=0,0\n  record u id=1 depth=2 t=100,100\n"
         "  record h id=2 depth=1 t=0,0\n  record h id=1 depth=2 t=100,100\n"},
        // Given a hit area, the up state is not one.
        {".show a as=i,a\n.show b as=area\n", 24,
         "  record u id=1 depth=1 t=0,0\n  record h id=1 depth=1 t=0,0\n  record h id=2 depth=2 t=0,0\n"},
        {".show a as=idle,,hover,\n", 24,
         "  record u id=1 depth=1 t=0,0\n  record o id=1 depth=1 t=0,0\n"
         "  record h id=1 depth=1 t=0,0\n"},
        // A translation of (200, 400) twips and a colour transform make 8
        // bytes more.
        {".show a 10 20 alpha=50% as=hover\n.show b as=idle\n", 32,
         "  record u id=2 depth=1 t=0,0\n  record o id=1 depth=1 t=200,400 cx=256,256,256,128/0,0,0,0\n"
         "  record h id=2 depth=1 t=0,0\n"},
        {"", 3, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(button(c.body), "DefineButton2 id=3 offset=" + std::to_string(c.offset) + "\n" + c.records +
                                      "  cond size=0 bits=0x0000 key=0\n");
    }
}

// The bits of each event value; the key code of .on_key is the character's
// ASCII code.
TEST(ButtonEvents, ConditionBits)
{
    struct Case {
        const char *event;
        unsigned bits;
    } cases[] = {
        {".on_press", 0x4},
        {".on_press inside", 0x4},
        {".on_press anywhere", 0x84},
        {".on_release", 0x148},
        {".on_release inside", 0x8},
        {".on_release outside", 0x40},
        {".on_release anywhere", 0x148},
        {".on_move_in", 0x1},
        {".on_move_in pressed", 0x20},
        {".on_move_in not_pressed", 0x1},
        {".on_move_in any", 0xa1},
        {".on_move_out", 0x2},
        {".on_move_out pressed", 0x10},
        {".on_move_out not_pressed", 0x2},
        {".on_move_out any", 0x112},
        {".on_key key=a", 97u << 9},
        {".on_key key=~", 126u << 9},
        {".on_key key=\" \"", 32u << 9},
        {".on_key key=A", 65u << 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        char bits[32];
        snprintf(bits, sizeof bits, "0x%04x key=%u ", c.bits, c.bits >> 9);
        EXPECT_EQ(
            button(std::string(".show a\n") + c.event + ":\n  trace(\"x\");\n.end\n"),
            "DefineButton2 id=3 offset=17\n  record u id=1 depth=1 t=0,0\n  record h id=1 depth=1 t=0,0\n"
            "  cond size=0 bits=" +
                std::string(bits) + kTrace + "\n");
    }
}

// Bits collect over .on_* commands until one carries the code; a value that
// names no transition adds nothing, and with no bits at all the code is
// dropped. Every condition but the last gets its size.
TEST(ButtonEvents, CollectedAndSized)
{
    std::string records = "DefineButton2 id=3 offset=17\n  record u id=1 depth=1 t=0,0\n"
                          "  record h id=1 depth=1 t=0,0\n";
    EXPECT_EQ(button(".show a\n.on_press\n.on_release outside:\n  trace(\"x\");\n.end\n"),
              records + "  cond size=0 bits=0x0044 key=0 " + kTrace + "\n");
    EXPECT_EQ(button(".show a\n.on_press somewhere:\n  trace(\"x\");\n.end\n"),
              records + "  cond size=0 bits=0x0000 key=0\n");
    // Each condition: size, bits, ConstantPool (3 + 4), Push (3 + 2), Trace,
    // End.
    EXPECT_EQ(button(".show a\n.on_press:\n  trace(\"x\");\n.end\n.on_move_in:\n  trace(\"y\");\n.end\n"
                     ".on_key key=q:\n  trace(\"z\");\n.end\n"),
              records + "  cond size=18 bits=0x0004 key=0 " + kTrace + "\n  cond size=18 bits=0x0001 key=0 " +
                  kTrace + "\n  cond size=0 bits=0xe200 key=113 " + kTrace + "\n");
    // A condition holds one key: each further key gets its own condition
    // with the same code, the mouse bits stay with the first.
    EXPECT_EQ(
        button(".show a\n.on_key key=z\n.on_press\n.on_key key=Z\n.on_key key=z:\n  trace(\"x\");\n.end\n"),
        records + "  cond size=18 bits=0xf404 key=122 " + kTrace + "\n  cond size=0 bits=0xb400 key=90 " +
            kTrace + "\n");
}

TEST(ButtonErrors, Messages)
{
    const media::ErrorCase cases[] = {
        {".show a\n", ".show may only appear in .button"},
        {".sprite s\n.show a\n", ".show may only appear in .button"},
        {".button btn\n.show nope\n", "character nope not known (in .shape btn)"},
        {".button btn\n.show a as=hover,upside\n", "unknown \"as\" argument: \"upside\""},
        {".button btn\n.show a\n.on_press:\n  trace(1);\n.end\n.show b\n", "a .do may not precede a .show"},
        {".button btn\n.on_key:\n  trace(1);\n.end\n", "invalid key: any"},
        {".button btn\n.on_key key=ab:\n  trace(1);\n.end\n", "invalid key: ab"},
        {".button btn\n.on_key key=\"\\x01\":\n  trace(1);\n.end\n", "invalid character: \x01"},
        {".button btn\n.on_key key=\xe9:\n  trace(1);\n.end\n", "invalid character: \xe9"},
        {".button btn\n.on_key key=\"\\u00e9\":\n  trace(1);\n.end\n", "invalid key: \xc3\xa9"},
        {".button btn\n.on_press outside:\n  trace(1);\n.end\n", "IDLE_OVERDOWN not supported by SWF"},
        {".on_press:\n  trace(1);\n.end\n", "Need to be inside a button for .on_* commands"},
        {".button btn\n.sprite s\n.on_press:\n  trace(1);\n.end\n",
         "Need to be inside a button for .on_* commands"},
        {".button btn\n.on_press:\n  trace(;\n.end\n", "syntax error"},
        {".button btn\n.button inner\n", ".button inner inside .button btn: buttons can't be nested"},
        {".button btn\n.sprite s\n.button inner\n",
         ".button inner inside .button btn: buttons can't be nested"},
    };
    // A command follows the one that fails: the end of the script is a
    // failure of its own.
    media::expectErrors(kHead, cases);
}

// Tags that commands inside a button make (here a placement on the
// enclosing timeline) stay where the script wrote them: a sprite that
// follows the button does not take them in with its own.
TEST(ButtonStates, TagsMadeInsideStayInPlace)
{
    testutil::TempDir dir;
    auto r = media::compile(dir, std::string(kHead) +
                                     ".button btn\n.show a\n.put b\n.end\n.sprite s\n.end\n.put s\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> codes;
    for (const std::string &line : media::tags(r.movie))
        codes.push_back(line.substr(0, line.find(' ', line.find_first_not_of(' '))));
    EXPECT_EQ(codes,
              (std::vector<std::string>{"9", "32", "32", "34", "26", "39", "  1", "  0", "26", "1", "0"}));
}

// The button's box is that of its states as placed; the character is
// registered at .end and can be placed like any other.
TEST(ButtonStates, BoxAndClass)
{
    testutil::TempDir dir;
    auto r = media::compile(
        dir, std::string(kHead) + ".button btn as3name=Clicker\n.show a 30 40\n.show b 5 5 as=hover\n.end\n"
                                  ".put btn pin=bottom-right 100 100\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto listing = media::tags(r.movie);
    EXPECT_EQ(media::bodies(listing, 76),
              std::vector<std::string>{media::le16(1) + media::le16(3) +
                                       media::hex(std::string("Clicker") + '\0')});
    // The states cover (5, 5) to (40, 50); its bottom right corner lands on
    // (100, 100), so the button moves by (60, 50).
    auto t = testutil::run_tool("/tests/tessel/timeline_tags.py", {r.movie});
    EXPECT_NE(t.out.find("PlaceObject2 depth=1 id=3 m=65536,65536,0,0,1200,1000 name=btn"), std::string::npos)
        << t.out;
}

// A button still open when the script ends is an error, not an empty
// success. The program's pre-pass already stops at a script that ends
// inside a command's arguments; a script whose last token is an event's
// code reaches the end-of-script check.
// An event that another follows says its size in 16 bits; the last one's
// size is 0, so it may be as long as it likes. trace of an n-character
// string is n + 13 bytes of actions (pool, push, trace, end), 4 more with
// the condition's size and bits.
TEST(ButtonErrors, EventSizesFitTheirField)
{
    // The last event's two strings, 70000 bytes, do not both fit the pool.
    auto body = [](size_t first, size_t second) {
        return ".show a\n.on_press:\n  trace(\"" + std::string(first, 'x') +
               "\");\n.end\n.on_release:\n  trace(\"" + std::string(second, 'y') + "\" + \"" +
               std::string(second / 6, 'z') + "\");\n.end\n";
    };
    EXPECT_EQ(button(body(65518, 60000)),
              "DefineButton2 id=3 offset=17\n  record u id=1 depth=1 t=0,0\n"
              "  record h id=1 depth=1 t=0,0\n  cond size=65535 bits=0x0004 key=0 " +
                  std::string(kTrace) +
                  "\n  cond size=0 bits=0x0148 key=0 ActionConstantPool ActionPush "
                  "ActionPush ActionAdd2 ActionTrace\n");
    testutil::TempDir dir;
    media::expectError(dir, std::string(kHead) + ".button btn\n" + body(65519, 10) + ".end\n.end\n",
                       "the actions of an event of button btn take 65532 bytes: only the last event of a "
                       "button may take more than 65531");
}

TEST(ButtonErrors, OpenAtEndOfScript)
{
    testutil::TempDir dir;
    auto r =
        media::compile(dir, std::string(kHead) + ".button btn\n.show a\n.on_press:\n  trace(1);\n.end\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.movie, "");

    scripted::Run run = scripted::compile(
        dir, ".flash bbox=100x100\n.box a 10 10 red\n.button btn\n.show a\n.on_press:\n  trace(1);\n.end\n");
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(scripted::message(run.err), "End of file encountered in .button block");
    EXPECT_FALSE(testutil::file_exists(dir.file("out.swf")));
}
