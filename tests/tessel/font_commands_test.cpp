// .font, .text, .textshape and .edittext with DejaVu Sans, through the
// program: the glyphs each font keeps, the tags written (read back with
// yaswfp and a plain tag lister), edit-text flags, the font pre-pass, fonts
// across movies, and the messages.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "swf/jalswf.h"
#include "tessel/commands.h"
#include "tessel/fonts.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/scanner.h"
#include "tests/support/testutil.h"
#include "tests/tessel/inprocess.h"

// Every case loads DejaVu Sans through FreeType.
#ifdef TESSEL_HAVE_FREETYPE

namespace
{

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using Args = std::vector<std::string>;

struct Compiled {
    testutil::RunResult run;
    std::string movie; // path of out.swf
};

Compiled compile(const testutil::TempDir &dir, const std::string &script, Args args = {})
{
    testutil::write_file(dir.file("s.tes"), script);
    args.insert(args.end(), {"-o", "out.swf", "s.tes"});
    return {testutil::run_tessel(args, "", dir.path()), dir.file("out.swf")};
}

std::string err(int line, int column, const std::string &kind, const std::string &message)
{
    return "\"s.tes\", line " + std::to_string(line) + " column " + std::to_string(column) + ": " + kind +
           "- " + message + "\n";
}

// Lines of yaswfp_fonts.py, by their first word.
std::multimap<std::string, std::string> fontTags(const std::string &path)
{
    std::multimap<std::string, std::string> out;
    for (const std::string &line :
         testutil::lines(testutil::tool_output("/tests/swf/yaswfp_fonts.py", {path})))
        out.emplace(line.substr(0, line.find(' ')), line);
    return out;
}

std::vector<std::string> all(const std::multimap<std::string, std::string> &m, const std::string &key)
{
    std::vector<std::string> v;
    auto [a, b] = m.equal_range(key);
    for (auto i = a; i != b; ++i)
        v.push_back(i->second);
    return v;
}

// The tag codes of the movie in order, and their bodies in hex.
std::vector<std::pair<int, std::string>> tagList(const std::string &path)
{
    std::vector<std::pair<int, std::string>> tags;
    std::istringstream in(testutil::tool_output("/tests/tessel/swf_tags.py", {path}));
    int code;
    std::string body;
    while (in >> code) {
        std::getline(in, body);
        tags.emplace_back(code, body.empty() ? "" : body.substr(1));
    }
    return tags;
}

std::vector<int> codesOf(const std::vector<std::pair<int, std::string>> &tags)
{
    std::vector<int> v;
    for (auto &t : tags)
        v.push_back(t.first);
    return v;
}

std::string header(const std::string &version = "8")
{
    return ".flash bbox=400x300 version=" + version + " export=0\n.font f \"" + kDejaVu + "\"";
}

// The number of glyphs the loader keeps of DejaVu Sans.
int dejavuGlyphs()
{
    static int n = [] {
        Font *f = swf_LoadFont(kDejaVu.c_str(), 0);
        int count = f ? f->numchars : -1;
        swf_FontFree(f);
        return count;
    }();
    return n;
}

int glyphCount(const std::string &codesLine)
{
    std::istringstream in(codesLine);
    std::string word;
    int n = -1;
    while (in >> word)
        n++;
    return n;
}

// ---------------------------------------------------------------------------
// Glyph sets

TEST(FontGlyphs, FontsKeepTheGlyphsTheirTextsUse)
{
    struct Case {
        const char *what;
        std::string font;  // what follows the file name on the .font line
        std::string body;  // commands after .font
        std::string codes; // the font's code list, "" = every glyph
    } cases[] = {
        {"a text", "", ".text t text=Hello font=f\n", "codes 72 101 108 111"},
        {"texts before and after the font", "", ".text t text=Hello font=f\n.text u text=oh font=f\n",
         "codes 72 101 104 108 111"},
        {"a text shape", "", ".textshape s font=f text=Qz\n.text t text=a font=f\n", "codes 81 97 122"},
        {"UTF-8 text", "", ".text t text=\"\xC3\xA9\xE2\x82\xAC\" font=f\n", "codes 233 8364"},
        {"an edit text takes every glyph", "",
         ".text t text=Hello font=f\n.edittext e font=f width=100 height=20\n", ""},
        {"all glyphs", "glyphs=all", "", ""},
        {"an explicit glyph list is kept as it is", "glyphs=ab", ".text t text=abc font=f\n", "codes 97 98"},
        {"an explicit list is not widened by edit texts", "glyphs=ab",
         ".edittext e font=f width=100 height=20\n", "codes 97 98"},
        {"no text, no glyph", "", "", "codes "},
        {"a glyph list the font has none of", "glyphs=\"\x01\"", ".text t text=a font=f\n", "codes "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testutil::TempDir dir;
        Compiled m = compile(dir, header() + " " + c.font + "\n" + c.body + ".end\n");
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        std::vector<std::string> codes = all(fontTags(m.movie), "codes");
        ASSERT_FALSE(codes.empty());
        if (c.codes.empty()) {
            EXPECT_EQ(glyphCount(codes[0]), dejavuGlyphs());
        } else {
            EXPECT_EQ(codes[0], c.codes);
        }
    }
}

TEST(FontGlyphs, TextsUseTheReducedFont)
{
    testutil::TempDir dir;
    Compiled m = compile(dir, header() + " glyphs=Hel\n.text t text=Hello font=f color=#102030\n.end\n");
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    auto tags = fontTags(m.movie);
    ASSERT_EQ(all(tags, "codes").at(0), "codes 72 101 108");
    // o is not in the font: four glyphs, indices into the reduced font.
    std::string record = all(tags, "record").at(0);
    EXPECT_NE(record.find("font 1 colour 16,32,48,255 x - y - height 1024 glyphs 0:"), std::string::npos)
        << record;
    std::istringstream in(record.substr(record.find("glyphs ") + 7));
    std::vector<int> glyphs;
    std::string g;
    while (in >> g)
        glyphs.push_back(std::stoi(g.substr(0, g.find(':'))));
    EXPECT_EQ(glyphs, (std::vector<int>{0, 1, 2, 2}));
}

// ---------------------------------------------------------------------------
// Tags

TEST(FontTags, FontTextAndSettingsInScriptOrder)
{
    struct Case {
        std::string version, font, exports;
        std::vector<int> codes;
        std::string warning;
    } cases[] = {
        {"8", "", "0", {9, 48, 33, 74, 1, 0}, ""},
        {"7", "", "0", {9, 48, 33, 1, 0}, ""},
        {"8", "flashtype", "0", {9, 75, 33, 74, 1, 0}, ""},
        {"7", "flashtype", "0", {9, 75, 33, 1, 0}, "flashtype not supported for flash versions 8 and below"},
        // With exports, the font and the text are exported under their names.
        {"8", "", "1", {9, 48, 56, 33, 74, 40, 56, 1, 0}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version + " " + c.font + " " + c.exports);
        testutil::TempDir dir;
        Compiled m =
            compile(dir, ".flash bbox=400x300 version=" + c.version + " export=" + c.exports +
                             "\n.font f \"" + kDejaVu + "\" " + c.font + "\n.text t text=Hi font=f\n.end\n");
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        // At twenty times the size the widest glyphs of DejaVu Sans do not fit
        // the advance field; the warning names the last argument of .font.
        std::string expected;
        int column = 9 + static_cast<int>(kDejaVu.size()) + 3;
        if (!c.font.empty())
            expected = err(2, column, "warning",
                           "98 glyph advances of " + kDejaVu + " do not fit 16 bits and were clamped");
        if (!c.warning.empty())
            expected += err(2, column, "warning", c.warning);
        EXPECT_EQ(m.run.err, expected);
        auto tags = tagList(m.movie);
        EXPECT_EQ(codesOf(tags), c.codes);
        for (auto &[code, body] : tags) {
            // text id 2, flags 0x48, thickness and sharpness 0
            if (code == 74) {
                EXPECT_EQ(body, "0200" + std::string("48") + "00000000" + "00000000" + "00");
            }
            // the font's export: one name, id 1, "f"
            if (code == 56 && body.substr(4, 4) == "0100") {
                EXPECT_EQ(body, "0100" + std::string("0100") + "6600");
            }
        }
    }
}

// Players find the font of an edit text by the name in the font's tag, so
// every font of a movie carries a name (and style) of its own: the family
// name, and the script name added for a second font of one family and style.
TEST(FontTags, EveryFontOfAMovieHasANameOfItsOwn)
{
    const std::string dir = "/usr/share/fonts/truetype/dejavu/";
    testutil::TempDir tmp;
    std::string fonts = ".font a \"" + kDejaVu + "\" glyphs=A\n.font b \"" + kDejaVu + "\" glyphs=B\n" +
                        ".font c \"" + dir + "DejaVuSans-Bold.ttf\" glyphs=C\n.font d \"" + dir +
                        "DejaVuSerif.ttf\" glyphs=D\n.font e \"" + kDejaVu + "\" glyphs=E\n";
    testutil::write_file(tmp.file("s.tes"), ".flash filename=one.swf export=0\n" + fonts +
                                                ".end\n.flash filename=two.swf export=0\n.font p \"" +
                                                kDejaVu + "\" glyphs=P\n.font q \"" + kDejaVu +
                                                "\" glyphs=Q\n.end\n");
    testutil::RunResult r = testutil::run_tessel({"s.tes"}, "", tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const std::string &line : all(fontTags(tmp.file("one.swf")), "font"))
        names.push_back(line.substr(line.find(" flags ") + 7));
    EXPECT_EQ(names, (std::vector<std::string>{"10101100 name DejaVu Sans", "10101100 name DejaVu Sans (b)",
                                               "10101101 name DejaVu Sans", "10101100 name DejaVu Serif",
                                               "10101100 name DejaVu Sans (e)"}));
    // The names are the movie's own: the next movie starts afresh.
    names.clear();
    for (const std::string &line : all(fontTags(tmp.file("two.swf")), "font"))
        names.push_back(line.substr(line.find(" name ") + 6));
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans (q)"}));
}

// The fonts of included movies take part: the first font of a name keeps it,
// whether it came with .font or inside a movie, and a later one gets the
// script name of its .font or .swf.
TEST(FontTags, FontsOfIncludedMoviesHaveNamesOfTheirOwn)
{
    testutil::TempDir dir;
    std::string hi = "\"" + testutil::source_dir() + "/tests/player/fixtures/fonts/dejavu-hi.swf\"";
    Compiled m = compile(dir, ".flash export=0\n.swf hi " + hi + "\n.font f \"" + kDejaVu + "\" glyphs=A\n" +
                                  ".swf hi2 " + hi + "\n.end\n");
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    std::vector<std::string> names;
    for (const std::string &line : all(fontTags(m.movie), "font"))
        names.push_back(line.substr(line.find(" name ") + 6));
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVu Sans", "DejaVu Sans (f)", "DejaVu Sans (hi2)"}));
    // The renamed font is still the font it was: same glyphs.
    auto codes = all(fontTags(m.movie), "codes");
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[2], codes[0]);
}

// ---------------------------------------------------------------------------
// Edit texts

TEST(EditTextCommand, FlagsAlignmentAndFont)
{
    struct Case {
        std::string args;
        std::string flags;  // as yaswfp_fonts.py prints them
        std::string layout; // align,left,right,indent,leading
    } cases[] = {
        {"", "8620", "0,0,0,0,0"},
        {"font=f", "8721", "0,0,0,0,0"},
        {"border", "8628", "0,0,0,0,0"},
        {"border=1", "8620", "0,0,0,0,0"},
        {"password wordwrap multiline readonly html noselect autosize", "fe72", "0,0,0,0,0"},
        {"align=left", "8620", "0,0,0,0,0"},
        {"align=right", "8620", "1,0,0,0,0"},
        {"align=center", "8620", "2,0,0,0,0"},
        {"align=justify", "8620", "3,0,0,0,0"},
        {"maxlength=0", "8420", "0,0,0,0,0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        testutil::TempDir dir;
        std::string args = c.args.find("maxlength") == std::string::npos ? c.args + " maxlength=10" : c.args;
        Compiled m = compile(
            dir, header() + " glyphs=Hi\n.edittext e width=100 height=20 text=Hi color=red variable=v " +
                     args + "\n.end\n");
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        std::string line = all(fontTags(m.movie), "edittext").at(0);
        std::string font =
            c.args.find("font=f") != std::string::npos ? "font 1 height 1024" : "font - height -";
        std::string maxlength = c.args.find("maxlength=0") != std::string::npos ? "-" : "10";
        EXPECT_EQ(line, "edittext 2 flags " + c.flags + " " + font + " colour 255,0,0,255 maxlength " +
                            maxlength + " layout " + c.layout + " variable v text Hi");
    }
}

TEST(EditTextCommand, BoxAndSize)
{
    testutil::TempDir dir;
    Compiled m = compile(
        dir, header() + " glyphs=Hi\n.edittext e font=f size=50% width=120.5 height=30 text=\"\"\n.end\n");
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    auto tags = fontTags(m.movie);
    std::string line = all(tags, "edittext").at(0);
    EXPECT_NE(line.find("font 1 height 512 "), std::string::npos) << line;
    auto list = tagList(m.movie);
    for (auto &[code, body] : list) {
        if (code != 37)
            continue;
        // id 2, then RECT (0, 2410, 0, 600) in 13-bit fields.
        EXPECT_EQ(body.substr(0, 20), "0200"
                                      "680012d400012c00");
    }
}

// ---------------------------------------------------------------------------
// Fonts across movies

TEST(FontMovies, EachMovieWritesItsFonts)
{
    testutil::TempDir dir;
    std::string script = ".flash filename=one.swf bbox=400x300 export=0\n.font a \"" + kDejaVu +
                         "\"\n.text t text=ab font=a\n.end\n"
                         ".flash filename=two.swf bbox=400x300 export=0\n.font b \"" +
                         kDejaVu + "\"\n.text t text=xy font=b\n.end\n";
    testutil::write_file(dir.file("s.tes"), script);
    testutil::RunResult r = testutil::run_tessel({"s.tes"}, "", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(all(fontTags(dir.file("one.swf")), "codes").at(0), "codes 97 98");
    auto two = fontTags(dir.file("two.swf"));
    EXPECT_EQ(all(two, "codes").at(0), "codes 120 121");
    // Ids go on from the first movie: font 1 and text 2 there, font 3 here.
    EXPECT_EQ(all(two, "font").at(0).substr(0, 7), "font 3 ");
}

// ---------------------------------------------------------------------------
// Messages

TEST(FontMessages, ScriptErrors)
{
    const std::string f = ".font f \"" + kDejaVu + "\"\n";
    struct Case {
        std::string script;
        std::string err;
    } cases[] = {
        {".flash\n" + f + ".text t text=a font=x\n.end\n", err(3, 21, "error", "font \"x\" not known!")},
        {".flash\n" + f + ".textshape t font=x text=a\n.end\n", err(3, 26, "error", "font \"x\" not known!")},
        {".flash\n" + f + ".edittext e font=x width=1 height=1\n.end\n",
         err(3, 35, "error", "font \"x\" not known!")},
        {".flash\n" + f + f + ".end\n", err(3, 9, "error", "font f defined twice")},
        {".flash\n" + f + ".edittext e width=1 height=1 align=middle\n.end\n",
         err(3, 36, "error", "Unknown alignment: middle")},
        {".flash\n" + f + ".textshape t font=f text=a\n.textshape t font=f text=b\n.end\n",
         err(4, 26, "error", "outline t defined twice")},
        // A text before the font's tag would refer to an id the movie does not
        // hold yet, with glyph indices of the whole font.
        {".flash\n.text t text=a font=f\n" + f + ".end\n",
         err(2, 21, "error", "font \"f\" is used before its .font command in this movie")},
        {".flash\n.edittext e font=f width=1 height=1\n" + f + ".end\n",
         err(2, 35, "error", "font \"f\" is used before its .font command in this movie")},
        {".flash bbox=10x10\n" + f + ".end\n.flash\n.text t text=a font=f\n.end\n",
         err(5, 21, "error", "font \"f\" is used before its .font command in this movie")},
        // The pre-pass skips every command up to the next one, or to the end
        // of the script, which then ends inside the movie.
        {".flash\n" + f + ".frame", err(3, 1, "error", "End of file encountered in .flash block")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        testutil::TempDir dir;
        Compiled m = compile(dir, c.script);
        EXPECT_EQ(m.run.status, 1);
        EXPECT_EQ(m.run.err, c.err);
        // Not even a first movie that ended before the error is written.
        EXPECT_FALSE(testutil::file_exists(m.movie));
    }
}

// A font file that cannot be read, or holds no font tessel can read, stops
// the script with one message that says what is wrong; the loaders' own
// lines are part of it.
TEST(FontMessages, AFontFileThatCannotBeLoaded)
{
    testutil::TempDir dir;
    testutil::write_file(dir.file("bad.ttf"), "no font");
    testutil::write_file(dir.file("lzma.swf"), "ZWS\x0d" + std::string(40, '\0'));
    const std::string movie = testutil::source_dir() + "/tests/player/fixtures/frames.swf";
    const std::string broken = testutil::source_dir() + "/fuzz/corpus/tessel/files/broken-cws.swf";
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {"missing.ttf", "Couldn't open font file \"missing.ttf\": No such file or directory"},
        {".", "Couldn't open font file \".\": Is a directory"},
        {"bad.ttf", "Font file bad.ttf contains errors: Couldn't load file bad.ttf- not a TTF file?"},
        {"lzma.swf", "lzma.swf: LZMA-compressed movies are not supported"},
        {movie, "Font file " + movie + " has no font with the id 20038 (the font of a font file)"},
        {broken, "Font file " + broken +
                     " contains errors: bitio:inflate_inflate: zlib error (-3): last zlib "
                     "error: invalid stored block lengths"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        Compiled m = compile(dir, ".flash bbox=400x300 export=0\n.font f \"" + c.file +
                                      "\"\n.edittext e font=f width=10 height=10\n.end\n");
        EXPECT_EQ(m.run.status, 1);
        EXPECT_EQ(m.run.err, err(2, 9, "error", c.message));
        EXPECT_FALSE(testutil::file_exists(m.movie));
    }
}

// Text heights are 16-bit fields: sizes beyond them are held to the range
// with a warning, instead of wrapping round to another size (or to a giant
// for a negative one).
TEST(FontMessages, SizesOutOfRange)
{
    const std::string f = ".flash bbox=100x100 export=0\n.font f \"" + kDejaVu + "\" glyphs=a\n";
    struct Case {
        std::string command;
        std::string warning; // "" for none
        std::string height;  // as the record or field lists it
    } cases[] = {
        {".text t text=a font=f size=6399%", "", "height 65525 "},
        {".text t text=a font=f size=6400%", err(3, 28, "warning", "size 6400% out of range, 6399% used"),
         "height 65525 "},
        {".text t text=a font=f size=-50%", err(3, 28, "warning", "size -50% out of range, 0% used"),
         "height 0 "},
        {".edittext e font=f size=6399% width=10 height=10", "", "height 65525 "},
        {".edittext e font=f size=6400% width=10 height=10",
         err(3, 47, "warning", "size 6400% out of range, 6399% used"), "height 65535 "},
        {".edittext e font=f size=-1% width=10 height=10",
         err(3, 45, "warning", "size -1% out of range, 0% used"), "height 0 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        testutil::TempDir dir;
        Compiled m = compile(dir, f + c.command + "\n.end\n");
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        EXPECT_EQ(m.run.err, c.warning);
        auto tags = fontTags(m.movie);
        std::vector<std::string> v = all(tags, c.command[1] == 't' ? "record" : "edittext");
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NE(v[0].find(c.height), std::string::npos) << v[0];
    }
}

TEST(FontMessages, PlaceholdersForWhatAFontCannotDraw)
{
    struct Case {
        std::string body;
        std::string warning;
        std::vector<int> codes;
    } cases[] = {
        // A text shape starting with a character the font lacks.
        {".textshape s font=f text=Qa\n.put s\n",
         err(4, 26, "warning", "no character 0x51 (Q) in font \"f\""),
         {9, 48, 48, 32, 26, 1, 0}},
        {".textshape s font=f text=\"\xE2\x82\xAC\"\n.put s\n",
         err(4, 26, "warning", "no character 0x20ac (\xE2\x82\xAC) in font \"f\""),
         {9, 48, 48, 32, 26, 1, 0}},
        // The first character of UTF-8 text decides, not its first byte.
        {".textshape s font=g text=\"\xE2\x82\xAC\"\n.filled o s\n.put o\n", "", {9, 48, 48, 32, 26, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        testutil::TempDir dir;
        testutil::write_file(dir.file("bad.ttf"), "no font");
        Compiled m =
            compile(dir, ".flash bbox=100x100 export=0\n.font f \"" + kDejaVu + "\" glyphs=ab\n.font g \"" +
                             kDejaVu + "\" glyphs=\"\xE2\x82\xAC\"\n" + c.body + ".end\n");
        ASSERT_EQ(m.run.status, 0) << m.run.err;
        EXPECT_EQ(m.run.err, c.warning);
        EXPECT_EQ(codesOf(tagList(m.movie)), c.codes);
    }
}

TEST(FontMessages, PrePassLogsTheCommandsItAnalyses)
{
    testutil::TempDir dir;
    Compiled m = compile(dir, header() + "\n.frame\n.text t text=a font=f\n.end\n", {"-v", "-v"});
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_NE(m.run.out.find("analyse Command: font (line 2)"), std::string::npos) << m.run.out;
    EXPECT_NE(m.run.out.find("analyse Command: text (line 4)"), std::string::npos) << m.run.out;
    EXPECT_EQ(m.run.out.find("analyse Command: frame"), std::string::npos) << m.run.out;
}

// ---------------------------------------------------------------------------
// Fonts from SWF font files

TEST(FontFiles, FontOfAnSwfFontFile)
{
    testutil::TempDir dir;
    Font *font = swf_LoadFont(kDejaVu.c_str(), 0);
    ASSERT_TRUE(font);
    swf_FontInitUsage(font);
    swf_FontUse(font, "Hix");
    swf_FontReduce_tessel(font);
    font->id = SWF_FONTFILE_ID;
    Movie movie{};
    movie.fileVersion = 8;
    movie.movieSize = {0, 0, 200, 200};
    movie.firstTag = swf_InsertTag(nullptr, TAG_DEFINEFONT2);
    swf_FontSetDefine2(movie.firstTag, font);
    swf_InsertTag(movie.firstTag, TAG_END);
    ASSERT_EQ(swf_SaveSWF(&movie, dir.file("font.swf").c_str()), 1);
    swf_FreeTags(&movie);
    swf_FontFree(font);

    Compiled m =
        compile(dir, ".flash bbox=400x300 export=0\n.font f font.swf\n.text t text=Hi font=f\n.end\n");
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_EQ(all(fontTags(m.movie), "codes").at(0), "codes 72 105");
}

// ---------------------------------------------------------------------------
// Text outlines, in the process

Dict *runScript(const std::string &script)
{
    inprocess::Outcome o = inprocess::run([&] {
        file = generateTokensFromMemory(script.data(), script.size());
        firstPass();
        pos = 0;
        while (!noMoreTokens()) {
            readToken();
            std::string command = text;
            // The movie stays open for the test to look at.
            if (command == "end" && noMoreTokens())
                break;
            StringMap *args = parseArguments(command.c_str(), findCommand(command.c_str())->defaults);
            findCommand(command.c_str())->handler(args);
            map_destroy(args);
        }
    });
    EXPECT_FALSE(o.exited) << o.err;
    return &outlines;
}

TEST(TextShape, OutlinesScaleWithTheSize)
{
    testutil::TempDir dir;
    outputname = "-";
    std::string script = ".flash filename=" + dir.file("o.swf") + "\n.font f \"" + kDejaVu +
                         "\"\n.textshape a font=f text=Hi\n.textshape b font=f text=Hi size=200%\n.end\n";
    Dict *d = runScript(script);
    Outline *a = static_cast<Outline *>(dict_lookup(d, "a"));
    Outline *b = static_cast<Outline *>(dict_lookup(d, "b"));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->shape && a->shape->data);
    // H starts at its left bearing and stands on the baseline.
    EXPECT_GT(a->bbox.xmin, 0);
    EXPECT_LT(a->bbox.ymin, -800);
    EXPECT_EQ(a->bbox.ymax, 0);
    EXPECT_NEAR(b->bbox.xmax, 2 * a->bbox.xmax, 3);
    EXPECT_NEAR(b->bbox.ymin, 2 * a->bbox.ymin, 3);
    EXPECT_EQ(a->shape->fillbits, 1);
    EXPECT_EQ(a->shape->linebits, 1);
    freeDictionaries();
    freeTokens(file);
    file = nullptr;
}

TEST(TextShape, DrawsGlyphsNoTextOfTheMovieUses)
{
    // Before its .font command the font still has every glyph, though the
    // movie writes only a and b of it.
    testutil::TempDir dir;
    outputname = "-";
    std::string script = ".flash filename=" + dir.file("o.swf") + "\n.textshape a font=f text=Hi\n.font f \"" +
                         kDejaVu + "\" glyphs=ab\n.end\n";
    Dict *d = runScript(script);
    Outline *a = static_cast<Outline *>(dict_lookup(d, "a"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->shape && a->shape->data);
    EXPECT_GT(a->bbox.xmin, 0);
    EXPECT_LT(a->bbox.ymin, -800);
    EXPECT_EQ(a->bbox.ymax, 0);
    freeDictionaries();
    freeTokens(file);
    file = nullptr;
}

} // namespace

#endif
