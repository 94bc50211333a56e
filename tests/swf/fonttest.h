#ifndef TESTS_SWF_FONTTEST_H
#define TESTS_SWF_FONTTEST_H

// Fonts built in memory for the font and text tests: glyphs that are boxes
// of a given size, with codes, advances and a code map.

#include "swf/jalswf.h"

#include "base/mem.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace fonttest
{

// Debian's DejaVu Sans, the TrueType font that the loader tests read.
inline const char *const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct FontDeleter {
    void operator()(Font *f) const { swf_FontFree(f); }
};
using FontPtr = std::unique_ptr<Font, FontDeleter>;

// A glyph outline: a box from (x0, y0) to (x1, y1) in glyph units (twips),
// filled with fill style 1 as the TrueType loader draws glyphs.
inline Shape *box_glyph(int x0, int y0, int x1, int y1)
{
    Drawer d;
    swf_Shape01DrawerInit(&d, nullptr);
    DrawPoint p[4] = {{x0 / 20.0f, y0 / 20.0f},
                      {x1 / 20.0f, y0 / 20.0f},
                      {x1 / 20.0f, y1 / 20.0f},
                      {x0 / 20.0f, y1 / 20.0f}};
    d.moveTo(&d, &p[0]);
    for (int i = 1; i < 4; i++)
        d.lineTo(&d, &p[i]);
    d.finish(&d);
    Shape *s = swf_ShapeDrawerToShape(&d);
    d.dealloc(&d);
    return s;
}

// A shape that draws nothing (a space).
inline Shape *empty_glyph()
{
    Drawer d;
    swf_Shape01DrawerInit(&d, nullptr);
    d.finish(&d);
    Shape *s = swf_ShapeDrawerToShape(&d);
    d.dealloc(&d);
    return s;
}

struct GlyphSpec {
    U16 code;
    S16 advance;
    int width = 0, height = 0; // box from (0, -height) to (width, 0); 0 x 0 draws nothing
    bool shape = true;         // false: no shape at all
};

// A font of version 2 (or the given one) holding the glyphs in order, with a
// code map of at least 256 codes, no layout and no usage.
inline Font *make_font(const std::vector<GlyphSpec> &glyphs, int version = 2, const char *name = "Test")
{
    Font *f = static_cast<Font *>(jal_calloc(sizeof(Font)));
    f->version = static_cast<U8>(version);
    f->encoding = 1;
    if (name) {
        f->name = static_cast<U8 *>(jal_alloc(static_cast<int>(std::char_traits<char>::length(name)) + 1));
        std::copy(name, name + std::char_traits<char>::length(name) + 1, f->name);
    }
    int n = static_cast<int>(glyphs.size());
    f->numchars = n;
    if (n) {
        f->glyph = static_cast<Glyph *>(jal_calloc(static_cast<int>(sizeof(Glyph)) * n));
        f->glyph2ascii = static_cast<U16 *>(jal_calloc(static_cast<int>(sizeof(U16)) * n));
    }
    int maxascii = 256;
    for (int i = 0; i < n; i++) {
        const GlyphSpec &g = glyphs[i];
        f->glyph2ascii[i] = g.code;
        f->glyph[i].advance = g.advance;
        if (g.shape)
            f->glyph[i].shape = g.width || g.height ? box_glyph(0, -g.height, g.width, 0) : empty_glyph();
        maxascii = std::max(maxascii, g.code + 1);
    }
    f->maxascii = maxascii;
    f->ascii2glyph = static_cast<int *>(jal_alloc(static_cast<int>(sizeof(int)) * maxascii));
    std::fill(f->ascii2glyph, f->ascii2glyph + maxascii, -1);
    for (int i = 0; i < n; i++)
        f->ascii2glyph[glyphs[i].code] = i;
    return f;
}

// The codes of the glyphs in order.
inline std::vector<int> codes(const Font *f)
{
    return std::vector<int>(f->glyph2ascii, f->glyph2ascii + f->numchars);
}

inline std::vector<int> advances(const Font *f)
{
    std::vector<int> out;
    for (int i = 0; i < f->numchars; i++)
        out.push_back(f->glyph[i].advance);
    return out;
}

} // namespace fonttest

#endif
