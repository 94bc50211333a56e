#ifndef SWF_SHAPES_INTERNAL_H
#define SWF_SHAPES_INTERNAL_H

// Record writers and helpers that the shape, drawer and font sources share.
// Deltas are 64-bit so that differences of far-apart points never overflow;
// edges of any length are split until they fit.

#include "swf/shapes.h"

#include <cstdint>

// A style-change record with explicit presence of each field, so that a
// change to style 0 can be written as a present field of value 0.
struct ShapeStyleChange {
    bool has_move;
    S32 x, y;
    bool has_line, has_fill0, has_fill1;
    U32 line, fill0, fill1;
};

int shape_put_style_change(Tag *tag, int fillbits, int linebits, const ShapeStyleChange &change);
void shape_put_line(Tag *tag, int64_t dx, int64_t dy);
void shape_put_curve(Tag *tag, int64_t cx, int64_t cy, int64_t ax, int64_t ay);
// Encodes a segment list into new record data (with its end record).
void shape_encode_lines(const ShapeLine *lines, int fillbits, int linebits, U8 **data, U32 *bitlen);
void free_lines(ShapeLine *lines);

#endif
