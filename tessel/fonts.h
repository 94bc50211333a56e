#ifndef TESSEL_FONTS_H
#define TESSEL_FONTS_H

// Fonts and texts: .font, .text, .textshape and .edittext, and the pre-pass
// that loads every font of the script before the first movie opens and marks
// the glyphs its texts use, so that each font is written with those glyphs
// only.
//
// The fonts (the fonts dictionary of tessel/movie.h) live for the whole run:
// each movie writes the fonts it names with .font, and a text may only use
// a font that its own movie has written.

#include "base/dict.h"
#include "swf/types.h"

struct Font;
struct Tag;

// The pre-pass over the whole token array; the run calls it between
// scanning and the command loop.
void findFontUsage();
// The pre-pass as the run starts it: from the first token, with the first
// id and a new fonts dictionary.
void firstPass();

// .font name filename glyphs flashtype, .text name text font size color,
// .textshape name font size text, .edittext name font size width height ...
int c_font(StringMap *args);
int c_text(StringMap *args);
int c_textshape(StringMap *args);
int c_edittext(StringMap *args);

// Loads a font into the fonts dictionary (pre-pass of .font).
void s_createfont(const char *name, const char *filename, const char *glyphs, int flashtype);
// Writes the font's tag into the current movie.
void s_font(const char *name);
void s_text(const char *name, const char *text, const char *fontname, int size, RGBA colour);
void s_textshape(const char *name, const char *fontname, float size, const char *text);
void s_edittext(const char *name, const char *fontname, int size, int width, int height, const char *text,
                RGBA *colour, int maxlength, const char *variable, int flags, int align);

// A DefineFont2 or DefineFont3 tag of a movie included as a sprite: its
// font gets a name of its own when the movie has a font of its name and
// style already.
void s_includedfont(Tag *fonttag, const char *includename);

// Frees a font of the fonts dictionary.
void free_font(void *font);

// At the end of a movie: the fonts stay, but the character ids they were
// written under belong to the movie that ended.
void endFontsOfMovie();

#endif
