#ifndef SWF_SHAPES_H
#define SWF_SHAPES_H

// Vector shapes in two forms: Shape, the style arrays plus encoded shape
// records, and Shape2, the style arrays plus a list of segments with absolute
// coordinates. Writing the style arrays and shape records into DefineShape
// bodies, and decoding them back.
//
// Style indices are 1-based everywhere; 0 means "no style". Coordinates are
// twips.

#include "swf/types.h"

// Fill style types.
enum {
    FILL_SOLID = 0x00,
    FILL_LINEAR = 0x10,
    FILL_RADIAL = 0x12,
    FILL_FOCAL = 0x13,        // radial gradient with a focal point
    FILL_TILED = 0x40,        // repeating bitmap
    FILL_CLIPPED = 0x41,      // clipped bitmap
    FILL_TILED_HARD = 0x42,   // repeating bitmap, not smoothed
    FILL_CLIPPED_HARD = 0x43, // clipped bitmap, not smoothed
};

struct LineStyle {
    U16 width; // twips
    RGBA color;
};

struct FillStyle {
    U8 type;           // FILL_*
    RGBA color;        // solid fills
    Matrix m;          // gradient and bitmap fills
    U16 id_bitmap;     // bitmap fills
    Gradient gradient; // gradient fills; the arrays are not owned by the style
    S16 focal;         // focal gradients: focal point in 8.8 fixed point (-1.0 to 1.0)
};

struct Shape {
    LineStyle *linestyles; // owned
    U16 numlinestyles;
    FillStyle *fillstyles; // owned
    U16 numfillstyles;
    U16 fillbits; // width of a fill-style index in the records
    U16 linebits; // width of a line-style index in the records
    U8 *data;     // encoded shape records, owned
    U32 bitlen;   // number of valid bits in data
};

// Segment kinds of a ShapeLine.
enum {
    SHAPELINE_MOVETO = 0,
    SHAPELINE_LINETO = 1,
    SHAPELINE_SPLINETO = 2,
};

struct ShapeLine {
    int type;   // SHAPELINE_*
    int x, y;   // absolute end point
    int sx, sy; // control point of a spline
    int fillstyle0, fillstyle1, linestyle;
    ShapeLine *next;
};

struct Shape2 {
    LineStyle *linestyles;
    int numlinestyles;
    FillStyle *fillstyles;
    int numfillstyles;
    ShapeLine *lines;
    Rect *bbox; // may be null
    // Gradient arrays allocated by the shape parser for fill styles of this
    // shape; swf_Shape2Free releases them. A clone shares the arrays without
    // owning them and must not outlive the shape it was cloned from.
    void **ownedarrays;
    int numownedarrays;
};

// ---------------------------------------------------------------------------
// The shape model and its style arrays

int swf_ShapeNew(Shape **out);
void swf_ShapeFree(Shape *shape); // gradient arrays of fill styles are not freed

// Each returns the 1-based index of the new style, or -1. A null colour is
// opaque black, a null matrix the identity, a null gradient an empty one; a
// given gradient is copied, its arrays are shared.
int swf_ShapeAddLineStyle(Shape *shape, U16 width, const RGBA *color);
int swf_ShapeAddFillStyle(Shape *shape, U8 type, const Matrix *matrix, const RGBA *color, U16 bitmap_id,
                          const Gradient *gradient);
int swf_ShapeAddSolidFillStyle(Shape *shape, const RGBA *color);
int swf_ShapeAddGradientFillStyle(Shape *shape, const Matrix *matrix, const Gradient *gradient, int radial);
int swf_ShapeAddBitmapFillStyle(Shape *shape, const Matrix *matrix, U16 bitmap_id, int clipped);
int swf_ShapeAddFillStyle2(Shape *shape, const FillStyle *fillstyle);

// Sets the index widths from the style counts and stores them through the
// optional pointers.
int swf_ShapeCountBits(Shape *shape, U8 *fillbits, U8 *linebits);

// The head of a DefineShape body before its records. Colours are RGBA in
// DefineShape3 and DefineShape4 tags, RGB otherwise.
int swf_SetShapeStyleCount(Tag *tag, U16 count); // 1 or 3 bytes
int swf_SetFillStyle(Tag *tag, const FillStyle *fillstyle);
int swf_SetLineStyle(Tag *tag, const LineStyle *linestyle);
int swf_SetShapeStyles(Tag *tag, Shape *shape);
int swf_SetShapeBits(Tag *tag, const Shape *shape);
int swf_SetShapeHeader(Tag *tag, Shape *shape);

Shape2 *swf_Shape2Clone(const Shape2 *shape2);
void swf_Shape2Free(Shape2 *shape2); // frees the members, not the record

// ---------------------------------------------------------------------------
// Shape records, appended at the tag's bit cursor. Edge coordinates are
// deltas; moves are absolute. A style index of 0 leaves its field out.

int swf_ShapeSetMove(Tag *tag, Shape *shape, S32 x, S32 y);
int swf_ShapeSetStyle(Tag *tag, Shape *shape, int line, int fill0, int fill1);
// x = y = INT_MAX: no move.
int swf_ShapeSetAll(Tag *tag, Shape *shape, S32 x, S32 y, int line, int fill0, int fill1);
int swf_ShapeSetLine(Tag *tag, Shape *shape, S32 dx, S32 dy);
// Control delta (cx, cy) from the current point, anchor delta (ax, ay) from
// the control point.
int swf_ShapeSetCurve(Tag *tag, Shape *shape, S32 cx, S32 cy, S32 ax, S32 ay);
int swf_ShapeSetEnd(Tag *tag);

// A move and eight curves; styles before and the end record after are the
// caller's.
int swf_ShapeSetCircle(Tag *tag, Shape *shape, S32 x, S32 y, S32 rx, S32 ry);
// Whole DefineShape bodies (id, bounds, styles, records) of a filled
// rectangle at the origin; sizes in twips.
int swf_ShapeSetRectangle(Tag *tag, U16 id, int width, int height, const RGBA *color);
int swf_ShapeSetRectangleWithBorder(Tag *tag, U16 id, int width, int height, const RGBA *color, int linewidth,
                                    const RGBA *linecolor);
// A DefineShape body without its id: a rectangle of width x height pixels
// filled with the bitmap at its natural size.
int swf_ShapeSetBitmapRect(Tag *tag, U16 bitmap_id, int width, int height);

// Encodes a decoded shape into the zeroed shape (styles copied, gradient
// arrays shared).
int swf_Shape2ToShape(const Shape2 *shape2, Shape *shape);
// Bounds, styles, index widths and records of a decoded shape; the bounds are
// computed when the shape has none. Returns the number of record bytes.
int swf_SetShape2(Tag *tag, const Shape2 *shape2);
// The SHAPE record of a glyph. A null tag only measures. Returns the bytes.
int swf_SetSimpleShape(Tag *tag, const Shape *shape);

// ---------------------------------------------------------------------------
// Decoding

// Decodes a DefineShape, DefineShape2, DefineShape3 or DefineShape4 tag into
// the zeroed shape2 (bounds, styles, segments); returns the segment list,
// which shape2 owns.
ShapeLine *swf_ParseDefineShape(Tag *tag, Shape2 *shape2);
// Decodes shape records of the given index widths and shape version (1 to 4).
// New-styles records append their arrays to shape2 when it is given.
ShapeLine *swf_ParseShapeData(const U8 *data, U32 bitlen, int fillbits, int linebits, int version,
                              Shape2 *shape2);
Shape2 *swf_ShapeToShape2(const Shape *shape);
// Reads the SHAPE record of a glyph at the read position. Returns the bytes
// of its records, -1 when no shape could be made.
int swf_GetSimpleShape(Tag *tag, Shape **out);
// The box of the drawn segments widened by their line widths; all 0 when
// nothing is drawn.
Rect swf_GetShapeBoundingBox(const Shape2 *shape2);
bool swf_ShapeIsEmpty(const Shape *shape);
// Re-encodes records with other index widths; indices that do not fit the
// new widths become 0. The new data is the caller's (jal_free).
void swf_RecodeShapeData(const U8 *data, U32 bitlen, int fillbits, int linebits, U8 **out_data,
                         U32 *out_bitlen, int new_fillbits, int new_linebits);

#endif
