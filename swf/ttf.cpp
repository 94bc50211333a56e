// Font files: SWF font files, and TrueType/OpenType fonts read through
// FreeType with every glyph outline drawn into a shape.

#include "swf/fonts.h"

#include "base/mem.h"
#include "swf/drawer.h"
#include "swf/fonts_internal.h"
#include "swf/path.h"
#include "swf/records.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#ifdef TESSEL_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#endif

static int loadfont_scale = 4;
static int skip_unused = 1;
static int full_unicode = 0;

void swf_SetLoadFontParameters(int scale, int skip, int full)
{
    if (scale)
        loadfont_scale = scale;
    skip_unused = skip;
    full_unicode = full;
}

Font *swf_DummyFont()
{
    return static_cast<Font *>(jal_calloc(sizeof(Font)));
}

Font *swf_LoadT1Font(const char *path)
{
    std::fprintf(stderr, "Warning: no t1lib- not able to load %s\n", path);
    return nullptr;
}

#ifdef TESSEL_HAVE_FREETYPE

static FT_Library ftlibrary = nullptr;

// FreeType's points are 26.6 fixed-point pixels with y up; the drawer's are
// pixels with y down.
static DrawPoint to_draw(const FT_Vector *v)
{
    return DrawPoint{static_cast<float>(v->x / 64.0), static_cast<float>(-v->y / 64.0)};
}

static int ft_move_to(const FT_Vector *to, void *user)
{
    Drawer *draw = static_cast<Drawer *>(user);
    DrawPoint p = to_draw(to);
    draw->moveTo(draw, &p);
    return 0;
}

static int ft_line_to(const FT_Vector *to, void *user)
{
    Drawer *draw = static_cast<Drawer *>(user);
    DrawPoint p = to_draw(to);
    draw->lineTo(draw, &p);
    return 0;
}

static int ft_conic_to(const FT_Vector *control, const FT_Vector *to, void *user)
{
    Drawer *draw = static_cast<Drawer *>(user);
    DrawPoint c = to_draw(control), p = to_draw(to);
    draw_conicTo(draw, &c, &p);
    return 0;
}

static int ft_cubic_to(const FT_Vector *control1, const FT_Vector *control2, const FT_Vector *to, void *user)
{
    Drawer *draw = static_cast<Drawer *>(user);
    DrawPoint c1 = to_draw(control1), c2 = to_draw(control2), p = to_draw(to);
    draw_cubicTo(draw, &c1, &c2, &p);
    return 0;
}

static const FT_Outline_Funcs outline_functions = {ft_move_to, ft_line_to, ft_conic_to, ft_cubic_to, 0, 0};

namespace
{

// Codes a DefineFont2 can hold.
const FT_ULong kCodeLimit = 0x10000;

// Walks the current character map: each glyph of the face takes the first
// code that maps to it. Returns one past the highest code stored (0: none).
int codes_from_charmap(FT_Face face, Font *font)
{
    int maxascii = 0;
    FT_UInt gindex;
    for (FT_ULong code = FT_Get_First_Char(face, &gindex); gindex;
         code = FT_Get_Next_Char(face, code, &gindex)) {
        if (code >= kCodeLimit)
            continue;
        if (gindex < static_cast<FT_UInt>(face->num_glyphs) && !font->glyph2ascii[gindex]) {
            font->glyph2ascii[gindex] = static_cast<U16>(code);
            maxascii = std::max(maxascii, static_cast<int>(code) + 1);
        }
    }
    return maxascii;
}

// The x advance of a glyph image (16.16 pixels) in twips, held to the S16
// field; clamped ones are counted.
S16 advance_twips(FT_Pos advance, int *clamped)
{
    int64_t twips = static_cast<int64_t>(advance) * 20 / 65536;
    if (twips > 32767 || twips < -32768) {
        ++*clamped;
        twips = std::clamp<int64_t>(twips, -32768, 32767);
    }
    return static_cast<S16>(twips);
}

void release(FT_Face face)
{
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(ftlibrary);
    ftlibrary = nullptr;
}

} // namespace

Font *swf_LoadTrueTypeFont(const char *path, int flashtype)
{
    if (!ftlibrary && FT_Init_FreeType(&ftlibrary)) {
        std::fprintf(stderr, "Couldn't init freetype library!\n");
        jal_exit(1);
    }
    FT_Face face = nullptr;
    if (FT_New_Face(ftlibrary, path, 0, &face) || !face) {
        std::fprintf(stderr, "Couldn't load file %s- not a TTF file?\n", path);
        release(nullptr);
        return nullptr;
    }
    FT_UInt ppem = static_cast<FT_UInt>(16 * loadfont_scale * (flashtype ? 20 : 1));
    FT_Set_Pixel_Sizes(face, ppem, ppem);
    int numglyphs = static_cast<int>(face->num_glyphs);
    if (numglyphs <= 0) {
        std::fprintf(stderr, "File %s contains %d glyphs\n", path, numglyphs);
        release(face);
        return nullptr;
    }

    Font *font = swf_DummyFont();
    font->id = -1;
    font->version = flashtype ? 3 : 2;
    font_reset_glyphs(font, numglyphs);
    swf_FontAddLayout(font, 0, 0, 0);
    font->style = static_cast<U8>(((face->style_flags & FT_STYLE_FLAG_ITALIC) ? 2 : 0) +
                                  ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0));
    font->encoding = 1;
    bool hasnames = FT_HAS_GLYPH_NAMES(face);
    if (hasnames)
        font->glyphnames = static_cast<char **>(jal_calloc(static_cast<int>(sizeof(char *)) * numglyphs));
    const char *name = face->family_name;
    if (!name || !*name)
        name = FT_Get_Postscript_Name(face);
    if (name && *name) {
        size_t len = std::strlen(name);
        font->name = static_cast<U8 *>(jal_alloc(static_cast<int>(len) + 1));
        std::memcpy(font->name, name, len + 1);
    }

    // Codes: the selected map, else the first map that gives any.
    int maxascii = codes_from_charmap(face, font);
    for (int i = 0; !maxascii && i < face->num_charmaps; i++) {
        FT_Set_Charmap(face, face->charmaps[i]);
        font->encoding = 0;
        maxascii = codes_from_charmap(face, font);
    }
    if (full_unicode)
        maxascii = 65535;

    font->ascii2glyph = static_cast<int *>(jal_alloc(static_cast<int>(sizeof(int)) * std::max(maxascii, 1)));
    int lastcode = 0;
    for (int code = 0; code < maxascii; code++) {
        FT_UInt g = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (!g || g >= static_cast<FT_UInt>(numglyphs)) {
            font->ascii2glyph[code] = -1;
            continue;
        }
        font->ascii2glyph[code] = static_cast<int>(g);
        if (!font->glyph2ascii[g])
            font->glyph2ascii[g] = static_cast<U16>(code);
        lastcode = code + 1;
    }
    font->maxascii = lastcode;

    std::vector<int> newindex(numglyphs, -1);
    Rect overall = {0, 0, 0, 0};
    int k = 0, clamped = 0;
    for (int j = 0; j < numglyphs; j++) {
        char glyphname[128] = {0};
        bool named = false;
        if (hasnames) {
            FT_Get_Glyph_Name(face, static_cast<FT_UInt>(j), glyphname, 127);
            named = glyphname[0] && !std::strstr(glyphname, "notdef");
        }
        U16 code = font->glyph2ascii[j];
        if (!named && !code && skip_unused)
            continue;

        bool loaded = false;
        FT_Glyph image = nullptr;
        FT_Error err = FT_Load_Glyph(face, static_cast<FT_UInt>(j), FT_LOAD_NO_BITMAP);
        if (err) {
            std::fprintf(stderr, "Warning: Glyph %d has return code %d\n", j, err);
        } else if ((err = FT_Get_Glyph(face->glyph, &image))) {
            std::fprintf(stderr, "Couldn't get glyph %d, error:%d\n", j, err);
            image = nullptr;
        } else {
            loaded = true;
        }
        if (!loaded && skip_unused)
            continue;

        Drawer draw;
        swf_Shape01DrawerInit(&draw, nullptr);
        if (loaded && FT_Outline_Decompose(&face->glyph->outline, &outline_functions, &draw)) {
            std::fprintf(stderr, "Couldn't decompose glyph %d\n", j);
            draw.dealloc(&draw);
            FT_Done_Glyph(image);
            continue;
        }
        draw.finish(&draw);

        font->glyph[k].advance = loaded ? advance_twips(image->advance.x, &clamped) : 0;
        font->layout->bounds[k] = swf_ShapeDrawerGetBBox(&draw);
        font->glyph[k].shape = swf_ShapeDrawerToShape(&draw);
        swf_ExpandRect2(&overall, &font->layout->bounds[k]);
        draw.dealloc(&draw);
        if (image)
            FT_Done_Glyph(image);
        if (named) {
            font->glyphnames[k] =
                static_cast<char *>(jal_alloc(static_cast<int>(std::strlen(glyphname)) + 1));
            std::strcpy(font->glyphnames[k], glyphname);
        }
        font->glyph2ascii[k] = code;
        newindex[j] = k++;
    }
    // Codes of the glyphs not reached yet must not linger past the kept ones.
    for (int i = k; i < numglyphs; i++)
        font->glyph2ascii[i] = 0;
    font->numchars = k;
    if (clamped)
        std::fprintf(stderr, "Warning: %d glyph advances of %s do not fit 16 bits and were clamped\n",
                     clamped, path);

    font->layout->ascent = static_cast<U16>(std::clamp(-overall.ymin, 0, 0xFFFF));
    font->layout->descent = static_cast<U16>(std::clamp(overall.ymax, 0, 0xFFFF));
    font->layout->leading = static_cast<S16>(std::min<int64_t>(int64_t{overall.ymax} - overall.ymin, 0x7FFF));

    for (int code = 0; code < font->maxascii; code++) {
        int g = font->ascii2glyph[code];
        if (g >= 0)
            font->ascii2glyph[code] = newindex[g];
    }
    release(face);
    return font;
}

#else

Font *swf_LoadTrueTypeFont(const char *path, int)
{
    std::fprintf(stderr, "Warning: no freetype library- not able to load %s\n", path);
    return nullptr;
}

#endif

Font *swf_LoadFont(const char *path, int flashtype)
{
    if (!path)
        return swf_DummyFont();
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return nullptr;
    }
    char head[3] = {0, 0, 0};
    ssize_t got = read(fd, head, 3);
    close(fd);
    bool swf = got == 3 && (head[0] == 'F' || head[0] == 'C') && head[1] == 'W' && head[2] == 'S';
    if (swf) {
        Font *font = swf_ReadFont(path);
        if (font && flashtype && font->version == 2)
            std::fprintf(stderr, "Warning: Can't load font v2 file as flashtype (%s)\n", path);
        return font;
    }
#ifdef TESSEL_HAVE_FREETYPE
    return swf_LoadTrueTypeFont(path, flashtype);
#else
    std::fprintf(stderr, "Error: Neither T1lib nor FreeType support compiled in. Could not load %s\n", path);
    return nullptr;
#endif
}
