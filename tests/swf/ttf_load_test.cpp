// The font loader against the fonts' own readers: codes, glyph names,
// advances and contours as fontTools reads them, advances and outline
// points as FreeType itself delivers them. Fonts: DejaVu Sans and small
// fixtures made with fontTools (a symbol font, glyphs without codes, with
// and without glyph names, CFF outlines with cubic curves, a glyph that
// FreeType cannot load).
#include "fonttest.h"
#include "swftest.h"

#include "tests/support/testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef TESSEL_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#endif

using namespace fonttest;
using namespace swftest;

namespace
{

TEST(FontFiles, LoadFontDispatchesOnTheFirstBytes)
{
    testutil::TempDir dir;
    // A null file name is not an error: it gives a font object with no glyphs, which the caller
    // owns like a loaded one.
    FontPtr empty(swf_LoadFont(nullptr, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->numchars, 0);
    EXPECT_FALSE(empty->glyph);

    // A file that begins like a compressed movie goes to the SWF reader only:
    // a movie without font gives no font, and FreeType never sees it.
    std::string cws = dir.file("fake.ttf");
    Movie m{};
    m.fileVersion = 8;
    m.compressed = 1;
    m.movieSize = {0, 0, 200, 200};
    m.firstTag = swf_InsertTag(nullptr, TAG_END);
    ASSERT_EQ(swf_SaveSWF(&m, cws.c_str()), 1);
    swf_FreeTags(&m);
    // Confirms the premise of the next check: compressed = 1 must really yield the compressed
    // signature, or the dispatch would be tested on something else.
    ASSERT_EQ(testutil::read_file(cws).substr(0, 3), "CWS");
    CaptureStderr();
    EXPECT_FALSE(swf_LoadFont(cws.c_str(), 0));
    EXPECT_EQ(GetCapturedStderr(), "");
    std::string fws = dir.file("fake2.ttf");
    testutil::write_file(fws, "FWSgarbage");
    CaptureStderr();
    EXPECT_FALSE(swf_LoadFont(fws.c_str(), 0));
    // The SWF reader may complain about the garbage in its own words; what matters is that no
    // message of the TrueType loader appears.
    EXPECT_EQ(GetCapturedStderr().find("TTF"), std::string::npos);

    std::string missing = dir.file("missing.ttf");
    CaptureStderr();
    EXPECT_FALSE(swf_LoadFont(missing.c_str(), 0));
    EXPECT_EQ(GetCapturedStderr(), missing + ": No such file or directory\n");

    std::string text = dir.file("text.ttf");
    testutil::write_file(text, "no font at all");
    CaptureStderr();
    EXPECT_FALSE(swf_LoadFont(text.c_str(), 0));
#ifdef TESSEL_HAVE_FREETYPE
    EXPECT_EQ(GetCapturedStderr(), "Couldn't load file " + text + "- not a TTF file?\n");
#else
    EXPECT_EQ(GetCapturedStderr(),
              "Error: Neither T1lib nor FreeType support compiled in. Could not load " + text + "\n");
    CaptureStderr();
    EXPECT_FALSE(swf_LoadTrueTypeFont(kDejaVu, 0));
    EXPECT_EQ(GetCapturedStderr(),
              std::string("Warning: no freetype library- not able to load ") + kDejaVu + "\n");
#endif

    CaptureStderr();
    EXPECT_FALSE(swf_LoadT1Font("x.pfb"));
    EXPECT_EQ(GetCapturedStderr(), "Warning: no t1lib- not able to load x.pfb\n");
}

TEST(FontFiles, SwfFontFilesAndFlashtype)
{
    testutil::TempDir dir;
    FontPtr f(make_font({{'A', 900, 800, 700}}));
    f->id = SWF_FONTFILE_ID;
    Movie m{};
    m.fileVersion = 8;
    m.compressed = 2;
    m.movieSize = {0, 0, 200, 200};
    Tag *t = swf_InsertTag(nullptr, TAG_DEFINEFONT2);
    m.firstTag = t;
    swf_FontSetDefine2(t, f.get());
    // The end tag is linked behind the font tag. Both belong to the movie from here on and go with
    // swf_FreeTags, which is why t has no owner of its own.
    swf_InsertTag(t, TAG_END);
    std::string path = dir.file("font.swf");
    ASSERT_EQ(swf_SaveSWF(&m, path.c_str()), 1);
    swf_FreeTags(&m);

    FontPtr plain(swf_LoadFont(path.c_str(), 0));
    ASSERT_TRUE(plain);
    EXPECT_EQ(codes(plain.get()), (std::vector<int>{'A'}));
    CaptureStderr();
    FontPtr flash(swf_LoadFont(path.c_str(), 1));
    // Asking for flashtype does not convert a version 2 font: the load warns, but still returns
    // the font with its version unchanged.
    EXPECT_EQ(GetCapturedStderr(), "Warning: Can't load font v2 file as flashtype (" + path + ")\n");
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->version, 2);
}

#ifdef TESSEL_HAVE_FREETYPE

// The fixture fonts, made once per run.
const testutil::TempDir &fixtures()
{
    // The directory is static, so the fonts stay on disk until the program ends. made is set even
    // when the script fails: the failure is reported once and the script is not run again for each
    // fixture.
    static testutil::TempDir dir;
    static bool made = false;
    if (!made) {
        auto r = testutil::run(
            {testutil::python(), testutil::source_dir() + "/tests/swf/fixtures/make_fonts.py", dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        made = true;
    }
    return dir;
}

std::string fixture(const std::string &name)
{
    return fixtures().file(name);
}

// ---------------------------------------------------------------------------
// fontTools' reading

struct RefGlyph {
    std::string name;
    int advance, contours;
};

struct Reference {
    int upem = 0;
    bool symbol = false;
    std::vector<RefGlyph> glyphs;
    std::map<int, std::string> codes;
};

Reference read_reference(const std::string &path)
{
    Reference ref;
    std::istringstream in(testutil::tool_output("/tests/swf/font_reference.py", {path}));
    std::string kind;
    while (in >> kind) {
        if (kind == "upem") {
            in >> ref.upem;
        } else if (kind == "symbol") {
            int s;
            in >> s;
            ref.symbol = s;
        } else if (kind == "glyph") {
            int index;
            RefGlyph g;
            in >> index >> g.name >> g.advance >> g.contours;
            // The index is read but not kept, so the script has to list the glyphs in index order
            // from 0: the checks use the position in this vector as FreeType's glyph index.
            ref.glyphs.push_back(g);
        } else if (kind == "code") {
            int code;
            std::string name;
            in >> code >> name;
            ref.codes[code] = name;
        }
    }
    return ref;
}

// ---------------------------------------------------------------------------
// FreeType's reading

struct Segment {
    // A negative type marks the end of a cubic curve, for which the shape format has no segment.
    int type; // SHAPELINE_*
    int x, y; // end point, twips
};

// The drawer's conversion of an outline point.
int twips(FT_Pos v, bool negate)
{
    // Outline points are in 1/64 pixel. The sign is changed before rounding down, which matters:
    // 33 is 0.515625 pixels or 10.3125 twips and gives 10, but negated it gives -11. Single
    // precision is used to agree with the drawer to the last twip.
    float px = static_cast<float>((negate ? -v : v) / 64.0);
    return static_cast<int>(std::floor(20.0f * px));
}

struct FreeTypeFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    FreeTypeFace(const std::string &path, int ppem)
    {
        EXPECT_EQ(FT_Init_FreeType(&lib), 0);
        EXPECT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0);
        FT_Set_Pixel_Sizes(face, ppem, ppem);
    }
    ~FreeTypeFace()
    {
        // The face belongs to the library object, so it is released first.
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // Advance in twips and the outline's segments.
    bool glyph(int j, long long *advance, std::vector<Segment> *segments)
    {
        // Embedded bitmaps are refused, because a glyph loaded as a bitmap would have no outline
        // to decompose.
        if (FT_Load_Glyph(face, j, FT_LOAD_NO_BITMAP))
            return false;
        FT_Glyph image;
        if (FT_Get_Glyph(face->glyph, &image))
            return false;
        *advance = static_cast<long long>(image->advance.x) * 20 / 65536;
        // The glyph copy served only for its advance, which is in 1/65536 pixel: 40 pixels are
        // 2621440 and give 800 twips. The outline below is taken from the face's own slot, which
        // holds until the next load.
        FT_Done_Glyph(image);
        segments->clear();
        FT_Outline_Funcs funcs = {
            [](const FT_Vector *to, void *u) { return add(u, SHAPELINE_MOVETO, to); },
            [](const FT_Vector *to, void *u) { return add(u, SHAPELINE_LINETO, to); },
            [](const FT_Vector *, const FT_Vector *to, void *u) { return add(u, SHAPELINE_SPLINETO, to); },
            [](const FT_Vector *, const FT_Vector *, const FT_Vector *to, void *u) { return add(u, -1, to); },
            0,
            0};
        return FT_Outline_Decompose(&face->glyph->outline, &funcs, segments) == 0;
    }
    static int add(void *user, int type, const FT_Vector *to)
    {
        int x = twips(to->x, false), y = twips(to->y, true);
        // A point at the origin is expected at (1, 0), since the loaded outlines are compared
        // exactly and show it there. y was negated above because font outlines grow upwards and
        // shapes downwards.
        if (!x && !y)
            x = 1;
        static_cast<std::vector<Segment> *>(user)->push_back({type, x, y});
        return 0;
    }
};

std::vector<Segment> our_segments(const Shape *shape)
{
    std::vector<Segment> out;
    // The encoded shape is unpacked into a line list to be read back. The list and the struct that
    // holds it are released separately, hence the two calls at the end.
    Shape2 *s2 = swf_ShapeToShape2(shape);
    for (ShapeLine *l = s2 ? s2->lines : nullptr; l; l = l->next)
        out.push_back({l->type, l->x, l->y});
    swf_Shape2Free(s2);
    jal_free(s2);
    return out;
}

bool contains(const std::string &s, const std::string &part)
{
    return s.find(part) != std::string::npos;
}

struct LoadCase {
    std::string path;
    int ppem = 64;
    int flashtype = 0;
    int skip_unused = 1;
    int full_unicode = 0;
};

// Checks a loaded font against both readers.
void check_against_readers(const LoadCase &c, Font *font, const std::string &err)
{
    Reference ref = read_reference(c.path);
    EXPECT_EQ(font->id, -1);
    EXPECT_EQ(font->version, c.flashtype ? 3 : 2);
    EXPECT_EQ(font->encoding, ref.symbol ? 0 : 1);

    // The first code of each glyph that a DefineFont2 can hold.
    std::map<std::string, int> firstcode;
    // The map runs in ascending order and the first hit is kept, so a glyph with several codes
    // gets its lowest. Code 0 and codes beyond 16 bits do not count.
    for (auto &[code, name] : ref.codes)
        if (code > 0 && code < 0x10000 && !firstcode.count(name))
            firstcode[name] = code;

    // The glyphs kept, in order.
    std::vector<int> kept;
    // Repeats the loader's choice on the reference data: a glyph stays if it has a name without
    // notdef in it or a usable code, or if unused glyphs are not skipped. If the font came without
    // glyph names, only the codes decide.
    for (int j = 0; j < static_cast<int>(ref.glyphs.size()); j++) {
        const std::string &name = ref.glyphs[j].name;
        bool named = font->glyphnames && !name.empty() && !contains(name, "notdef");
        if (named || firstcode.count(name) || !c.skip_unused)
            kept.push_back(j);
    }
    // Fatal, because from here on kept[k] is indexed by the font's own glyph numbers and
    // translates them to those of the file.
    ASSERT_EQ(font->numchars, static_cast<int>(kept.size()));

    // A flashtype font is loaded at 20 times the size, so the default of 64 pixels is compared
    // with FreeType at 1280.
    FreeTypeFace ft(c.path, c.ppem * (c.flashtype ? 20 : 1));
    int clamped = 0;
    for (int k = 0; k < font->numchars; k++) {
        int j = kept[k];
        const RefGlyph &g = ref.glyphs[j];
        SCOPED_TRACE(g.name);
        if (font->glyphnames && !contains(g.name, "notdef")) {
            ASSERT_TRUE(font->glyphnames[k]);
            EXPECT_EQ(std::string(font->glyphnames[k]), g.name);
        }
        EXPECT_EQ(font->glyph2ascii[k], firstcode.count(g.name) ? firstcode[g.name] : 0);

        long long advance;
        std::vector<Segment> expected;
        ASSERT_TRUE(ft.glyph(j, &advance, &expected));
        // The advance field is a signed 16-bit number, so larger advances are expected at 32767.
        // Counting them tells whether the warning is due further down.
        if (advance > 32767) {
            clamped++;
            advance = 32767;
        }
        EXPECT_EQ(font->glyph[k].advance, advance);
        // fontTools' advance, scaled: hinting rounds it to whole pixels.
        double unscaled = 20.0 * g.advance * c.ppem * (c.flashtype ? 20 : 1) / ref.upem;
        // Clamped advances are left out, as they no longer follow the font's width. For the others
        // the tolerance is one pixel, 20 twips, and 20 times that for flashtype.
        if (advance < 32767) {
            EXPECT_NEAR(font->glyph[k].advance, unscaled, 20.0 * (c.flashtype ? 20 : 1));
        }

        std::vector<Segment> ours = our_segments(font->glyph[k].shape);
        int moves = 0;
        // Each contour starts with exactly one move, so the moves count the contours.
        for (const Segment &s : ours)
            moves += s.type == SHAPELINE_MOVETO;
        EXPECT_EQ(moves, g.contours);
        bool cubic = false;
        for (const Segment &s : expected)
            cubic |= s.type < 0;
        if (!cubic) {
            ASSERT_EQ(ours.size(), expected.size());
            for (size_t i = 0; i < ours.size(); i++) {
                EXPECT_EQ(ours[i].type, expected[i].type) << i;
                EXPECT_EQ(ours[i].x, expected[i].x) << i;
                EXPECT_EQ(ours[i].y, expected[i].y) << i;
            }
        } else {
            // Each cubic becomes one or more splines ending on its end point.
            size_t i = 0;
            // The search only goes forward, so the end points must occur in the same order; extra
            // points in between are the inner joints of a split cubic.
            for (const Segment &e : expected) {
                while (i < ours.size() && (ours[i].x != e.x || ours[i].y != e.y))
                    i++;
                ASSERT_LT(i, ours.size()) << "point " << e.x << "," << e.y << " missing";
                i++;
            }
        }
    }
    if (clamped) {
        EXPECT_TRUE(contains(err, "glyph advances of")) << err;
    }

    // Every code below maxascii reaches the glyph fontTools names for it.
    int last = 0;
    // By default the table ends after the highest first code. In uncoded.ttf, A has 0x2000 as a
    // second code, yet the table ends at C; only full_unicode extends it to 0x2001.
    for (auto &[name, code] : firstcode)
        last = std::max(last, code + 1);
    if (c.full_unicode) {
        for (auto &[code, name] : ref.codes)
            if (code < 0x10000 && code > 0)
                last = std::max(last, code + 1);
    }
    EXPECT_EQ(font->maxascii, last);
    for (auto &[code, name] : ref.codes) {
        if (code >= font->maxascii)
            continue;
        // ascii2glyph gives a number within the loaded font, so it passes through kept before the
        // file's name for that glyph can be compared.
        int k = font->ascii2glyph[code];
        ASSERT_GE(k, 0) << code;
        EXPECT_EQ(ref.glyphs[kept[k]].name, name) << code;
    }
}

// Loads the font with the case's settings and checks it.
FontPtr check_font(const LoadCase &c)
{
    SCOPED_TRACE(c.path);
    // The loader takes the size in steps of 16 pixels, so ppem has to be a multiple of 16: 64 is
    // passed as 4.
    swf_SetLoadFontParameters(c.ppem / 16, c.skip_unused, c.full_unicode);
    CaptureStderr();
    FontPtr font(swf_LoadFont(c.path.c_str(), c.flashtype));
    std::string err = GetCapturedStderr();
    // These settings are global to the loader. They go back to what the other tests expect before
    // any check can fail.
    swf_SetLoadFontParameters(4, 1, 0);
    // A failed load is recorded without ending the function, since gtest's fatal assertions need a
    // void return type. Callers that go on to use the font must test the returned pointer.
    if (font)
        check_against_readers(c, font.get(), err);
    else
        ADD_FAILURE() << "not loaded: " << err;
    return font;
}

TEST(TrueType, DejaVuSansAgainstFontToolsAndFreeType)
{
    FontPtr f = check_font({kDejaVu});
    ASSERT_TRUE(f);
    EXPECT_STREQ(reinterpret_cast<char *>(f->name), "DejaVu Sans");
    EXPECT_EQ(f->style, 0);
    ASSERT_TRUE(f->layout);
    // The metrics come from the overall box of the outlines.
    Rect all = {0, 0, 0, 0};
    for (int i = 0; i < f->numchars; i++)
        swf_ExpandRect2(&all, &f->layout->bounds[i]);
    // y grows downwards, so the highest point of all outlines is the smallest ymin and the ascent
    // is its negative. The leading is the full height of that box, held to the 16-bit maximum.
    EXPECT_EQ(f->layout->ascent, -all.ymin);
    EXPECT_EQ(f->layout->descent, all.ymax);
    EXPECT_EQ(f->layout->leading, std::min(all.ymax - all.ymin, 32767));
    EXPECT_EQ(f->layout->kerningcount, 0);
}

TEST(TrueType, FixtureFonts)
{
    FontPtr sym = check_font({fixture("symbol.ttf")});
    ASSERT_TRUE(sym);
    // Symbol fonts keep their codes in the private range as they are: the glyph is reached by
    // 0xF041, not by 0x41.
    EXPECT_EQ(sym->ascii2glyph[0xF041], 0);
    EXPECT_STREQ(reinterpret_cast<char *>(sym->name), "Fixture symbol.ttf");

    FontPtr uncoded = check_font({fixture("uncoded.ttf")});
    ASSERT_TRUE(uncoded);
    // A, B (named, no code) and C; .notdef and notdef.alt are left out.
    EXPECT_EQ(codes(uncoded.get()), (std::vector<int>{'A', 0, 'C'}));
    // The second code of A lies beyond the highest first code.
    EXPECT_EQ(uncoded->maxascii, 'C' + 1);

    FontPtr nonames = check_font({fixture("nonames.ttf")});
    ASSERT_TRUE(nonames);
    EXPECT_FALSE(nonames->glyphnames);
    EXPECT_EQ(codes(nonames.get()), (std::vector<int>{'A', 'C'}));

    FontPtr cubic = check_font({fixture("cubic.otf")});
    ASSERT_TRUE(cubic);
    EXPECT_EQ(cubic->style, 3);
    EXPECT_EQ(codes(cubic.get()), (std::vector<int>{'O', 'S'}));
}

TEST(TrueType, LoaderSettings)
{
    // Every glyph kept, the whole code range mapped, the em at 16 pixels.
    FontPtr all = check_font({fixture("nonames.ttf"), 64, 0, 0, 0});
    ASSERT_TRUE(all);
    // The same file keeps only its two coded glyphs when unused ones are skipped.
    EXPECT_EQ(all->numchars, 5);
    FontPtr full = check_font({fixture("uncoded.ttf"), 64, 0, 1, 1});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ascii2glyph[0x2000], 0);
    EXPECT_EQ(full->maxascii, 0x2001);
    check_font({kDejaVu, 16});
}

TEST(TrueType, FlashtypeLoadsAtTwentyTimesTheSize)
{
    FontPtr f = check_font({fixture("cubic.otf"), 64, 1});
    ASSERT_TRUE(f);
    check_font({fixture("uncoded.ttf"), 64, 1});

    // At 1280 pixels the widest glyphs of DejaVu Sans do not fit the advance
    // field: they are held at its largest value, with one warning.
    Reference ref = read_reference(kDejaVu);
    std::map<std::string, int> width;
    for (const RefGlyph &g : ref.glyphs)
        width[g.name] = g.advance;
    CaptureStderr();
    FontPtr dejavu(swf_LoadFont(kDejaVu, 1));
    std::string err = GetCapturedStderr();
    ASSERT_TRUE(dejavu);
    int wide = 0;
    for (int k = 0; k < dejavu->numchars; k++) {
        // The limit of 33000 lies 233 twips above the largest advance, so hinting to whole pixels
        // cannot bring a glyph counted here back under it.
        double twips = 20.0 * 1280 * width[dejavu->glyphnames[k]] / ref.upem;
        if (twips > 33000) {
            EXPECT_EQ(dejavu->glyph[k].advance, 32767) << dejavu->glyphnames[k];
            wide++;
        }
        // An advance that wrapped around in 16 bits instead of being held would show up as
        // negative.
        EXPECT_GE(dejavu->glyph[k].advance, 0) << dejavu->glyphnames[k];
    }
    // Makes sure the font really has glyphs that wide, without which the check in the loop would
    // pass without testing anything.
    EXPECT_GT(wide, 0);
    EXPECT_TRUE(contains(err, "glyph advances of " + std::string(kDejaVu) + " do not fit 16 bits")) << err;
}


// The encoded records of a glyph's shape (empty without one).
std::string shape_bytes(const Shape *shape)
{
    if (!shape)
        return "";
    // bitlen is appended because the data is rounded up to whole bytes: 13 and 16 bits both take
    // two. The index widths are needed too, as the same bits mean something else under other
    // widths.
    return std::string(reinterpret_cast<const char *>(shape->data), (shape->bitlen + 7) / 8) + "/" +
           std::to_string(shape->bitlen) + "/" + std::to_string(shape->fillbits) + "/" +
           std::to_string(shape->linebits);
}

TEST(TrueType, OutlinesDrawnLaterGiveTheSameFont)
{
    struct Case {
        std::string path;
        int flashtype, skip_unused;
    } cases[] = {{kDejaVu, 0, 1}, {kDejaVu, 1, 1}, {fixture("cubic.otf"), 0, 1}, {fixture("uncoded.ttf"), 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " flashtype " << c.flashtype);
        swf_SetLoadFontParameters(0, c.skip_unused, 0);
        CaptureStderr();
        FontPtr whole(swf_LoadFont(c.path.c_str(), c.flashtype));
        std::string err = GetCapturedStderr();
        GlyphOutlines *outlines = nullptr;
        CaptureStderr();
        FontPtr later(swf_LoadFontOutlines(c.path.c_str(), c.flashtype, &outlines));
        // Putting off the outlines must not change what the user reads: the messages have to match
        // those of the full load exactly.
        EXPECT_EQ(GetCapturedStderr(), err);
        swf_SetLoadFontParameters(0, 1, 0);
        ASSERT_TRUE(whole && later && outlines);
        int n = whole->numchars;
        ASSERT_EQ(later->numchars, n);
        EXPECT_EQ(codes(later.get()), codes(whole.get()));
        EXPECT_EQ(later->layout->ascent, whole->layout->ascent);
        EXPECT_EQ(later->layout->descent, whole->layout->descent);
        EXPECT_EQ(later->layout->leading, whole->layout->leading);
        int drawn = 0;
        for (int i = 0; i < n; i++)
            drawn += later->glyph[i].shape != nullptr;
        if (c.path == kDejaVu) {
            EXPECT_LT(drawn, n / 10) << "only the glyphs the layout needs are drawn at first";
        }

        // Sorted, the outlines follow their glyphs; the wanted ones first.
        swf_FontSort(whole.get());
        swf_FontSort(later.get());
        std::vector<int> wanted(static_cast<size_t>(n), 0);
        // The table ends at maxascii, so the bound is tested before the lookup. A font without A,
        // such as cubic.otf, skips the partial drawing and goes straight to drawing everything.
        int a = later->maxascii > 'A' ? later->ascii2glyph['A'] : -1;
        if (a >= 0) {
            wanted[static_cast<size_t>(a)] = 1;
            swf_FontDrawOutlines(later.get(), outlines, wanted.data());
            EXPECT_EQ(shape_bytes(later->glyph[a].shape), shape_bytes(whole->glyph[a].shape));
        }
        // A null list asks for all outlines still outstanding; the one for A is already there and
        // must come out the same. The outlines can be freed only after this last use.
        swf_FontDrawOutlines(later.get(), outlines, nullptr);
        EXPECT_EQ(advances(later.get()), advances(whole.get()));
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(shape_bytes(later->glyph[i].shape), shape_bytes(whole->glyph[i].shape)) << i;
            EXPECT_EQ(later->layout->bounds[i], whole->layout->bounds[i]) << i;
        }
        swf_FreeGlyphOutlines(outlines);
    }
}

// What a movie writes of a font: sorted, marked for a text (null: every
// glyph), the glyphs in use drawn, reduced to them.
std::string written_font(Font *f, GlyphOutlines *outlines, const char *text)
{
    // The order matters: preparing sorts the glyphs, and the usage marks are kept by glyph index,
    // so marking comes after it. Drawing needs those marks, and reducing comes last because it
    // drops the glyphs without one.
    swf_FontPrepareForEditText(f);
    if (text) {
        swf_FontInitUsage(f);
        swf_FontUseUTF8(f, reinterpret_cast<const U8 *>(text), 0);
    } else {
        swf_FontUseAll(f);
    }
    swf_FontDrawOutlines(f, outlines, f->use->chars);
    // Takes over the outlines, so the caller must not use them afterwards. Null is passed for a
    // font that was loaded whole.
    swf_FreeGlyphOutlines(outlines);
    swf_FontReduce_tessel(f);
    std::ostringstream out;
    out << f->numchars << " " << f->maxascii << " " << f->layout->ascent << " " << f->layout->descent << " "
        << f->layout->leading << "\n";
    for (int c = 0; c < f->maxascii; c++)
        out << f->ascii2glyph[c] << " ";
    for (int i = 0; i < f->numchars; i++)
        out << "\n"
            << f->glyph2ascii[i] << " " << f->glyph[i].advance << " " << f->layout->bounds[i].ymin << " "
            << f->layout->bounds[i].ymax << " " << shape_bytes(f->glyph[i].shape);
    return out.str();
}

TEST(TrueType, GlyphsLoadedAsTheyAreDrawnGiveTheSameWrittenFont)
{
    const std::string broken = fixture("broken.ttf");
    const std::string warning = "Warning: Glyph 2 has return code";
    struct Case {
        std::string path;
        int flashtype;
        const char *text;
        bool warned; // the glyph that does not load is reached
    } cases[] = {
        {kDejaVu, 0, "The quick brown fox jumps", false},
        {kDejaVu, 1, "gl\xc3\xbdph \xc3\xa9t\xc3\xa9 2011", false},
        {kDejaVu, 0, nullptr, false},
        {fixture("cubic.otf"), 0, "S", false},
        // B does not load: the font is loaded again as a whole once a text
        // needs it, and is then without it as ever; a text without it never
        // loads it and hears nothing of it.
        {broken, 0, "ABC", true},
        {broken, 1, nullptr, true},
        {broken, 0, "CA", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " flashtype " << c.flashtype << " " << (c.text ? c.text : "all"));
        CaptureStderr();
        FontPtr whole(swf_LoadFont(c.path.c_str(), c.flashtype));
        ASSERT_TRUE(whole);
        // The font loaded whole sets the standard. Its messages are collected over loading and
        // writing together, since the late variant may report a glyph only while it is being
        // written.
        std::string expected = written_font(whole.get(), nullptr, c.text);
        std::string err = GetCapturedStderr();
        CaptureStderr();
        GlyphOutlines *outlines = nullptr;
        FontPtr later(swf_LoadFontOutlines(c.path.c_str(), c.flashtype, &outlines));
        ASSERT_TRUE(later && outlines);
        EXPECT_EQ(written_font(later.get(), outlines, c.text), expected);
        std::string lateerr = GetCapturedStderr();
        // Loading everything always runs into the broken glyph, whatever the text. For CA the two
        // ways therefore differ on purpose: the full load warns and the late one stays silent,
        // though the written fonts are equal.
        EXPECT_EQ(contains(err, warning), c.path == broken) << err;
        if (c.warned)
            EXPECT_EQ(lateerr, err);
        else
            EXPECT_FALSE(contains(lateerr, warning)) << lateerr;
    }
}

#endif

} // namespace
