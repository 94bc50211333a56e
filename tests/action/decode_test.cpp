// Compiled programs read back by an independent SWF parser (Debian's yaswfp):
// every record must parse to its exact length, and listings must say what
// the source means.
#include "tests/action/actionbytes.h"
#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <map>

using namespace ab;

namespace
{

// A minimal movie: header, one DoAction tag with the actions and End, End tag.
std::string movie(const Bytes &actions, int version)
{
    // A first byte of zero is a RECT whose fields have no bits, so it takes just one byte. The
    // frame rate is an 8.8 fixed-point number, low byte first, so 00 0C is 12.0. The frame count
    // follows in two bytes.
    Bytes body = {0x00, 0x00, 0x0C, 0x01, 0x00}; // empty RECT, 12 fps, 1 frame
    // A tag header holds the type in its upper ten bits and the length in the lower six. The value
    // 0x3f there says that a 32-bit length follows, so a program of any size can use the same
    // form. Type 12 gives 0x033F.
    put16(body, (12 << 6) | 0x3f);
    // One more than the actions, for the zero byte that ends the action list below.
    put32(body, static_cast<uint32_t>(actions.size() + 1));
    body.insert(body.end(), actions.begin(), actions.end());
    body.push_back(0);
    // Type 0 and length 0 in one header: the tag that closes the movie.
    put16(body, 0);
    Bytes file = {'F', 'W', 'S', static_cast<uint8_t>(version)};
    // The length field covers the whole file, including the 8 bytes of signature, version and this
    // field.
    put32(file, static_cast<uint32_t>(body.size() + 8));
    file.insert(file.end(), body.begin(), body.end());
    return std::string(file.begin(), file.end());
}

// Listing of each named program, compiled at its version.
std::map<std::string, std::string>
listings(const std::vector<std::pair<std::string, std::pair<std::string, int>>> &programs)
{
    testutil::TempDir dir;
    // One run of the script serves all programs: interpreter and script first, then one path for
    // each movie.
    std::vector<std::string> argv = {testutil::python(),
                                     testutil::source_dir() + "/tests/action/fixtures/list_actions.py"};
    for (const auto &[name, program] : programs) {
        Result r = compile(program.first, program.second);
        // A failed compilation is recorded but does not stop the loop; the movie is still written
        // from whatever bytes there are, so the other programs get their listings.
        EXPECT_TRUE(r.ok) << name << ": " << r.errors;
        testutil::write_file(dir.file(name), movie(r.bytes, program.second));
        argv.push_back(dir.file(name));
    }
    testutil::RunResult run = testutil::run(argv);
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> out;
    std::string current;
    size_t pos = 0;
    while (pos < run.out.size()) {
        size_t end = run.out.find('\n', pos);
        std::string line = run.out.substr(pos, end - pos);
        pos = end + 1;
        // A line starting with "== " opens the listing of the program named after it. The lines
        // that follow are gathered under that name until the next such line.
        if (line.rfind("== ", 0) == 0)
            current = line.substr(3);
        else
            out[current] += line + "\n";
    }
    return out;
}

TEST(Decode, ListingsSayWhatTheSourceMeans)
{
    auto out = listings({
        {"functions", {"function add(a, b) { return a + b; }\nvar s = 'n=' + add(1, -2.5);", 6}},
        {"loops", {"for (k in o) { if (k == \"x\") continue; trace(k); }", 7}},
        {"version4",
         {"if (/clip.alpha > 50) { /clip.alpha -= 10; } else getURL(\"u\", \"_self\", post);", 4}},
    });
    // The body takes 14 bytes: two variable reads of 5 + 1, then Add2 and Return. Arguments go on
    // the stack last one first, followed by their count and the function name, as CallFunction
    // takes them off. The variable name 's' is pushed before its value, although it was the last
    // to enter the pool.
    EXPECT_EQ(out["functions"], "ConstantPool 'a' 'b' 'n=' 'add' 's'\n"
                                "DefineFunction 'add'(a,b) 14\n"
                                "Push Constant 0\nGetVariable\nPush Constant 1\nGetVariable\nAdd2\nReturn\n"
                                "Push Constant 4\nPush Constant 2\nPush Double -2.5\nPush Integer 1\n"
                                "Push Integer 2\nPush Constant 3\nCallFunction\nAdd2\nDefineLocal\n");
    // `If 43` leaves the loop when the name taken off is null. Both backward jumps land on
    // StoreRegister, 14 bytes before the end of that If, so each takes the next name. The continue
    // ends 31 bytes after the If, and 31 - 45 = -14. The last jump ends at 43, and 43 - 57 = -14.
    EXPECT_EQ(out["loops"], "ConstantPool 'o' 'k' 'x'\n"
                            "Push Constant 0\nEnumerate\nStoreRegister 00\nPush Null\nEquals2\nIf 43\n"
                            "Push Constant 1\nPush Register 0\nSetVariable\n"
                            "Push Constant 1\nGetVariable\nPush Constant 2\nEquals2\nNot\nIf 5\nJump -45\n"
                            "Push Constant 1\nGetVariable\nTrace\nJump -57\n");
    // a > b is b < a; the else part comes first.
    EXPECT_EQ(out["version4"], "Push String '50'\nPush String '/clip'\nPush String '6'\nGetProperty\nLess\n"
                               "If 25\n"
                               "Push String 'u'\nPush String '_self'\nGetURL2 02\nJump 44\n"
                               "Push String '/clip'\nPush Float 6\nPush String '/clip'\nPush String '6'\n"
                               "GetProperty\nPush String '10'\nSubtract\nSetProperty\n");
}

TEST(Decode, EveryConstructParsesCompletely)
{
    // This source is compiled at versions 5, 6 and 7. It is meant to touch each kind of statement
    // and operator once, so a new construct belongs here too.
    const char *v6 =
        "function f(a) { var t = a; for (var k in t) { if (k) break; } return typeof(t); }\n"
        "g = function () { with (this) { x = [1, \"two\", 3.5, null, true]; } };\n"
        "o = {a: 1, b: {c: 'd'}}; o.b.c += 'e'; o['a']++; --o.a; delete o.b; delete z;\n"
        "switch (o.a) { case 1: trace(1); case 2: trace(2); break; default: trace(3); }\n"
        "switch (o.a) { default: trace(0); case 9: trace(9); }\n"
        "do { i = i << 1 | 1; } while (i < 100 && !stop);\n"
        "for (i = 0; i < 10; i++) { if (i % 2) continue; trace(i >>> 1); }\n"
        "m = new Array(1, 2); n = new Object; p = new a.b.C(1); r = a instanceof Array ? -a : ~a;\n"
        "q = a === b || a !== c; q %= 3; q ^= 1;\n"
        "getURL('u', '_blank', 'GET'); loadMovieNum('m.swf', 1); loadVariables('v', this, 'POST');\n"
        "gotoFrame(3); gotoFrame('lbl'); gotoFrame(n + 1); setTarget('/t'); setTarget(tt); callFrame(c);\n"
        "duplicateMovieClip('a', 'b', 2); removeMovieClip('b'); getURL1('u', 't'); nextFrame(); play(); "
        "stop();\n"
        "trace(random(10) + getTimer() + length('s') + int(2.5) + ord('a') + concat(chr(66), eval('x')));\n"
        "asm { push 1, 'a', r:0 setRegister r:1 top: dup pop branchIfTrue top with pop end };\n"
        "for (k in o.b) trace(o.b[k]); trace(0x7fffffff + 017 + 5000000000);\n";
    // Version 4 has its own syntax, with slash paths, frameLoaded and tellTarget, so it needs a
    // source of its own.
    const char *v4 =
        "x = 1; y = x + 2 * 3; s = \"a\" & \"b\"; t = s === \"ab\" && x <=> y || !z;\n"
        "if (frameLoaded(5)) play(); else stop(); if (!frameLoaded(f)) gotoFrame(1);\n"
        "while (!frameLoaded(10)) { prevFrame(); } while (x < 10) { x++; if (x == 5) break; }\n"
        "do { --x; } while (x > 0); for (i = 0; i < 3; i++) { continue; }\n"
        "/clip.x = 10; /clip.y += 5; ++/clip.rotation; n = /clip:count; v = ++/clip.alpha;\n"
        "tellTarget(\"/clip\") { nextFrame(); } startDrag(\"/d\", 1, 0, 0, 100, 100); stopDrag();\n"
        "duplicateClip(\"/a\", \"b\", 1); removeClip(\"/b\"); callFrame(\"l\"); gotoAndPlay(\"x\");\n"
        "loadMovie(\"m.swf\", \"/t\", get); loadVariables(\"v\", \"/t\"); getURL1(\"u\", \"t\");\n"
        "z = valueOf(\"x\") + time() + random(3) + length(\"s\") + int(x) + ord(\"a\");\n"
        "w = concat(chr(65), substr(\"abc\", 1, 1)) & getProperty(\"/clip\", \"name\"); q = c ? a : b;\n";
    auto out = listings({{"v6", {v6, 6}}, {"v7", {v6, 7}}, {"v5", {v6, 5}}, {"v4", {v4, 4}}});
    for (const char *name : {"v6", "v7", "v5", "v4"}) {
        // Indexing creates an empty entry for a name with no listing. Without this check such a
        // program would pass the next one, because empty text contains no "FAILED".
        EXPECT_FALSE(out[name].empty()) << name;
        EXPECT_EQ(out[name].find("FAILED"), std::string::npos) << name << "\n" << out[name];
    }
    // for (k in o.b) enumerates the object by value in every version.
    EXPECT_NE(out["v6"].find("Enumerate2"), std::string::npos);
    EXPECT_NE(out["v5"].find("Enumerate2"), std::string::npos);
}

} // namespace
