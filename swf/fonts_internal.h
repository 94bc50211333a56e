#ifndef SWF_FONTS_INTERNAL_H
#define SWF_FONTS_INTERNAL_H

// Helpers that the font model, the font readers and the text writers share.

#include "swf/fonts.h"

// The bounds of a glyph outline, twips of the glyph units; all zero for a
// glyph without outline.
Rect font_glyph_bounds(const Shape *shape);

// The glyph of a code, or -1: bounded by the code map and the glyph count.
int font_glyph_of(const Font *font, unsigned code);

// Replaces the glyphs, codes and code map of the font by n empty glyphs with
// code 0 (and no code map).
void font_reset_glyphs(Font *font, int n);

// A code map of at least minsize entries from the glyphs' codes.
void font_build_ascii2glyph(Font *font, int minsize);

#endif
