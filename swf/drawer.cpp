/*
 * Turns path calls in pixels into shape records in twips, written straight into a tag. Init fills
 * the operation slots and allocates the state; lines and curves then append their differences from
 * the last point kept there and widen the bounding box, while a move starts a new subpath.
 * Finishing closes a filled subpath and writes the end record, after which the bytes can be copied
 * into a separate shape. End points are all rounded by one helper, so that a point given twice
 * yields the same twips.
 */
#include "swf/drawer.h"

#include "base/mem.h"
#include "swf/shapes_internal.h"
#include "swf/tags.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

static ShapeDrawerState *state_of(Drawer *draw)
{
    return static_cast<ShapeDrawerState *>(draw->internal);
}

int swf_ShapeDrawerInit(Drawer *draw, Tag *tag, int fillbits, int linebits)
{
    if (!draw)
        return -1;
    std::memset(draw, 0, sizeof *draw);
    draw->setLineStyle = swf_ShapeDrawerSetLineStyle;
    draw->setFillStyle = swf_ShapeDrawerSetFillStyle;
    draw->moveTo = swf_ShapeDrawerMoveTo;
    draw->lineTo = swf_ShapeDrawerLineTo;
    draw->splineTo = swf_ShapeDrawerSplineTo;
    draw->finish = swf_ShapeDrawerFinish;
    draw->dealloc = swf_ShapeDrawerClear;

    ShapeDrawerState *st = static_cast<ShapeDrawerState *>(jal_calloc(sizeof(ShapeDrawerState)));
    draw->internal = st;
    if (!tag) {
        tag = swf_InsertTag(nullptr, TAG_DEFINESHAPE);
        st->tagfree = 1;
    }
    st->tag = tag;
    swf_ShapeNew(&st->shape);
    st->shape->fillbits = static_cast<U16>(fillbits);
    st->shape->linebits = static_cast<U16>(linebits);
    // An inside-out box: the first point given to grow sets all four sides, and an xmin still at
    // INT_MAX tells the finish call that no edge was drawn.
    st->bbox = Rect{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    // A leading byte, dropped again by swf_ShapeDrawerToShape.
    swf_SetU8(tag, 0);
    // With neither style there is nothing to select, and a style change
    // without any field would read as the end of the shape.
    if (!fillbits && !linebits)
        return 0;
    return swf_ShapeSetStyle(tag, st->shape, linebits ? 1 : 0, fillbits ? 1 : 0, 0);
}

int swf_Shape11DrawerInit(Drawer *draw, Tag *tag)
{
    return swf_ShapeDrawerInit(draw, tag, 1, 1);
}

int swf_Shape01DrawerInit(Drawer *draw, Tag *tag)
{
    return swf_ShapeDrawerInit(draw, tag, 1, 0);
}

int swf_Shape10DrawerInit(Drawer *draw, Tag *tag)
{
    return swf_ShapeDrawerInit(draw, tag, 0, 1);
}

void swf_ShapeDrawerSetLineStyle(Drawer *, void *) {}
void swf_ShapeDrawerSetFillStyle(Drawer *, void *) {}

// floor(20 * v) in single precision: a point converted back with twips / 20
// (also in single precision) comes out as the same twips again. Points are
// kept within what a move record holds (31 bits); NaN is 0.
static int to_twips(float v)
{
    const int kMax = (1 << 30) - 1;
    // Rounds down on both sides of zero: 1.26 gives 25 and -0.01 gives -1.
    float f = std::floor(20.0f * v);
    if (std::isnan(f))
        return 0;
    // As a float, kMax rounds up to 2^30, so every value that passes this test is below 2^30 and
    // fits the cast to int.
    if (f >= static_cast<float>(kMax))
        return kMax;
    if (f <= static_cast<float>(-kMax - 1))
        return -kMax - 1;
    return static_cast<int>(f);
}

// End points never land on (0, 0).
static void end_point(const DrawPoint *p, int *x, int *y)
{
    *x = to_twips(p->x);
    *y = to_twips(p->y);
    // For example (0.01, 0.02) comes out as (0, 0) and is moved to (1, 0). Control points do not
    // pass through here.
    if (*x == 0 && *y == 0)
        *x = 1;
}

static void grow(Rect *r, int x, int y)
{
    r->xmin = std::min(r->xmin, x);
    r->ymin = std::min(r->ymin, y);
    r->xmax = std::max(r->xmax, x);
    r->ymax = std::max(r->ymax, y);
}

// Fill drawers close the open subpath with an edge back to its start.
static void close_subpath(Drawer *draw)
{
    ShapeDrawerState *st = state_of(draw);
    // In a new state both points are (0, 0), so the first move adds no closing edge.
    if ((st->lastx != st->firstx || st->lasty != st->firsty) && st->shape->fillbits) {
        DrawPoint first = {static_cast<float>(st->firstx) / 20.0f, static_cast<float>(st->firsty) / 20.0f};
        // Going through the slot also updates the last point, the bounding box and pos.
        draw->lineTo(draw, &first);
    }
}

void swf_ShapeDrawerMoveTo(Drawer *draw, const DrawPoint *to)
{
    ShapeDrawerState *st = state_of(draw);
    int x, y;
    end_point(to, &x, &y);
    // Must come before the move record and the assignments below: the closing edge runs from the
    // old last point to the old start.
    close_subpath(draw);
    swf_ShapeSetMove(st->tag, st->shape, x, y);
    st->firstx = st->lastx = x;
    st->firsty = st->lasty = y;
    draw->pos = *to;
}

void swf_ShapeDrawerLineTo(Drawer *draw, const DrawPoint *to)
{
    ShapeDrawerState *st = state_of(draw);
    int x, y;
    end_point(to, &x, &y);
    // The start of an edge is added here and not by the move, so that a move with nothing drawn
    // after it leaves the box alone.
    grow(&st->bbox, st->lastx, st->lasty);
    grow(&st->bbox, x, y);
    shape_put_line(st->tag, int64_t{x} - st->lastx, int64_t{y} - st->lasty);
    st->lastx = x;
    st->lasty = y;
    draw->pos = *to;
}

void swf_ShapeDrawerSplineTo(Drawer *draw, const DrawPoint *control, const DrawPoint *to)
{
    ShapeDrawerState *st = state_of(draw);
    int cx = to_twips(control->x), cy = to_twips(control->y);
    int x, y;
    end_point(to, &x, &y);
    grow(&st->bbox, st->lastx, st->lasty);
    grow(&st->bbox, x, y);
    // A quadratic curve stays within the triangle of its three points, so this box encloses it but
    // can be larger than the curve itself.
    grow(&st->bbox, cx, cy);
    // The control point is relative to the start, the end point to the control point: (100, 100)
    // via (200, 100) to (200, 200) is stored as (100, 0), (0, 100).
    shape_put_curve(st->tag, int64_t{cx} - st->lastx, int64_t{cy} - st->lasty, int64_t{x} - cx,
                    int64_t{y} - cy);
    st->lastx = x;
    st->lasty = y;
    draw->pos = *to;
}

void swf_ShapeDrawerFinish(Drawer *draw)
{
    ShapeDrawerState *st = state_of(draw);
    // A second call must not append another end record.
    if (st->isfinished)
        return;
    close_subpath(draw);
    if (st->bbox.xmin == INT_MAX)
        st->bbox = Rect{0, 0, 0, 0};
    st->isfinished = 1;
    swf_ShapeSetEnd(st->tag);
}

Rect swf_ShapeDrawerGetBBox(Drawer *draw)
{
    if (!draw || !draw->internal)
        return Rect{0, 0, 0, 0};
    return state_of(draw)->bbox;
}

// The records are copied, so the result stays valid after the drawer and its tag are gone.
Shape *swf_ShapeDrawerToShape(Drawer *draw)
{
    if (!draw || !draw->internal)
        return nullptr;
    ShapeDrawerState *st = state_of(draw);
    if (!st->isfinished) {
        std::fprintf(stderr, "Warning: you should Finish() your drawer before calling DrawerToShape");
        swf_ShapeDrawerFinish(draw);
    }
    Shape *s;
    swf_ShapeNew(&s);
    s->fillbits = st->shape->fillbits;
    s->linebits = st->shape->linebits;
    int bytes = static_cast<int>(st->tag->len) - 1;
    if (bytes > 0) {
        s->data = static_cast<U8 *>(jal_alloc(bytes));
        std::memcpy(s->data, st->tag->data + 1, static_cast<size_t>(bytes));
        // Counts whole bytes, padding after the end record included: a tag of 11 bytes gives 10
        // bytes of data and a bitlen of 80.
        s->bitlen = static_cast<U32>(bytes) * 8;
    }
    return s;
}

void swf_ShapeDrawerClear(Drawer *draw)
{
    ShapeDrawerState *st = state_of(draw);
    if (!st)
        return;
    if (st->tagfree)
        swf_DeleteTag(nullptr, st->tag);
    swf_ShapeFree(st->shape);
    jal_free(st);
    // Lets a second call return at once.
    draw->internal = nullptr;
}
