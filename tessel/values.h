#ifndef TESSEL_VALUES_H
#define TESSEL_VALUES_H

// Turning argument texts into values: coordinates through a small arithmetic
// expression parser that knows the names of .define, colours, boxes, points
// and anchors, percentages and sizes, colour-transform expressions, relative
// values (+= and -=), filter lists, and a few keywords.
//
// Coordinates are written in pixels and kept in twips (20 per pixel).
// Failures are script errors (syntaxerror) unless noted.

#include "base/dict.h"
#include "base/membuf.h"
#include "swf/filters.h"
#include "swf/types.h"

// The values of .define and .point: name -> (offset + 1) of an int32 twip
// value (defines) or of an int32 x, y pair (points) in the buffers. Created
// with 16 slots on first use. A later definition replaces an earlier one.
extern Dict defines;
extern MemBuffer define_values;
extern bool defines_initialized;
extern Dict points;
extern MemBuffer mpoints;
extern bool points_initialized;
// Releases both, as if none had been made yet.
void freeDefinitions();

// .define name value, .point name x y
int c_define(StringMap *args);
int c_point(StringMap *args);

// The value of a coordinate expression, in pixels. Operators are + - * / and
// parentheses, with no blanks around them; a unary minus only at the start or
// right after "(". Operands are .define names, integers, or decimals that
// are whole twips (more than two decimals, or a second one other than 0 or
// 5, are rounded down to a twip with a warning). Syntax errors print a line
// on standard error and give 0; a malformed operand is a script error.
double parseExpression(const char *text);
// parseExpression in twips, truncated toward zero (and held to the int range,
// with a warning).
int parseTwip(const char *text);

// Optional sign and decimal digits; "" and a lone sign give 0.
int parseInt(const char *text);
// The leading numeric part of the text, unchecked (atof).
float parseFloat(const char *text);
// 1.0 for ""; otherwise the number before a final % divided by 100.
float parsePercent(const char *text);
// Whether the last character is %; text is never empty.
bool isPercent(const char *text);
// A percentage of size (truncated) or a length in pixels, as twips.
int parseNewSize(const char *text, int size);
// A percentage, or a point size "12pt" divided by 64.
float parsePxOrPercent(const char *text);

// #rrggbb, #rrggbbaa, or a colour name (a prefix selects the first table
// name that starts with it) with an optional /aa alpha.
RGBA parseColor(const char *text);
bool parseColor2(const char *text, RGBA *color);
bool isColor(const char *text);

// "autocrop" (all zero), or WxH, WxH:X or WxH:X:Y in pixels; twips.
Rect parseBox(const char *text);
// "(x,y)" of coordinate expressions; twips.
Point parsePoint(const char *text);
bool isPoint(const char *text);
// An anchor over the box ("center", "top-left", ... "bottom-right") or the
// name of a .point.
Point getPoint(Rect box, const char *name);

// Values written with += or -= reach the handlers as "<plus>" or "<minus>"
// followed by the value.
bool isRelative(const char *text);
int getSign(const char *text);           // +1 or -1
const char *getOffset(const char *text); // the text after the mark

// A colour-transform expression as a packed word: the multiplier in 8.8 fixed
// point (256 = 1.0) in the low 16 bits, the signed addend in the high 16.
// Both are held to what a CXFORM field can store, with a warning.
int parseMulAdd(const char *text);
// The packed word of applying a, then b.
int mergeMulAdd(int a, int b);
// The halves of a packed word.
inline int mulAddMultiplier(int word)
{
    return static_cast<S16>(static_cast<U32>(word) & 0xffff);
}
inline int mulAddAddend(int word)
{
    return static_cast<S16>(static_cast<U32>(word) >> 16);
}

// The filters named in a comma-separated list, in order, at most 8; null
// for "no_filters". The list record is the caller's (free); the filters
// belong to the filters dictionary.
FilterList *parseFilters(const char *text);

int parseDir(const char *text); // 1 clockwise, 0 counterclockwise
int parseArc(const char *text); // 1 short, 0 long

// The whole file as a new NUL-terminated text (free). The path is opened as
// given. An empty file counts as unreadable.
char *readfile(const char *path);

// The next word of a gradient text (a new string, "" at the end); the cursor
// moves behind it.
char *gradient_getToken(const char **cursor);

#endif
