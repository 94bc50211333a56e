#ifndef SWF_FONTS_H
#define SWF_FONTS_H

// Fonts in memory: glyph outlines with advances, the maps between character
// codes and glyphs, metrics, alignment zones, glyph names, and the record of
// which glyphs (and glyph pairs) a movie uses. Fonts are loaded from
// TrueType/OpenType files through FreeType or taken from SWF files, reduced
// to the glyphs in use and written by the font tag writers (swf/text.h).
//
// Glyph coordinates and advances are in the font's glyph units: twips of the
// em square for fonts of version 1 and 2, twentieths of a twip for fonts of
// version 3.

#include "swf/shapes.h"
#include "swf/types.h"

struct KerningPair {
    U16 char1, char2; // character codes
    S16 adjustment;
};

struct FontLayout {
    U16 ascent;
    U16 descent;
    S16 leading;
    Rect *bounds; // one per glyph, owned
    int kerningcount;
    KerningPair *kerning; // owned
};

// The 16-bit float bits as stored; 0xFFFF = axis absent.
struct AlignZone {
    U16 x, y, dx, dy;
};

struct Glyph {
    S16 advance;
    Shape *shape; // owned; null for a dropped glyph
};

struct GlyphPair {
    U16 char1, char2; // glyph indices
    S32 num;          // occurrences
};

struct FontUsage {
    int *chars; // per glyph: 1 = used; after reduction the old-to-new map (-1 = dropped)
    U8 is_reduced;
    int used_glyphs;
    int glyphs_specified; // set by the program when the glyph set is fixed; never read here
    U16 smallest_size;    // smallest nonzero size a glyph was used at; 0xFFFF = none
    GlyphPair *pairs;
    int num_pairs;
    int pairs_size;
    int *pair_hash; // open addressing: pair index + 1, 0 = empty
    int pair_hash_size;
};

struct Font {
    int id;     // character id (used as U16)
    U8 version; // 1, 2 or 3: the DefineFont generation it is written as
    U8 *name;   // heap, NUL-terminated; may be null
    FontLayout *layout;
    int numchars;
    int maxascii; // size of ascii2glyph: one past the highest code
    U8 style;     // bit 0 bold, bit 1 italic
    U8 encoding;  // 1 Unicode, 2 ANSI, 4 Shift-JIS
    U16 *glyph2ascii;
    int *ascii2glyph; // -1 = no glyph
    int *glyph2glyph; // old-to-new map left by swf_FontSort; null until then
    Glyph *glyph;
    AlignZone *alignzones; // one per glyph; may be null
    U8 alignzone_flags;
    U8 language;
    char **glyphnames; // one heap name per glyph (entries may be null); may be null
    FontUsage *use;
};

// The character id of the font in an SWF font file.
#define SWF_FONTFILE_ID 20038

// ---------------------------------------------------------------------------
// Model, usage and reduction

// Decodes one character of lenient UTF-8 (forms of up to six bytes; a lead
// byte without its continuation bytes stands for itself) and moves the
// cursor past it.
unsigned readUTF8char(U8 **cursor);

int swf_FontIsBold(Font *font);
int swf_FontIsItalic(Font *font);
int swf_FontSetID(Font *font, U16 id);
// Sum of the advances of the bytes of text (not UTF-8), in pixels, scaled by
// size percent when size is nonzero.
int swf_TextGetWidth(Font *font, const char *text, int size);

int swf_FontInitUsage(Font *font);
int swf_FontUseGlyph(Font *font, int glyph, U16 size);
int swf_FontUseUTF8(Font *font, const U8 *text, U16 size);
int swf_FontUse(Font *font, const char *text);
int swf_FontUseAll(Font *font);
void swf_FontUsePair(Font *font, int glyph1, int glyph2);
// Index + 1 of the pair in use->pairs, 0 when not recorded.
int swf_FontUseGetPair(Font *font, int glyph1, int glyph2);
unsigned hash2(unsigned a, unsigned b);
void hashadd(FontUsage *use, int glyph1, int glyph2, int index);
void swf_FontClearUsage(Font *font);

// A new layout with those metrics, zeroed bounds for every glyph and no
// kerning; returns the bounds array.
Rect *swf_FontAddLayout(Font *font, int ascent, int descent, int leading);
// Metrics and bounds from the outlines, for a font with glyphs and no layout.
void swf_FontCreateLayout(Font *font);
// Orders the glyphs by code; glyph2glyph maps old indices to new ones.
void swf_FontSort(Font *font);
void swf_FontPrepareForEditText(Font *font);

// Reductions to the used glyphs; -1 for a null font, a font without usage or
// one already reduced.
int swf_FontReduce_tessel(Font *font); // renumbers; gives the glyphs kept
int swf_FontReduce(Font *font);        // in place; gives 0
int swf_FontReduce_old(Font *font);    // keeps indices and numchars; gives numchars

void swf_LayoutFree(FontLayout *layout);
void font_freelayout(Font *font);
void font_freename(Font *font);
void font_freeglyphnames(Font *font);
void swf_FontFree(Font *font);
int cmp_chars(const void *a, const void *b);

// ---------------------------------------------------------------------------
// Fonts from SWF files

// Called once per text record with the glyph indices, each glyph's position
// within the record, the current font id (-1 before any), size, the pen
// position at the record's start and the colour. The arrays are valid during
// the call only.
typedef void (*TextCallback)(void *self, int *glyphs, int *xpositions, int count, int fontid, int fontsize,
                             int x, int y, RGBA *colour);

// The font with the id of SWF font files; null when the file holds none.
Font *swf_ReadFont(const char *path);
int swf_FontExtract(Movie *movie, int id, Font **font);
int swf_FontExtract_DefineFont(int id, Font *font, Tag *tag);
int swf_FontExtract_DefineFontInfo(int id, Font *font, Tag *tag);
int swf_FontExtract_DefineFont2(int id, Font *font, Tag *tag);
int swf_FontExtract_DefineFontAlignZones(int id, Font *font, Tag *tag);
int swf_FontExtract_GlyphNames(int id, Font *font, Tag *tag);
// flags: 1 prints the text, 2 takes glyph advances into the font, 4 calls
// the callback per record.
int swf_FontExtract_DefineTextCallback(int id, Font *font, Tag *tag, int flags, TextCallback callback,
                                       void *self);
int swf_FontExtract_DefineText(int id, Font *font, Tag *tag, int flags);
int swf_ParseDefineText(Tag *tag, TextCallback callback, void *self);
int swf_TextPrintDefineText(Tag *tag, Font *font);
// Feeds a DefineText tag's records into the font's glyph and pair usage.
void swf_FontUpdateUsage(Font *font, Tag *tag);
void updateusage(void *self, int *glyphs, int *xpositions, int count, int fontid, int fontsize, int x, int y,
                 RGBA *colour);
// The number of font tags; the callback gets each one's id and name.
int swf_FontEnumerate(Movie *movie, void (*callback)(void *self, U16 id, U8 *name), void *self);

// ---------------------------------------------------------------------------
// Font files

// An SWF font file or a TrueType/OpenType font; flashtype makes a version-3
// font. A null path gives an empty font.
Font *swf_LoadFont(const char *path, int flashtype);
Font *swf_LoadTrueTypeFont(const char *path, int flashtype);
// The outlines of a font's glyphs that are not drawn into shapes yet.
struct GlyphOutlines;
// As swf_LoadFont and swf_LoadTrueTypeFont, but a TrueType font's glyphs are
// drawn only as far as its layout needs them (the ascent and descent, from
// the bounds of every glyph, are the same): the others have no shape and
// empty bounds, and their outlines come in *outlines (null for other fonts),
// to be drawn by swf_FontDrawOutlines and freed by swf_FreeGlyphOutlines.
// Where the glyph headers give their boxes, glyphs are loaded from the file
// only as they are drawn, and get their advance then; one that does not load
// makes swf_FontDrawOutlines load the font again as a whole in its place (a
// font without that glyph), its usage carried over.
Font *swf_LoadFontOutlines(const char *path, int flashtype, GlyphOutlines **outlines);
Font *swf_LoadTrueTypeFontOutlines(const char *path, int flashtype, GlyphOutlines **outlines);
// Draws the pending glyphs whose entry in wanted (by glyph index, as
// use->chars; null: every glyph) is set. The glyphs are found by their
// index at loading, through glyph2glyph once the font has been sorted.
void swf_FontDrawOutlines(Font *font, GlyphOutlines *outlines, const int *wanted);
void swf_FreeGlyphOutlines(GlyphOutlines *outlines);
Font *swf_LoadT1Font(const char *path);
Font *swf_DummyFont();
// The em square is loaded at 16 x scale pixels (0 keeps the current scale);
// skip_unused leaves out glyphs without code or name and glyphs that fail
// to load; full_unicode makes the code map cover 0..65534.
void swf_SetLoadFontParameters(int scale, int skip_unused, int full_unicode);

#endif
