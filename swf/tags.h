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
