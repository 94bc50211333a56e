// Decoding of shape records and style arrays, glyph SHAPE records, bounds
// and re-encoding with other index widths.
#include "swf/shapes.h"

#include "base/mem.h"
#include "swf/records.h"
#include "swf/shapes_internal.h"
#include "swf/tags.h"
#include "swf/tagtools.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

// Shape version of a tag: 1 to 4 for DefineShape to DefineShape4, else 0.
static int shape_version(const Tag *tag)
{
    switch (tag->id) {
    case TAG_DEFINESHAPE:
        return 1;
    case TAG_DEFINESHAPE2:
        return 2;
    case TAG_DEFINESHAPE3:
        return 3;
    case TAG_DEFINESHAPE4:
        return 4;
    default:
        return 0;
    }
}

// The reverse of shape_version. A scratch tag gets its id from here, because the style parser
// learns the version from the tag's id alone. Any version outside 1 to 3 is taken as 4.
static U16 tag_for_version(int version)
{
    switch (version) {
    case 1:
        return TAG_DEFINESHAPE;
    case 2:
        return TAG_DEFINESHAPE2;
    case 3:
        return TAG_DEFINESHAPE3;
    default:
        return TAG_DEFINESHAPE4;
    }
}

// A tag over a copy of the first (bitlen + 7) / 8 bytes of data.
static Tag *scratch_tag(U16 id, const U8 *data, U32 bitlen)
{
    // The tag belongs to no list, so the caller must delete it with a null movie. Null data leaves
    // it empty.
    Tag *t = swf_InsertTag(nullptr, id);
    // The sum is made in 64 bits so that a bit length near 2^32 does not wrap. 13 bits need 20 / 8
    // = 2 bytes.
    uint64_t bytes = (uint64_t{bitlen} + 7) / 8;
    if (data && bytes)
        swf_SetBlock(t, data, static_cast<int>(std::min<uint64_t>(bytes, INT_MAX)));
    return t;
}

// The style walker reports bitmap ids; skipping needs none of them.
static void dummycallback1(Tag *, int, void *) {}

static void own_array(Shape2 *shape2, void *array)
{
    // Solid and bitmap fills have no gradient arrays, so null pointers arrive here regularly and
    // are not listed.
    if (!array)
        return;
    shape2->ownedarrays = static_cast<void **>(
        jal_realloc(shape2->ownedarrays, static_cast<int>(sizeof(void *)) * (shape2->numownedarrays + 1)));
    shape2->ownedarrays[shape2->numownedarrays++] = array;
}

// Reads one fill style. The style is reset first, so its gradient pointers are null unless a
// gradient is read; own_array and swf_FreeGradient are called on them whatever the type was.
static void parseFillStyle(FillStyle *fs, Tag *tag, int version)
{
    *fs = FillStyle{};
    fs->type = swf_GetU8(tag);
    switch (fs->type) {
    case 0x00:
        // Colours carry an alpha byte from version 3 on, and the same holds for gradient entries.
        if (version < 3)
            swf_GetRGB(tag, &fs->color);
        else
            swf_GetRGBA(tag, &fs->color);
        break;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
        swf_ResetReadBits(tag);
        swf_GetMatrix(tag, &fs->m);
        // The matrix can end in the middle of a byte, while the gradient starts on a whole one.
        swf_ResetReadBits(tag);
        swf_GetGradient(tag, &fs->gradient, version >= 3);
        // Only this gradient type has a focal point, a signed 16-bit value after the entries.
        if (fs->type == 0x13)
            fs->focal = static_cast<S16>(swf_GetU16(tag));
        break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        swf_ResetReadBits(tag);
        fs->id_bitmap = swf_GetU16(tag);
        swf_ResetReadBits(tag);
        swf_GetMatrix(tag, &fs->m);
        break;
    // Nothing but the type byte has been consumed at this point.
    default:
        std::fprintf(stderr, "jalswf:swfshape Unknown fillstyle:0x%02x in tag %02d\n", fs->type, tag->id);
        break;
    }
}

// A style count from the file is only believed as far as the data goes: at
// its end the rest of the array is left out (each style takes at least one
// byte).
static bool cut_short(Tag *tag, int done, int count, const char *kind)
{
    if (tag->pos < tag->len)
        return false;
    std::fprintf(stderr, "jalswf: Warning: shape data ends after %d of %d %s styles\n", done, count, kind);
    return true;
}

// Appends the fill-style and line-style arrays at the read position to the
// shape's arrays.
static int parseFillStyleArray(Tag *tag, Shape2 *shape2)
{
    int version = shape_version(tag);
    int count = swf_GetU8(tag);
    // 255 announces a 16-bit count: the bytes FF 2C 01 mean 300. Version 1 takes 255 fill styles
    // literally.
    if (count == 255 && version >= 2)
        count = swf_GetU16(tag);
    if (count) {
        // Room is made for the whole count, but numfillstyles grows only with each style read, so
        // a list cut short leaves no unread entries in the count. The array may move, so pointers
        // into it do not survive this call.
        shape2->fillstyles = static_cast<FillStyle *>(jal_realloc(
            shape2->fillstyles, static_cast<int>(sizeof(FillStyle)) * (shape2->numfillstyles + count)));
        for (int i = 0; i < count; i++) {
            if (cut_short(tag, i, count, "fill"))
                break;
            FillStyle *fs = &shape2->fillstyles[shape2->numfillstyles++];
            parseFillStyle(fs, tag, version);
            own_array(shape2, fs->gradient.ratios);
            own_array(shape2, fs->gradient.rgba);
        }
    }

    // The last fill may have ended with a matrix, in the middle of a byte.
    swf_ResetReadBits(tag);
    count = swf_GetU8(tag);
    if (count == 255)
        count = swf_GetU16(tag);
    if (!count)
        return 1;
    shape2->linestyles = static_cast<LineStyle *>(jal_realloc(
        shape2->linestyles, static_cast<int>(sizeof(LineStyle)) * (shape2->numlinestyles + count)));
    for (int i = 0; i < count; i++) {
        if (cut_short(tag, i, count, "line"))
            break;
        LineStyle *ls = &shape2->linestyles[shape2->numlinestyles++];
        ls->width = swf_GetU16(tag);
        U16 flags = version == 4 ? swf_GetU16(tag) : 0;
        // This join type is followed by one more 16-bit value, which must be consumed to reach the
        // colour.
        if ((flags & 0x30) == 0x20)
            swf_GetU16(tag); // miter limit
        // A full fill style stands here in place of the colour. Only its colour is kept, so the
        // gradient arrays are freed at once instead of being handed to the shape.
        if (flags & 0x08) {
            std::fprintf(stderr, "Warning: Filled strokes parsing not yet fully supported\n");
            FillStyle fs;
            parseFillStyle(&fs, tag, version);
            ls->color = fs.color;
            swf_FreeGradient(&fs.gradient);
        } else if (version < 3) {
            swf_GetRGB(tag, &ls->color);
        } else {
            swf_GetRGBA(tag, &ls->color);
        }
    }
    return 1;
}

// Adds a zeroed element at the end of the list. tail points to the link to be filled next, at
// first the list head itself, so an empty list needs no special case.
static ShapeLine *append_line(ShapeLine ***tail, int type, int x, int y)
{
    ShapeLine *l = static_cast<ShapeLine *>(jal_calloc(sizeof(ShapeLine)));
    l->type = type;
    l->x = x;
    l->y = y;
    **tail = l;
    *tail = &l->next;
    return l;
}

// Positions saturate at the ends of the 32-bit range, so that two decoded
// points never lie further apart than the edge between them says.
static int add(int a, S32 b)
{
    return static_cast<int>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// Index 0 stays 0 (no style); others are moved past the styles that came
// before the last new-styles record and, when the counts are known, checked.
static int style_index(U32 raw, int base, int count, const char *kind)
{
    if (!raw)
        return 0;
    // The sum is made in 64 bits so that it cannot overflow. With base 3, raw index 2 becomes 5;
    // if only 4 styles are known, it is reported and becomes 0.
    int64_t index = int64_t{raw} + base;
    if (count >= 0 && index > count) {
        std::fprintf(stderr, "jalswf: Warning: %s style %lld out of range (%d styles)\n", kind,
                     static_cast<long long>(index), count);
        return 0;
    }
    return static_cast<int>(index);
}

// Turns the bit stream into a list of moves, lines and splines with absolute coordinates, which
// the caller must free. Position, selected styles and index widths carry over from record to
// record. With a shape2, style arrays inside the stream are appended to it and indices are
// checked; without one, such arrays are skipped and indices pass unchecked.
ShapeLine *swf_ParseShapeData(const U8 *data, U32 bitlen, int fillbits, int linebits, int version,
                              Shape2 *shape2)
{
    Tag *tag = scratch_tag(tag_for_version(version), data, bitlen);
    ShapeLine *lines = nullptr, **tail = &lines;
    int x = 0, y = 0;
    int fill0 = 0, fill1 = 0, line = 0;
    int fillbase = 0, linebase = 0;
    for (;;) {
        // A leading 1 marks an edge, a 0 a change of state.
        if (swf_GetBits(tag, 1)) {
            bool straight = swf_GetBits(tag, 1);
            // The width is stored less 2, so the four bits cover widths from 2 to 17.
            int n = static_cast<int>(swf_GetBits(tag, 4)) + 2;
            ShapeLine *l;
            if (straight) {
                S32 dx = 0, dy = 0;
                // A first bit of 1 means both deltas follow. Otherwise one more bit tells a
                // vertical line (1) from a horizontal one (0), and the other delta stays 0.
                if (swf_GetBits(tag, 1)) {
                    dx = swf_GetSBits(tag, n);
                    dy = swf_GetSBits(tag, n);
                } else if (swf_GetBits(tag, 1)) {
                    dy = swf_GetSBits(tag, n);
                } else {
                    dx = swf_GetSBits(tag, n);
                }
                x = add(x, dx);
                y = add(y, dy);
                l = append_line(&tail, SHAPELINE_LINETO, x, y);
            } else {
                // The control point is relative to the current position and the end point to the
                // control point: from x 100, deltas 20 and 30 give sx 120 and x 150. Each call
                // consumes bits, so the four reads must keep this order.
                int sx = add(x, swf_GetSBits(tag, n));
                int sy = add(y, swf_GetSBits(tag, n));
                x = add(sx, swf_GetSBits(tag, n));
                y = add(sy, swf_GetSBits(tag, n));
                l = append_line(&tail, SHAPELINE_SPLINETO, x, y);
                l->sx = sx;
                l->sy = sy;
            }
            l->fillstyle0 = fill0;
            l->fillstyle1 = fill1;
            l->linestyle = line;
            continue;
        }
        // Five zero flags end the shape.
        U32 flags = swf_GetBits(tag, 5);
        if (!flags)
            break;
        if (flags & 1) {
            int n = static_cast<int>(swf_GetBits(tag, 5));
            // Unlike edges, a move gives absolute coordinates, so it replaces the position.
            x = swf_GetSBits(tag, n);
            y = swf_GetSBits(tag, n);
        }
        // The indices precede any new style arrays in the stream and still use the old widths.
        // They are read raw here and resolved once the bases are final.
        U32 raw0 = flags & 2 ? swf_GetBits(tag, fillbits) : 0;
        U32 raw1 = flags & 4 ? swf_GetBits(tag, fillbits) : 0;
        U32 rawline = flags & 8 ? swf_GetBits(tag, linebits) : 0;
        // New styles replace the arrays that the indices refer to, those of
        // this same record included.
        if (flags & 16) {
            if (shape2) {
                // The bases must be taken before parsing raises the counts. With 3 fills present,
                // index 1 then means fill 4.
                fillbase = shape2->numfillstyles;
                linebase = shape2->numlinestyles;
                parseFillStyleArray(tag, shape2);
            } else {
                std::fprintf(stderr, "jalswf: Error: Additional fillstyles not supported\n");
                std::fflush(stderr);
                // The walker is called only to move the read position past the arrays, so that the
                // new widths can be read.
                enumerateUsedIDs_styles(tag, dummycallback1, nullptr, shape_version(tag), 0);
            }
            fillbits = static_cast<int>(swf_GetBits(tag, 4));
            linebits = static_cast<int>(swf_GetBits(tag, 4));
        }
        // -1 tells style_index that the number of styles is unknown.
        int nfill = shape2 ? shape2->numfillstyles : -1;
        int nline = shape2 ? shape2->numlinestyles : -1;
        // A style without its flag keeps the earlier selection; a flagged index of 0 switches it
        // off.
        if (flags & 2)
            fill0 = style_index(raw0, fillbase, nfill, "fill");
        if (flags & 4)
            fill1 = style_index(raw1, fillbase, nfill, "fill");
        if (flags & 8)
            line = style_index(rawline, linebase, nline, "line");
        // The move is added last so that it carries the new styles. A change of styles alone adds
        // no element and shows up in the next edge.
        if (flags & 1) {
            ShapeLine *l = append_line(&tail, SHAPELINE_MOVETO, x, y);
            l->fillstyle0 = fill0;
            l->fillstyle1 = fill1;
            l->linestyle = line;
        }
    }
    swf_DeleteTag(nullptr, tag);
    return lines;
}

// Decodes a whole shape tag from its start, wherever its read position was. shape2 is overwritten
// without freeing what it held, so it must not own anything on entry. The returned list is the one
// in shape2->lines, not a second copy.
ShapeLine *swf_ParseDefineShape(Tag *tag, Shape2 *shape2)
{
    if (!tag || !shape2)
        return nullptr;
    int version = shape_version(tag);
    if (!version)
        std::fprintf(stderr, "parseDefineShape must be called with a shape tag");
    tag->pos = 0;
    tag->readBit = 0;
    swf_GetU16(tag); // character id
    *shape2 = Shape2{};
    shape2->bbox = static_cast<Rect *>(jal_calloc(sizeof(Rect)));
    swf_GetRect(tag, shape2->bbox);
    if (version == 4) {
        swf_ResetReadBits(tag);
        swf_GetRect(tag, nullptr); // edge bounds
        swf_GetU8(tag);            // flags
    }
    parseFillStyleArray(tag, shape2);
    swf_ResetReadBits(tag);
    int fillbits = static_cast<int>(swf_GetBits(tag, 4));
    int linebits = static_cast<int>(swf_GetBits(tag, 4));
    if (!fillbits && !linebits)
        std::fprintf(stderr, "fill/line bits are both zero\n");
    // The two widths fill one byte, and the records start on the next, where the parser begins
    // with a fresh tag.
    swf_ResetReadBits(tag);
    // The rest of the tag is the upper limit of the data; the end record stops the parser. 50
    // bytes with 10 read give 320 bits.
    uint64_t bits = uint64_t{tag->len - tag->pos} * 8;
    shape2->lines =
        swf_ParseShapeData(tag->data + tag->pos, static_cast<U32>(std::min<uint64_t>(bits, UINT32_MAX)),
                           fillbits, linebits, version, shape2);
    return shape2->lines;
}

// Builds a new Shape2 with copies of the style arrays. The copied fills still point to the
// gradient arrays of the source, and these are not entered in ownedarrays, so they remain the
// source's.
Shape2 *swf_ShapeToShape2(const Shape *shape)
{
    if (!shape)
        return nullptr;
    Shape2 *s = static_cast<Shape2 *>(jal_calloc(sizeof(Shape2)));
    if (shape->linestyles && shape->numlinestyles) {
        s->numlinestyles = shape->numlinestyles;
        s->linestyles =
            static_cast<LineStyle *>(jal_alloc(static_cast<int>(sizeof(LineStyle)) * s->numlinestyles));
        std::memcpy(s->linestyles, shape->linestyles, sizeof(LineStyle) * s->numlinestyles);
    }
    if (shape->fillstyles && shape->numfillstyles) {
        s->numfillstyles = shape->numfillstyles;
        s->fillstyles =
            static_cast<FillStyle *>(jal_alloc(static_cast<int>(sizeof(FillStyle)) * s->numfillstyles));
        std::memcpy(s->fillstyles, shape->fillstyles, sizeof(FillStyle) * s->numfillstyles);
    }
    // Without a Shape2, indices are not checked against the copied styles.
    s->lines = swf_ParseShapeData(shape->data, shape->data ? shape->bitlen : 0, shape->fillbits,
                                  shape->linebits, 1, nullptr);
    return s;
}

// Cuts the records at the read position out into a new Shape without decoding them. A first pass
// adds up their exact length in bits, a second copies the bytes. Returns the number of bytes
// copied, or -1 for a null argument.
int swf_GetSimpleShape(Tag *tag, Shape **out)
{
    if (!tag || !out)
        return -1;
    swf_ResetReadBits(tag);
    int fillbits = static_cast<int>(swf_GetBits(tag, 4));
    int linebits = static_cast<int>(swf_GetBits(tag, 4));
    swf_ResetReadBits(tag);
    U32 start = tag->pos;
    // Walk the records once to measure them.
    uint64_t bits = 0;
    for (;;) {
        if (swf_GetBits(tag, 1)) {
            bool straight = swf_GetBits(tag, 1);
            int n = static_cast<int>(swf_GetBits(tag, 4)) + 2;
            if (straight) {
                if (swf_GetBits(tag, 1)) {
                    swf_GetBits(tag, n);
                    swf_GetBits(tag, n);
                    // The 7 are the edge bit, the straight bit, four width bits and the bit for
                    // two deltas.
                    bits += 7 + 2 * n;
                } else {
                    swf_GetBits(tag, 1);
                    swf_GetBits(tag, n);
                    // One bit more than above, for the direction, but a single delta.
                    bits += 8 + n;
                }
            } else {
                for (int i = 0; i < 4; i++)
                    swf_GetBits(tag, n);
                // Edge bit, straight bit and width make 6, then come four deltas: width 5 gives 26
                // bits.
                bits += 6 + 4 * n;
            }
            continue;
        }
        U32 flags = swf_GetBits(tag, 5);
        // The type bit and five flags. They are counted before the test, so the end record is part
        // of the copy.
        bits += 6;
        if (!flags)
            break;
        if (flags & 1) {
            int n = static_cast<int>(swf_GetBits(tag, 5));
            swf_GetBits(tag, n);
            swf_GetBits(tag, n);
            bits += 5 + 2 * n;
        }
        if (flags & 2) {
            swf_GetBits(tag, fillbits);
            bits += fillbits;
        }
        if (flags & 4) {
            swf_GetBits(tag, fillbits);
            bits += fillbits;
        }
        if (flags & 8) {
            swf_GetBits(tag, linebits);
            bits += linebits;
        }
        if (flags & 16)
            std::fprintf(stderr, "JALSWF: Can't process extended styles in shape.\n");
    }
    // Copy the records, as far as the tag holds them.
    swf_ResetReadBits(tag);
    tag->pos = start;
    // 26 bits round up to 4 bytes, but never more than the tag has left.
    uint64_t bytes = std::min<uint64_t>((bits + 7) / 8, tag->len - start);
    Shape *s;
    swf_ShapeNew(&s);
    s->fillbits = static_cast<U16>(fillbits);
    s->linebits = static_cast<U16>(linebits);
    s->data = static_cast<U8 *>(jal_alloc(static_cast<int>(bytes)));
    swf_GetBlock(tag, s->data, static_cast<int>(bytes));
    // Normally the exact bit count; if the tag ended early, only the bits that were copied.
    s->bitlen = static_cast<U32>(std::min(bits, bytes * 8));
    *out = s;
    return static_cast<int>(bytes);
}

static void widen(Rect *r, int64_t x, int64_t y, int64_t w)
{
    // Callers pass 64-bit values, so adding or subtracting the margin cannot overflow before this
    // clamp.
    auto clamp = [](int64_t v) { return static_cast<S32>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    r->xmin = std::min(r->xmin, clamp(x - w));
    r->ymin = std::min(r->ymin, clamp(y - w));
    r->xmax = std::max(r->xmax, clamp(x + w));
    r->ymax = std::max(r->ymax, clamp(y + w));
}

Rect swf_GetShapeBoundingBox(const Shape2 *shape2)
{
    // The box starts inside out, so the first point sets all four sides.
    Rect r = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    bool drawn = false;
    int lastx = 0, lasty = 0;
    for (const ShapeLine *l = shape2 ? shape2->lines : nullptr; l; l = l->next) {
        // Moves alone do not count. The start of an edge enters the box together with the edge,
        // from lastx and lasty.
        if (l->type != SHAPELINE_MOVETO) {
            int64_t w = 0;
            // Style indices start at 1. The margin is one and a half line widths on each side:
            // width 20 gives 30.
            if (l->linestyle > 0 && l->linestyle <= shape2->numlinestyles && shape2->linestyles)
                w = 3 * shape2->linestyles[l->linestyle - 1].width / 2;
            widen(&r, lastx, lasty, w);
            widen(&r, l->x, l->y, w);
            // A quadratic curve stays within the triangle of its three points, so including the
            // control point covers it, though the box may be larger than the curve.
            if (l->type == SHAPELINE_SPLINETO)
                widen(&r, l->sx, l->sy, w);
            drawn = true;
        }
        lastx = l->x;
        lasty = l->y;
    }
    // With no edges the inverted start box must not get out.
    return drawn ? r : Rect{0, 0, 0, 0};
}

// Looks for the first edge. Moves and style selections draw nothing, so a shape made of them alone
// is empty.
bool swf_ShapeIsEmpty(const Shape *shape)
{
    if (!shape || !shape->data)
        return true;
    Tag *tag = scratch_tag(TAG_DEFINESHAPE, shape->data, shape->bitlen);
    bool empty = true;
    for (;;) {
        if (swf_GetBits(tag, 1)) {
            empty = false;
            break;
        }
        U32 flags = swf_GetBits(tag, 5);
        if (!flags)
            break;
        // The scan cannot step over style arrays, so a shape that brings new ones counts as not
        // empty.
        if (flags & 16) {
            empty = false;
            break;
        }
        // The values are of no interest here, but they must be consumed to find the next record.
        if (flags & 1) {
            int n = static_cast<int>(swf_GetBits(tag, 5));
            swf_GetBits(tag, n);
            swf_GetBits(tag, n);
        }
        if (flags & 2)
            swf_GetBits(tag, shape->fillbits);
        if (flags & 4)
            swf_GetBits(tag, shape->fillbits);
        if (flags & 8)
            swf_GetBits(tag, shape->linebits);
    }
    swf_DeleteTag(nullptr, tag);
    return empty;
}

// Decodes the records to a list and encodes them again with the new widths. An index too large for
// its new width becomes 0, no style, instead of losing its high bits and naming another one.
void swf_RecodeShapeData(const U8 *data, U32 bitlen, int fillbits, int linebits, U8 **out_data,
                         U32 *out_bitlen, int new_fillbits, int new_linebits)
{
    new_fillbits = std::clamp(new_fillbits, 0, 16);
    new_linebits = std::clamp(new_linebits, 0, 16);
    // The largest index that the new widths hold.
    int nfill = (1 << new_fillbits) - 1;
    // With 2 bits the largest index is 3, so 4 is dropped; with 0 bits every style is.
    int nline = (1 << new_linebits) - 1;
    ShapeLine *lines = swf_ParseShapeData(data, bitlen, fillbits, linebits, 1, nullptr);
    for (ShapeLine *l = lines; l; l = l->next) {
        if (l->fillstyle0 > nfill)
            l->fillstyle0 = 0;
        if (l->fillstyle1 > nfill)
            l->fillstyle1 = 0;
        if (l->linestyle > nline)
            l->linestyle = 0;
    }
    U8 *d;
    U32 n;
    shape_encode_lines(lines, new_fillbits, new_linebits, &d, &n);
    free_lines(lines);
    // The new buffer passes to the caller, or is freed when only the length is wanted.
    if (out_data)
        *out_data = d;
    else
        jal_free(d);
    if (out_bitlen)
        *out_bitlen = n;
}
