// Frames and the written timeline: .frame with labels, anchors and cuts,
// .del, and histories replayed into moving placement records, read back
// with Debian's yaswfp; the records are worked out by hand from the
// placement values.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "tessel/timeline.h"
#include "tests/tessel/scripted.h"

namespace
{

// Scripts give positions in pixels and listings show twips, 20 to a pixel, so x=10 is expected as
// 200. The box b is character id 1 in the listings.
const std::string kHead = ".flash bbox=400x400 version=8 export=0\n.box b 100 50 red\n";

struct Listing {
    bool failed;
    std::string err;
    std::string tags; // timeline_tags.py
};

// Appends the closing .end itself, so the scripts of the cases must leave it out. Another head
// replaces kHead entirely, including its box b.
Listing compile(const std::string &script, const std::string &head = kHead)
{
    testutil::TempDir dir;
    scripted::Run r = scripted::compile(dir, head + script + ".end\n");
    Listing l{r.failed, r.err, ""};
    if (!r.failed)
        l.tags = scripted::tags(dir.file("out.swf"));
    return l;
}

// The timeline without the definitions.
std::string timeline(const std::string &script, const std::string &head = kHead)
{
    Listing l = compile(script, head);
    EXPECT_FALSE(l.failed) << l.err;
    return scripted::only(
        l.tags, {"frames", "PlaceObject", "RemoveObject", "ShowFrame", "FrameLabel", "DefineSprite", "  "});
}

// "<code> <hex body>" of every tag, with nothing but Python's struct.
std::string bodies(const std::string &script)
{
    testutil::TempDir dir;
    scripted::Run r = scripted::compile(dir, kHead + script + ".end\n");
    EXPECT_FALSE(r.failed) << r.err;
    return testutil::tool_output("/tests/tessel/swf_tags.py", {dir.file("out.swf")});
}

// One case of a table. The third field is the expected timeline in ShowFramesAndLabels but the
// expected error message in Refusals.
struct Frames {
    const char *what;
    const char *script;
    const char *timeline;
};

// Moving to frame n ends the frames before it, and the last frame gets its ShowFrame when the
// movie is closed. Going from 1 to 5 gives four ShowFrames, the label, then the fifth: a label
// stands before the ShowFrame of its own frame.
TEST(Frame, ShowFramesAndLabels)
{
    const Frames cases[] = {
        {"the first frame named: a label and no ShowFrame", ".frame 1 name=start\n",
         "frames 1\nFrameLabel start\nShowFrame\n"},
        {"n=5 from frame 1: four ShowFrames, the label after the fourth", ".frame 5 name=x\n",
         "frames 5\nShowFrame\nShowFrame\nShowFrame\nShowFrame\nFrameLabel x\nShowFrame\n"},
        {"the default is the next frame", ".frame\n.frame\n", "frames 3\nShowFrame\nShowFrame\nShowFrame\n"},
        {"relative", ".frame n+=3 name=y\n",
         "frames 4\nShowFrame\nShowFrame\nShowFrame\nFrameLabel y\nShowFrame\n"},
        {"a cut drops everything from its frame on", ".frame 3 cut\n.put b\n.frame 6\n",
         "frames 2\nShowFrame\nShowFrame\n"},
        {"a cut inside a clip belongs to the timeline",
         ".startclip c=b\n.frame 2 cut\n.put d=b\n.end\n.frame 4\n",
         "frames 1\nPlaceObject2 depth=1 id=1 name=c clip=3\nShowFrame\n"},
    };
    for (const Frames &c : cases)
        EXPECT_EQ(timeline(c.script), c.timeline) << c.what;
}

TEST(Frame, Anchors)
{
    // yaswfp does not read the anchor byte. 43 is FrameLabel: the name, its
    // NUL, and 01 for a named anchor.
    std::string b = bodies(".frame 2 name=x anchor\n.frame 3 name=y anchor=yes\n");
    // 78 is the letter x, 00 ends the name and 01 is the anchor byte. The newlines around the
    // pattern make it match a whole line, so a longer body would fail.
    EXPECT_NE(b.find("\n43 780001\n"), std::string::npos) << b;
    EXPECT_NE(b.find("\n43 7900\n"), std::string::npos) << "anchor=yes is no anchor\n" << b;
    // Without a name an anchor is named by its frame number.
    EXPECT_NE(bodies(".frame 3 anchor\n").find("\n1 \n1 \n43 330001\n1 \n0 \n"), std::string::npos);
    // The number is written as decimal text: 31 30 is "10", the frame reached by the bare .frame
    // after frame 9.
    EXPECT_NE(bodies(".frame 9\n.frame anchor\n").find("\n43 31300001\n"), std::string::npos);
}

TEST(Frame, Refusals)
{
    const Frames cases[] = {
        {"frame 1 again", ".frame 2\n.frame 1\n", "frame expression must be >2 (is:1)"},
        {"the current frame", ".frame 3\n.frame 3\n", "frame expression must be >3 (is:3)"},
        {"backwards", ".frame n-=1\n", "relative frame expressions must be positive"},
        {"backwards, written as a negative step", ".frame n+=-2\n",
         "relative frame expressions must be positive"},
        {"not a number", ".frame two\n", "Not an Integer: \"two\""},
        {"nothing to cut", ".frame 1 cut\n", "Can't cut, frame empty"},
        {"beyond what a history can count", ".frame 65536\n",
         "frame number 65536 too large (at most 65535 frames)"},
        {"far beyond", ".frame 2000000000\n", "frame number 2000000000 too large (at most 65535 frames)"},
        {"relative, beyond", ".frame 60000\n.frame n+=10000\n",
         "frame number 70000 too large (at most 65535 frames)"},
    };
    // The limit applies to the frame reached, not to the step: 60000 followed by n+=10000 is
    // refused as 70000, although each number alone is below 65535.
    for (const Frames &c : cases) {
        Listing l = compile(c.script);
        EXPECT_TRUE(l.failed) << c.what;
        EXPECT_EQ(scripted::message(l.err), c.timeline) << c.what;
    }
    inprocess::Outcome o = inprocess::run([] { s_frame(0, 0, "", 0); });
    EXPECT_EQ(scripted::message(o.err), "Illegal frame number");
}

TEST(Frame, TheLastFrameAHistoryCanCount)
{
    std::string b = bodies(".put b\n.frame 65535\n.jump b x=10\n");
    size_t showFrames = 0, moves = 0;
    // The search resumes one character on, not after the match, because neighbouring lines share a
    // newline: the one that ends a ShowFrame line also begins the next match. Skipping the whole
    // match would count every other ShowFrame in a run.
    for (size_t at = b.find("\n1 \n"); at != std::string::npos; at = b.find("\n1 \n", at + 1))
        showFrames++;
    // Tag 26 is PlaceObject2, and flags 05 mean a move with a matrix. The .put of b has no move
    // flag, so it is not counted.
    for (size_t at = b.find("\n26 05"); at != std::string::npos; at = b.find("\n26 05", at + 1))
        moves++;
    EXPECT_EQ(showFrames, 65535u);
    EXPECT_EQ(moves, 1u) << "one moving record, at the start of the last frame";
    size_t move = b.rfind("\n26 05");
    ASSERT_NE(move, std::string::npos);
    // move is at the newline before the record, so searching from move + 1 finds the newline that
    // ends it, and the tail starts there.
    EXPECT_EQ(b.substr(b.find('\n', move + 1)), "\n1 \n0 \n") << "then only the last ShowFrame and End";
}

TEST(Replay, LinearMoveOneRecordPerFrame)
{
    // Frame 1 to frame 11 is ten steps, so 2000 by 1000 twips gives 200 and 100 a frame. In m=
    // come the two scales in 16.16 fixed point, 65536 being 1, then the two skews, then the
    // position.
    EXPECT_EQ(timeline(".put b\n.frame 11\n.move b x=100 y=50\n"),
              "frames 11\nPlaceObject2 depth=1 id=1 name=b\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,200,100\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,400,200\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,600,300\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,800,400\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,1000,500\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,1200,600\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,1400,700\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,1600,800\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,1800,900\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,2000,1000\nShowFrame\n");
}

// Turning 90 degrees from frame 1 to 4 is 30 a frame: 56756 is cos 30 times 65536, and 32768 is
// sin 30. Frames 5 to 9 are bare ShowFrames. The .jump is not spread over the frames before it, so
// depth 1 has a single moving record.
TEST(Replay, OnlyFramesThatChange)
{
    // A jump at frame 10, and a change that ends at frame 4 and holds.
    EXPECT_EQ(
        timeline(".put b\n.put c=b\n.frame 4\n.change c rotate=90\n.frame 10\n.jump b x=10\n.frame 12\n"),
        "frames 12\nPlaceObject2 depth=1 id=1 name=b\nPlaceObject2 depth=2 id=1 name=c\n"
        "ShowFrame\n"
        "PlaceObject2 depth=2 move m=56756,56756,32768,-32767,0,0\nShowFrame\n"
        "PlaceObject2 depth=2 move m=32768,32768,56756,-56755,0,0\nShowFrame\n"
        "PlaceObject2 depth=2 move m=0,0,65536,-65535,0,0\nShowFrame\n"
        "ShowFrame\nShowFrame\nShowFrame\nShowFrame\nShowFrame\n"
        "PlaceObject2 depth=1 move m=65536,65536,0,0,200,0\nShowFrame\nShowFrame\nShowFrame\n");
}

// With a key in each frame, x goes 0, 200, 0 and the alpha multiplier 256, 128, 256. The key at
// frame 4 changes neither value, yet it still gets a full record.
TEST(Replay, BackToTheStartWritesTheIdentity)
{
    // Leaving out an identity matrix or a unit colour transform in a moving
    // record would keep the previous one in the player.
    EXPECT_EQ(timeline(".put b\n.frame 2\n.move b x=10\n.change b alpha=50%\n.frame 3\n.move b x=0\n"
                       ".change b alpha=100%\n.frame 4\n.change b alpha=+0\n"),
              "frames 4\nPlaceObject2 depth=1 id=1 name=b\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,200,0 cx=256,256,256,128/0,0,0,0\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,0 cx=256,256,256,256/0,0,0,0\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,0 cx=256,256,256,256/0,0,0,0\nShowFrame\n");
    // Without a colour transform ever set, moving records need none.
    EXPECT_EQ(timeline(".put b\n.frame 2\n.move b x=10\n"),
              "frames 2\nPlaceObject2 depth=1 id=1 name=b\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,200,0\nShowFrame\n");
    // A transform given at the placement counts.
    EXPECT_EQ(scripted::only(timeline(".put b alpha=50%\n.frame 2\n.change b alpha=100%\n"),
                             {"PlaceObject2 depth=1 move"}),
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,0 cx=256,256,256,256/0,0,0,0\n");
}

TEST(Replay, BlendModesSwitchAtTheirKey)
{
    // A blend mode has nothing in between, so frames 2 to 4 are bare and the switch comes whole at
    // frame 5. Number 3 is multiply and 4 is screen.
    EXPECT_EQ(timeline(".put b blend=multiply\n.frame 5\n.change b blend=screen\n.frame 6\n"),
              "frames 6\nPlaceObject3 depth=1 id=1 name=b blend=3\nShowFrame\nShowFrame\nShowFrame\n"
              "ShowFrame\nPlaceObject3 depth=1 move m=65536,65536,0,0,0,0 blend=4\nShowFrame\nShowFrame\n");
}

// The .move in frame 3 starts from the placement in frame 1, as the .change in frame 2 did not
// touch x. Frame 2 is therefore already at 10 twips, half of the 20 that x=1 asks for.
TEST(Replay, OncePlaceObject3AlwaysPlaceObject3)
{
    // Back to normal and to no filters: a PlaceObject2 could not say so.
    EXPECT_EQ(scripted::only(timeline(".blur soft blur=2\n.put b blend=add filter=soft\n.frame 2\n"
                                      ".change b blend=normal filter=no_filters\n.frame 3\n.move b x=1\n"),
                             {"PlaceObject"}),
              "PlaceObject3 depth=1 id=1 name=b filter=blur 2 2 1 blend=8\n"
              "PlaceObject3 depth=1 move m=65536,65536,0,0,10,0 blend=1\n"
              "PlaceObject3 depth=1 move m=65536,65536,0,0,20,0 blend=1\n");
    // The listing prints nothing for an empty filter list, so the count byte of zero has to be
    // looked for in the raw body.
    std::string b = bodies(".blur soft blur=2\n.put b blend=add filter=soft\n.frame 2\n"
                           ".change b blend=normal filter=no_filters\n");
    // move | matrix, filters | blend, depth 1, the identity matrix, no filters, normal
    EXPECT_NE(b.find("70 05030100000001\n"), std::string::npos) << b;
}

TEST(Replay, FiltersAnimate)
{
    // Halfway, at frame 2, the blur is (2+6)/2 = 4 and the passes are (1+3)/2 = 2, as a blur
    // without passes has one.
    EXPECT_EQ(scripted::only(timeline(".blur a blur=2\n.blur c blur=6 passes=3\n.put b filter=a\n.frame 3\n"
                                      ".change b filter=c\n"),
                             {"PlaceObject"}),
              "PlaceObject3 depth=1 id=1 name=b filter=blur 2 2 1\n"
              "PlaceObject3 depth=1 move m=65536,65536,0,0,0,0 filter=blur 4 4 2 blend=1\n"
              "PlaceObject3 depth=1 move m=65536,65536,0,0,0,0 filter=blur 6 6 3 blend=1\n");
}

TEST(Replay, ColourTransformsAndEasing)
{
    // Multipliers are in 256ths and stand before the slash, addends after it, both in the order
    // red, green, blue, alpha. At 1/16 of the way alpha is 256 - 16 = 240, and red is -255/16 =
    // -15.9, rounded to -16.
    EXPECT_EQ(scripted::only(timeline(".put b\n.frame 5\n.change b red=-255 alpha=0% interpolation=quadIn\n"),
                             {"PlaceObject2 depth=1 move"}),
              // quadIn at 1/4, 2/4, 3/4: 1/16, 4/16, 9/16 of the way
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,0 cx=256,256,256,240/-16,0,0,0\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,0 cx=256,256,256,192/-64,0,0,0\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,0 cx=256,256,256,112/-143,0,0,0\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,0 cx=256,256,256,0/-255,0,0,0\n");
}

// Negative y is up. The sweep has four steps of 45 degrees: at the first, x is (100 - 70.71) * 20
// = 586 and y is -70.71 * 20 = -1414. In the smooth move a straight path would be at 1000 in frame
// 2; 1250 comes from slowing down toward frame 3.
TEST(Replay, SweepAndSmoothMove)
{
    // Half a circle over the top, clockwise, centre (100, 0) pixels.
    EXPECT_EQ(scripted::only(timeline(".put b\n.frame 5\n.sweep b x=200 y=0 r=100 dir=clockwise\n"),
                             {"PlaceObject2 depth=1 move"}),
              "PlaceObject2 depth=1 move m=65536,65536,0,0,586,-1414\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,2000,-2000\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,3414,-1414\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,4000,0\n");
    // Up to 100 pixels at frame 3 and back by frame 5, flat at the top.
    EXPECT_EQ(scripted::only(timeline(".put b\n.frame 3\n.smove b x=100\n.frame 5\n.smove b x=0\n"),
                             {"PlaceObject2 depth=1 move"}),
              "PlaceObject2 depth=1 move m=65536,65536,0,0,1250,0\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,2000,0\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,1250,0\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,0\n");
}

TEST(Replay, FixedAlignmentTurnsWithTheMotion)
{
    // Down, then right: the box keeps its rotation of 30 degrees to the
    // direction of motion, so it turns by -90 degrees at the corner.
    std::string t = scripted::only(timeline(".put b rotate=30\n.toggle b fixed_alignment=on\n.frame 3\n"
                                            ".move b x=0 y=100\n.frame 5\n.move b x=100\n"),
                                   {"PlaceObject2 depth=1 move"});
    // The record at the corner itself, in frame 3, still has the old rotation; the turn first
    // shows in frame 4. The motion goes from 90 degrees (down) to 0 (right), so 30 becomes -60,
    // which is 300.
    EXPECT_EQ(t,
              // cos 30 = 0.866025, sin 30 = 0.5; then 300 degrees
              "PlaceObject2 depth=1 move m=56756,56756,32768,-32767,0,1000\n"
              "PlaceObject2 depth=1 move m=56756,56756,32768,-32767,0,2000\n"
              "PlaceObject2 depth=1 move m=32768,32768,-56755,56756,1000,2000\n"
              "PlaceObject2 depth=1 move m=32768,32768,-56755,56756,2000,2000\n");
}

TEST(Replay, DeleteWritesTheHistoryFirst)
{
    // The moving record of frame 3 must stand before RemoveObject2, since a move needs an object
    // at its depth. The name b can be used again after the .del, but the new instance gets depth
    // 2.
    EXPECT_EQ(timeline(".put b\n.frame 3\n.move b x=10\n.del b\n.frame 4\n.put b\n"),
              "frames 4\nPlaceObject2 depth=1 id=1 name=b\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,100,0\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,200,0\nRemoveObject2 depth=1\nShowFrame\n"
              "PlaceObject2 depth=2 id=1 name=b\nShowFrame\n");
}

TEST(Replay, AChangeInThePlacementFrame)
{
    // The frame of the .put shows the values that the frames after it start
    // from, at the end of the movie and at a .del alike.
    EXPECT_EQ(timeline(".frame 2\n.put b\n.jump b x=10\n.frame 3\n.move b x=20\n"),
              "frames 3\nShowFrame\nPlaceObject2 depth=1 id=1 name=b\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,200,0\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,400,0\nShowFrame\n");
    EXPECT_EQ(timeline(".put b\n.change b rotate=90\n.frame 2\n.del b\n"),
              "frames 2\nPlaceObject2 depth=1 id=1 name=b\n"
              "PlaceObject2 depth=1 move m=0,0,65536,-65535,0,0\nShowFrame\n"
              "RemoveObject2 depth=1\nShowFrame\n");
}

TEST(Replay, InsideASprite)
{
    // The sprite counts its own three frames and starts again at depth 1. The replay of b goes
    // inside it, that of s to the main timeline.
    EXPECT_EQ(timeline(".sprite s\n.put b\n.frame 3\n.move b x=10\n.end\n.put s\n.frame 2\n.move s y=5\n"),
              "frames 2\nDefineSprite id=2 frames=3\n"
              "  PlaceObject2 depth=1 id=1 name=b\n  ShowFrame\n"
              "  PlaceObject2 depth=1 move m=65536,65536,0,0,100,0\n  ShowFrame\n"
              "  PlaceObject2 depth=1 move m=65536,65536,0,0,200,0\n  ShowFrame\n"
              "PlaceObject2 depth=1 id=2 name=s\nShowFrame\n"
              "PlaceObject2 depth=1 move m=65536,65536,0,0,0,100\nShowFrame\n");
}

TEST(Replay, ManyInstancesKeepTheirOrderInEachFrame)
{
    // Each replay puts its records right after the ShowFrame before them, so
    // that within a frame the later replay comes first.
    std::string t = scripted::only(timeline(".put p=b\n.put q=b\n.frame 3\n.move p x=20\n.move q y=20\n"),
                                   {"PlaceObject2", "ShowFrame"});
    // Either order is accepted, as the records are at different depths. Each alternative still
    // requires the same order in both frames, and each record in its own frame.
    EXPECT_TRUE(t == "PlaceObject2 depth=1 id=1 name=p\nPlaceObject2 depth=2 id=1 name=q\nShowFrame\n"
                     "PlaceObject2 depth=2 move m=65536,65536,0,0,0,200\n"
                     "PlaceObject2 depth=1 move m=65536,65536,0,0,200,0\nShowFrame\n"
                     "PlaceObject2 depth=2 move m=65536,65536,0,0,0,400\n"
                     "PlaceObject2 depth=1 move m=65536,65536,0,0,400,0\nShowFrame\n" ||
                t == "PlaceObject2 depth=1 id=1 name=p\nPlaceObject2 depth=2 id=1 name=q\nShowFrame\n"
                     "PlaceObject2 depth=1 move m=65536,65536,0,0,200,0\n"
                     "PlaceObject2 depth=2 move m=65536,65536,0,0,0,200\nShowFrame\n"
                     "PlaceObject2 depth=1 move m=65536,65536,0,0,400,0\n"
                     "PlaceObject2 depth=2 move m=65536,65536,0,0,0,400\nShowFrame\n")
        << t;
}

// Every tag of the open movie, those in packed tags one by one: its code and
// body.
std::string openTags()
{
    std::string out;
    char hex[3];
    auto line = [&](int id, const U8 *body, U32 len) {
        out += std::to_string(id) + " ";
        for (U32 i = 0; i < len; i++) {
            snprintf(hex, sizeof hex, "%02x", body[i]);
            out += hex;
        }
        out += "\n";
    };
    for (Tag *t = currentMovie()->firstTag; t; t = t->next) {
        // A packed tag holds several tags in file form, one after another. Listing them singly
        // makes two movies comparable even if their tags are grouped differently.
        if (t->id != TAG_PACKED) {
            line(t->id, t->data, t->len);
            continue;
        }
        for (U32 at = 0; at < t->len;) {
            // The header is a little-endian word with the code in the upper ten bits and the
            // length in the lower six: bytes c3 0a are 0x0ac3, code 43 with a body of 3 bytes.
            U16 code = static_cast<U16>(t->data[at] | t->data[at + 1] << 8);
            U32 len = code & 63, head = 2;
            // 63 marks the long form: the real length follows in four bytes, so the header takes
            // 6. The memcpy reads it without regard to alignment, in the byte order of the host.
            if (len == 63) {
                memcpy(&len, t->data + at + 2, 4);
                head = 6;
            }
            line(code >> 6, t->data + at + head, len);
            at += head + len;
        }
    }
    return out;
}

TEST(Replay, AllAtOnceAsOneAfterAnother)
{
    const std::string script = kHead + ".put p=b\n.put q=b x=10\n.frame 3\n.put r=b alpha=50%\n.move p x=20\n"
                                       ".frame 6\n.move q y=20\n.change r alpha=100%\n.jump p rotate=45\n"
                                       ".frame 8\n.put s=b blend=add\n.change p scale=150%\n.frame 12\n"
                                       ".move s x=30\n.sweep q x=50 y=50 r=40\n.frame 13\n"
                                       // ends the arguments of the last command; the movie stays open
                                       ".sprite end_of_script\n.end\n";
    std::string each, all;
    testutil::TempDir dir;
    // Replaying adds tags to the open movie, so each way of writing gets a fresh run of the same
    // script, and its tags are read before finish().
    for (bool batch : {false, true}) {
        scripted::Run r = scripted::run(script, dir.file("out.swf"));
        ASSERT_FALSE(r.failed) << r.err;
        ASSERT_EQ(dict_count(&instances), 4);
        if (batch) {
            writeInstances(&instances);
            all = openTags();
        } else {
            dict_foreach_value(&instances, [](void *i) { writeInstance(static_cast<Instance *>(i)); });
            each = openTags();
        }
        scripted::finish();
    }
    EXPECT_EQ(all, each);
    // Guards against two listings that agree because both are empty or cut short.
    EXPECT_GT(std::count(all.begin(), all.end(), '\n'), 40);
}

TEST(Stage, AutocropCoversEveryReplayedFrame)
{
    testutil::TempDir dir;
    // No single frame covers the expected rectangle: left and top come from frame 1 (5 pixels, 100
    // twips), the right edge from frame 3 (100 + 10 pixels, 2200) and the bottom from frame 5 (40
    // + 10 pixels, 1000).
    scripted::Run r =
        scripted::compile(dir, ".flash bbox=autocrop export=0\n.box b 10 10 red\n.put b x=5 y=5\n"
                               ".frame 3\n.move b x=100\n.frame 5\n.move b x=50 y=40\n.end\n");
    ASSERT_FALSE(r.failed) << r.err;
    testutil::RunResult c =
        testutil::run_tool("/tests/tools/swfcheck.py", {"--rect", "100,2200,100,1000", dir.file("out.swf")});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
}

} // namespace
