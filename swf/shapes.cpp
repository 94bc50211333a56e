/*
 * Builds shapes, writes them into tags and turns segment lists into encoded shape records. Style
 * arrays are filled first; the index widths are then derived from their counts, written ahead of
 * the records and used again by the record writers, so a style added in between can make them
 * disagree. The writers append bits at the tag's write position and keep no current point, which
 * is why edges are passed as deltas. Both the public record calls and the segment encoder go
 * through shape_put_style_change, shape_put_line and shape_put_curve.
 */
#include "swf/shapes.h"

#include "base/mem.h"
#include "swf/records.h"
#include "swf/shapes_internal.h"
#include "swf/tags.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// The shape model and its style arrays

static const RGBA kBlack = {255, 0, 0, 0};
// The scale factors are 16.16 fixed point, so 0x10000 is 1.0.
static const Matrix kIdentity = {0x10000, 0, 0, 0, 0x10000, 0};

// The record is zeroed: both style arrays start null with a count of 0, the state append_style
// grows from.
int swf_ShapeNew(Shape **out)
{
    if (!out)
        return -1;
    *out = static_cast<Shape *>(jal_calloc(sizeof(Shape)));
    return 0;
}

void swf_ShapeFree(Shape *shape)
{
    if (!shape)
        return;
    jal_free(shape->linestyles);
    jal_free(shape->fillstyles);
    jal_free(shape->data);
    jal_free(shape);
}

// Style indices in the records are at most 15 bits wide (their width is a
// 4-bit field), so a shape holds at most 32767 styles of each kind.
static const int kMaxStyles = 32767;

// Grows a style array by one element.
template <typename T> static int append_style(T **array, U16 *count, const T &style)
{
    // Checked before the array is touched, so a refused style leaves the shape as it was.
    if (*count >= kMaxStyles) {
        std::fprintf(stderr, "jalswf: Error: too many styles in shape (%d)\n", *count);
        return -1;
    }
    *array = static_cast<T *>(jal_realloc(*array, static_cast<int>(sizeof(T)) * (*count + 1)));
    (*array)[*count] = style;
    // The count after the increment is the 1-based index of the new element: the first style added
    // returns 1, which keeps 0 free for "no style".
    return ++*count;
}

int swf_ShapeAddLineStyle(Shape *shape, U16 width, const RGBA *color)
{
    if (!shape)
        return -1;
    LineStyle ls = {width, color ? *color : kBlack};
    return append_style(&shape->linestyles, &shape->numlinestyles, ls);
}

int swf_ShapeAddFillStyle(Shape *shape, U8 type, const Matrix *matrix, const RGBA *color, U16 bitmap_id,
                          const Gradient *gradient)
{
    if (!shape)
        return -1;
    // Zeroing also sets focal to 0. There is no parameter for it, so a style with another focal
    // point has to come in through swf_ShapeAddFillStyle2.
    FillStyle fs{};
    fs.type = type;
    fs.color = color ? *color : kBlack;
    fs.m = matrix ? *matrix : kIdentity;
    fs.id_bitmap = bitmap_id;
    fs.gradient = gradient ? *gradient : Gradient{0, nullptr, nullptr};
    return append_style(&shape->fillstyles, &shape->numfillstyles, fs);
}

int swf_ShapeAddSolidFillStyle(Shape *shape, const RGBA *color)
{
    return swf_ShapeAddFillStyle(shape, FILL_SOLID, nullptr, color, 0, nullptr);
}

int swf_ShapeAddGradientFillStyle(Shape *shape, const Matrix *matrix, const Gradient *gradient, int radial)
{
    return swf_ShapeAddFillStyle(shape, radial ? FILL_RADIAL : FILL_LINEAR, matrix, nullptr, 0, gradient);
}

int swf_ShapeAddBitmapFillStyle(Shape *shape, const Matrix *matrix, U16 bitmap_id, int clipped)
{
    return swf_ShapeAddFillStyle(shape, clipped ? FILL_CLIPPED : FILL_TILED, matrix, nullptr, bitmap_id,
                                 nullptr);
}

int swf_ShapeAddFillStyle2(Shape *shape, const FillStyle *fillstyle)
{
    if (!shape || !fillstyle)
        return -1;
    return append_style(&shape->fillstyles, &shape->numfillstyles, *fillstyle);
}

// Indices start at 1, so the largest one equals the count, and the width is derived from the count
// itself rather than from count - 1. Call this after the last style is added and before any record
// is written.
int swf_ShapeCountBits(Shape *shape, U8 *fillbits, U8 *linebits)
{
    if (!shape)
        return -1;
    shape->fillbits = static_cast<U16>(swf_CountUBits(shape->numfillstyles, 0));
    shape->linebits = static_cast<U16>(swf_CountUBits(shape->numlinestyles, 0));
    if (fillbits)
        *fillbits = static_cast<U8>(shape->fillbits);
    if (linebits)
        *linebits = static_cast<U8>(shape->linebits);
    return 0;
}

// A count of 254 takes one byte; 255 becomes the byte 255 followed by a 16-bit 255, three bytes in
// all. With a null tag nothing is written but the size is still returned.
int swf_SetShapeStyleCount(Tag *tag, U16 count)
{
    if (count < 255) {
        if (tag)
            swf_SetU8(tag, static_cast<U8>(count));
        return 1;
    }
    if (tag) {
        swf_SetU8(tag, 255);
        swf_SetU16(tag, count);
    }
    return 3;
}

// Looks at the tag id on each call, so the id must be settled before the first style is written.
// The change from DefineShape to DefineShape2 in swf_SetShapeStyles does not affect the answer, as
// both use RGB.
static bool with_alpha(const Tag *tag)
{
    return tag->id == TAG_DEFINESHAPE3 || tag->id == TAG_DEFINESHAPE4;
}

static void set_color(Tag *tag, const RGBA *color)
{
    if (with_alpha(tag))
        swf_SetRGBA(tag, color);
    else
        swf_SetRGB(tag, color);
}

// The type byte decides which fields follow, and their order differs: gradient fills put the
// matrix first, bitmap fills put it after the bitmap id.
int swf_SetFillStyle(Tag *tag, const FillStyle *fillstyle)
{
    if (!tag || !fillstyle)
        return -1;
    const FillStyle &fs = *fillstyle;
    swf_SetU8(tag, fs.type);
    switch (fs.type) {
    case FILL_SOLID:
        set_color(tag, &fs.color);
        break;
    case FILL_LINEAR:
    case FILL_RADIAL:
    case FILL_FOCAL:
        swf_SetMatrix(tag, &fs.m);
        swf_SetGradient(tag, &fs.gradient, with_alpha(tag));
        if (fs.type == FILL_FOCAL)
            swf_SetU16(tag, static_cast<U16>(fs.focal));
        break;
    case FILL_TILED:
    case FILL_CLIPPED:
    case FILL_TILED_HARD:
    case FILL_CLIPPED_HARD:
        swf_SetU16(tag, fs.id_bitmap);
        swf_SetMatrix(tag, &fs.m);
        break;
    default:
        break;
    }
    return 0;
}

int swf_SetLineStyle(Tag *tag, const LineStyle *linestyle)
{
    if (!tag || !linestyle)
        return -1;
    swf_SetU16(tag, linestyle->width);
    // DefineShape4 line styles carry cap, join and fill flags; all 0 is the
    // plain stroke with round caps and joins.
    if (tag->id == TAG_DEFINESHAPE4)
        swf_SetU16(tag, 0);
    set_color(tag, &linestyle->color);
    return 0;
}

int swf_SetShapeStyles(Tag *tag, Shape *shape)
{
    if (!tag || !shape)
        return -1;
    // A DefineShape cannot hold 255 or more fill styles (its readers take the
    // count byte 255 as the count itself); DefineShape2 is the same body with
    // the longer count.
    if (tag->id == TAG_DEFINESHAPE && shape->numfillstyles >= 255) {
        std::fprintf(stderr, "jalswf: Warning: %d fill styles need a DefineShape2, tag changed\n",
                     shape->numfillstyles);
        tag->id = TAG_DEFINESHAPE2;
    }
    // The style writers return 0 for the non-null arguments passed here, so the result counts just
    // the bytes of the two count fields, from 2 to 6. It serves as a success value, not as the
    // size of the styles.
    int result = swf_SetShapeStyleCount(tag, shape->numfillstyles);
    for (int i = 0; i < shape->numfillstyles; i++)
        result += swf_SetFillStyle(tag, &shape->fillstyles[i]);
    result += swf_SetShapeStyleCount(tag, shape->numlinestyles);
    for (int i = 0; i < shape->numlinestyles; i++)
        result += swf_SetLineStyle(tag, &shape->linestyles[i]);
    return result;
}

int swf_SetShapeBits(Tag *tag, const Shape *shape)
{
    if (!tag || !shape)
        return -1;
    // The two 4-bit widths start on a fresh byte and fill it, so the records behind them begin
    // byte-aligned and can be appended as a block.
    swf_ResetWriteBits(tag);
    swf_SetBits(tag, shape->fillbits, 4);
    swf_SetBits(tag, shape->linebits, 4);
    return 0;
}

int swf_SetShapeHeader(Tag *tag, Shape *shape)
{
    // The widths have to be counted before swf_SetShapeBits, which writes whatever the shape holds
    // at that moment.
    if (swf_SetShapeStyles(tag, shape) < 0)
        return -1;
    swf_ShapeCountBits(shape, nullptr, nullptr);
    return swf_SetShapeBits(tag, shape);
}

// A flat copy: pointers inside the elements, such as the gradient arrays of a fill style, are
// shared with the source. A null or empty source gives null.
template <typename T> static T *copy_array(const T *src, int n)
{
    if (!src || n <= 0)
        return nullptr;
    T *dst = static_cast<T *>(jal_alloc(static_cast<int>(sizeof(T)) * n));
    std::memcpy(dst, src, sizeof(T) * static_cast<size_t>(n));
    return dst;
}

Shape2 *swf_Shape2Clone(const Shape2 *shape2)
{
    if (!shape2)
        return nullptr;
    // Zeroing leaves ownedarrays null with a count of 0, so freeing the clone does not release the
    // gradient arrays it shares.
    Shape2 *c = static_cast<Shape2 *>(jal_calloc(sizeof(Shape2)));
    c->numlinestyles = shape2->linestyles ? shape2->numlinestyles : 0;
    c->linestyles = copy_array(shape2->linestyles, c->numlinestyles);
    c->numfillstyles = shape2->fillstyles ? shape2->numfillstyles : 0;
    c->fillstyles = copy_array(shape2->fillstyles, c->numfillstyles);
    // Points at the link to fill next. Each copied node still carries the source's next pointer
    // until the following pass, or the final null, overwrites it.
    ShapeLine **tail = &c->lines;
    for (const ShapeLine *l = shape2->lines; l; l = l->next) {
        *tail = copy_array(l, 1);
        tail = &(*tail)->next;
    }
    *tail = nullptr;
    c->bbox = copy_array(shape2->bbox, 1);
    return c;
}

void swf_Shape2Free(Shape2 *shape2)
{
    if (!shape2)
        return;
    free_lines(shape2->lines);
    shape2->lines = nullptr;
    jal_free(shape2->linestyles);
    shape2->linestyles = nullptr;
    shape2->numlinestyles = 0;
    jal_free(shape2->fillstyles);
    shape2->fillstyles = nullptr;
    shape2->numfillstyles = 0;
    jal_free(shape2->bbox);
    shape2->bbox = nullptr;
    // The gradient arrays are released one by one before the table that lists them.
    for (int i = 0; i < shape2->numownedarrays; i++)
        jal_free(shape2->ownedarrays[i]);
    jal_free(shape2->ownedarrays);
    shape2->ownedarrays = nullptr;
    shape2->numownedarrays = 0;
}

void free_lines(ShapeLine *lines)
{
    while (lines) {
        // Read before the node is freed, since the link lives inside it.
        ShapeLine *next = lines->next;
        jal_free(lines);
        lines = next;
    }
}

// ---------------------------------------------------------------------------
// Shape records

// Field width of a signed value: 0 for 0, 1 for -1.
static int sbits(int64_t v)
{
    // The complement of a negative value has as many significant bits as the value needs besides
    // its sign bit. So 5 (101) takes 3 + 1 = 4 bits, and -4 becomes 3 (11) and takes 2 + 1 = 3.
    uint64_t u = v < 0 ? ~static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (v == 0)
        return 0;
    int n = 1;
    for (; u; u >>= 1)
        n++;
    return n;
}

static void set_sbits(Tag *tag, int64_t v, int nbits)
{
    // The cast keeps the two's complement pattern, whose low nbits carry the value: -3 in 3 bits
    // is 101.
    swf_SetBits(tag, static_cast<U32>(static_cast<uint64_t>(v)), nbits);
}

int shape_put_style_change(Tag *tag, int fillbits, int linebits, const ShapeStyleChange &c)
{
    // A leading 0 marks a record that is not an edge. The flags run line, fill1, fill0, move,
    // while the fields they announce follow in the reverse order, starting with the move.
    swf_SetBits(tag, 0, 1);
    swf_SetBits(tag, 0, 1); // new styles
    swf_SetBits(tag, c.has_line, 1);
    swf_SetBits(tag, c.has_fill1, 1);
    swf_SetBits(tag, c.has_fill0, 1);
    swf_SetBits(tag, c.has_move, 1);
    if (c.has_move) {
        // Both coordinates share one width. A move to (0,0) gets width 0, and then no coordinate
        // bits are needed.
        int nbits = std::max(sbits(c.x), sbits(c.y));
        // The width field has 5 bits, so 31 is its maximum. Coordinates from -2^30 to 2^30 - 1
        // fit; beyond that the record keeps its layout but the upper bits of the coordinate are
        // lost.
        if (nbits > 31) {
            std::fprintf(stderr, "Warning: bad moveTo (%f,%f)\n", c.x / 20.0, c.y / 20.0);
            nbits = 31;
        }
        swf_SetBits(tag, static_cast<U32>(nbits), 5);
        set_sbits(tag, c.x, nbits);
        set_sbits(tag, c.y, nbits);
    }
    if (c.has_fill0)
        swf_SetBits(tag, c.fill0, fillbits);
    if (c.has_fill1)
        swf_SetBits(tag, c.fill1, fillbits);
    if (c.has_line)
        swf_SetBits(tag, c.line, linebits);
    return 0;
}

// A null shape is accepted for a bare move, because without it the widths of the index fields are
// unknown. An index of 0 clears its flag, so these calls cannot switch a selected style off;
// shape_encode_lines, which sets the flags on a change, can.
static int put_styles(Tag *tag, Shape *shape, bool move, S32 x, S32 y, int line, int fill0, int fill1)
{
    if (!tag)
        return -1;
    if (!shape && (line || fill0 || fill1))
        return -1;
    ShapeStyleChange c{};
    c.has_move = move;
    c.x = x;
    c.y = y;
    c.has_line = line != 0;
    c.has_fill0 = fill0 != 0;
    c.has_fill1 = fill1 != 0;
    c.line = static_cast<U32>(line);
    c.fill0 = static_cast<U32>(fill0);
    c.fill1 = static_cast<U32>(fill1);
    return shape_put_style_change(tag, shape ? shape->fillbits : 0, shape ? shape->linebits : 0, c);
}

int swf_ShapeSetMove(Tag *tag, Shape *shape, S32 x, S32 y)
{
    return put_styles(tag, shape, true, x, y, 0, 0, 0);
}

int swf_ShapeSetStyle(Tag *tag, Shape *shape, int line, int fill0, int fill1)
{
    return put_styles(tag, shape, false, 0, 0, line, fill0, fill1);
}

// Both coordinates must be INT_MAX to suppress the move; one alone is taken as a position.
int swf_ShapeSetAll(Tag *tag, Shape *shape, S32 x, S32 y, int line, int fill0, int fill1)
{
    bool move = !(x == INT_MAX && y == INT_MAX);
    return put_styles(tag, shape, move, x, y, line, fill0, fill1);
}

// Edges wider than 17 bits are written as two halves, as often as needed; the
// halves always add up to the whole edge.
void shape_put_line(Tag *tag, int64_t dx, int64_t dy)
{
    // At least 2, because the width is stored less 2 in a 4-bit field. That field ends at 15,
    // which gives the limit of 17 bits.
    int nbits = std::max({sbits(dx), sbits(dy), 2});
    if (nbits >= 18) {
        // The second half takes the odd unit: 5 splits into 2 and 3, -5 into -2 and -3. A delta of
        // 65536 needs 18 bits and becomes two edges of 32768, which need 17 each.
        auto second = [](int64_t d) { return d >= 0 ? (d + 1) / 2 : (d - 1) / 2; };
        shape_put_line(tag, dx / 2, dy / 2);
        shape_put_line(tag, second(dx), second(dy));
        return;
    }
    // The bits 11 stand for an edge that is straight.
    swf_SetBits(tag, 3, 2);
    swf_SetBits(tag, static_cast<U32>(nbits - 2), 4);
    if (dx && dy) {
        swf_SetBits(tag, 1, 1);
        set_sbits(tag, dx, nbits);
        set_sbits(tag, dy, nbits);
    } else {
        // With one delta at 0, a single bit names the axis and just the other delta is written. An
        // edge with both at 0 is written as a vertical one of length 0.
        bool vertical = dx == 0;
        swf_SetBits(tag, 0, 1);
        swf_SetBits(tag, vertical, 1);
        set_sbits(tag, vertical ? dy : dx, nbits);
    }
}

void shape_put_curve(Tag *tag, int64_t cx, int64_t cy, int64_t ax, int64_t ay)
{
    int nbits = std::max({sbits(cx), sbits(cy), sbits(ax), sbits(ay), 2});
    if (nbits > 17) {
        std::fprintf(stderr, "Bit overflow in swf_ShapeSetCurve- %d (%lld,%lld,%lld,%lld)\n", nbits,
                     static_cast<long long>(ax), static_cast<long long>(ay), static_cast<long long>(cx),
                     static_cast<long long>(cy));
        // A curve cannot be split like a line here, so it is replaced by a straight edge. The
        // anchor is relative to the control point, so the sum of both deltas reaches the same end
        // point and the edges that follow stay in place.
        shape_put_line(tag, cx + ax, cy + ay);
        return;
    }
    // The bits 10 stand for an edge that is curved.
    swf_SetBits(tag, 2, 2);
    swf_SetBits(tag, static_cast<U32>(nbits - 2), 4);
    set_sbits(tag, cx, nbits);
    set_sbits(tag, cy, nbits);
    set_sbits(tag, ax, nbits);
    set_sbits(tag, ay, nbits);
}

// The shape is unused because edge records hold no style indices and so do not depend on its
// widths.
int swf_ShapeSetLine(Tag *tag, Shape *, S32 dx, S32 dy)
{
    if (!tag)
        return -1;
    shape_put_line(tag, dx, dy);
    return 0;
}

int swf_ShapeSetCurve(Tag *tag, Shape *, S32 cx, S32 cy, S32 ax, S32 ay)
{
    if (!tag)
        return -1;
    shape_put_curve(tag, cx, cy, ax, ay);
    return 0;
}

int swf_ShapeSetEnd(Tag *tag)
{
    if (!tag)
        return -1;
    // Six 0 bits, a style change record with no flag set, end the list; the rest of the last byte
    // is then closed off.
    swf_SetBits(tag, 0, 6);
    swf_ResetWriteBits(tag);
    return 0;
}

static S32 saturate(int64_t v)
{
    return static_cast<S32>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int swf_ShapeSetCircle(Tag *tag, Shape *shape, S32 x, S32 y, S32 rx, S32 ry)
{
    if (!tag)
        return -1;
    // Each curve spans 45 degrees: 0.293 is about 1 - 0.707 and 0.414 about the tangent of 22.5
    // degrees. With both radii 100 the path starts at (70,70) from the centre, and the first curve
    // adds (-29,29) and (-41,0) to end at (0,99).
    const double a = 0.293, b = 0.414;
    // Truncating toward zero makes each negative step the exact opposite of its positive one, so
    // the eight curves add up to 0 and the outline closes on its start.
    auto tr = [](double v) { return static_cast<S32>(v); }; // toward zero
    int h = tr(-a * rx), t = tr(a * rx), m = tr(-b * rx), u = tr(b * rx);
    int o = tr(-a * ry), l = tr(a * ry), r = tr(-b * ry), v = tr(b * ry);
    swf_ShapeSetMove(tag, shape, saturate(int64_t{x} + tr(0.707 * rx)),
                     saturate(int64_t{y} + tr(0.707 * ry)));
    const int curves[8][4] = {{h, l, m, 0}, {m, 0, h, o}, {h, o, 0, r}, {0, r, t, o},
                              {t, o, u, 0}, {u, 0, t, l}, {t, l, 0, v}, {0, v, h, l}};
    for (const auto &c : curves)
        shape_put_curve(tag, c[0], c[1], c[2], c[3]);
    return 0;
}

// The rest of a rectangle's body after its bounds: the styles of s, a move
// to the origin with the styles selected, the four edges and the end; frees s.
static void box_body(Tag *tag, Shape *s, int line, int fill, int64_t width, int64_t height)
{
    swf_SetShapeHeader(tag, s);
    // The header call before this has set the index widths that the style fields use. The fill
    // goes into fill0 and fill1 is left out.
    swf_ShapeSetAll(tag, s, 0, 0, line, fill, 0);
    shape_put_line(tag, width, 0);
    shape_put_line(tag, 0, height);
    shape_put_line(tag, -width, 0);
    shape_put_line(tag, 0, -height);
    swf_ShapeSetEnd(tag);
    swf_ShapeFree(s);
}

static int set_rectangle(Tag *tag, U16 id, int width, int height, const RGBA *color, bool border,
                         int linewidth, const RGBA *linecolor)
{
    if (!tag)
        return -1;
    static const RGBA kWhite = {255, 255, 255, 255};
    swf_SetU16(tag, id);
    Rect bounds = {0, 0, width, height};
    swf_SetRect(tag, &bounds);
    Shape *s;
    swf_ShapeNew(&s);
    // The fallback is chosen here because the style function would turn a null colour into black.
    int fill = swf_ShapeAddSolidFillStyle(s, color ? color : &kWhite);
    int line = border ? swf_ShapeAddLineStyle(s, static_cast<U16>(linewidth), linecolor) : 0;
    box_body(tag, s, line, fill, width, height);
    return 0;
}

int swf_ShapeSetRectangle(Tag *tag, U16 id, int width, int height, const RGBA *color)
{
    return set_rectangle(tag, id, width, height, color, false, 0, nullptr);
}

int swf_ShapeSetRectangleWithBorder(Tag *tag, U16 id, int width, int height, const RGBA *color, int linewidth,
                                    const RGBA *linecolor)
{
    return set_rectangle(tag, id, width, height, color, true, linewidth, linecolor);
}

int swf_ShapeSetBitmapRect(Tag *tag, U16 bitmap_id, int width, int height)
{
    if (!tag)
        return -1;
    // Pixels to twips, widened first so that the product cannot overflow; a size past the 32-bit
    // range is held at its limit.
    S32 w = saturate(int64_t{width} * 20), h = saturate(int64_t{height} * 20);
    Rect bounds = {0, 0, w, h};
    swf_SetRect(tag, &bounds);
    Shape *s;
    swf_ShapeNew(&s);
    Matrix m = kIdentity;
    // A scale of 20.0 in 16.16 fixed point makes one bitmap pixel cover 20 twips, which is one
    // pixel on screen.
    m.sx = m.sy = 20 * 0x10000;
    int fill = swf_ShapeAddBitmapFillStyle(s, &m, bitmap_id, 0);
    box_body(tag, s, 0, fill, w, h);
    return 0;
}

// ---------------------------------------------------------------------------
// Encoding decoded shapes

void shape_encode_lines(const ShapeLine *lines, int fillbits, int linebits, U8 **data, U32 *bitlen)
{
    // The temporary tag serves as a growing bit buffer for the record writers.
    Tag *t = swf_InsertTag(nullptr, TAG_DEFINESHAPE);
    int64_t lastx = 0, lasty = 0;
    int lastline = 0, lastfill0 = 0, lastfill1 = 0;
    // The pending move starts at the origin, so that a list beginning with
    // an edge starts there.
    bool pending = true;
    int64_t movex = 0, movey = 0;
    for (const ShapeLine *l = lines; l; l = l->next) {
        // A move is held back until an edge needs it. Several moves in a row shrink to the last
        // one, and a move with no edge after it leaves no record.
        if (l->type == SHAPELINE_MOVETO) {
            pending = true;
            movex = l->x;
            movey = l->y;
        } else {
            ShapeStyleChange c{};
            // Flags are set on a change from the previous edge, so going back to style 0 is
            // written out as an index of 0.
            c.has_line = l->linestyle != lastline;
            c.has_fill0 = l->fillstyle0 != lastfill0;
            c.has_fill1 = l->fillstyle1 != lastfill1;
            c.line = static_cast<U32>(l->linestyle);
            c.fill0 = static_cast<U32>(l->fillstyle0);
            c.fill1 = static_cast<U32>(l->fillstyle1);
            c.has_move = pending;
            c.x = saturate(movex);
            c.y = saturate(movey);
            // A record without flags would be six 0 bits and read as the end of the shape, so an
            // edge with nothing to change gets none.
            if (c.has_line || c.has_fill0 || c.has_fill1 || c.has_move)
                shape_put_style_change(t, fillbits, linebits, c);
            pending = false;
            lastline = l->linestyle;
            lastfill0 = l->fillstyle0;
            lastfill1 = l->fillstyle1;
            if (l->type == SHAPELINE_LINETO)
                shape_put_line(t, l->x - lastx, l->y - lasty);
            else
                shape_put_curve(t, l->sx - lastx, l->sy - lasty, int64_t{l->x} - l->sx,
                                int64_t{l->y} - l->sy);
        }
        // Moves update the current point too, because the next edge is a delta from where the move
        // landed.
        lastx = l->x;
        lasty = l->y;
    }
    swf_ShapeSetEnd(t);
    *bitlen = t->len * 8;
    *data = t->data;
    // The buffer now belongs to the caller; clearing the pointer keeps it from going away with the
    // tag. The bit length covers whole bytes, with the end record and its padding included.
    t->data = nullptr;
    swf_DeleteTag(nullptr, t);
}

int swf_Shape2ToShape(const Shape2 *shape2, Shape *shape)
{
    if (!shape2 || !shape)
        return -1;
    // A null array counts as empty whatever its count says, and negative counts become 0. The
    // upper limit keeps the counts within what the 16-bit fields and the index widths can hold.
    int nfill = std::clamp(shape2->fillstyles ? shape2->numfillstyles : 0, 0, kMaxStyles);
    int nline = std::clamp(shape2->linestyles ? shape2->numlinestyles : 0, 0, kMaxStyles);
    shape->fillstyles = copy_array(shape2->fillstyles, nfill);
    shape->numfillstyles = static_cast<U16>(nfill);
    shape->linestyles = copy_array(shape2->linestyles, nline);
    shape->numlinestyles = static_cast<U16>(nline);
    // The encoder needs the widths, so they are counted before it runs.
    swf_ShapeCountBits(shape, nullptr, nullptr);
    shape_encode_lines(shape2->lines, shape->fillbits, shape->linebits, &shape->data, &shape->bitlen);
    return 0;
}

// Works through a temporary Shape whose two style arrays and record data are freed at the end;
// gradient arrays stay with shape2. A tag that came in as DefineShape may leave as DefineShape2,
// so its id should be read after this call.
int swf_SetShape2(Tag *tag, const Shape2 *shape2)
{
    if (!tag || !shape2)
        return -1;
    Shape s{};
    swf_Shape2ToShape(shape2, &s);
    Rect bounds = shape2->bbox ? *shape2->bbox : swf_GetShapeBoundingBox(shape2);
    swf_SetRect(tag, &bounds);
    swf_SetShapeStyles(tag, &s);
    swf_SetShapeBits(tag, &s);
    int bytes = static_cast<int>((s.bitlen + 7) / 8);
    swf_SetBlock(tag, s.data, bytes);
    jal_free(s.fillstyles);
    jal_free(s.linestyles);
    jal_free(s.data);
    return bytes;
}

int swf_SetSimpleShape(Tag *tag, const Shape *shape)
{
    if (!shape)
        return -1;
    // Rounds up to whole bytes: 17 bits give 24 / 8 = 3. The 64-bit sum keeps a length near the
    // 32-bit limit from wrapping.
    int bytes = static_cast<int>((uint64_t{shape->bitlen} + 7) / 8);
    if (tag) {
        swf_ResetWriteBits(tag);
        swf_SetBits(tag, shape->fillbits, 4);
        swf_SetBits(tag, shape->linebits, 4);
        swf_SetBlock(tag, shape->data, bytes);
        swf_ResetWriteBits(tag);
    }
    // The extra byte is the pair of 4-bit widths ahead of the records.
    return 1 + bytes;
}
