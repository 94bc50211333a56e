#include "swf/path.h"

#include "base/mem.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Doubles outside the float range become infinities instead of undefined
// conversions.
static float narrow(double d)
{
    if (d > FLT_MAX)
        return INFINITY;
    if (d < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(d);
}

// Truncation toward zero that saturates (NaN gives 0).
static int trunc_int(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT_MAX;
    if (d <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(d);
}

static void move_to(Drawer *draw, float x, float y)
{
    DrawPoint p = {x, y};
    draw->moveTo(draw, &p);
}

static void line_to(Drawer *draw, float x, float y)
{
    DrawPoint p = {x, y};
    draw->lineTo(draw, &p);
}

void draw_moveTo2(Drawer *draw, double x, double y)
{
    move_to(draw, narrow(x), narrow(y));
}

void draw_lineTo2(Drawer *draw, double x, double y)
{
    line_to(draw, narrow(x), narrow(y));
}

void draw_conicTo2(Drawer *draw, double cx, double cy, double x, double y)
{
    DrawPoint c = {narrow(cx), narrow(cy)};
    DrawPoint to = {narrow(x), narrow(y)};
    draw_conicTo(draw, &c, &to);
}

static void cubic_to(Drawer *draw, const DrawPoint *c1, const DrawPoint *c2, const DrawPoint *to, bool quadratic);

// Within this distance of the origin, the rounding of a cubic's control
// points moves the curve by less than a fifth of a pixel.
static bool near_origin(const DrawPoint &p)
{
    const float kFar = 1 << 20;
    return std::fabs(p.x) < kFar && std::fabs(p.y) < kFar;
}

// A quadratic curve is the cubic with its control points two thirds of the
// way from each end towards the quadratic's control point. That cubic is
// the quadratic again, but for the rounding of its control points, so the
// quadratic made for the whole curve always matches it.
void draw_conicTo(Drawer *draw, const DrawPoint *control, const DrawPoint *to)
{
    DrawPoint c1 = {(2.0f * control->x + draw->pos.x) / 3.0f, (2.0f * control->y + draw->pos.y) / 3.0f};
    DrawPoint c2 = {(2.0f * control->x + to->x) / 3.0f, (2.0f * control->y + to->y) / 3.0f};
    bool quadratic = near_origin(draw->pos) && near_origin(*control) && near_origin(*to);
    cubic_to(draw, &c1, &c2, to, quadratic);
    draw->pos = *to;
}

QPoint qspline_getpoint(const QSpline *s, double t)
{
    double a = (1 - t) * (1 - t), b = 2 * t * (1 - t), c = t * t;
    return QPoint{a * s->start.x + b * s->control.x + c * s->end.x,
                  a * s->start.y + b * s->control.y + c * s->end.y};
}

namespace
{

struct Cubic {
    QPoint p0, p1, p2, p3;

    QPoint at(double t) const
    {
        double u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        return QPoint{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
    }
    QPoint slope(double t) const
    {
        double u = 1 - t;
        double a = 3 * u * u, b = 6 * u * t, c = 3 * t * t;
        return QPoint{a * (p1.x - p0.x) + b * (p2.x - p1.x) + c * (p3.x - p2.x),
                      a * (p1.y - p0.y) + b * (p2.y - p1.y) + c * (p3.y - p2.y)};
    }
};

double dist2(QPoint a, QPoint b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// Whether the quadratic stays within distance 1 of the cubic on [t0, t1] at
// the thirty test points.
bool matches(const QSpline &q, const Cubic &c, double t0, double t1)
{
    for (int k = 1; k < 30; k += 2) {
        double u = k / 60.0;
        if (dist2(qspline_getpoint(&q, u), c.at(t0 + u * (t1 - t0))) > 1.0)
            return false;
        if (dist2(qspline_getpoint(&q, 1 - u), c.at(t0 + (1 - u) * (t1 - t0))) > 1.0)
            return false;
    }
    return true;
}

} // namespace

// The curve parameter runs on a grid of 2^31 steps. Each interval gets a
// quadratic that shares the cubic's ends and its tangent at one end; an
// interval whose quadratic strays too far is halved, as long as the table of
// 128 splines can still hold the rest of the curve.
void draw_cubicTo(Drawer *draw, const DrawPoint *c1, const DrawPoint *c2, const DrawPoint *to)
{
    cubic_to(draw, c1, c2, to, false);
}

// With quadratic, the cubic is known to be a quadratic curve: the first
// quadratic, for the whole curve, is taken without testing it.
static void cubic_to(Drawer *draw, const DrawPoint *c1, const DrawPoint *c2, const DrawPoint *to, bool quadratic)
{
    const int64_t kSteps = int64_t{1} << 31;
    const int kMax = 128;
    Cubic c = {{draw->pos.x, draw->pos.y}, {c1->x, c1->y}, {c2->x, c2->y}, {to->x, to->y}};
    QSpline splines[kMax];
    int num = 0, depth = 0;
    int64_t a = 0, s = kSteps;
    while (a < kSteps) {
        double t0 = static_cast<double>(a) / kSteps, t1 = static_cast<double>(a + s) / kSteps;
        double half = (t1 - t0) / 2;
        QSpline q;
        q.start = c.at(t0);
        q.end = c.at(t1);
        if (t0 < 0.5) {
            QPoint d = c.slope(t0);
            q.control = QPoint{q.start.x + d.x * half, q.start.y + d.y * half};
        } else {
            QPoint d = c.slope(t1);
            q.control = QPoint{q.end.x - d.x * half, q.end.y - d.y * half};
        }
        bool whole = a == 0 && s == kSteps;
        if (!(quadratic && whole) && !matches(q, c, t0, t1) && s > 1 && num < kMax - depth) {
            s /= 2;
            depth++;
            continue;
        }
        jal_check(num < kMax);
        splines[num++] = q;
        a += s;
        while (a % (2 * s) == 0 && s < kSteps) {
            s *= 2;
            depth--;
        }
    }
    for (int i = 0; i < num; i++) {
        DrawPoint control = {narrow(splines[i].control.x), narrow(splines[i].control.y)};
        DrawPoint end = {narrow(splines[i].end.x), narrow(splines[i].end.y)};
        draw->splineTo(draw, &control, &end);
    }
}

// ---------------------------------------------------------------------------
// Path text

static bool is_separator(char c)
{
    return c && std::strchr(" ,()\t\n\r", c);
}

char *getToken(const char **cursor)
{
    const char *p = *cursor;
    while (is_separator(*p))
        p++;
    const char *start = p;
    // A move or line letter glued to its first number stands alone: M10,20
    // is M, 10, 20.
    if (*p && std::strchr("LMlm", *p) &&
        (std::isdigit(static_cast<unsigned char>(p[1])) || p[1] == '+' || p[1] == '-')) {
        p++;
    } else {
        while (*p && !is_separator(*p))
            p++;
    }
    size_t n = static_cast<size_t>(p - start);
    char *token = static_cast<char *>(jal_alloc(static_cast<int>(n + 1)));
    std::memcpy(token, start, n);
    token[n] = 0;
    *cursor = p;
    return token;
}

float getFloat(const char **cursor)
{
    char *token = getToken(cursor);
    double v = std::strtod(token, nullptr);
    jal_free(token);
    return narrow(v);
}

static bool starts(const char *token, const char *word)
{
    return std::strncmp(token, word, std::strlen(word)) == 0;
}

static void draw_circle(Drawer *draw, int x, int y, int r)
{
    double d = r * 0.7071067811865476;
    double cx = x, cy = y, rr = r;
    draw_moveTo2(draw, cx, cy - rr);
    draw_conicTo2(draw, cx + d, cy - d, cx + rr, cy);
    draw_conicTo2(draw, cx + d, cy + d, cx, cy + rr);
    draw_conicTo2(draw, cx - d, cy + d, cx - rr, cy);
    draw_conicTo2(draw, cx - d, cy - d, cx, cy - rr);
}

void draw_string(Drawer *draw, const char *text)
{
    const char *p = text ? text : "";
    for (;;) {
        char *token = getToken(&p);
        if (!*token) {
            jal_free(token);
            break;
        }
        if (starts(token, "moveTo") || token[0] == 'M') {
            float x = getFloat(&p), y = getFloat(&p);
            move_to(draw, x, y);
        } else if (starts(token, "lineTo") || token[0] == 'L') {
            float x = getFloat(&p), y = getFloat(&p);
            line_to(draw, x, y);
        } else if (starts(token, "curveTo") || starts(token, "splineTo")) {
            DrawPoint c, to;
            c.x = getFloat(&p);
            c.y = getFloat(&p);
            to.x = getFloat(&p);
            to.y = getFloat(&p);
            draw->splineTo(draw, &c, &to);
        } else if (starts(token, "conic")) {
            DrawPoint c, to;
            c.x = getFloat(&p);
            c.y = getFloat(&p);
            to.x = getFloat(&p);
            to.y = getFloat(&p);
            draw_conicTo(draw, &c, &to);
        } else if (starts(token, "circle")) {
            int x = trunc_int(getFloat(&p));
            int y = trunc_int(getFloat(&p));
            int r = trunc_int(getFloat(&p));
            draw_circle(draw, x, y, r);
        } else if (starts(token, "box")) {
            int x1 = trunc_int(getFloat(&p));
            int y1 = trunc_int(getFloat(&p));
            int x2 = trunc_int(getFloat(&p));
            int y2 = trunc_int(getFloat(&p));
            draw_moveTo2(draw, x1, y1);
            draw_lineTo2(draw, x1, y2);
            draw_lineTo2(draw, x2, y2);
            draw_lineTo2(draw, x2, y1);
            draw_lineTo2(draw, x1, y1);
        } else if (starts(token, "cubic") || token[0] == 'C') {
            DrawPoint c1, c2, to;
            c1.x = getFloat(&p);
            c1.y = getFloat(&p);
            c2.x = getFloat(&p);
            c2.y = getFloat(&p);
            to.x = getFloat(&p);
            to.y = getFloat(&p);
            draw_cubicTo(draw, &c1, &c2, &to);
        } else if (token[0] == 'z') {
            // Subpaths are closed by the drawer, not by the path.
        } else {
            std::fprintf(stderr, "drawer: Warning: unknown primitive '%s'\n", token);
        }
        jal_free(token);
    }
}
