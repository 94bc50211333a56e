// The movie model inside the test process: ids, the block stack, the
// built-ins, character registration, cut points and the clean-up after a
// script error. Written movies are read back with yaswfp.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "tessel/commands.h"
#include "tessel/movie.h"
#include "tessel/values.h"
#include "tests/support/testutil.h"
#include "tests/tessel/inprocess.h"

namespace
{

using inprocess::error;

// Runs the checker script through the Python interpreter, with the expectations as options and the
// movie path as the last argument. A mismatch shows only in the returned status, so callers have
// to test it and print out and err to learn the reason.
testutil::RunResult swfcheck(const std::string &path, const std::vector<std::string> &expect)
{
    std::vector<std::string> argv = {testutil::python(), testutil::source_dir() + "/tests/tools/swfcheck.py"};
    argv.insert(argv.end(), expect.begin(), expect.end());
    argv.push_back(path);
    return testutil::run(argv);
}

// Opens a movie on the global block stack. It stays open until s_end() writes it or a script error
// releases it, so a test has to bring about one of the two before another movie is opened. Exports
// are off so that named sprites add no name tags to the lists expected below.
void openMovie(const std::string &path)
{
    do_exports = 0;
    // The rectangle is in twips, 2000 being 100 pixels, and the rate is 8.8 fixed point, so 50 *
    // 256 means 50 frames a second. Alpha comes first in the colour: {255, 1, 2, 3} is the opaque
    // 010203 that ErrorReleasesOpenBlocks looks for.
    s_swf(path.c_str(), Rect{0, 0, 2000, 2000}, 6, 50 * 256, 2, RGBA{255, 1, 2, 3});
}

// incrementid() moves id up to the next number not marked in idmap and marks it. From 0 it gives
// 1; with 1, 2 and 3 taken it gives 4.
TEST(Ids, NextFreeIdAndExhaustion)
{
    memset(idmap, 0, sizeof idmap);
    idmap[0] = 1;
    id = 0;
    incrementid();
    EXPECT_EQ(id, 1);
    idmap[2] = idmap[3] = 1;
    incrementid(); // 1 is taken by now
    EXPECT_EQ(id, 4);
    EXPECT_EQ(idmap[4], 1);

    // Jumps close to the end of the 16-bit range. 65535 is still given out, and the call after it
    // stops the script although 5 and up are unmarked: the search runs upwards only and does not
    // wrap round.
    id = 65534;
    idmap[65534] = 1;
    incrementid();
    EXPECT_EQ(id, 65535);
    inprocess::Outcome o = inprocess::run([] { incrementid(); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err, error("Out of character ids."));
    // With id left at 65535 the next incrementid() in this process would stop with the error just
    // checked.
    id = 0;
}

// Each block gets its index as id, so stack[255].id shows that the last slot was really used. The
// push that fails must leave stackpos at 256, or later code would index past the array.
TEST(Blocks, AtMost256Open)
{
    inprocess::Outcome o = inprocess::run([] {
        for (int i = 0; i < MAX_BLOCKS; i++)
            pushBlock(BLOCK_SPRITE)->id = static_cast<U16>(i);
    });
    EXPECT_FALSE(o.exited);
    EXPECT_EQ(stackpos, 256);
    EXPECT_EQ(stack[255].id, 255);
    o = inprocess::run([] { pushBlock(BLOCK_CLIP); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err, error("too many nested blocks (at most 256)"));
    EXPECT_EQ(stackpos, 256);
    // The stack is global and still full here, and it is emptied by hand because there is no movie
    // to close.
    stackpos = 0;
}

// s_end() picks its action by the type of the top block. It needs an empty stack for the first
// message, which is why the tests around it put stackpos back to 0.
TEST(Blocks, EndNeedsAKnownBlock)
{
    inprocess::Outcome o = inprocess::run([] { s_end(); });
    EXPECT_EQ(o.err, error(".end unexpected"));
    o = inprocess::run([] {
        pushBlock(7);
        s_end();
    });
    EXPECT_EQ(o.err, error("internal error 1"));
    stackpos = 0;
}

TEST(Movie, BuiltIns)
{
    testutil::TempDir dir;
    openMovie(dir.file("m.swf"));
    // The order matters: an easing's function number is its place in this list counted from 1, so
    // "linear" is 1, "quadIn" 2 and "sineInOut" 22.
    const char *easings[] = {
        "linear",           "quadIn",   "quadOut",   "quadInOut",   "cubicIn",       "cubicOut",
        "cubicInOut",       "quartIn",  "quartOut",  "quartInOut",  "quintIn",       "quintOut",
        "quintInOut",       "circleIn", "circleOut", "circleInOut", "exponentialIn", "exponentialOut",
        "exponentialInOut", "sineIn",   "sineOut",   "sineInOut"};
    EXPECT_EQ(dict_count(&interpolations), 22);
    for (int i = 0; i < 22; i++) {
        Interpolation *inter = static_cast<Interpolation *>(dict_lookup(&interpolations, easings[i]));
        ASSERT_NE(inter, nullptr) << easings[i];
        EXPECT_EQ(inter->function, i + 1) << easings[i];
        EXPECT_EQ(inter->slope, 0) << easings[i];
    }

    GradientDef *none = static_cast<GradientDef *>(dict_lookup(&gradients, "no_gradient"));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->gradient.num, 2);
    EXPECT_EQ(none->gradient.ratios[0], 0);
    EXPECT_EQ(none->gradient.ratios[1], 255);
    const U8 zero[8] = {};
    EXPECT_EQ(memcmp(none->gradient.rgba, zero, 8), 0) << "both stops transparent black";
    EXPECT_EQ(none->radial, 0);

    EXPECT_EQ(dict_count(&filters), 5);
    EXPECT_NE(dict_lookup(&filters, "no_filters"), nullptr);
    // The dictionary has to hold the very objects the globals point to, so these compare pointers
    // and not contents.
    EXPECT_EQ(dict_lookup(&filters, "no_blur"), noBlur);
    EXPECT_EQ(dict_lookup(&filters, "no_bevel"), noBevel);
    EXPECT_EQ(dict_lookup(&filters, "no_dropshadow"), noDropshadow);
    EXPECT_EQ(dict_lookup(&filters, "no_gradientglow"), noGradientGlow);
    auto blur = reinterpret_cast<BlurFilter *>(noBlur);
    EXPECT_EQ(blur->type, FILTERTYPE_BLUR);
    EXPECT_EQ(blur->passes, 1);
    EXPECT_EQ(blur->blurx, 0);
    auto bevel = reinterpret_cast<BevelFilter *>(noBevel);
    EXPECT_EQ(bevel->type, FILTERTYPE_BEVEL);
    EXPECT_EQ(bevel->passes, 1);
    EXPECT_EQ(bevel->composite, 1);
    EXPECT_EQ(bevel->strength, 0);
    auto shadow = reinterpret_cast<DropShadowFilter *>(noDropshadow);
    EXPECT_EQ(shadow->type, FILTERTYPE_DROPSHADOW);
    EXPECT_EQ(shadow->passes, 1);
    EXPECT_EQ(shadow->composite, 1);
    auto glow = reinterpret_cast<GradientGlowFilter *>(noGradientGlow);
    EXPECT_EQ(glow->type, FILTERTYPE_GRADIENTGLOW);
    EXPECT_EQ(glow->passes, 1);
    EXPECT_EQ(glow->composite, 1);
    // The glow points into the no_gradient entry instead of owning a copy, so that entry has to
    // live as long as the filter.
    EXPECT_EQ(glow->gradient, &none->gradient);

    // An open movie leaves its release function in cleanUp for script errors to call; s_end()
    // takes it out again once there is nothing left to release.
    EXPECT_EQ(cleanUp, freeDictionaries);
    s_end();
    EXPECT_EQ(cleanUp, nullptr);
    EXPECT_EQ(stackpos, 0);
}

TEST(Movie, Characters)
{
    testutil::TempDir dir;
    openMovie(dir.file("m.swf"));
    do_exports = 1;
    // s_addcharacter() moves the global tag on when it exports, so the defining tag is kept here
    // to walk the chain from it.
    Tag *defining = tag;
    s_addcharacter("box", 7, defining, Rect{1, 2, 3, 4});
    Character *c = static_cast<Character *>(dict_lookup(&characters, "box"));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->id, 7);
    EXPECT_EQ(c->definingTag, defining);
    EXPECT_EQ(s_getCharBBox("box").ymax, 4);

    // NameCharacter, then ExportAssets, after the tag that was current.
    Tag *name = defining->next;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->id, TAG_NAMECHARACTER);
    // The body is the id 7 as two little-endian bytes, then "box" and its zero: 6 bytes. The
    // length is passed because of the zeros inside, and the literal is split because the b of
    // "box" is a hexadecimal digit and would be read as part of \x00.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name->data), name->len), std::string("\x07\x00"
                                                                                        "box\0",
                                                                                        6));
    Tag *exports = name->next;
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(exports->id, TAG_EXPORTASSETS);
    // The same id and name, with a 16-bit count of 1 in front, makes 8 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(exports->data), exports->len),
              std::string("\x01\x00\x07\x00"
                          "box\0",
                          8));
    EXPECT_EQ(tag, exports);

    s_addimage("pic", 8, defining, Rect{0, 0, 200, 100});
    EXPECT_EQ(tag, exports) << "images are not exported";
    GradientDef *radial = static_cast<GradientDef *>(jal_calloc(sizeof(GradientDef)));
    radial->radial = 1;
    dict_put(&gradients, "round", radial);
    // An image reports the size of its rectangle. A gradient has none and reports a fixed square,
    // 16384 for a radial one and 32768 otherwise.
    const struct {
        const char *name;
        int width, height;
    } sizes[] = {{"pic", 200, 100}, {"round", 16384, 16384}, {"no_gradient", 32768, 32768}};
    for (const auto &s : sizes) {
        int w = 0, h = 0;
        s_getBitmapSize(s.name, &w, &h);
        EXPECT_EQ(w, s.width) << s.name;
        EXPECT_EQ(h, s.height) << s.name;
    }

    const struct {
        void (*call)();
        std::string err;
    } failures[] = {
        {[] { s_addcharacter("box", 9, tag, Rect{}); }, "character box defined twice"},
        {[] { s_addimage("pic", 9, tag, Rect{}); }, "image pic defined twice"},
        {[] { s_getCharBBox("pic"); }, "character 'pic' unknown(2)"},
        {[] {
             int w, h;
             s_getBitmapSize("box", &w, &h);
         },
         "No such bitmap/gradient: box"},
    };
    for (const auto &f : failures) {
        cleanUp = nullptr; // keep the movie for the next call
        inprocess::Outcome o = inprocess::run(f.call);
        EXPECT_TRUE(o.exited) << f.err;
        EXPECT_EQ(o.err, error(f.err));
    }
    // With the hook back in place, one more script error empties the stack and the dictionaries,
    // so nothing of this movie reaches the next test.
    cleanUp = freeDictionaries;
    inprocess::run([] { syntaxerror("stop"); });
    EXPECT_EQ(stackpos, 0);
    EXPECT_EQ(dict_count(&characters), 0);
}

// A cut point removes its tag and everything after it when the block ends.
TEST(Movie, CutPoints)
{
    testutil::TempDir dir;
    std::string path = dir.file("cut.swf");
    openMovie(path);
    // Appends a frame label after the current tag and returns it, so that it can serve as a cut
    // point.
    auto label = [](const char *text) {
        tag = swf_InsertTag(tag, TAG_FRAMELABEL);
        swf_SetString(tag, text);
        return tag;
    };
    label("kept");
    tag = swf_InsertTag(tag, TAG_SHOWFRAME);
    s_sprite("s", nullptr, "");
    tag = swf_InsertTag(tag, TAG_SHOWFRAME);
    // The sprite keeps its first ShowFrame and loses the label and the ShowFrame after it. s_end()
    // then adds a ShowFrame and the End, hence DefineSprite[ShowFrame ShowFrame End] below. The
    // movie's own cut works alike and leaves a single ShowFrame after the sprite.
    stack[stackpos - 1].cut = label("gone in the sprite");
    tag = swf_InsertTag(tag, TAG_SHOWFRAME);
    s_end();
    stack[stackpos - 1].cut = label("gone");
    tag = swf_InsertTag(tag, TAG_SHOWFRAME);
    s_end();
    testutil::RunResult r =
        swfcheck(path, {"--tags",
                        "SetBackgroundColor FrameLabel ShowFrame DefineSprite[ShowFrame ShowFrame End] "
                        "ShowFrame End",
                        "--allow-unparsed", "FrameLabel"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// After a script error inside nested blocks everything is released, so that
// the next movie starts from nothing.
TEST(Movie, ErrorReleasesOpenBlocks)
{
    testutil::TempDir dir;
    openMovie(dir.file("never.swf"));
    // One sprite has a class name and the other a scaling grid, so the error strikes while blocks
    // with different extra data are open.
    s_sprite("outer", nullptr, "OuterClass");
    Rect grid = {20, 20, 40, 40};
    s_sprite("inner", &grid, "");
    inprocess::Outcome o = inprocess::run([] { syntaxerror("broken"); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(stackpos, 0);
    EXPECT_EQ(cleanUp, nullptr);
    EXPECT_EQ(tag, nullptr);
    EXPECT_FALSE(testutil::file_exists(dir.file("never.swf")));

    // A movie with nothing but its background and one frame shows that no tag or block of the
    // broken one was carried over.
    std::string path = dir.file("next.swf");
    openMovie(path);
    s_end();
    testutil::RunResult r =
        swfcheck(path, {"--tags", "SetBackgroundColor ShowFrame End", "--background", "010203"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

} // namespace
