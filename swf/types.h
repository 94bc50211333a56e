#ifndef SWF_TYPES_H
#define SWF_TYPES_H

// The value records shared by every part of the SWF library: fixed-width
// integers, the geometry and colour records, and the in-memory movie as a
// doubly linked list of tags.

#include <cstdint>

typedef uint8_t U8;
typedef int8_t S8;
typedef uint16_t U16;
typedef int16_t S16;
typedef uint32_t U32;
typedef int32_t S32;

// Twips; an all-zero rectangle counts as empty.
struct Rect {
    S32 xmin, ymin, xmax, ymax;
};

struct Point {
    S32 x, y;
};

// x' = sx*x + r1*y + tx, y' = r0*x + sy*y + ty; sx, sy, r0, r1 are 16.16
// fixed point, tx and ty twips.
struct Matrix {
    S32 sx, r1, tx;
    S32 r0, sy, ty;
};

// Per channel a multiplier (256 = 1.0) and an addend.
struct CXForm {
    S16 a0, a1;
    S16 r0, r1;
    S16 g0, g1;
    S16 b0, b1;
};

// Alpha first in memory; written as red, green, blue (, alpha).
struct RGBA {
    U8 a, r, g, b;
};

struct Gradient {
    int num;
    U8 *ratios;
    RGBA *rgba;
};

struct Tag {
    U16 id;
    U8 *data;
    U32 memsize;
    U32 len;
    U32 pos;
    Tag *next;
    Tag *prev;
    U8 readBit;  // mask of the next bit to read in data[pos]; 0 = byte aligned
    U8 writeBit; // mask of the next bit to write in the last byte; 0 = new byte
};

struct Movie {
    U8 fileVersion;
    U8 compressed; // 0 = by version, 1 = always, 8 = headerless, other = never
    U32 fileSize;
    Rect movieSize;
    U16 frameRate; // 8.8 fixed point
    U16 frameCount;
    Tag *firstTag;
    U32 fileAttributes;
};

#endif
