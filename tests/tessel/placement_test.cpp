// The placement and animation commands: what their arguments become (the
// first placement record as yaswfp reads it, and the keys recorded in the
// instance's history), their refusals and warnings, and clips.
#include <gtest/gtest.h>
#include <string>

#include "tessel/history.h"
#include "tessel/placement.h"
#include "tests/tessel/scripted.h"

namespace
{

// A 100 x 50 pixel box b on a version-8 stage.
const std::string kHead = ".flash bbox=400x400 version=8 export=0\n.box b 100 50 red\n";

// Compiles head, script and a closing .end, and returns the placement, removal and frame tags of
// the movie, one to a line. A script that fails is reported here with the text of r.err, and the
// empty string returned then makes the caller's comparison fail as well.
std::string placements(const std::string &script, const std::string &head = kHead)
{
    testutil::TempDir dir;
    scripted::Run r = scripted::compile(dir, head + script + ".end\n");
    EXPECT_FALSE(r.failed) << r.err;
    // EXPECT_FALSE does not leave the function, so without this return the code would go on to
    // read an out.swf that a refused script does not leave behind.
    if (r.failed)
        return "";
    // The names also select the numbered variants: PlaceObject lets PlaceObject2 and PlaceObject3
    // through, and RemoveObject lets RemoveObject2 through.
    return scripted::only(scripted::tags(dir.file("out.swf")), {"PlaceObject", "RemoveObject", "ShowFrame"});
}

// In a record, m holds the x and y scale, two skew terms and the translation: the first four in
// 65536ths, the last two in twips, 20 to a pixel. cx holds the multipliers of red, green, blue and
// alpha in 256ths and, after the slash, the amounts added to them. Either part is absent when it
// would change nothing.
struct Placed {
    const char *what;
    const char *script;
    const char *record; // the first placement record
};

// Without the form i=b the instance takes the name of its character, which is why most rows end in
// name=b. Every row is the first placement of its movie, so depth and id are 1 throughout and a
// difference comes from the arguments alone.
TEST(Put, ArgumentsBecomeThePlacementRecord)
{
    // The box is 2000 x 1000 twips, so its centre is (1000, 500). For x=100 y=100, which is (2000,
    // 2000), the upright box moves by (1000, 1500); turned by 90 degrees it moves by 2000 + 499.99
    // and 2000 - 1000, stored as (2500, 1000). scalex=200 is a width: 200 / 100 = 2, or 131072.
    // Luminance scales the added amount too: +20 at 50% is stored as 10. A scale of 20000 would
    // need 1310720000, so it is held to 1073741823, and x to the negative of that.
    const Placed cases[] = {
        {"identity: no matrix, no colour transform", ".put b\n", "PlaceObject2 depth=1 id=1 name=b"},
        {"instance and character", ".put i=b x=10 y=20\n",
         "PlaceObject2 depth=1 id=1 m=65536,65536,0,0,200,400 name=i"},
        {"scale in percent", ".put b scale=50%\n", "PlaceObject2 depth=1 id=1 m=32768,32768,0,0,0,0 name=b"},
        {"a new width in pixels", ".put b scalex=200\n",
         "PlaceObject2 depth=1 id=1 m=131072,65536,0,0,0,0 name=b"},
        {"height in percent", ".put b scaley=150%\n",
         "PlaceObject2 depth=1 id=1 m=65536,98304,0,0,0,0 name=b"},
        // cos and sin of 90 degrees: the terms rounded as (int)(v x 65536 + 0.5).
        {"rotation", ".put b rotate=90\n", "PlaceObject2 depth=1 id=1 m=0,0,65536,-65535,0,0 name=b"},
        // 2 x cos 45 = 1.41421354 (as float) -> 92681.9 + 0.5
        {"rotation and scale", ".put b rotate=45 scale=200%\n",
         "PlaceObject2 depth=1 id=1 m=92682,92682,92682,-92681,0,0 name=b"},
        {"shear", ".put b shear=1\n", "PlaceObject2 depth=1 id=1 m=65536,65536,0,65536,0,0 name=b"},
        {"pin at an anchor lands on (x, y)", ".put b x=100 y=100 pin=center\n",
         "PlaceObject2 depth=1 id=1 m=65536,65536,0,0,1000,1500 name=b"},
        // The pin (1000, 500) turned by the terms as written, to
        // (-499.99, 1000), and the translation rounded to the nearest twip.
        {"pin turned with the box", ".put b x=100 y=100 pin=center rotate=90\n",
         "PlaceObject2 depth=1 id=1 m=0,0,65536,-65535,2500,1000 name=b"},
        // 180 degrees: both terms -65535, the pin turned to (-999.98, -499.99).
        {"pin turned half round", ".put b x=100 y=100 pin=center rotate=180\n",
         "PlaceObject2 depth=1 id=1 m=-65535,-65535,0,0,3000,2500 name=b"},
        {"pin as a point", ".put b x=10 pin=(10,5)\n",
         "PlaceObject2 depth=1 id=1 m=65536,65536,0,0,0,-100 name=b"},
        {"pin as a named point", ".point p 50 0\n.put b pin=p\n",
         "PlaceObject2 depth=1 id=1 m=65536,65536,0,0,-1000,0 name=b"},
        {"pivot has no effect", ".put b pivot=center\n", "PlaceObject2 depth=1 id=1 name=b"},
        {"luminance on red, green and blue only", ".put b luminance=50%\n",
         "PlaceObject2 depth=1 id=1 cx=128,128,128,256/0,0,0,0 name=b"},
        {"a channel and luminance", ".put b luminance=50% red=+20\n",
         "PlaceObject2 depth=1 id=1 cx=128,128,128,256/10,0,0,0 name=b"},
        {"alpha is not touched by luminance", ".put b luminance=200% alpha=50%\n",
         "PlaceObject2 depth=1 id=1 cx=512,512,512,128/0,0,0,0 name=b"},
        {"colour expressions", ".put b red=1.5-10 green=-20 blue=0%\n",
         "PlaceObject2 depth=1 id=1 cx=384,256,0,256/-10,-20,0,0 name=b"},
        {"all multipliers zero is not the unit transform", ".put b red=0% green=0% blue=0% alpha=0%\n",
         "PlaceObject2 depth=1 id=1 cx=0,0,0,0/0,0,0,0 name=b"},
        {"a scale beyond what the record holds is held to its largest value",
         ".put b scale=2000000% x=-60000000\n",
         "PlaceObject2 depth=1 id=1 m=1073741823,1073741823,0,0,-1073741823,0 name=b"},
        {"scale 0 is not the identity", ".put b scale=0%\n",
         "PlaceObject2 depth=1 id=1 m=0,0,0,0,0,0 name=b"},
        {"the bare word leaves out the name", ".put b noinstancename\n", "PlaceObject2 depth=1 id=1"},
        {"any other value keeps it", ".put b noinstancename=yes\n", "PlaceObject2 depth=1 id=1 name=b"},
        {"a blend mode makes a PlaceObject3", ".put b blend=substract\n",
         "PlaceObject3 depth=1 id=1 name=b blend=9"},
        {"normal is no blend mode", ".put b blend=normal\n", "PlaceObject2 depth=1 id=1 name=b"},
        {"filters make a PlaceObject3", ".blur soft blur=4\n.put b filter=soft\n",
         "PlaceObject3 depth=1 id=1 name=b filter=blur 4 4 1"},
        {"no_filters is none", ".put b filter=no_filters\n", "PlaceObject2 depth=1 id=1 name=b"},
    };
    for (const Placed &c : cases) {
        std::string got = placements(c.script);
        // The part up to the first line break is the first placement. An empty result has no
        // break, so find returns npos, substr returns the whole empty string, and the case fails
        // under its own name.
        EXPECT_EQ(got.substr(0, got.find('\n')), c.record) << c.what;
    }
}

// .del makes the name a free for another .put but does not give back depth 1: the second a goes to
// depth 3, above c. Depths are handed out in the order of the .put commands, and the removal names
// the old depth.
TEST(Put, DepthsFollowThePlacements)
{
    EXPECT_EQ(placements(".put a=b\n.put c=b\n.del a\n.put a=b\n"),
              "PlaceObject2 depth=1 id=1 name=a\nPlaceObject2 depth=2 id=1 name=c\nRemoveObject2 depth=1\n"
              "PlaceObject2 depth=3 id=1 name=a\nShowFrame\n");
}

struct Refused {
    const char *what;
    const char *script;
    const char *message;
};

// A refusal is three things together: the run fails, the message is exactly the one listed, and no
// out.swf exists afterwards. A change to the wording of a message therefore has to be made here
// too.
TEST(Placement, Refusals)
{
    // The sweep rows sit at the limits of its geometry. A radius of 0.04 pixels is 0.8 twips, less
    // than one, and counts as 0. From x=0 to x=100 is 100 pixels, but a circle of radius 10 spans
    // at most 20, so no arc can join the two points. Changing, moving or toggling needs a .put
    // first, so those rows name an instance q that was not placed.
    const Refused cases[] = {
        {"relative x at .put", ".put b x+=10\n",
         "relative x values not allowed for initial put or startclip"},
        {"relative y at .startclip", ".startclip b y-=10\n",
         "relative y values not allowed for initial put or startclip"},
        {"scale with scalex", ".put b scale=50% scalex=20\n", "scalex/scaley and scale cannot both be set"},
        {"scale with scaley", ".put b scale=50% scaley=20\n", "scalex/scaley and scale cannot both be set"},
        {"blend names are exact", ".put b blend=subtract\n", "unknown blend mode: 'subtract'"},
        {"unknown character", ".put q\n", "character q not known (in .put q=q)"},
        {"unknown character for a named instance", ".put i=q\n", "character q not known (in .put i=q)"},
        {"unknown clip character", ".startclip q\n", "character q not known"},
        {"a name twice", ".put b\n.put b\n", "object b defined twice"},
        {"changing what is not there", ".change q x=1\n", "instance 'q' unknown(10)"},
        {"moving what is not there", ".move q x=1\n", "instance 'q' unknown(10)"},
        {"toggling what is not there", ".toggle q fixed_alignment=on\n", "instance q not known"},
        {"deleting what is not there", ".del q\n", "instance q not known"},
        {"unknown easing", ".put b\n.frame 2\n.change b alpha=50% interpolation=wobble\n",
         "unkown interpolation wobble"},
        {"unknown easing of a move", ".put b\n.frame 2\n.move b x=5 interpolation=wobble\n",
         "unkown interpolation wobble"},
        {"sweep radius", ".put b\n.frame 2\n.sweep b x=10 y=0 r=0\n",
         "sweep not possible: radius must be greater than 0."},
        {"sweep radius below a twip", ".put b\n.frame 2\n.sweep b x=10 y=0 r=0.04\n",
         "sweep not possible: radius must be greater than 0."},
        {"sweep direction", ".put b\n.frame 2\n.sweep b x=10 y=0 r=10 dir=left\n",
         "invalid value for the dir parameter: left"},
        {"sweep to where it is", ".put b x=10\n.frame 2\n.sweep b x=10 r=10\n",
         "sweep not possible: startpoint and endpoint must not be equal"},
        {"sweep too wide", ".put b\n.frame 2\n.sweep b x=100 r=10\n",
         "sweep not possible: radius is to small"},
        {"toggle value", ".put b\n.toggle b fixed_alignment=yes\n",
         "values for toggle must be \"on\" or \"off\". yes is not legal."},
        {"unknown filter", ".put b filter=soft\n", "unknown filter soft"},
    };
    for (const Refused &c : cases) {
        // A fresh directory for each case keeps a file written by one script from being taken for
        // the output of the next.
        testutil::TempDir dir;
        scripted::Run r = scripted::compile(dir, kHead + c.script + ".end\n");
        EXPECT_TRUE(r.failed) << c.what;
        EXPECT_EQ(scripted::message(r.err), c.message) << c.what;
        EXPECT_FALSE(testutil::file_exists(dir.file("out.swf"))) << c.what;
    }
}

// head and script are plain pointers, so the strings they point into have to outlive the table.
struct Warned {
    const char *what;
    const char *head;
    const char *script;
    const char *warning; // empty: none
};

TEST(Placement, Warnings)
{
    // These two strings are named variables because the table keeps their c_str() pointers; a
    // temporary would be gone before the loop reads it. They differ in the version alone, which
    // decides whether blend modes and filters are warned about.
    const std::string v6 = ".flash bbox=400x400 version=6 export=0\n.box b 100 50 red\n";
    const std::string v8 = kHead;
    const Warned cases[] = {
        {"blend modes before version 8", v6.c_str(), ".put b blend=multiply\n",
         "blendmodes only supported for flash version>=8"},
        {"filters before version 8", v6.c_str(), ".put b filter=no_blur\n",
         "filters only supported for flash version>=8"},
        {"both: the blend mode is named", v6.c_str(), ".put b filter=no_blur blend=add\n",
         "blendmodes only supported for flash version>=8"},
        {"version 8 has both", v8.c_str(), ".put b filter=no_blur blend=add\n", ""},
        {".change in frame 1", v8.c_str(), ".put b\n.change b alpha=50%\n",
         "change commands in frame 1 will be ignored, please use the put command to set object parameters"},
        {".change of a position", v8.c_str(), ".put b\n.frame 2\n.change b y=4\n",
         "As of version 0.8.2 using the .change command to modify an object's position on the stage is "
         "considered deprecated. Future versions may consider x and y parameters for the .change command to "
         "be illegal; please use the .move command."},
        {".move is the way", v8.c_str(), ".put b\n.frame 2\n.move b y=4\n", ""},
        {".jump of a position", v8.c_str(), ".put b\n.frame 2\n.jump b y=4\n", ""},
        // Accepted, without effect, and said so.
        {"pivot", v8.c_str(), ".put b pivot=center\n",
         "pivot=center is ignored: pivot has no effect (pin sets the point of the character that lands on x, "
         "y)"},
        {"ratio", v8.c_str(), ".put b\n.frame 2\n.change b ratio=3\n",
         "ratio=3 is ignored: ratio has no effect"},
        {"above", v8.c_str(), ".put b\n.frame 2\n.jump b above=x\n",
         "above=x is ignored: above has no effect"},
        {"below, in a button", v8.c_str(), ".button k\n.show b below=y\n.end\n",
         "below=y is ignored: below has no effect"},
    };
    // A warning does not stop the script: each case has to compile, whatever it prints.
    for (const Warned &c : cases) {
        testutil::TempDir dir;
        scripted::Run r = scripted::compile(dir, std::string(c.head) + c.script + ".end\n");
        EXPECT_FALSE(r.failed) << c.what << r.err;
        // A listed warning has to appear with its prefix and its line end, so text added after it
        // fails the case, while other warnings beside it are allowed. An empty one is stricter: no
        // warning may appear at all.
        if (*c.warning)
            EXPECT_NE(r.err.find(std::string("warning- ") + c.warning + "\n"), std::string::npos)
                << c.what << "\n"
                << r.err;
        else
            EXPECT_EQ(r.err.find("warning- "), std::string::npos) << c.what << "\n" << r.err;
    }
}

// The keys a command records, looked at while the movie is still open.
class Recorded : public testing::Test
{
  protected:
    // Runs after the test body even when an assertion ended it early. The tests look at instances,
    // stack and currentdepth, which are shared by the whole process, so the movie left open by
    // run() has to be closed before another test starts its own.
    void TearDown() override { scripted::finish(); }

    // A command reads its arguments up to the next command: an empty sprite
    // ends the last one and leaves the movie open.
    void run(const std::string &script, const std::string &head = kHead)
    {
        // The .end here closes the sprite and not the .flash, so the instances and their histories
        // can still be looked up. Compare placements(), which adds the .end that closes the movie.
        scripted::Run r = scripted::run(head + script + ".sprite end_of_script\n.end\n", dir.file("out.swf"));
        // A failed ASSERT leaves run() but not the test that called it, so the expectations after
        // the call are still evaluated.
        ASSERT_FALSE(r.failed) << r.err;
    }
    // The lookup goes by instance name, not by character: after .startclip c=b the history is
    // found under c. A missing name is reported and gives a null history.
    History *history(const char *name)
    {
        Instance *i = static_cast<Instance *>(dict_lookup(&instances, name));
        EXPECT_NE(i, nullptr) << name;
        return i ? i->history : nullptr;
    }
    // "function@frame=value ..." of a key's list.
    std::string keys(const char *name, const char *key)
    {
        // Frames in keys count from 0, so .frame 5 shows as @4 and a .put in the first frame as
        // @0. The function is 1 for the starting value, 2 for .change and .move, 3 for .schange, 4
        // for .sweep and 5 for values that switch at once, such as those of .jump and .toggle.
        std::string s;
        for (TimelineState *k = history_list(history(name), key); k; k = k->next) {
            char buf[64];
            snprintf(buf, sizeof buf, "%s%d@%d=%g", s.empty() ? "" : " ", k->function, k->frame,
                     static_cast<double>(k->value));
            s += buf;
        }
        return s;
    }

    // A member and not a local of run(), so that the directory is still there when TearDown
    // finishes the movie begun in it.
    testutil::TempDir dir;
};

TEST_F(Recorded, RelativeValuesCountFromThePut)
{
    // Without change-sets-all, += adds to the value of the .put and not to the latest one: x
    // starts at 200 twips, is moved to 1000, and x+=10 then gives 200 + 200 = 400.
    run(".put b x=10 rotate=5\n.frame 5\n.move b x=50\n.frame 10\n.move b x+=10\n.change b rotate+=10 "
        "alpha=50%\n");
    EXPECT_EQ(keys("b", "x"), "1@0=200 2@4=1000 2@9=400") << "the .put x plus 10 pixels";
    EXPECT_EQ(keys("b", "rotate"), "1@0=5 2@9=15");
    EXPECT_EQ(keys("b", "cxform.a0"), "1@0=256 2@9=128");
    // Giving alpha records both its halves, the multiplier a0 and the added amount a1, even though
    // 50% leaves the second at 0.
    EXPECT_EQ(keys("b", "cxform.a1"), "1@0=0 2@9=0");
    EXPECT_EQ(keys("b", "cxform.r0"), "1@0=256") << "only what was given";
    EXPECT_EQ(keys("b", "y"), "1@0=0");
}

TEST_F(Recorded, ChangeSetsAllCountsFromTheCurrentValues)
{
    // The same moves as in the test before now give 1000 + 200 = 1200, as += starts from the value
    // at that moment. The .jump names alpha alone, yet it also writes an x key, with its own
    // function 5 and the unchanged 1200.
    run(".put b x=10\n.frame 5\n.move b x=50\n.frame 10\n.move b x+=10\n.frame 11\n.jump b alpha=50%\n",
        ".flash bbox=400x400 version=8 export=0 change-sets-all=yes\n.box b 100 50 red\n");
    EXPECT_EQ(keys("b", "x"), "1@0=200 2@4=1000 2@9=1200 5@10=1200");
    EXPECT_EQ(keys("b", "cxform.r0"), "1@0=256 2@4=256 2@9=256 5@10=256") << "every parameter, every time";
    EXPECT_EQ(keys("b", "cxform.a0"), "1@0=256 2@4=256 2@9=256 5@10=128");
}

TEST_F(Recorded, ChangeSetsAllTakesTheRotationGivenNotTheAlignedOne)
{
    // Aligned to its motion down, the box shows the direction of that motion
    // (90 degrees) added to its rotation; a change of its alpha records the
    // rotation it was given, or the replay would add the direction twice.
    run(".put b rotate=10\n.toggle b fixed_alignment=on\n.frame 5\n.move b y=100\n.frame 6\n"
        ".change b alpha=50%\n.change b rotate+=5\n",
        ".flash bbox=400x400 version=8 export=0 change-sets-all=yes\n.box b 100 50 red\n");
    // The aligned angle would be 10 + 90 = 100; the key holds 10, and rotate+=5 counts on from
    // that to 15. Two commands in one frame leave two keys with the same frame, in script order.
    EXPECT_EQ(keys("b", "rotate"), "1@0=10 2@4=10 2@5=10 2@5=15");
}

TEST_F(Recorded, KindsOfKeys)
{
    // The commands up to the first .toggle share frame 5, so the keys differ by the kind of
    // command and not by time. The sweep is just possible: 40 pixels is exactly twice its radius
    // of 20.
    run(".put b\n.frame 5\n.schange b alpha=50%\n.jump b rotate=90\n.change b scale=200% pin=center "
        "blend=screen\n.sweep b x=40 y=0 r=20\n.toggle b fixed_alignment=on\n.frame 6\n"
        ".toggle b fixed_alignment=off\n");
    EXPECT_EQ(keys("b", "cxform.a0"), "1@0=256 3@4=128") << ".schange records a smooth change of alpha only";
    EXPECT_EQ(keys("b", "cxform.r0"), "1@0=256");
    EXPECT_EQ(keys("b", "rotate"), "1@0=0 5@4=90");
    EXPECT_EQ(keys("b", "scalex"), "1@0=1 2@4=2");
    EXPECT_EQ(keys("b", "scaley"), "1@0=1 2@4=2");
    // The centre is taken in the box's own twips, (1000, 500), and is not doubled by the
    // scale=200% given in the same command.
    EXPECT_EQ(keys("b", "pin.x"), "1@0=0 2@4=1000");
    EXPECT_EQ(keys("b", "pin.y"), "1@0=0 2@4=500");
    EXPECT_EQ(keys("b", "blendmode"), "1@0=0 5@4=4") << "blend modes switch at their key";
    EXPECT_EQ(keys("b", "x"), "1@0=0 4@4=800");
    EXPECT_EQ(keys("b", "y"), "1@0=0 4@4=0");
    // Switching fixed_alignment on sets the flags to 1 and switching it off returns them to 0,
    // both as steps.
    EXPECT_EQ(keys("b", "flags"), "1@0=0 5@4=1 5@5=0");
    EXPECT_EQ(keys("b", "pivot.x"), "1@0=0");
}

TEST_F(Recorded, StartClipOpensABlockUntilItsEnd)
{
    run(".startclip c=b x=5\n.put d=b\n.put e=b\n");
    // An assertion and not an expectation, because stack[1] is read next and holds the clip only
    // if two blocks are open. The sprite added by run() has been closed again and does not count.
    ASSERT_EQ(stackpos, 2);
    EXPECT_EQ(stack[1].type, BLOCK_CLIP);
    // The block keeps the very tag that placed c. The clip depth belongs in that record but is not
    // known until the .end, when the instances inside have been counted.
    EXPECT_EQ(stack[1].tag, history("c")->firstTag);
    // c, d and e took depths 1 to 3, so 4 is the next one free.
    EXPECT_EQ(currentdepth, 4);
    EXPECT_EQ(keys("c", "x"), "1@0=100");
}

// The clip uses up a depth of its own: c is at 1, d and e at 2 and 3, clip=4 closes the range, and
// f starts at 5 and so lies outside the mask.
TEST(Clip, DepthOneAboveTheLastInstanceInside)
{
    EXPECT_EQ(placements(".startclip c=b x=5\n.put d=b\n.put e=b\n.end\n.put f=b\n"),
              "PlaceObject2 depth=1 id=1 m=65536,65536,0,0,100,0 name=c clip=4\n"
              "PlaceObject2 depth=2 id=1 name=d\nPlaceObject2 depth=3 id=1 name=e\n"
              "PlaceObject2 depth=5 id=1 name=f\nShowFrame\n");
}

// With d at depth 2 the clip depth is 3; an empty clip, as in the last row, gets 2, one above the
// mask itself. Scale 0 must be written out as a matrix of zeros, whereas a true identity may be
// absent.
TEST(Clip, AMaskOfScaleZeroStartsAsNothing)
{
    // Without its matrix the mask would be placed at full size, and the
    // first frame would show everything it is to reveal.
    const Placed cases[] = {
        {"scale 0 at the origin", ".startclip c=b scale=0%\n.put d=b\n.end\n",
         "PlaceObject2 depth=1 id=1 m=0,0,0,0,0,0 name=c clip=3"},
        {"the identity is still left out", ".startclip c=b\n.put d=b\n.end\n",
         "PlaceObject2 depth=1 id=1 name=c clip=3"},
        {"with a colour transform", ".startclip c=b alpha=50% x=1\n.end\n",
         "PlaceObject2 depth=1 id=1 m=65536,65536,0,0,20,0 cx=256,256,256,128/0,0,0,0 name=c clip=2"},
    };
    for (const Placed &c : cases) {
        std::string got = placements(c.script);
        EXPECT_EQ(got.substr(0, got.find('\n')), c.record) << c.what;
    }
}

} // namespace
