// .action, .initaction, .nextframe, .previousframe, .stop and .play through
// the program. Compiled code is read back by Debian's yaswfp
// (tests/swf/yaswfp_actions.py); the short fixed sequences are compared
// byte for byte with the action records of the file format.
#include <gtest/gtest.h>
#include <string>

#include "tests/support/testutil.h"
#include "tests/tessel/media_script.h"

namespace
{

const char *kHead = ".flash bbox=100x100 version=8 export=0\n";

std::string actionsOf(const std::string &movie)
{
    return testutil::tool_output("/tests/swf/yaswfp_actions.py", {movie});
}

// SetTarget with the name, NUL-terminated.
std::string setTarget(const std::string &name)
{
    return "8b" + media::le16(static_cast<unsigned>(name.size() + 1)) + media::hex(name + '\0');
}

} // namespace

// The code of a label and of a file compile alike into one DoAction.
TEST(ActionCode, LabelAndFile)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("code.as"), "var n = 6 * 7;\ntrace(\"n=\" + n);\n");
    auto fromLabel = media::compile(dir, std::string(kHead) +
                                             ".action:\nvar n = 6 * 7;\ntrace(\"n=\" + n);\n.end\n.end\n");
    ASSERT_EQ(fromLabel.status, 0) << fromLabel.err;
    std::string label = actionsOf(fromLabel.movie);
    auto labelTags = media::tags(fromLabel.movie);
    auto fromFile = media::compile(dir, std::string(kHead) + ".action filename=code.as\n.end\n");
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(actionsOf(fromFile.movie), label);
    EXPECT_EQ(media::tags(fromFile.movie), labelTags);
    EXPECT_NE(label.find("ActionTrace"), std::string::npos) << label;
    EXPECT_EQ(media::bodies(labelTags, 12).size(), 1u);
}

// A DoInitAction holds the character's id and the code compiled as for
// .action.
TEST(ActionCode, InitAction)
{
    testutil::TempDir dir;
    auto r =
        media::compile(dir, std::string(kHead) + ".sprite s\n.end\n.initaction s:\ntrace(\"init\");\n.end\n"
                                                 ".action:\ntrace(\"init\");\n.end\n.end\n");
    ASSERT_EQ(r.status, 0) << r.err;
    auto listing = media::tags(r.movie);
    auto init = media::bodies(listing, 59);
    auto plain = media::bodies(listing, 12);
    ASSERT_EQ(init.size(), 1u);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(init[0], media::le16(1) + plain[0]);
}

// SetTarget, the action, SetTarget back, End; the empty name is the
// current timeline.
TEST(ActionFrames, Sequences)
{
    struct Case {
        const char *command;
        std::string body;
    } cases[] = {
        {".stop", setTarget("") + "07" + setTarget("") + "00"},
        {".stop clip", setTarget("clip") + "07" + setTarget("") + "00"},
        {".play clip", setTarget("clip") + "06" + setTarget("") + "00"},
        {".nextframe clip", setTarget("clip") + "04" + setTarget("") + "00"},
        {".previousframe clip", setTarget("clip") + "05" + setTarget("") + "00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        testutil::TempDir dir;
        auto r = media::compile(dir, std::string(kHead) + ".sprite s\n.end\n.put clip=s\n" + c.command +
                                         "\n.end\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(media::bodies(media::tags(r.movie), 12), std::vector<std::string>{c.body});
        EXPECT_EQ(media::swfcheck(r.movie).status, 0);
    }
}

// .play and .stop of a sound start and stop it with a StartSound: loop
// count and no-multiple flag as given.
TEST(ActionSounds, StartSound)
{
    struct Case {
        const char *command;
        const char *info;
    } cases[] = {
        {".play snd", "00"},
        {".play snd loop=3", "040300"},
        {".play snd nomultiple", "10"},
        {".play snd loop=2 nomultiple=1", "140200"},
        {".play snd nomultiple=0", "00"},
        {".stop snd", "20"},
    };
    std::string wav = media::quoted(media::fixture("tone.wav"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        testutil::TempDir dir;
        auto r =
            media::compile(dir, std::string(kHead) + ".sound snd " + wav + "\n" + c.command + "\n.end\n");
        ASSERT_EQ(r.status, 0) << r.err;
        auto listing = media::tags(r.movie);
        EXPECT_EQ(media::bodies(listing, 15), std::vector<std::string>{media::le16(1) + c.info});
        EXPECT_EQ(media::bodies(listing, 12).size(), 0u);
    }
}

TEST(ActionErrors, Messages)
{
    const media::ErrorCase cases[] = {
        {".action\n.end\n", "colon (:) expected"},
        {".action:\n  trace(;\n.end\n", "syntax error"},
        {".action filename=missing.as\n", "Couldn't find file missing.as: No such file or directory"},
        {".initaction nope:\n  trace(1);\n.end\n", "character nope not known"},
        {".sprite s\n.end\n.initaction s:\n  trace(;\n.end\n", "syntax error"},
        {".nextframe nope\n", "I don't know anything about movie \"nope\""},
        {".previousframe nope\n", "I don't know anything about movie \"nope\""},
        {".stop nope\n", "I don't know anything about sound/movie \"nope\""},
        {".play nope\n", "I don't know anything about sound/movie \"nope\""},
        {".sound snd " + media::quoted(media::fixture("tone.wav")) + "\n.play snd loop=70000\n",
         "loop count 70000 out of range (0 to 65535)"},
        {".sound snd " + media::quoted(media::fixture("tone.wav")) + "\n.play snd loop=-1\n",
         "loop count -1 out of range (0 to 65535)"},
    };
    media::expectErrors(kHead, cases);
}
