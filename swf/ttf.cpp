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
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef TESSEL_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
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

// A face kept open to load the glyphs of its font when they are drawn.
struct OpenFace {
#ifdef TESSEL_HAVE_FREETYPE
    FT_Library library = nullptr;
    FT_Face face = nullptr;
#endif
    // What the font was loaded from and with.
    std::string path;
    int flashtype = 0, scale = 0, skip = 0, full = 0;
    ~OpenFace();
};

struct GlyphOutlines {
    // By the index the glyphs had when the font was loaded: the glyph of the
    // face each one is, and whether it is still to be drawn.
    std::vector<int> source;
    std::vector<char> pending;
    // The outlines of all of them, or the face they are loaded from one by
    // one.
    Outlines outlines;
    std::unique_ptr<OpenFace> face;
};

static bool draw_from_face(Font *font, int i, const OpenFace &face, int j);
static void reload_whole(Font *font, GlyphOutlines *outlines);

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
        font->glyph[i].shape = nullptr;
        if (!outlines->face) {
            draw_glyph(font, i, outlines->outlines, k);
        } else if (!draw_from_face(font, i, *outlines->face, outlines->source[k])) {
            // The font would have been loaded without this glyph: it is
            // loaded again as a whole, the way that finds that out.
            reload_whole(font, outlines);
            swf_FontDrawOutlines(font, outlines, wanted);
            return;
        }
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

// A code of the character map and its glyph.
struct Mapped {
    FT_ULong code;
    FT_UInt glyph;
};

// Walks the current character map: each glyph of the face takes the first
// code that maps to it. Returns one past the highest code stored (0: none);
// the codes and glyphs go to *walk in the order of the walk.
int codes_from_charmap(FT_Face face, Font *font, std::vector<Mapped> *walk)
{
    int maxascii = 0;
    FT_UInt gindex;
    walk->clear();
    for (FT_ULong code = FT_Get_First_Char(face, &gindex); gindex;
         code = FT_Get_Next_Char(face, code, &gindex)) {
        walk->push_back(Mapped{code, gindex});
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
static Font *load_from_boxes(const char *path, int flashtype, GlyphOutlines **keep);

Font *swf_LoadTrueTypeFont(const char *path, int flashtype)
{
    return load_truetype(path, flashtype, nullptr);
}

Font *swf_LoadTrueTypeFontOutlines(const char *path, int flashtype, GlyphOutlines **outlines)
{
    if (Font *font = load_from_boxes(path, flashtype, outlines))
        return font;
    return load_truetype(path, flashtype, outlines);
}

static FT_UInt pixels_per_em(int flashtype)
{
    return static_cast<FT_UInt>(16 * loadfont_scale * (flashtype ? 20 : 1));
}

// A font for the face's glyphs, without any glyph yet: its name, style, and
// the codes, each glyph of the face with the first code that maps to it.
static Font *new_font(FT_Face face, int flashtype)
{
    int numglyphs = static_cast<int>(face->num_glyphs);
    Font *font = swf_DummyFont();
    font->id = -1;
    font->version = flashtype ? 3 : 2;
    font_reset_glyphs(font, numglyphs);
    swf_FontAddLayout(font, 0, 0, 0);
    font->style = static_cast<U8>(((face->style_flags & FT_STYLE_FLAG_ITALIC) ? 2 : 0) +
                                  ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0));
    font->encoding = 1;
    if (FT_HAS_GLYPH_NAMES(face))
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
    std::vector<Mapped> walk;
    int maxascii = codes_from_charmap(face, font, &walk);
    for (int i = 0; !maxascii && i < face->num_charmaps; i++) {
        FT_Set_Charmap(face, face->charmaps[i]);
        font->encoding = 0;
        maxascii = codes_from_charmap(face, font, &walk);
    }
    if (full_unicode)
        maxascii = 65535;

    // The glyph of each code below maxascii, from the map's codes in
    // ascending order: those it leaves out have none.
    font->ascii2glyph = static_cast<int *>(jal_alloc(static_cast<int>(sizeof(int)) * std::max(maxascii, 1)));
    std::fill(font->ascii2glyph, font->ascii2glyph + maxascii, -1);
    int lastcode = 0;
    for (auto [code, g] : walk) {
        if (code >= static_cast<FT_ULong>(maxascii))
            break;
        if (g >= static_cast<FT_UInt>(numglyphs))
            continue;
        font->ascii2glyph[code] = static_cast<int>(g);
        if (!font->glyph2ascii[g])
            font->glyph2ascii[g] = static_cast<U16>(code);
        lastcode = static_cast<int>(code) + 1;
    }
    font->maxascii = lastcode;
    return font;
}

// Whether glyph j of the face stays in the font whatever its outline: it has
// a code or a name. Its name goes to *name.
static bool named_or_coded(FT_Face face, const Font *font, int j, char (&name)[128], bool *named)
{
    name[0] = 0;
    *named = false;
    if (font->glyphnames) {
        FT_Get_Glyph_Name(face, static_cast<FT_UInt>(j), name, 127);
        *named = name[0] && !std::strstr(name, "notdef");
    }
    return *named || font->glyph2ascii[j];
}

// Glyph j of the face becomes glyph k of the font, with its code and name.
static void keep_glyph(Font *font, int j, int k, const char *name, bool named, std::vector<int> &newindex)
{
    if (named) {
        font->glyphnames[k] = static_cast<char *>(jal_alloc(static_cast<int>(std::strlen(name)) + 1));
        std::strcpy(font->glyphnames[k], name);
    }
    font->glyph2ascii[k] = font->glyph2ascii[j];
    newindex[j] = k;
}

// Loads glyph j at the face's size, with the x advance a glyph image of it
// holds (16.16 pixels); loud tells why it fails.
static bool load_glyph(FT_Face face, int j, FT_Pos *advance, bool loud)
{
    FT_Error err = FT_Load_Glyph(face, static_cast<FT_UInt>(j), FT_LOAD_NO_BITMAP);
    if (err) {
        if (loud)
            std::fprintf(stderr, "Warning: Glyph %d has return code %d\n", j, err);
        return false;
    }
    if (plain_outline(face->glyph)) {
        // What a glyph image of it would hold, without copying the outline.
        *advance = face->glyph->advance.x * 1024;
        return true;
    }
    FT_Glyph image = nullptr;
    if ((err = FT_Get_Glyph(face->glyph, &image))) {
        if (loud)
            std::fprintf(stderr, "Couldn't get glyph %d, error:%d\n", j, err);
        return false;
    }
    *advance = image->advance.x;
    FT_Done_Glyph(image);
    return true;
}

// The metrics from the bounds of the glyphs drawn, and the code map from the
// face's glyphs to the font's, once the glyphs are numbered.
static void finish_font(Font *font, const std::vector<char> &drawn, const std::vector<int> &newindex,
                        int numglyphs)
{
    Rect overall = {0, 0, 0, 0};
    for (int i = 0; i < font->numchars; i++)
        if (drawn[i])
            swf_ExpandRect2(&overall, &font->layout->bounds[i]);
    // Codes of the glyphs not reached yet must not linger past the kept ones.
    for (int i = font->numchars; i < numglyphs; i++)
        font->glyph2ascii[i] = 0;

    font->layout->ascent = static_cast<U16>(std::clamp(-overall.ymin, 0, 0xFFFF));
    font->layout->descent = static_cast<U16>(std::clamp(overall.ymax, 0, 0xFFFF));
    font->layout->leading = static_cast<S16>(std::min<int64_t>(int64_t{overall.ymax} - overall.ymin, 0x7FFF));

    for (int code = 0; code < font->maxascii; code++) {
        int g = font->ascii2glyph[code];
        if (g >= 0)
            font->ascii2glyph[code] = newindex[g];
    }
}

static void warn_clamped(int clamped, const char *path)
{
    if (clamped)
        std::fprintf(stderr, "Warning: %d glyph advances of %s do not fit 16 bits and were clamped\n",
                     clamped, path);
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
    FT_UInt ppem = pixels_per_em(flashtype);
    FT_Set_Pixel_Sizes(face, ppem, ppem);
    int numglyphs = static_cast<int>(face->num_glyphs);
    if (numglyphs <= 0) {
        std::fprintf(stderr, "File %s contains %d glyphs\n", path, numglyphs);
        release(face);
        return nullptr;
    }
    Font *font = new_font(face, flashtype);

    std::vector<int> newindex(numglyphs, -1), source;
    Outlines outlines;
    int k = 0, clamped = 0;
    for (int j = 0; j < numglyphs; j++) {
        char glyphname[128];
        bool named;
        if (!named_or_coded(face, font, j, glyphname, &named) && skip_unused)
            continue;
        FT_Pos advance = 0;
        bool loaded = load_glyph(face, j, &advance, true);
        if (!loaded && skip_unused)
            continue;

        if (loaded && FT_Outline_Decompose(&face->glyph->outline, &outline_functions, &outlines)) {
            std::fprintf(stderr, "Couldn't decompose glyph %d\n", j);
            outlines.drop_glyph();
            continue;
        }
        outlines.close_glyph();
        font->glyph[k].advance = loaded ? advance_twips(advance, &clamped) : 0;
        keep_glyph(font, j, k, glyphname, named, newindex);
        source.push_back(j);
        k++;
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
    if (keep) {
        *keep = new GlyphOutlines;
        (*keep)->source = std::move(source);
        (*keep)->outlines = std::move(outlines);
        (*keep)->pending.resize(drawn.size());
        for (int i = 0; i < k; i++)
            (*keep)->pending[i] = !drawn[i];
    }
    warn_clamped(clamped, path);
    finish_font(font, drawn, newindex, numglyphs);
    release(face);
    return font;
}

OpenFace::~OpenFace()
{
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
}

namespace
{

// The bytes of a table of a TrueType face: in place when FreeType holds the
// file in memory, else a copy.
class SfntTable
{
  public:
    bool read(FT_Face face, FT_ULong tag)
    {
        if (in_place(face, tag))
            return true;
        FT_ULong len = 0;
        if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &len) || !len)
            return false;
        copy_.reset(new U8[len]);
        data_ = copy_.get();
        size_ = len;
        return !FT_Load_Sfnt_Table(face, tag, 0, copy_.get(), &len);
    }
    size_t size() const { return size_; }
    U32 u16(size_t at) const { return U32{data_[at]} << 8 | data_[at + 1]; }
    U32 u32(size_t at) const { return u16(at) << 16 | u16(at + 2); }

  private:
    // The table directory of the face's font (the first of a collection).
    bool in_place(FT_Face face, FT_ULong tag)
    {
        const U8 *file = face->stream ? face->stream->base : nullptr;
        size_t filesize = face->stream ? face->stream->size : 0;
        if (!file || filesize < 12 || face->face_index != 0)
            return false;
        data_ = file;
        size_ = filesize;
        size_t dir = 0;
        if (u32(0) == 0x74746366) { // 'ttcf'
            if (filesize < 16)
                return false;
            dir = u32(12);
        }
        if (dir + 12 > filesize)
            return false;
        size_t count = u16(dir + 4);
        for (size_t t = 0; t < count && dir + 12 + 16 * (t + 1) <= filesize; t++) {
            size_t entry = dir + 12 + 16 * t;
            size_t offset = u32(entry + 8), length = u32(entry + 12);
            if (u32(entry) != tag)
                continue;
            if (offset > filesize || length > filesize - offset || !length)
                return false;
            data_ = file + offset;
            size_ = length;
            return true;
        }
        return false;
    }

    std::unique_ptr<U8[]> copy_;
    const U8 *data_ = nullptr;
    size_t size_ = 0;
};

// The boxes that a TrueType face's glyph headers give, in font units, and
// the advances of its horizontal metrics, read from its tables without
// loading the glyphs.
class GlyphBoxes
{
  public:
    enum Kind { kEmpty, kBox, kUnknown };

    bool read(FT_Face face)
    {
        const char *format = FT_Get_Font_Format(face);
        auto *head = static_cast<TT_Header *>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
        auto *hhea = static_cast<TT_HoriHeader *>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        if (!format || std::strcmp(format, "TrueType") || !head || !hhea)
            return false;
        long_offsets_ = head->Index_To_Loc_Format != 0;
        metrics_ = hhea->number_Of_HMetrics;
        return loca_.read(face, TTAG_loca) && glyf_.read(face, TTAG_glyf) && hmtx_.read(face, TTAG_hmtx) &&
               metrics_ > 0 && hmtx_.size() >= 4 * metrics_;
    }

    // Glyph j: no outline, the y range of its header, or nothing to go by.
    Kind y_range(int j, int *ymin, int *ymax) const
    {
        size_t width = long_offsets_ ? 4 : 2;
        size_t at = static_cast<size_t>(j) * width;
        if (at + 2 * width > loca_.size())
            return kUnknown;
        size_t from = offset(at), to = offset(at + width);
        if (to < from || to > glyf_.size())
            return kUnknown;
        if (from == to)
            return kEmpty;
        if (to - from < 10)
            return kUnknown;
        *ymin = static_cast<S16>(glyf_.u16(from + 4));
        *ymax = static_cast<S16>(glyf_.u16(from + 8));
        return *ymin <= *ymax ? kBox : kUnknown;
    }

    // The advance of glyph j in font units: the last one listed holds for
    // the glyphs after it.
    int advance(int j) const { return static_cast<int>(hmtx_.u16(4 * std::min<size_t>(j, metrics_ - 1))); }

  private:
    size_t offset(size_t at) const { return long_offsets_ ? loca_.u32(at) : loca_.u16(at) * 2; }

    SfntTable loca_, glyf_, hmtx_;
    size_t metrics_ = 0;
    bool long_offsets_ = false;
};

} // namespace

// Loads glyph j of the face and draws it as glyph i, with its advance; false
// when FreeType cannot load or decompose it.
static bool draw_from_face(Font *font, int i, const OpenFace &face, int j)
{
    FT_Pos advance = 0;
    if (!load_glyph(face.face, j, &advance, false))
        return false;
    Outlines outline;
    if (FT_Outline_Decompose(&face.face->glyph->outline, &outline_functions, &outline))
        return false;
    outline.close_glyph();
    draw_glyph(font, i, outline, 0);
    int clamped = 0;
    font->glyph[i].advance = advance_twips(advance, &clamped);
    return true;
}

// How far hinting can move a glyph's points from where its unhinted outline
// has them, in pixels at ppem pixels to the em, with the drawn curves'
// rounding: a few pixels, more at large sizes. Of 42 TrueType fonts loaded
// at 16, 64 and 1280 pixels, half a pixel already gave every one the same
// ascent and descent at 64 and 1280 pixels, but not at 16.
static double hinting_slack(FT_UInt ppem)
{
    return 4 + ppem / 32.0;
}

// A TrueType font whose glyphs are loaded from the face only as they are
// drawn: at first those that may decide the ascent and descent, found by the
// boxes in the glyph headers, and those whose advance may not fit 16 bits.
// Null, having said nothing, when the face is no such font or one of those
// glyphs does not load: then it is loaded the way that loads every glyph.
static Font *load_from_boxes(const char *path, int flashtype, GlyphOutlines **keep)
{
    auto open = std::make_unique<OpenFace>();
    if (FT_Init_FreeType(&open->library) || FT_New_Face(open->library, path, 0, &open->face))
        return nullptr;
    FT_Face face = open->face;
    GlyphBoxes boxes;
    int numglyphs = static_cast<int>(face->num_glyphs);
    if (numglyphs <= 0 || !boxes.read(face))
        return nullptr;
    FT_UInt ppem = pixels_per_em(flashtype);
    FT_Set_Pixel_Sizes(face, ppem, ppem);
    open->path = path;
    open->flashtype = flashtype;
    open->scale = loadfont_scale;
    open->skip = skip_unused;
    open->full = full_unicode;

    Font *font = new_font(face, flashtype);
    std::vector<int> newindex(numglyphs, -1), source;
    int k = 0;
    for (int j = 0; j < numglyphs; j++) {
        char glyphname[128];
        bool named;
        if (!named_or_coded(face, font, j, glyphname, &named) && skip_unused)
            continue;
        keep_glyph(font, j, k, glyphname, named, newindex);
        source.push_back(j);
        k++;
    }
    font->numchars = k;

    double slack = hinting_slack(ppem);
    FT_Fixed yscale = face->size->metrics.y_scale, xscale = face->size->metrics.x_scale;
    auto give_up = [&]() -> Font * {
        swf_FontFree(font);
        return nullptr;
    };

    // Advances near or past the largest an S16 holds in twips are loaded to
    // know which are clamped.
    int clamped = 0;
    for (int i = 0; i < k; i++) {
        double pixels = FT_MulFix(boxes.advance(source[i]), xscale) / 64.0;
        if (pixels + slack < 32767 / 20.0)
            continue;
        FT_Pos advance = 0;
        if (!load_glyph(face, source[i], &advance, false))
            return give_up();
        font->glyph[i].advance = advance_twips(advance, &clamped);
    }

    // Of the ascent and descent: the glyphs that may reach further up or
    // down than every glyph drawn, the furthest first, until the rest cannot
    // reach past those.
    std::vector<char> drawn(static_cast<size_t>(k), 0);
    int top = INT_MAX, bottom = INT_MIN;
    auto take = [&](int i) {
        if (drawn[i])
            return true;
        if (!draw_from_face(font, i, *open, source[i]))
            return false;
        drawn[i] = 1;
        const Rect &b = font->layout->bounds[i];
        if (!is_empty_rect(b)) {
            top = std::min(top, b.ymin);
            bottom = std::max(bottom, b.ymax);
        }
        return true;
    };
    std::vector<int> boxed, lo(static_cast<size_t>(k)), hi(static_cast<size_t>(k));
    for (int i = 0; i < k; i++) {
        int ymin = 0, ymax = 0;
        GlyphBoxes::Kind kind = boxes.y_range(source[i], &ymin, &ymax);
        if (kind == GlyphBoxes::kEmpty)
            continue;
        if (kind == GlyphBoxes::kUnknown) {
            if (!take(i))
                return give_up();
            continue;
        }
        // Twips with y down.
        lo[i] = static_cast<int>(std::floor(-20 * (FT_MulFix(ymax, yscale) / 64.0 + slack)));
        hi[i] = static_cast<int>(std::ceil(-20 * (FT_MulFix(ymin, yscale) / 64.0 - slack)));
        boxed.push_back(i);
    }
    // Few glyphs are taken: a heap hands them out in order without sorting
    // the others.
    auto furthest = [&](auto beyond, auto reached_past) {
        std::vector<int> heap = boxed;
        std::make_heap(heap.begin(), heap.end(), beyond);
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), beyond);
            int i = heap.back();
            heap.pop_back();
            if (!reached_past(i))
                return true;
            if (!take(i))
                return false;
        }
        return true;
    };
    if (!furthest([&](int a, int b) { return lo[a] > lo[b]; },
                  [&](int i) { return top == INT_MAX || lo[i] < top; }) ||
        !furthest([&](int a, int b) { return hi[a] < hi[b]; },
                  [&](int i) { return bottom == INT_MIN || hi[i] > bottom; }))
        return give_up();

    *keep = new GlyphOutlines;
    (*keep)->source = std::move(source);
    (*keep)->pending.resize(drawn.size());
    for (int i = 0; i < k; i++)
        (*keep)->pending[i] = !drawn[i];
    (*keep)->face = std::move(open);
    warn_clamped(clamped, path);
    finish_font(font, drawn, newindex, numglyphs);
    return font;
}

// Loads the font of a face whose glyphs were to be loaded one by one again
// the way that loads all of them, and puts it in place of the font, sorted
// if the font was and with the same glyphs in use.
static void reload_whole(Font *font, GlyphOutlines *outlines)
{
    const OpenFace &open = *outlines->face;
    int scale = loadfont_scale, skip = skip_unused, full = full_unicode;
    loadfont_scale = open.scale;
    skip_unused = open.skip;
    full_unicode = open.full;
    GlyphOutlines *fresh = nullptr;
    Font *whole = load_truetype(open.path.c_str(), open.flashtype, &fresh);
    loadfont_scale = scale;
    skip_unused = skip;
    full_unicode = full;
    if (!whole) {
        // The file has gone: the glyphs not drawn stay without outline.
        std::fill(outlines->pending.begin(), outlines->pending.end(), 0);
        return;
    }
    if (font->glyph2glyph)
        swf_FontSort(whole);

    // Each glyph of the face, by where it is in the whole font.
    std::vector<int> place(outlines->source.empty() ? 0 : static_cast<size_t>(*std::max_element(
                                                              outlines->source.begin(), outlines->source.end())) +
                                                          1,
                           -1);
    for (size_t k = 0; k < fresh->source.size(); k++) {
        int i = whole->glyph2glyph ? whole->glyph2glyph[k] : static_cast<int>(k);
        if (static_cast<size_t>(fresh->source[k]) < place.size())
            place[static_cast<size_t>(fresh->source[k])] = i;
    }
    // The glyph of the whole font that each glyph of the font is (-1: none).
    std::vector<int> map(static_cast<size_t>(font->numchars), -1);
    for (size_t k = 0; k < outlines->source.size(); k++) {
        int i = font->glyph2glyph ? font->glyph2glyph[k] : static_cast<int>(k);
        if (i >= 0 && i < font->numchars)
            map[static_cast<size_t>(i)] = place[static_cast<size_t>(outlines->source[k])];
    }
    if (FontUsage *use = font->use) {
        swf_FontInitUsage(whole);
        for (int i = 0; i < font->numchars; i++)
            if (use->chars && use->chars[i] && map[static_cast<size_t>(i)] >= 0)
                swf_FontUseGlyph(whole, map[static_cast<size_t>(i)], 0);
        whole->use->glyphs_specified = use->glyphs_specified;
        whole->use->smallest_size = use->smallest_size;
        for (int p = 0; p < use->num_pairs; p++) {
            int a = use->pairs[p].char1 < font->numchars ? map[use->pairs[p].char1] : -1;
            int b = use->pairs[p].char2 < font->numchars ? map[use->pairs[p].char2] : -1;
            for (S32 n = 0; a >= 0 && b >= 0 && n < use->pairs[p].num; n++)
                swf_FontUsePair(whole, a, b);
        }
    }
    whole->id = font->id;
    std::swap(*font, *whole);
    swf_FontFree(whole);
    *outlines = std::move(*fresh);
    delete fresh;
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

// Without FreeType no font keeps a face open.
OpenFace::~OpenFace() = default;

static bool draw_from_face(Font *, int, const OpenFace &, int)
{
    return false;
}

static void reload_whole(Font *, GlyphOutlines *outlines)
{
    std::fill(outlines->pending.begin(), outlines->pending.end(), 0);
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
