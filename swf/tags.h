#ifndef SWF_TAGS_H
#define SWF_TAGS_H

// Tags and their codec: the tag list of a movie, and the byte, integer, bit,
// string, variable-length and fixed-point values appended to a tag and read
// back from it. Diagnostics go to standard error.

#include "swf/types.h"

// Tag codes.
enum {
    TAG_END = 0,
    TAG_SHOWFRAME = 1,
    TAG_DEFINESHAPE = 2,
    TAG_FREECHARACTER = 3,
    TAG_PLACEOBJECT = 4,
    TAG_REMOVEOBJECT = 5,
    TAG_DEFINEBITS = 6,
    TAG_DEFINEBITSJPEG = 6,
    TAG_DEFINEBUTTON = 7,
    TAG_JPEGTABLES = 8,
    TAG_SETBACKGROUNDCOLOR = 9,
    TAG_DEFINEFONT = 10,
    TAG_DEFINETEXT = 11,
    TAG_DOACTION = 12,
    TAG_DEFINEFONTINFO = 13,
    TAG_DEFINESOUND = 14,
    TAG_STARTSOUND = 15,
    TAG_DEFINEBUTTONSOUND = 17,
    TAG_SOUNDSTREAMHEAD = 18,
    TAG_SOUNDSTREAMBLOCK = 19,
    TAG_DEFINEBITSLOSSLESS = 20,
    TAG_DEFINEBITSJPEG2 = 21,
    TAG_DEFINESHAPE2 = 22,
    TAG_DEFINEBUTTONCXFORM = 23,
    TAG_PROTECT = 24,
    TAG_PLACEOBJECT2 = 26,
    TAG_REMOVEOBJECT2 = 28,
    TAG_FREEALL = 31,
    TAG_DEFINESHAPE3 = 32,
    TAG_DEFINETEXT2 = 33,
    TAG_DEFINEBUTTON2 = 34,
    TAG_DEFINEBITSJPEG3 = 35,
    TAG_DEFINEBITSLOSSLESS2 = 36,
    TAG_DEFINEEDITTEXT = 37,
    TAG_DEFINEMOVIE = 38,
    TAG_DEFINESPRITE = 39,
    TAG_NAMECHARACTER = 40,
    TAG_SERIALNUMBER = 41,
    TAG_GENERATORTEXT = 42,
    TAG_FRAMELABEL = 43,
    TAG_SOUNDSTREAMHEAD2 = 45,
    TAG_DEFINEMORPHSHAPE = 46,
    TAG_DEFINEFONT2 = 48,
    TAG_TEMPLATECOMMAND = 49,
    TAG_GENERATOR3 = 51,
    TAG_EXTERNALFONT = 52,
    TAG_EXPORTASSETS = 56,
    TAG_IMPORTASSETS = 57,
    TAG_ENABLEDEBUGGER = 58,
    TAG_DOINITACTION = 59,
    TAG_DEFINEVIDEOSTREAM = 60,
    TAG_VIDEOFRAME = 61,
    TAG_DEFINEFONTINFO2 = 62,
    TAG_MX4 = 63,
    TAG_ENABLEDEBUGGER2 = 64,
    TAG_SCRIPTLIMITS = 65,
    TAG_SETTABINDEX = 66,
    TAG_FILEATTRIBUTES = 69,
    TAG_PLACEOBJECT3 = 70,
    TAG_IMPORTASSETS2 = 71,
    TAG_RAWABC = 72,
    TAG_DEFINEFONTALIGNZONES = 73,
    TAG_CSMTEXTSETTINGS = 74,
    TAG_DEFINEFONT3 = 75,
    TAG_SYMBOLCLASS = 76,
    TAG_METADATA = 77,
    TAG_DEFINESCALINGGRID = 78,
    TAG_DOABC = 82,
    TAG_DEFINESHAPE4 = 83,
    TAG_DEFINEMORPHSHAPE2 = 84,
    TAG_SCENEDESCRIPTION = 86,
    TAG_DEFINEBINARY = 87,
    TAG_DEFINEFONTNAME = 88,
    TAG_KESTRO = 777,     // the library's marker tag
    TAG_GLYPHNAMES = 778, // font id, glyph count and glyph names
};

// The library's own packed tag: its data is a run of complete tags, each
// with its header, that are written to a file as they stand (a long
// timeline keeps the records of a frame in one). Its code lies beyond the
// ten bits a tag code has on file, so that no tag read from a file is one,
// and it has no name or kind; only tags without a character id, that a
// sprite may hold and that are no ShowFrame or End, are packed.
enum { TAG_PACKED = 1024 };

// What the library knows about each tag code it has a name for. The name
// lookup (swf_TagIdName) and the classification of swf/tagnames.h read this
// table and nothing else; a code that is not here has no name and no kind.
enum {
    TAGF_SPRITE = 0x01,         // may stand inside a sprite
    TAGF_DEFINING = 0x02,       // defines a character, whose id comes first
    TAGF_PSEUDODEFINING = 0x04, // begins with the id of a character defined elsewhere
    TAGF_BOUNDS = 0x08,         // the character's bounds (a RECT) follow the id
    TAGF_SECONDBOUNDS = 0x10,   // a second RECT follows: DefineShape4's edge bounds, DefineMorphShape's end
    TAGF_SHAPE = 0x20,
    TAGF_PLACE = 0x40,
    TAGF_TEXT = 0x80,
    TAGF_FONT = 0x100,
    TAGF_IMAGE = 0x200,
};

struct TagInfo {
    U16 id;
    const char *name; // upper case, as messages and dumps show it
    unsigned flags;   // TAGF_*
};

// In the order of the codes.
inline constexpr TagInfo swf_taginfo[] = {
    {TAG_END, "END", TAGF_SPRITE},
    {TAG_SHOWFRAME, "SHOWFRAME", TAGF_SPRITE},
    {TAG_DEFINESHAPE, "DEFINESHAPE", TAGF_DEFINING | TAGF_SHAPE | TAGF_BOUNDS},
    {TAG_FREECHARACTER, "FREECHARACTER", 0},
    {TAG_PLACEOBJECT, "PLACEOBJECT", TAGF_SPRITE | TAGF_PLACE},
    {TAG_REMOVEOBJECT, "REMOVEOBJECT", TAGF_SPRITE},
    {TAG_DEFINEBITSJPEG, "DEFINEBITSJPEG", TAGF_DEFINING | TAGF_IMAGE},
    {TAG_DEFINEBUTTON, "DEFINEBUTTON", TAGF_DEFINING},
    {TAG_JPEGTABLES, "JPEGTABLES", 0},
    {TAG_SETBACKGROUNDCOLOR, "SETBACKGROUNDCOLOR", 0},
    {TAG_DEFINEFONT, "DEFINEFONT", TAGF_DEFINING | TAGF_FONT},
    {TAG_DEFINETEXT, "DEFINETEXT", TAGF_DEFINING | TAGF_TEXT | TAGF_BOUNDS},
    {TAG_DOACTION, "DOACTION", TAGF_SPRITE},
    {TAG_DEFINEFONTINFO, "DEFINEFONTINFO", TAGF_PSEUDODEFINING | TAGF_FONT},
    {TAG_DEFINESOUND, "DEFINESOUND", TAGF_DEFINING},
    {TAG_STARTSOUND, "STARTSOUND", TAGF_SPRITE},
    {TAG_DEFINEBUTTONSOUND, "DEFINEBUTTONSOUND", TAGF_PSEUDODEFINING},
    {TAG_SOUNDSTREAMHEAD, "SOUNDSTREAMHEAD", TAGF_SPRITE},
    {TAG_SOUNDSTREAMBLOCK, "SOUNDSTREAMBLOCK", TAGF_SPRITE},
    {TAG_DEFINEBITSLOSSLESS, "DEFINEBITSLOSSLESS", TAGF_DEFINING | TAGF_IMAGE},
    {TAG_DEFINEBITSJPEG2, "DEFINEBITSJPEG2", TAGF_DEFINING | TAGF_IMAGE},
    {TAG_DEFINESHAPE2, "DEFINESHAPE2", TAGF_DEFINING | TAGF_SHAPE | TAGF_BOUNDS},
    {TAG_DEFINEBUTTONCXFORM, "DEFINEBUTTONCXFORM", TAGF_PSEUDODEFINING},
    {TAG_PLACEOBJECT2, "PLACEOBJECT2", TAGF_SPRITE | TAGF_PLACE},
    {TAG_REMOVEOBJECT2, "REMOVEOBJECT2", TAGF_SPRITE},
    {TAG_FREEALL, "FREEALL", 0},
    {TAG_DEFINESHAPE3, "DEFINESHAPE3", TAGF_DEFINING | TAGF_SHAPE | TAGF_BOUNDS},
    {TAG_DEFINETEXT2, "DEFINETEXT2", TAGF_DEFINING | TAGF_TEXT | TAGF_BOUNDS},
    {TAG_DEFINEBUTTON2, "DEFINEBUTTON2", TAGF_DEFINING},
    {TAG_DEFINEBITSJPEG3, "DEFINEBITSJPEG3", TAGF_DEFINING | TAGF_IMAGE},
    {TAG_DEFINEBITSLOSSLESS2, "DEFINEBITSLOSSLESS2", TAGF_DEFINING | TAGF_IMAGE},
    {TAG_DEFINEEDITTEXT, "DEFINEEDITTEXT", TAGF_DEFINING | TAGF_BOUNDS},
    {TAG_DEFINEMOVIE, "DEFINEMOVIE", TAGF_DEFINING},
    {TAG_DEFINESPRITE, "DEFINESPRITE", TAGF_DEFINING},
    {TAG_NAMECHARACTER, "NAMECHARACTER", TAGF_PSEUDODEFINING},
    {TAG_SERIALNUMBER, "SERIALNUMBER", 0},
    {TAG_GENERATORTEXT, "GENERATORTEXT", 0},
    {TAG_FRAMELABEL, "FRAMELABEL", TAGF_SPRITE},
    {TAG_SOUNDSTREAMHEAD2, "SOUNDSTREAMHEAD2", TAGF_SPRITE},
    {TAG_DEFINEMORPHSHAPE, "DEFINEMORPHSHAPE", TAGF_DEFINING | TAGF_BOUNDS | TAGF_SECONDBOUNDS},
    {TAG_DEFINEFONT2, "DEFINEFONT2", TAGF_DEFINING | TAGF_FONT},
    {TAG_TEMPLATECOMMAND, "TEMPLATECOMMAND", 0},
    {TAG_GENERATOR3, "GENERATOR3", 0},
    {TAG_EXTERNALFONT, "EXTERNALFONT", 0},
    {TAG_EXPORTASSETS, "EXPORTASSETS", 0},
    {TAG_IMPORTASSETS, "IMPORTASSETS", 0},
    {TAG_ENABLEDEBUGGER, "ENABLEDEBUGGER", 0},
    {TAG_DOINITACTION, "DOINITACTION", TAGF_PSEUDODEFINING},
    {TAG_DEFINEVIDEOSTREAM, "DEFINEVIDEOSTREAM", TAGF_DEFINING},
    {TAG_VIDEOFRAME, "VIDEOFRAME", TAGF_PSEUDODEFINING},
    {TAG_DEFINEFONTINFO2, "DEFINEFONTINFO2", TAGF_PSEUDODEFINING},
    {TAG_MX4, "MX4", 0},
    {TAG_ENABLEDEBUGGER2, "ENABLEDEBUGGER2", 0},
    {TAG_SCRIPTLIMITS, "SCRIPTLIMITS", 0},
    {TAG_SETTABINDEX, "SETTABINDEX", 0},
    {TAG_FILEATTRIBUTES, "FILEATTRIBUTES", 0},
    {TAG_PLACEOBJECT3, "PLACEOBJECT3", TAGF_SPRITE | TAGF_PLACE},
    {TAG_IMPORTASSETS2, "IMPORTASSETS2", 0},
    {TAG_RAWABC, "RAWABC", 0},
    {TAG_DEFINEFONTALIGNZONES, "DEFINEFONTALIGNZONES", TAGF_PSEUDODEFINING},
    {TAG_CSMTEXTSETTINGS, "CSMTEXTSETTINGS", TAGF_PSEUDODEFINING},
    {TAG_DEFINEFONT3, "DEFINEFONT3", TAGF_DEFINING | TAGF_FONT},
    {TAG_SYMBOLCLASS, "SYMBOLCLASS", 0},
    {TAG_METADATA, "METADATA", 0},
    {TAG_DEFINESCALINGGRID, "DEFINESCALINGGRID", TAGF_PSEUDODEFINING},
    {TAG_DOABC, "DOABC", TAGF_SPRITE},
    {TAG_DEFINESHAPE4, "DEFINESHAPE4", TAGF_DEFINING | TAGF_SHAPE | TAGF_BOUNDS | TAGF_SECONDBOUNDS},
    {TAG_DEFINEMORPHSHAPE2, "DEFINEMORPHSHAPE2", TAGF_DEFINING},
    {TAG_SCENEDESCRIPTION, "SCENEDESCRIPTION", 0},
    {TAG_DEFINEBINARY, "DEFINEBINARY", TAGF_DEFINING},
    {TAG_DEFINEFONTNAME, "DEFINEFONTNAME", TAGF_PSEUDODEFINING},
    {TAG_KESTRO, "KESTRO", 0},
    {TAG_GLYPHNAMES, "GLYPHNAMES", TAGF_PSEUDODEFINING},
};

// List operations. A Movie argument only keeps firstTag right and may be null.
Tag *swf_InsertTag(Tag *after, U16 id);
Tag *swf_InsertTagBefore(Movie *movie, Tag *before, U16 id);
Tag *swf_DeleteTag(Movie *movie, Tag *tag);
void swf_FreeTags(Movie *movie);
Tag *swf_CopyTag(Tag *after, const Tag *source);
void swf_ClearTag(Tag *tag);
void swf_ResetTag(Tag *tag, U16 id);

Tag *swf_NextTag(const Tag *tag);
Tag *swf_PrevTag(const Tag *tag);
U16 swf_GetTagID(const Tag *tag);
U32 swf_GetTagLen(const Tag *tag);
U32 swf_GetTagPos(const Tag *tag);
U8 *swf_GetTagLenPtr(const Tag *tag);
void swf_SetTagPos(Tag *tag, U32 pos);

// Bit cursors: start the next read or write on a whole byte.
void swf_ResetReadBits(Tag *tag);
void swf_ResetWriteBits(Tag *tag);

// Writers append at len; every byte writer closes a partly written byte.
int swf_SetBlock(Tag *tag, const U8 *src, int n);
int swf_SetU8(Tag *tag, U8 v);
int swf_SetU16(Tag *tag, U16 v);
void swf_SetS16(Tag *tag, int v);
int swf_SetU24(Tag *tag, U32 v); // null tag: only returns the size
int swf_SetS24(Tag *tag, int v); // null tag: only returns the size
int swf_SetU32(Tag *tag, U32 v);
int swf_SetBits(Tag *tag, U32 v, int nbits);
int swf_SetString(Tag *tag, const char *s);
int swf_SetU30(Tag *tag, U32 v); // null tag: only returns the size
int swf_SetU30String(Tag *tag, const char *bytes, int n);
void swf_SetABCU32(Tag *tag, U32 v);
void swf_SetABCS32(Tag *tag, S32 v);
int swf_SetD64(Tag *tag, double d);
void swf_SetFixed(Tag *tag, double d);
void swf_SetFixed8(Tag *tag, float f);
void swf_SetF16(Tag *tag, float f);
U16 floatToF16(float f);

// Readers read at pos; every byte reader first drops a partly read byte.
// Reading past the data prints a message and gives 0.
int swf_GetBlock(Tag *tag, U8 *dst, int n);
U8 swf_GetU8(Tag *tag);
U16 swf_GetU16(Tag *tag);
U32 swf_GetU24(Tag *tag);
int swf_GetS24(Tag *tag);
U32 swf_GetU32(Tag *tag);
U32 swf_GetBits(Tag *tag, int nbits);
S32 swf_GetSBits(Tag *tag, int nbits);
char *swf_GetString(Tag *tag); // always NUL-terminated, points into the data
U32 swf_GetU30(Tag *tag);
U32 swf_GetABCU32(Tag *tag);
S32 swf_GetABCS32(Tag *tag);
double swf_GetD64(Tag *tag);
double swf_GetFixed(Tag *tag);
float swf_GetFixed8(Tag *tag);
float swf_GetF16(Tag *tag);
float F16toFloat(U16 bits);

// Field widths: signed (0 for 0, 1 for -1) and unsigned, at least n.
int swf_CountBits(S32 v, int n);
int swf_CountUBits(U32 v, int n);

#endif
