// Cubic curves approximated by quadratic splines, checked against the cubic
// evaluated here in double precision.
#include "swftest.h"

#include <cmath>
#include <random>

namespace
{

struct P {
    double x, y;
};

P operator-(P a, P b)
{
    return {a.x - b.x, a.y - b.y};
}

struct Cubic {
    P p0, p1, p2, p3;
    P at(double t) const
    {
        double u = 1 - t;
        return {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
    }
    P slope(double t) const
    {
        double u = 1 - t;
        return {3 * u * u * (p1.x - p0.x) + 6 * u * t * (p2.x - p1.x) + 3 * t * t * (p3.x - p2.x),
                3 * u * u * (p1.y - p0.y) + 6 * u * t * (p2.y - p1.y) + 3 * t * t * (p3.y - p2.y)};
    }
};

struct Quad {
    P start, control, end;
    P at(double t) const
    {
        double u = 1 - t;
        return {u * u * start.x + 2 * u * t * control.x + t * t * end.x,
                u * u * start.y + 2 * u * t * control.y + t * t * end.y};
    }
};

// The splines that draw_cubicTo issues for a cubic starting at c.p0.
std::vector<Quad> approximate(const Cubic &c)
{
    struct Rec {
        Drawer d{};
        std::vector<Quad> quads;
    } r;
    r.d.internal = &r;
    r.d.pos = {static_cast<float>(c.p0.x), static_cast<float>(c.p0.y)};
    r.d.splineTo = [](Drawer *d, const DrawPoint *ctl, const DrawPoint *to) {
        Rec *r = static_cast<Rec *>(d->internal);
        r->quads.push_back({{d->pos.x, d->pos.y}, {ctl->x, ctl->y}, {to->x, to->y}});
        d->pos = *to;
    };
    DrawPoint c1 = {static_cast<float>(c.p1.x), static_cast<float>(c.p1.y)};
    DrawPoint c2 = {static_cast<float>(c.p2.x), static_cast<float>(c.p2.y)};
    DrawPoint to = {static_cast<float>(c.p3.x), static_cast<float>(c.p3.y)};
    draw_cubicTo(&r.d, &c1, &c2, &to);
    return r.quads;
}

// Points are floats on the interface: the reference cubic uses the same
// rounded points.
Cubic as_floats(const Cubic &c)
{
    auto f = [](P p) { return P{static_cast<float>(p.x), static_cast<float>(p.y)}; };
    return Cubic{f(c.p0), f(c.p1), f(c.p2), f(c.p3)};
}

double dist(P a, P b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Distance from p to the densely sampled cubic.
double to_cubic(const Cubic &c, P p)
{
    double best = 1e300, bt = 0;
    const int n = 2000;
    for (int i = 0; i <= n; i++) {
        double d = dist(c.at(i / double(n)), p);
        if (d < best) {
            best = d;
            bt = i / double(n);
        }
    }
    for (double step = 0.5 / n; step > 1e-12; step /= 2) // refine around the best sample
        for (double t : {bt - step, bt + step})
            if (t >= 0 && t <= 1 && dist(c.at(t), p) < best) {
                best = dist(c.at(t), p);
                bt = t;
            }
    return best;
}

double to_quads(const std::vector<Quad> &qs, P p)
{
    double best = 1e300;
    for (const Quad &q : qs)
        for (int i = 0; i <= 200; i++)
            best = std::min(best, dist(q.at(i / 200.0), p));
    return best;
}

// Distance both ways between the cubic and its splines, in pixels.
double deviation(const Cubic &c, const std::vector<Quad> &qs)
{
    double worst = 0;
    for (const Quad &q : qs)
        for (int i = 0; i <= 20; i++)
            worst = std::max(worst, to_cubic(c, q.at(i / 20.0)));
    for (int i = 0; i <= 200; i++)
        worst = std::max(worst, to_quads(qs, c.at(i / 200.0)));
    return worst;
}

TEST(CubicApproximation, StaysWithinAPixelOfTheCubic)
{
    std::mt19937 rng(20111215);
    std::uniform_real_distribution<double> coord(-400, 400);
    for (int n = 0; n < 60; n++) {
        P p[4];
        for (P &q : p)
            q = {coord(rng), coord(rng)};
        Cubic c = as_floats({p[0], p[1], p[2], p[3]});
        std::vector<Quad> qs = approximate(c);
        ASSERT_FALSE(qs.empty());
        EXPECT_LE(qs.size(), 128u);
        EXPECT_EQ(qs.front().start.x, c.p0.x);
        EXPECT_EQ(qs.front().start.y, c.p0.y);
        EXPECT_EQ(qs.back().end.x, c.p3.x) << "the last spline ends on the end point";
        EXPECT_EQ(qs.back().end.y, c.p3.y);
        // One pixel at the test points; between them the splines may stray a
        // little further.
        EXPECT_LT(deviation(c, qs), 1.1) << n;
    }
}

// Reads the splines back as intervals of the curve parameter: each must be
// an aligned power-of-two part of a grid of 2^31 steps, and the spline must
// match the cubic's tangent at the start of intervals that begin in the
// first half and at the end of the others. Returns the interval lengths.
std::vector<int64_t> grid_intervals(const Cubic &c, const std::vector<Quad> &qs, double tolerance)
{
    const int64_t kSteps = int64_t{1} << 31;
    int64_t a = 0;
    std::vector<int64_t> lengths;
    for (const Quad &q : qs) {
        int64_t found = 0;
        for (int k = 31; k >= 0 && !found; k--) {
            int64_t s = int64_t{1} << k;
            if (a % s == 0 && a + s <= kSteps && dist(c.at(double(a + s) / kSteps), q.end) < tolerance)
                found = s;
        }
        EXPECT_NE(found, 0) << "spline ending at " << q.end.x << "," << q.end.y;
        if (!found)
            break;
        double t0 = double(a) / kSteps, t1 = double(a + found) / kSteps;
        P tangent = t0 < 0.5 ? c.slope(t0) : c.slope(t1);
        P arm = t0 < 0.5 ? q.control - q.start : q.end - q.control;
        double cross = tangent.x * arm.y - tangent.y * arm.x;
        EXPECT_NEAR(cross / (std::hypot(tangent.x, tangent.y) * std::hypot(arm.x, arm.y) + 1e-9), 0, 1e-4);
        lengths.push_back(found);
        a += found;
    }
    EXPECT_EQ(a, kSteps);
    return lengths;
}

TEST(CubicApproximation, IntervalsAreAlignedPartsOfTheGrid)
{
    // The error of such a spline depends only on the interval's length (a
    // cubic's third derivative is constant), so without the spline limit
    // every interval has the same length.
    Cubic c = as_floats({{0, 0}, {300, 0}, {-200, 400}, {100, 400}});
    std::vector<Quad> qs = approximate(c);
    EXPECT_EQ(qs.size(), 8u);
    std::vector<int64_t> lengths = grid_intervals(c, qs, 1e-3);
    EXPECT_EQ(lengths, std::vector<int64_t>(8, int64_t{1} << 28));
}

TEST(CubicApproximation, LargerCurvesNeedMoreSplines)
{
    Cubic small = as_floats({{0, 0}, {30, 0}, {-20, 40}, {10, 40}});
    size_t prev = 0;
    for (double scale : {1.0, 10.0, 100.0}) {
        auto f = [&](P p) { return P{p.x * scale, p.y * scale}; };
        Cubic c = {f(small.p0), f(small.p1), f(small.p2), f(small.p3)};
        size_t n = approximate(c).size();
        EXPECT_GT(n, prev) << scale;
        prev = n;
    }
}

TEST(CubicApproximation, StraightAndDegenerateCubicsAreOneSpline)
{
    for (Cubic c :
         {Cubic{{0, 0}, {100, 50}, {200, 100}, {300, 150}}, Cubic{{5, 5}, {5, 5}, {5, 5}, {5, 5}}}) {
        std::vector<Quad> qs = approximate(as_floats(c));
        ASSERT_EQ(qs.size(), 1u);
        EXPECT_LT(deviation(as_floats(c), qs), 1.0);
    }
}

TEST(CubicApproximation, CurvesBeyondTheLimitStopAt128Splines)
{
    // A huge loop cannot be matched within a pixel by 128 splines.
    Cubic c = as_floats({{0, 0}, {4e6, 3e6}, {-4e6, 3e6}, {1, 0}});
    std::vector<Quad> qs = approximate(c);
    EXPECT_EQ(qs.size(), 128u);
    EXPECT_EQ(qs.back().end.x, 1.0);
    EXPECT_EQ(qs.back().end.y, 0.0);
    // The table fills up on the left; the rest of the curve gets the
    // largest intervals that still fit.
    std::vector<int64_t> lengths = grid_intervals(c, qs, 4.0);
    EXPECT_LT(lengths.front(), lengths.back());

    // Points that are not finite end the approximation all the same.
    Cubic inf = {{0, 0}, {INFINITY, 0}, {0, NAN}, {1, 1}};
    EXPECT_LE(approximate(inf).size(), 128u);
}

} // namespace
