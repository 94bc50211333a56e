/*
 * Packs rectangles, matrices, colour transforms, colours and gradients into a tag and unpacks
 * them, and does the arithmetic on rectangles and 16.16 matrices. The writers of bit fields first
 * find the width that the largest value of a group needs, then write that width and the values.
 * The matrix and colour transform readers start from neutral values, so a part that the record
 * leaves out keeps its default. The tag's read or write position is the state shared between
 * calls, so fields must be handled in record order. An all-zero rectangle means "empty" to the
 * functions that grow boxes.
 */
#include "swf/records.h"

#include "base/mem.h"
#include "swf/tags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---------------------------------------------------------------------------
// RECT

int swf_SetRect(Tag *tag, const Rect *rect)
{
    Rect r = rect ? *rect : Rect{0, 0, 0, 0};
    // The four edges share one width, so each count is passed on as the minimum for the next.
    int nbits = swf_CountBits(r.xmin, 0);
    nbits = swf_CountBits(r.xmax, nbits);
    nbits = swf_CountBits(r.ymin, nbits);
    nbits = swf_CountBits(r.ymax, nbits);
    // The width itself is stored in five bits, which hold at most 31.
    if (nbits >= 32) {
        std::fprintf(stderr, "jalswf: Warning: num_bits overflow in swf_SetRect\n");
        nbits = 31;
    }
    swf_SetBits(tag, nbits, 5);
    // Both x edges come before the y edges, unlike the order of the fields in Rect.
    swf_SetBits(tag, r.xmin, nbits);
    swf_SetBits(tag, r.xmax, nbits);
    swf_SetBits(tag, r.ymin, nbits);
    swf_SetBits(tag, r.ymax, nbits);
    return 0;
}

int swf_GetRect(Tag *tag, Rect *rect)
{
    // A missing tag is no error here: the result is 0 with a zero rectangle, whereas swf_GetMatrix
    // returns -1.
    Rect r = {0, 0, 0, 0};
    if (tag) {
        int nbits = swf_GetBits(tag, 5);
        r.xmin = swf_GetSBits(tag, nbits);
        r.xmax = swf_GetSBits(tag, nbits);
        r.ymin = swf_GetSBits(tag, nbits);
        r.ymax = swf_GetSBits(tag, nbits);
    }
    if (rect)
        *rect = r;
    return 0;
}

// ---------------------------------------------------------------------------
// MATRIX

static int matrix_bits(S32 a, S32 b)
{
    int nbits = swf_CountBits(b, swf_CountBits(a, 0));
    if (nbits >= 32) {
        std::fprintf(stderr, "jalswf: Error: matrix values too large\n");
        nbits = 31;
    }
    return nbits;
}

int swf_SetMatrix(Tag *tag, const Matrix *matrix)
{
    Matrix m = matrix ? *matrix : Matrix{0x10000, 0, 0, 0, 0x10000, 0};
    swf_ResetWriteBits(tag);
    // 0x10000 is 1.0 in 16.16, so an unscaled matrix spends a single 0 bit on this pair. If just
    // one of the two differs, both are written.
    if (m.sx == 0x10000 && m.sy == 0x10000) {
        swf_SetBits(tag, 0, 1);
    } else {
        swf_SetBits(tag, 1, 1);
        int nbits = matrix_bits(m.sx, m.sy);
        swf_SetBits(tag, nbits, 5);
        swf_SetBits(tag, m.sx, nbits);
        swf_SetBits(tag, m.sy, nbits);
    }
    if (m.r0 || m.r1) {
        swf_SetBits(tag, 1, 1);
        int nbits = matrix_bits(m.r0, m.r1);
        swf_SetBits(tag, nbits, 5);
        swf_SetBits(tag, m.r0, nbits);
        swf_SetBits(tag, m.r1, nbits);
    } else {
        swf_SetBits(tag, 0, 1);
    }
    // The translation has no presence bit; its width is written even when both values are zero.
    int nbits = matrix_bits(m.tx, m.ty);
    swf_SetBits(tag, nbits, 5);
    swf_SetBits(tag, m.tx, nbits);
    swf_SetBits(tag, m.ty, nbits);
    return 0;
}

int swf_GetMatrix(Tag *tag, Matrix *matrix)
{
    // The pairs whose presence bit is 0 keep these identity values.
    Matrix m = {0x10000, 0, 0, 0, 0x10000, 0};
    if (!tag) {
        if (matrix)
            *matrix = m;
        return -1;
    }
    swf_ResetReadBits(tag);
    if (swf_GetBits(tag, 1)) {
        int nbits = swf_GetBits(tag, 5);
        m.sx = swf_GetSBits(tag, nbits);
        m.sy = swf_GetSBits(tag, nbits);
    }
    if (swf_GetBits(tag, 1)) {
        int nbits = swf_GetBits(tag, 5);
        m.r0 = swf_GetSBits(tag, nbits);
        m.r1 = swf_GetSBits(tag, nbits);
    }
    int nbits = swf_GetBits(tag, 5);
    m.tx = swf_GetSBits(tag, nbits);
    m.ty = swf_GetSBits(tag, nbits);
    if (matrix)
        *matrix = m;
    return 0;
}

// ---------------------------------------------------------------------------
// CXFORM

// The 4-bit width field holds at most 15 bits: components beyond that range
// are saturated so that the record stays decodable.
static S16 cx_clamp(S16 v)
{
    return static_cast<S16>(std::clamp<int>(v, -16384, 16383));
}

int swf_SetCXForm(Tag *tag, const CXForm *cxform, int alpha)
{
    CXForm c = cxform ? *cxform : CXForm{256, 0, 256, 0, 256, 0, 256, 0};
    // Alpha is made neutral because the loop below looks at all four channels; otherwise an
    // unwritten alpha could set a presence flag.
    if (!alpha) {
        c.a0 = 256;
        c.a1 = 0;
    }
    S16 mult[4] = {cx_clamp(c.r0), cx_clamp(c.g0), cx_clamp(c.b0), cx_clamp(c.a0)};
    S16 add[4] = {cx_clamp(c.r1), cx_clamp(c.g1), cx_clamp(c.b1), cx_clamp(c.a1)};
    int n = alpha ? 4 : 3;
    bool hasMult = false, hasAdd = false;
    for (int i = 0; i < 4; i++) {
        hasMult = hasMult || mult[i] != 256;
        hasAdd = hasAdd || add[i] != 0;
    }
    int nbits = 0;
    // Only values that will be written may widen the field. With neither part present the width
    // stays 0 and the whole record is 6 bits.
    for (int i = 0; i < n; i++) {
        if (hasMult)
            nbits = swf_CountBits(mult[i], nbits);
        if (hasAdd)
            nbits = swf_CountBits(add[i], nbits);
    }
    swf_ResetWriteBits(tag);
    // The add flag comes before the multiply flag, but the multiply values come before the add
    // values.
    swf_SetBits(tag, hasAdd, 1);
    swf_SetBits(tag, hasMult, 1);
    swf_SetBits(tag, nbits, 4);
    if (hasMult)
        for (int i = 0; i < n; i++)
            swf_SetBits(tag, static_cast<U32>(mult[i]), nbits);
    if (hasAdd)
        for (int i = 0; i < n; i++)
            swf_SetBits(tag, static_cast<U32>(add[i]), nbits);
    return 0;
}

int swf_GetCXForm(Tag *tag, CXForm *cxform, int alpha)
{
    // A factor of 256 is 1.0. Without alpha, a0 and a1 keep these values.
    CXForm c = {256, 0, 256, 0, 256, 0, 256, 0};
    if (tag) {
        swf_ResetReadBits(tag);
        int hasAdd = swf_GetBits(tag, 1);
        int hasMult = swf_GetBits(tag, 1);
        int nbits = swf_GetBits(tag, 4);
        if (hasMult) {
            c.r0 = static_cast<S16>(swf_GetSBits(tag, nbits));
            c.g0 = static_cast<S16>(swf_GetSBits(tag, nbits));
            c.b0 = static_cast<S16>(swf_GetSBits(tag, nbits));
            if (alpha)
                c.a0 = static_cast<S16>(swf_GetSBits(tag, nbits));
        }
        if (hasAdd) {
            c.r1 = static_cast<S16>(swf_GetSBits(tag, nbits));
            c.g1 = static_cast<S16>(swf_GetSBits(tag, nbits));
            c.b1 = static_cast<S16>(swf_GetSBits(tag, nbits));
            if (alpha)
                c.a1 = static_cast<S16>(swf_GetSBits(tag, nbits));
        }
    }
    if (cxform)
        *cxform = c;
    return 0;
}

// ---------------------------------------------------------------------------
// Colours and gradients

static int set_color(Tag *tag, const RGBA *color, bool alpha)
{
    // A null colour is written as zero bytes, so the record keeps its length of three bytes, or
    // four with alpha.
    if (!tag)
        return -1;
    RGBA c = color ? *color : RGBA{0, 0, 0, 0};
    swf_SetU8(tag, c.r);
    swf_SetU8(tag, c.g);
    swf_SetU8(tag, c.b);
    if (alpha)
        swf_SetU8(tag, c.a);
    return 0;
}

int swf_SetRGB(Tag *tag, const RGBA *color)
{
    return set_color(tag, color, false);
}
int swf_SetRGBA(Tag *tag, const RGBA *color)
{
    return set_color(tag, color, true);
}

static void get_color(Tag *tag, RGBA *color, bool alpha)
{
    RGBA c;
    c.r = swf_GetU8(tag);
    c.g = swf_GetU8(tag);
    c.b = swf_GetU8(tag);
    // A colour stored without alpha reads as opaque.
    c.a = alpha ? swf_GetU8(tag) : 255;
    if (color)
        *color = c;
}

void swf_GetRGB(Tag *tag, RGBA *color)
{
    get_color(tag, color, false);
}
void swf_GetRGBA(Tag *tag, RGBA *color)
{
    get_color(tag, color, true);
}

void swf_SetGradient(Tag *tag, const Gradient *gradient, int alpha)
{
    if (!tag)
        return;
    // At most the first eight entries are written, and a null gradient becomes a count of 0.
    int num = gradient ? std::clamp(gradient->num, 0, 8) : 0;
    swf_SetU8(tag, static_cast<U8>(num));
    for (int i = 0; i < num; i++) {
        swf_SetU8(tag, gradient->ratios[i]);
        set_color(tag, &gradient->rgba[i], alpha);
    }
}

void swf_GetGradient(Tag *tag, Gradient *gradient, int alpha)
{
    if (!tag) {
        if (gradient)
            *gradient = Gradient{0, nullptr, nullptr};
        return;
    }
    // The count is in the low four bits, so up to 15 entries can follow; the high bits are
    // dropped.
    int num = swf_GetU8(tag) & 15;
    if (gradient) {
        gradient->num = num;
        gradient->ratios = static_cast<U8 *>(jal_calloc(num));
        gradient->rgba = static_cast<RGBA *>(jal_calloc(num * static_cast<int>(sizeof(RGBA))));
    }
    // The entries are read even when there is nowhere to store them, to leave the tag behind the
    // record.
    for (int i = 0; i < num; i++) {
        U8 ratio = swf_GetU8(tag);
        RGBA c;
        get_color(tag, &c, alpha);
        if (gradient) {
            gradient->ratios[i] = ratio;
            gradient->rgba[i] = c;
        }
    }
}

void swf_FreeGradient(Gradient *gradient)
{
    if (!gradient)
        return;
    jal_free(gradient->ratios);
    jal_free(gradient->rgba);
    *gradient = Gradient{0, nullptr, nullptr};
}

// ---------------------------------------------------------------------------
// Rectangle arithmetic

static bool is_empty(const Rect &r)
{
    // Only the box with four zeros counts as empty; {5, 5, 5, 5} is a real box around one point.
    return !r.xmin && !r.ymin && !r.xmax && !r.ymax;
}

// Makes r the box b, keeping a box at the origin non-empty.
static void set_nonempty(Rect *r, Rect b)
{
    *r = b;
    // The origin with radius 0 would give the empty box, and the next point would then replace it
    // instead of growing it. It is kept as {0, 0, 1, 0}.
    if (is_empty(*r))
        r->xmax = 1;
}

static void grow_to(Rect *r, const Rect &b)
{
    r->xmin = std::min(r->xmin, b.xmin);
    r->ymin = std::min(r->ymin, b.ymin);
    r->xmax = std::max(r->xmax, b.xmax);
    r->ymax = std::max(r->ymax, b.ymax);
}

void swf_ExpandRect(Rect *rect, Point p)
{
    swf_ExpandRect3(rect, p, 0);
}

void swf_ExpandRect2(Rect *rect, const Rect *other)
{
    // An empty box must not pull the result towards the origin.
    if (!other || is_empty(*other))
        return;
    if (is_empty(*rect))
        *rect = *other;
    else
        grow_to(rect, *other);
}

void swf_ExpandRect3(Rect *rect, Point p, int radius)
{
    Rect square = {p.x - radius, p.y - radius, p.x + radius, p.y + radius};
    if (is_empty(*rect))
        set_nonempty(rect, square);
    else
        grow_to(rect, square);
}

Rect swf_ClipRect(Rect border, Rect r)
{
    // A box outside the border collapses onto the nearest edge: with x limits 0 to 100, the range
    // 150 to 200 becomes 100 to 100.
    auto clip = [](S32 v, S32 lo, S32 hi) { return std::max(std::min(v, hi), lo); };
    r.xmin = clip(r.xmin, border.xmin, border.xmax);
    r.xmax = clip(r.xmax, border.xmin, border.xmax);
    r.ymin = clip(r.ymin, border.ymin, border.ymax);
    r.ymax = clip(r.ymax, border.ymin, border.ymax);
    return r;
}

static S32 turn(double a, double b, S32 t)
{
    double v = std::trunc(a + b + 0.5);
    // Clamping comes before the cast, because converting a double that the integer type cannot
    // hold is undefined.
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return static_cast<S32>(static_cast<int64_t>(v) + t);
}

Point swf_TurnPoint(Point p, const Matrix *m)
{
    Point r;
    // With sx 0x8000 (0.5), r1 0, tx 20 and x 10, the scaled part is 5 and the result 25.
    r.x = turn(m->sx / 65536.0 * p.x, m->r1 / 65536.0 * p.y, m->tx);
    r.y = turn(m->r0 / 65536.0 * p.x, m->sy / 65536.0 * p.y, m->ty);
    return r;
}

Rect swf_TurnRect(Rect r, const Matrix *m)
{
    if (!m)
        return r;
    // All four corners are needed, since a rotation or mirroring can make any of them the extreme
    // one.
    Point corners[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmin, r.ymax}, {r.xmax, r.ymax}};
    Point p = swf_TurnPoint(corners[0], m);
    Rect box = {p.x, p.y, p.x, p.y};
    for (int i = 1; i < 4; i++) {
        p = swf_TurnPoint(corners[i], m);
        grow_to(&box, Rect{p.x, p.y, p.x, p.y});
    }
    return box;
}

// ---------------------------------------------------------------------------
// Matrix arithmetic

int JALSWF_SP(int a, int b, int c, int d)
{
    // Two products of 32-bit values can add up to 2^63, one more than 64 signed bits hold, so the
    // sum is made in 128 bits.
    __int128 v = (static_cast<__int128>(b) * d + static_cast<__int128>(a) * c) >> 16;
    if (v < INT32_MIN || v > INT32_MAX)
        std::fprintf(stderr, "Warning: overflow in matrix multiplication\n");
    // After the warning the low 32 bits are returned.
    return static_cast<int>(static_cast<int64_t>(v));
}

int JALSWF_QFIX(int a, int b)
{
    // A zero divisor gives 0 instead of a trap.
    if (!b)
        return 0;
    // Widening first keeps the scaled dividend exact: 1 / 2 gives 32768. The quotient is cut
    // towards zero.
    return static_cast<int>((static_cast<int64_t>(a) * 65536) / b);
}

Matrix *swf_MatrixJoin(Matrix *result, const Matrix *m1, const Matrix *m2)
{
    // A null matrix stands for the identity; with both null, result stays untouched. When both are
    // given, result must be neither of them, as its fields are written while the inputs are still
    // being read.
    if (!result || (!m1 && !m2))
        return nullptr;
    if (!m1) {
        *result = *m2;
        return result;
    }
    if (!m2) {
        *result = *m1;
        return result;
    }
    // Adding as unsigned makes an overflow wrap, where signed addition would be undefined.
    auto add = [](S32 a, S32 b) { return static_cast<S32>(static_cast<U32>(a) + static_cast<U32>(b)); };
    // The translation of m2 passes through m1 before that of m1 is added: scale 2 and tx 5 in m1
    // with tx 10 in m2 give 25.
    result->tx = add(m1->tx, JALSWF_SP(m1->sx, m1->r1, m2->tx, m2->ty));
    result->ty = add(m1->ty, JALSWF_SP(m1->r0, m1->sy, m2->tx, m2->ty));
    result->sx = JALSWF_SP(m1->sx, m1->r1, m2->sx, m2->r0);
    result->r0 = JALSWF_SP(m1->r0, m1->sy, m2->sx, m2->r0);
    result->r1 = JALSWF_SP(m1->sx, m1->r1, m2->r1, m2->sy);
    result->sy = JALSWF_SP(m1->r0, m1->sy, m2->r1, m2->sy);
    return result;
}

Matrix *swf_MatrixMapTriangle(Matrix *m, int width, int height, int x0, int y0, int x1, int y1, int x2,
                              int y2)
{
    // A side of zero has no solution; m is then left as it was.
    if (!m || !width || !height)
        return nullptr;
    m->tx = x0;
    m->ty = y0;
    // For width 100, x0 10 and x1 60, sx is 50 / 100 or 32768, so x = 100 lands on 50 + 10 = 60.
    m->sx = JALSWF_QFIX(x1 - x0, width);
    m->r0 = JALSWF_QFIX(y1 - y0, width);
    m->r1 = JALSWF_QFIX(x2 - x0, height);
    m->sy = JALSWF_QFIX(y2 - y0, height);
    return m;
}
