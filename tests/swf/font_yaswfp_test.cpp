// Font and text tags of DejaVu Sans, written into movies and read back by
// Debian's yaswfp: every field must be what the font and the text hold.
#include "fonttest.h"
#include "swftest.h"

#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace fonttest;
using namespace swftest;

namespace
{

#ifdef TESSEL_HAVE_FREETYPE

// Runs the yaswfp script on the saved movie and hands back its text. The tests compare that text
// with strings built from the Font in memory, so font_lines and record_line must keep to the
// script's wording and spacing.
std::string yaswfp_reading(const std::string &path)
{
    return testutil::tool_output("/tests/swf/yaswfp_fonts.py", {path});
}

// The command becomes python, the script, the caller's options and last the movie's path. A failed
// check is recorded without ending the test, with both output streams shown; the standard output
// is returned so that a caller can search it.
std::string expect_swfcheck(const std::string &path, std::vector<std::string> args = {})
{
    args.insert(args.begin(), {testutil::python(), testutil::source_dir() + "/tests/tools/swfcheck.py"});
    args.push_back(path);
    auto r = testutil::run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.out;
}

// DejaVu Sans reduced to the glyphs of the text.
FontPtr reduced(const char *text, int flashtype)
{
    // What the loader prints is captured and dropped, so it doesn't mix with the test's output. A
    // font that didn't load goes back as null, and the callers assert on it.
    CaptureStderr();
    FontPtr f(swf_LoadFont(kDejaVu, flashtype));
    GetCapturedStderr();
    if (!f)
        return f;
    swf_FontPrepareForEditText(f.get());
    // The order counts: the usage table has to exist before the text's characters can be marked in
    // it, and the reduction keeps glyphs by those marks.
    swf_FontInitUsage(f.get());
    swf_FontUseUTF8(f.get(), reinterpret_cast<const U8 *>(text), 0);
    swf_FontReduce_tessel(f.get());
    return f;
}

// What yaswfp_fonts.py prints for a font tag written from f.
std::string font_lines(const Font *f, const char *tagname)
{
    std::ostringstream os;
    // The flags and the name are constants here, as is the 0 after the descent below, so this
    // helper only fits fonts whose tags come out with these values.
    os << "font " << f->id << " " << tagname << " flags 10101100 name -\ncodes";
    for (int i = 0; i < f->numchars; i++)
        os << " " << f->glyph2ascii[i];
    os << "\nlayout " << f->layout->ascent << " " << f->layout->descent << " 0 advances";
    for (int i = 0; i < f->numchars; i++)
        os << " " << f->glyph[i].advance;
    os << " bounds " << f->numchars << " kerning \n";
    for (int i = 0; i < f->numchars; i++) {
        Shape2 *s2 = swf_ShapeToShape2(f->glyph[i].shape);
        // Counts the outline's records and remembers the last one. Shape edges are stored relative
        // to the point before, so a misread edge earlier on also shows in the final position. An
        // outline without records, such as a space, gives "glyph 4 0 -" with no styles behind it.
        int n = 0;
        const ShapeLine *last = nullptr;
        for (const ShapeLine *l = s2->lines; l; l = l->next, n++)
            last = l;
        os << "glyph " << i << " " << n << " ";
        if (!last)
            os << "-";
        else if (last->type == SHAPELINE_SPLINETO)
            os << "S " << last->sx << " " << last->sy << " " << last->x << " " << last->y;
        else
            os << (last->type == SHAPELINE_LINETO ? "L " : "M ") << last->x << " " << last->y;
        if (last)
            os << " f" << last->fillstyle0 << "/" << last->fillstyle1 << " l" << last->linestyle;
        os << "\n";
        // Two steps free the converted shape: first what it holds, then the struct itself.
        swf_Shape2Free(s2);
        jal_free(s2);
    }
    return os.str();
}

// A text record line: the glyphs of one line of text at the size.
std::string record_line(const Font *f, const std::string &colour, const std::string &x, const std::string &y,
                        int size, const char *line)
{
    std::ostringstream os;
    os << "record font " << f->id << " colour " << colour << " x " << x << " y " << y << " height "
       << size * 1024 / 100 << " glyphs";
    // Version 3 fonts keep their glyphs in units 20 times finer, so their advances need one more
    // division.
    int units = f->version == 3 ? 20 : 1;
    for (const char *p = line; *p; p++) {
        // The glyph index is used unchecked, so each character of the line must be one that the
        // font still has after its reduction.
        int g = f->ascii2glyph[static_cast<U8>(*p)];
        // The integer divisions run from left to right and each cuts off. At size 150 an advance
        // of 601 gives 3000 * 601 / 2000 = 901; at size 50 in a version 3 font it gives 300, then
        // 300 / 20 = 15.
        os << " " << g << ":" << size * 20 * f->glyph[g].advance / 2000 / units;
    }
    return os.str() + "\n";
}

TEST(FontYaswfp, FontAndTextTagsAsTheFileFormatReadsThem)
{
    FontPtr plain = reduced("Hello World", 0);
    FontPtr flash = reduced("Hi", 1);
    ASSERT_TRUE(plain && flash);
    // Fonts and texts share one set of character ids in a movie, so the five characters take 1 to
    // 5. The fonts' ids are set before their tags and the texts that refer to them are written.
    plain->id = 1;
    flash->id = 3;

    Movie m{};
    m.fileVersion = 8;
    m.movieSize = {0, 0, 8000, 6000};
    m.frameRate = 24 * 256;
    swftest::ListBuilder lb(&m);
    swf_FontSetDefine2(lb.add(TAG_DEFINEFONT2), plain.get());
    Tag *t = lb.add(TAG_DEFINETEXT2);
    // The id goes in first, because swf_SetDefineText adds only what follows it.
    swf_SetU16(t, 2);
    // RGBA starts with alpha, so this is opaque red; the reading prints alpha last, as
    // 255,0,0,255.
    RGBA red = {255, 255, 0, 0};
    swf_SetDefineText(t, plain.get(), &red, "Hello\nWorld", 150);
    swf_FontSetDefine2(lb.add(TAG_DEFINEFONT3), flash.get());
    t = lb.add(TAG_DEFINETEXT);
    swf_SetU16(t, 4);
    RGBA blue = {255, 0, 0, 255};
    swf_SetDefineText(t, flash.get(), &blue, "Hi", 50);
    t = lb.add(TAG_DEFINEEDITTEXT);
    swf_SetU16(t, 5);
    EditTextLayout layout = {2, 0, 0, 0, 0};
    swf_SetEditText(t, ET_BORDER | ET_MULTILINE | ET_USEOUTLINES, Rect{0, 0, 4000, 1000}, "Hello", &red, 20,
                    1, 1024, &layout, "field");
    lb.add(TAG_SHOWFRAME);
    lb.add(TAG_END);
    testutil::TempDir dir;
    std::string path = dir.file("fonts.swf");
    ASSERT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
    swf_FreeTags(&m);
    expect_swfcheck(path);

    U8 gbits, abits;
    // The scale is the text size times 20: 150 gives 3000 here, and 50 gives 1000 below. The bit
    // counts come from the library's own counting, so they show that the tag agrees with it.
    swf_TextCountBitsUTF8(plain.get(), reinterpret_cast<const U8 *>("Hello\nWorld"), 3000, &gbits, &abits);
    // The expected text follows the order of the tags in the movie. The newline splits the first
    // text into two records, and only the second sets a position: x 0 and y at the leading scaled
    // by 150 / 100.
    std::ostringstream expected;
    expected << font_lines(plain.get(), "DefineFont2") << "text 2 DefineText2 glyphbits " << int(gbits)
             << " advancebits " << int(abits) << "\n"
             << record_line(plain.get(), "255,0,0,255", "-", "-", 150, "Hello")
             << record_line(plain.get(), "255,0,0,255", "0", std::to_string(plain->layout->leading * 3 / 2),
                            150, "World");
    swf_TextCountBitsUTF8(flash.get(), reinterpret_cast<const U8 *>("Hi"), 1000, &gbits, &abits);
    expected << font_lines(flash.get(), "DefineFont3") << "text 4 DefineText glyphbits " << int(gbits)
             << " advancebits " << int(abits) << "\n"
             << record_line(flash.get(), "0,0,255,255", "-", "-", 50, "Hi")
             << "edittext 5 flags a729 font 1 height 1024 colour 255,0,0,255 maxlength 20 layout 2,0,0,0,0 "
                "variable field text Hello\n";
    EXPECT_EQ(yaswfp_reading(path), expected.str());
    // Only the glyphs of the texts are left.
    EXPECT_EQ(plain->numchars, 8); // H e l o space W r d
    EXPECT_EQ(flash->numchars, 2);
}

TEST(FontYaswfp, PreviewMovieHoldsTogether)
{
    testutil::TempDir dir;
    FontPtr f = reduced("Ag", 1);
    ASSERT_TRUE(f);
    std::string path = dir.file("preview.swf");
    swf_WriteFont(f.get(), path.c_str());
    // The behaviour: the glyph positions, then the compiled program.
    std::string check =
        expect_swfcheck(path, {"--version", "8", "--compression", "none", "--has-tag", "DoAction"});
    EXPECT_NE(check.find("InitArray SetVariable ConstantPool DefineFunction"), std::string::npos) << check;
    std::string out = yaswfp_reading(path);
    EXPECT_NE(out.find("font 1 DefineFont3"), std::string::npos) << out;
    EXPECT_NE(out.find("text 2 DefineText"), std::string::npos) << out;
    EXPECT_EQ(out.find("unreadable"), std::string::npos) << out;

    // A font without glyphs, or with empty ones only, still gives a movie.
    for (const std::vector<GlyphSpec> &glyphs :
         {std::vector<GlyphSpec>{}, std::vector<GlyphSpec>{{' ', 300}}}) {
        // These fonts have no layout and no usage table, so the preview has to be written without
        // either. The space does have a shape, but one without any lines.
        FontPtr empty(make_font(glyphs, 3));
        std::string p = dir.file("empty" + std::to_string(glyphs.size()) + ".swf");
        swf_WriteFont(empty.get(), p.c_str());
        expect_swfcheck(p);
    }
}

#endif

} // namespace
