#ifndef SWF_TEXT_H
#define SWF_TEXT_H

// Tag bodies that carry fonts and text: DefineFont, DefineFont2/3 and
// DefineFontInfo from a Font, static text (DefineText, DefineText2) with its
// text records, and DefineEditText; text drawn through a Drawer, and a
// preview movie of a font.
//
// A text size is a percentage: at size 100 one glyph unit is one twip (for
// fonts of version 3, which hold twenty units per twip, twenty units are).

#include "swf/drawer.h"
#include "swf/fonts.h"
#include "swf/types.h"

struct EditTextLayout {
    U8 align; // 0 left, 1 right, 2 center, 3 justify
    U16 leftmargin;
    U16 rightmargin;
    U16 indent;
    U16 leading;
};

// DefineEditText flag word.
enum {
    ET_HASTEXT = 0x8000,
    ET_WORDWRAP = 0x4000,
    ET_MULTILINE = 0x2000,
    ET_PASSWORD = 0x1000,
    ET_READONLY = 0x0800,
    ET_HASTEXTCOLOR = 0x0400,
    ET_HASMAXLENGTH = 0x0200,
    ET_HASFONT = 0x0100,
    ET_HASFONTCLASS = 0x0080,
    ET_AUTOSIZE = 0x0040,
    ET_HASLAYOUT = 0x0020,
    ET_NOSELECT = 0x0010,
    ET_BORDER = 0x0008,
    ET_WASSTATIC = 0x0004,
    ET_HTML = 0x0002,
    ET_USEOUTLINES = 0x0001,
};

// Font tags, after the tag id chosen by the caller (DefineFont2 or
// DefineFont3 for swf_FontSetDefine2).
int swf_FontSetDefine2(Tag *tag, Font *font);
int swf_FontSetDefine(Tag *tag, Font *font);
int swf_FontSetInfo(Tag *tag, Font *font);

// Static text: the whole body after the character id; returns the bounds
// written. Lines end at LF, CR or CR LF.
Rect swf_SetDefineText(Tag *tag, Font *font, RGBA *colour, const char *utf8, int size);
// A style record. x or y of 0 is absent; INT_MIN is present and 0.
int swf_TextSetInfoRecord(Tag *tag, Font *font, U16 height, RGBA *colour, int x, int y);
// One glyph record (at most 127 glyphs); encoding "UTF8" or "iso-8859-1".
int swf_TextSetCharRecord2(Tag *tag, Font *font, const U8 *text, int scale, U8 glyphbits, U8 advancebits,
                           const char *encoding);
int swf_TextSetCharRecordUTF8(Tag *tag, Font *font, const U8 *text, int scale, U8 glyphbits, U8 advancebits);
int swf_TextSetCharRecord(Tag *tag, Font *font, const U8 *text, int scale, U8 glyphbits, U8 advancebits);
// The field widths the glyph records of the text need.
int swf_TextCountBits2(Font *font, const U8 *text, int scale, U8 *glyphbits, U8 *advancebits,
                       const char *encoding);
int swf_TextCountBitsUTF8(Font *font, const U8 *text, int scale, U8 *glyphbits, U8 *advancebits);
int swf_TextCountBits(Font *font, const U8 *text, int scale, U8 *glyphbits, U8 *advancebits);
// scale is the text size times 20.
Rect swf_TextCalculateBBoxUTF8(Font *font, const U8 *utf8, int scale);

// The DefineEditText body after the character id. The presence bits of
// flags are set from the arguments.
void swf_SetEditText(Tag *tag, U16 flags, Rect bounds, const char *text, RGBA *colour, int maxlength,
                     U16 font, U16 height, EditTextLayout *layout, const char *variable);

// Draws the glyph outlines of the text (pixels) through the drawer.
void swf_DrawText(Drawer *draw, Font *font, int size, const U8 *utf8);

// A version-8 movie that shows every glyph of the font.
void swf_WriteFont(Font *font, const char *path);

#endif
