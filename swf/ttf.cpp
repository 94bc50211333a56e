// Font files: SWF font files, and TrueType/OpenType fonts read through
// FreeType with every glyph outline drawn into a shape.

#include "swf/fonts.h"

#include "base/mem.h"
#include "swf/drawer.h"
#include "swf/fonts_internal.h"
#include "swf/path.h"
#include "swf/records.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

namespace
{

// Glyph outlines as FreeType hands them over, in drawer points, one glyph
// after another: drawn into shapes when they are needed, by the same drawer
// calls in the same order.
struct Outlines {
    enum Op : U8 { kMove, kLine, kConic, kCubic };
    struct Span {
        size_t op, ops, point, npoints; // the first op and point, and their counts
    };
    std::vector<U8> ops;
    std::vector<DrawPoint> points; // one for a move or line, two for a conic, three for a cubic
    std::vector<Span> glyphs;

    void add(Op op, std::initializer_list<DrawPoint> ps)
    {
        ops.push_back(op);
        points.insert(points.end(), ps);
    }
    // What was added since the last glyph becomes the next glyph, or goes.
    void close_glyph()
    {
        Span last = end();
        glyphs.push_back(Span{last.op, ops.size() - last.op, last.point, points.size() - last.point});
    }
    void drop_glyph()
    {
        Span last = end();
        ops.resize(last.op);
        points.resize(last.point);
    }
    Span end() const
    {
        if (glyphs.empty())
            return Span{0, 0, 0, 0};
        const Span &g = glyphs.back();
        return Span{g.op + g.ops, 0, g.point + g.npoints, 0};
    }

    void replay(size_t k, Drawer *draw) const
    {
        const DrawPoint *p = points.data() + glyphs[k].point;
        for (size_t i = 0; i < glyphs[k].ops; i++) {
            switch (ops[glyphs[k].op + i]) {
            case kMove:
                draw->moveTo(draw, p);
                p += 1;
                break;
            case kLine:
                draw->lineTo(draw, p);
                p += 1;
                break;
            case kConic:
                draw_conicTo(draw, p, p + 1);
                p += 2;
                break;
            default:
                draw_cubicTo(draw, p, p + 1, p + 2);
                p += 3;
                break;
            }
        }
    }
};

} // namespace

// Glyph i of the font from outline k: the shape and its bounds.
static void draw_glyph(Font *font, int i, const Outlines &outlines, size_t k)
{
    Drawer draw;
    swf_Shape01DrawerInit(&draw, nullptr);
    outlines.replay(k, &draw);
    draw.finish(&draw);
    font->layout->bounds[i] = swf_ShapeDrawerGetBBox(&draw);
    font->glyph[i].shape = swf_ShapeDrawerToShape(&draw);
    draw.dealloc(&draw);
}

struct GlyphOutlines {
    // By the index the glyphs had when the font was loaded, with those not
    // drawn yet.
    Outlines outlines;
    std::vector<char> pending;
};

void swf_FontDrawOutlines(Font *font, GlyphOutlines *outlines, const int *wanted)
{
    if (!font || !outlines)
        return;
    for (size_t k = 0; k < outlines->pending.size(); k++) {
        if (!outlines->pending[k])
            continue;
        int i = font->glyph2glyph ? font->glyph2glyph[k] : static_cast<int>(k);
        if (i < 0 || i >= font->numchars || (wanted && !wanted[i]))
            continue;
        swf_ShapeFree(font->glyph[i].shape);
        draw_glyph(font, i, outlines->outlines, k);
        outlines->pending[k] = 0;
    }
}

void swf_FreeGlyphOutlines(GlyphOutlines *outlines)
{
    delete outlines;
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
    static_cast<Outlines *>(user)->add(Outlines::kMove, {to_draw(to)});
    return 0;
}

static int ft_line_to(const FT_Vector *to, void *user)
{
    static_cast<Outlines *>(user)->add(Outlines::kLine, {to_draw(to)});
    return 0;
}

static int ft_conic_to(const FT_Vector *control, const FT_Vector *to, void *user)
{
    static_cast<Outlines *>(user)->add(Outlines::kConic, {to_draw(control), to_draw(to)});
    return 0;
}

static int ft_cubic_to(const FT_Vector *control1, const FT_Vector *control2, const FT_Vector *to, void *user)
{
    static_cast<Outlines *>(user)->add(Outlines::kCubic, {to_draw(control1), to_draw(control2), to_draw(to)});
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

// A loaded outline whose advances a glyph image takes as they are (in
// 16.16 pixels), which FreeType does for advances below 32768 pixels.
bool plain_outline(FT_GlyphSlot slot)
{
    const FT_Pos kLimit = 0x8000L * 64;
    return slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->advance.x < kLimit && slot->advance.x > -kLimit &&
           slot->advance.y < kLimit && slot->advance.y > -kLimit;
}

void release(FT_Face face)
{
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(ftlibrary);
    ftlibrary = nullptr;
}

} // namespace

// The range of twips that a glyph's bounds can reach in y, found without
// drawing it: its points, widened for the rounding of the control points a
// quadratic curve gets from the cubic made of it. False for a glyph with
// cubic curves, points far out or no points, which is drawn at once.
static bool y_range(const Outlines &outlines, size_t k, int *lo, int *hi)
{
    const float kFar = 1 << 16;
    const int kSlack = 4;
    const Outlines::Span &g = outlines.glyphs[k];
    if (!g.npoints)
        return false;
    for (size_t i = 0; i < g.ops; i++)
        if (outlines.ops[g.op + i] == Outlines::kCubic)
            return false;
    float ymin = kFar, ymax = -kFar;
    for (size_t i = 0; i < g.npoints; i++) {
        const DrawPoint &p = outlines.points[g.point + i];
        if (!(std::fabs(p.x) < kFar && std::fabs(p.y) < kFar))
            return false;
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    *lo = static_cast<int>(std::floor(20.0f * ymin)) - kSlack;
    *hi = static_cast<int>(std::floor(20.0f * ymax)) + kSlack;
    return true;
}

static bool is_empty_rect(const Rect &r)
{
    return !r.xmin && !r.ymin && !r.xmax && !r.ymax;
}

// Draws the glyphs that the font's ascent and descent need: those that may
// reach further up or down than every glyph drawn, the furthest first, until
// the rest cannot reach past the glyphs drawn.
static void draw_extremes(Font *font, const Outlines &outlines, std::vector<char> &drawn)
{
    int n = static_cast<int>(outlines.glyphs.size());
    std::vector<int> lazy, lo(n), hi(n);
    int top = INT_MAX, bottom = INT_MIN;
    auto reached = [&](int i) {
        const Rect &b = font->layout->bounds[i];
        if (!is_empty_rect(b)) {
            top = std::min(top, b.ymin);
            bottom = std::max(bottom, b.ymax);
        }
    };
    auto take = [&](int i) {
        if (drawn[i])
            return;
        draw_glyph(font, i, outlines, static_cast<size_t>(i));
        drawn[i] = 1;
        reached(i);
    };
    for (int i = 0; i < n; i++) {
        if (y_range(outlines, static_cast<size_t>(i), &lo[i], &hi[i]))
            lazy.push_back(i);
        else
            take(i);
    }
    std::vector<int> order = lazy;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return lo[a] < lo[b]; });
    for (int i : order) {
        if (top != INT_MAX && lo[i] >= top)
            break;
        take(i);
    }
    order = lazy;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return hi[a] > hi[b]; });
    for (int i : order) {
        if (bottom != INT_MIN && hi[i] <= bottom)
            break;
        take(i);
    }
}

static Font *load_truetype(const char *path, int flashtype, GlyphOutlines **keep);

Font *swf_LoadTrueTypeFont(const char *path, int flashtype)
{
    return load_truetype(path, flashtype, nullptr);
}

Font *swf_LoadTrueTypeFontOutlines(const char *path, int flashtype, GlyphOutlines **outlines)
{
    return load_truetype(path, flashtype, outlines);
}

// With keep, the glyphs are drawn only as far as the layout needs them, and
// the outlines of the others are handed out in *keep.
static Font *load_truetype(const char *path, int flashtype, GlyphOutlines **keep)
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

    // The glyph of each code below maxascii, from the map's codes in
    // ascending order: those it leaves out have none.
    font->ascii2glyph = static_cast<int *>(jal_alloc(static_cast<int>(sizeof(int)) * std::max(maxascii, 1)));
    std::fill(font->ascii2glyph, font->ascii2glyph + maxascii, -1);
    int lastcode = 0;
    FT_UInt g;
    for (FT_ULong code = FT_Get_First_Char(face, &g); g && code < static_cast<FT_ULong>(maxascii);
         code = FT_Get_Next_Char(face, code, &g)) {
        if (g >= static_cast<FT_UInt>(numglyphs))
            continue;
        font->ascii2glyph[code] = static_cast<int>(g);
        if (!font->glyph2ascii[g])
            font->glyph2ascii[g] = static_cast<U16>(code);
        lastcode = static_cast<int>(code) + 1;
    }
    font->maxascii = lastcode;

    std::vector<int> newindex(numglyphs, -1);
    Outlines outlines;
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
        FT_Pos advance = 0;
        FT_Error err = FT_Load_Glyph(face, static_cast<FT_UInt>(j), FT_LOAD_NO_BITMAP);
        if (err) {
            std::fprintf(stderr, "Warning: Glyph %d has return code %d\n", j, err);
        } else if (plain_outline(face->glyph)) {
            // What a glyph image of it would hold, without copying the outline.
            advance = face->glyph->advance.x * 1024;
            loaded = true;
        } else {
            FT_Glyph image = nullptr;
            if ((err = FT_Get_Glyph(face->glyph, &image))) {
                std::fprintf(stderr, "Couldn't get glyph %d, error:%d\n", j, err);
            } else {
                advance = image->advance.x;
                loaded = true;
                FT_Done_Glyph(image);
            }
        }
        if (!loaded && skip_unused)
            continue;

        if (loaded && FT_Outline_Decompose(&face->glyph->outline, &outline_functions, &outlines)) {
            std::fprintf(stderr, "Couldn't decompose glyph %d\n", j);
            outlines.drop_glyph();
            continue;
        }
        outlines.close_glyph();
        font->glyph[k].advance = loaded ? advance_twips(advance, &clamped) : 0;
        if (named) {
            font->glyphnames[k] =
                static_cast<char *>(jal_alloc(static_cast<int>(std::strlen(glyphname)) + 1));
            std::strcpy(font->glyphnames[k], glyphname);
        }
        font->glyph2ascii[k] = code;
        newindex[j] = k++;
    }
    font->numchars = k;
    std::vector<char> drawn(static_cast<size_t>(k), 0);
    if (keep) {
        draw_extremes(font, outlines, drawn);
    } else {
        for (int i = 0; i < k; i++)
            draw_glyph(font, i, outlines, static_cast<size_t>(i));
        std::fill(drawn.begin(), drawn.end(), 1);
    }
    Rect overall = {0, 0, 0, 0};
    for (int i = 0; i < k; i++)
        if (drawn[i])
            swf_ExpandRect2(&overall, &font->layout->bounds[i]);
    if (keep) {
        *keep = new GlyphOutlines;
        (*keep)->outlines = std::move(outlines);
        (*keep)->pending.resize(drawn.size());
        for (int i = 0; i < k; i++)
            (*keep)->pending[i] = !drawn[i];
    }
    // Codes of the glyphs not reached yet must not linger past the kept ones.
    for (int i = k; i < numglyphs; i++)
        font->glyph2ascii[i] = 0;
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

Font *swf_LoadTrueTypeFontOutlines(const char *path, int flashtype, GlyphOutlines **)
{
    return swf_LoadTrueTypeFont(path, flashtype);
}

#endif

static Font *load_font(const char *path, int flashtype, GlyphOutlines **outlines)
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
    return outlines ? swf_LoadTrueTypeFontOutlines(path, flashtype, outlines) : swf_LoadTrueTypeFont(path, flashtype);
#else
    std::fprintf(stderr, "Error: Neither T1lib nor FreeType support compiled in. Could not load %s\n", path);
    return nullptr;
#endif
}

Font *swf_LoadFont(const char *path, int flashtype)
{
    return load_font(path, flashtype, nullptr);
}

Font *swf_LoadFontOutlines(const char *path, int flashtype, GlyphOutlines **outlines)
{
    *outlines = nullptr;
    return load_font(path, flashtype, outlines);
}
