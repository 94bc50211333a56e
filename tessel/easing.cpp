/*
 * Computes a moving parameter's value along a named curve, and defines such curves from the
 * .interpolation command. c_interpolation checks the script's arguments and stores an
 * Interpolation whose function code is a table position plus one. interpolateScalar turns that
 * code back into a row and calls its function through a wrapper that picks the fields the family
 * needs. The Out and InOut forms are generated from the In forms, so a change to an In formula
 * reaches all three.
 */
#include "tessel/easing.h"

#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/values.h"

namespace
{

const double kPi = 3.141592653589793;

// The power curve t^n with a straight line blended in by the slope.
float powerIn(float t, float b, float c, float slope, int n)
{
    // The slope is the steepness at the start, relative to the straight line: 0 leaves t^n and 1
    // leaves t. With n = 2, slope 0.5 and t = 0.5, v is 0.25 * 0.5 + 0.5 * 0.5 = 0.375.
    double s = slope;
    double tn = t;
    for (int i = 1; i < n; i++)
        tn *= t;
    double v = tn * (1 - s) + static_cast<double>(t) * s;
    return static_cast<float>(v * c + b);
}

// The bounce families. quarter selects the fast form, whose curve ends a
// quarter into its last interval instead of at its middle.
float bounce(float t, float b, float c, int bounces, float growth, float damping, bool quarter)
{
    if (t == 0 || c == 0)
        return b;
    if (t == 1)
        return b + c;
    int n = bounces < 0 ? 0 : bounces > MAX_BOUNCES ? MAX_BOUNCES : bounces;
    double g = growth;
    if (!(g > 0) || !std::isfinite(g))
        g = 1;
    double end = quarter ? 0.25 : 0.5;
    double gn = std::pow(g, n);
    // The first interval's width w is chosen so that n whole intervals and the end share of the
    // last add up to 1: w * (1 + g + ... + g^(n-1) + end * g^n) = 1. The closed sum divides by g -
    // 1, hence the separate case for g = 1. There n = 2 and end = 0.5 give w = 1 / 2.5 = 0.4: the
    // intervals start at 0, 0.4 and 0.8, and the last peaks at t = 1.
    double w = g != 1 ? 1 / (end * gn + (gn - 1) / (g - 1)) : 1 / (n + end);
    // A large growth with many bounces can overflow g^n, which makes w 0.
    if (!(w > 0) || !std::isfinite(w))
        return linear(t, b, c);
    // The fast form stops at u = -0.5, where the parabola stands at 1 - 0.25 = 0.75 of its height,
    // so the height is raised to still meet b + c.
    double height = quarter ? c / 0.75 : c;
    double x0 = 0, wi = w;
    for (int i = 0; i <= n; i++) {
        if (t < x0 + wi || i == n) {
            double half = wi / 2;
            // Across the interval u runs from -1 to 1, so 1 - u * u is 0 at the edges and 1 in the
            // middle. With n = 2 and damping 2, the three heights are 1/16, 1/4 and 1 times the
            // full one.
            double u = (t - (x0 + half)) / half;
            double v = (1 - u * u) * (height / std::pow(2.0, (n - i) * static_cast<double>(damping))) + b;
            float f = static_cast<float>(v);
            return std::isfinite(f) ? f : linear(t, b, c);
        }
        x0 += wi;
        wi *= g;
    }
    return b + c;
}

} // namespace

float linear(float t, float b, float c)
{
    return t * c + b;
}

float quadIn(float t, float b, float c, float slope)
{
    return powerIn(t, b, c, slope, 2);
}

float cubicIn(float t, float b, float c, float slope)
{
    return powerIn(t, b, c, slope, 3);
}

float quartIn(float t, float b, float c, float slope)
{
    return powerIn(t, b, c, slope, 4);
}

float quintIn(float t, float b, float c, float slope)
{
    return powerIn(t, b, c, slope, 5);
}

// Slope 0 gives the quarter circle 1 - sqrt(1 - t^2). At slope 1 inner is (1 - t)^2, which leaves
// the straight line t.
float circleIn(float t, float b, float c, float slope)
{
    float inner = 1 - (1 - 2 * slope) * (t * t) - 2 * slope * t;
    // Slopes above 1 would take the root of a negative number.
    if (inner < 0)
        inner = 0;
    return static_cast<float>((1 - std::sqrt(static_cast<double>(inner))) * c + b);
}

float exponentialIn(float t, float b, float c)
{
    // At t = 0 the formula gives 2^-10 of the change, not 0, so the curve would start with a small
    // jump.
    if (t == 0)
        return b;
    return static_cast<float>(std::exp2(10 * (static_cast<double>(t) - 1)) * c + b);
}

float sineIn(float t, float b, float c)
{
    return static_cast<float>((1 - std::cos(t * kPi / 2)) * c + b);
}

float elasticIn(float t, float b, float c, int bounces, float amplitude, float damping)
{
    if (t == 0 || c == 0)
        return b;
    if (t == 1)
        return b + c;
    // One sine period lasts p. The extra quarter puts t = 1 on a crest for a whole number of
    // bounces, so with a = c, whose sign is kept, the curve arrives at b + c.
    float p = static_cast<float>(1 / (bounces + 0.25));
    double a = amplitude >= std::fabs(c) ? amplitude : c;
    double v = std::sin(t * 2 * kPi / p) * (a * std::pow(2.0, damping * (static_cast<double>(t) - 1))) + b;
    return static_cast<float>(v);
}

// The bracket is negative while t < k / (k + 1), which makes the backward swing: for speed 1.3 the
// result at t = 0.5 is -0.0375 of the change. At t = 1 the bracket is 1 whatever the speed.
float backIn(float t, float b, float c, float speed)
{
    double k = speed;
    double tt = static_cast<double>(t) * t;
    return static_cast<float>(c * tt * ((k + 1) * t - k) + b);
}

float bounceIn(float t, float b, float c, int bounces, float growth, float damping)
{
    return bounce(t, b, c, bounces, growth, damping, false);
}

float fastBounceIn(float t, float b, float c, int bounces, float growth, float damping)
{
    return bounce(t, b, c, bounces, growth, damping, true);
}

// Out runs In backwards from the end value; InOut runs In to the midpoint
// and Out from there.
#define EASING_OUT_INOUT(family, PARAMS, ARGS)                                                               \
    float family##Out(float t, float b, float c PARAMS)                                                      \
    {                                                                                                        \
        return family##In(1 - t, b + c, -c ARGS);                                                            \
    }                                                                                                        \
    float family##InOut(float t, float b, float c PARAMS)                                                    \
    {                                                                                                        \
        float h = c / 2;                                                                                     \
        if (t < 0.5f)                                                                                        \
            return family##In(2 * t, b, h ARGS);                                                             \
        return family##Out(2 * t - 1, b + h, h ARGS);                                                        \
    }

// The lists bring their own leading comma so that a family without parameters can pass nothing. A
// macro name counts as one argument even though its expansion holds commas.
#define SLOPE_PARAMS , float slope
#define SLOPE_ARGS , slope
#define NO_PARAMS
#define NO_ARGS
#define ELASTIC_PARAMS , int bounces, float amplitude, float damping
#define ELASTIC_ARGS , bounces, amplitude, damping
#define SPEED_PARAMS , float speed
#define SPEED_ARGS , speed
#define BOUNCE_PARAMS , int bounces, float growth, float damping
#define BOUNCE_ARGS , bounces, growth, damping

// With b = 0, c = 100 and slope 0, quadOut at t = 0.25 is quadIn(0.75, 100, -100) = 43.75.
// quadInOut at t = 0.25 is quadIn(0.5, 0, 50) = 12.5, and at t = 0.75 it is quadOut(0.5, 50, 50) =
// 87.5.
EASING_OUT_INOUT(quad, SLOPE_PARAMS, SLOPE_ARGS)
EASING_OUT_INOUT(cubic, SLOPE_PARAMS, SLOPE_ARGS)
EASING_OUT_INOUT(quart, SLOPE_PARAMS, SLOPE_ARGS)
EASING_OUT_INOUT(quint, SLOPE_PARAMS, SLOPE_ARGS)
EASING_OUT_INOUT(circle, SLOPE_PARAMS, SLOPE_ARGS)
EASING_OUT_INOUT(exponential, NO_PARAMS, NO_ARGS)
EASING_OUT_INOUT(sine, NO_PARAMS, NO_ARGS)
EASING_OUT_INOUT(elastic, ELASTIC_PARAMS, ELASTIC_ARGS)
EASING_OUT_INOUT(back, SPEED_PARAMS, SPEED_ARGS)
EASING_OUT_INOUT(bounce, BOUNCE_PARAMS, BOUNCE_ARGS)
EASING_OUT_INOUT(fastBounce, BOUNCE_PARAMS, BOUNCE_ARGS)

// ---------------------------------------------------------------------------
// The table

namespace
{

// Each function called with the parameters of its family: none, one (the
// slope, or the speed), or the bounces, one more (the amplitude, or the
// growth) and the damping.
template <float (*F)(float, float, float)> float plainArgs(float t, float b, float c, const Interpolation &)
{
    return F(t, b, c);
}
template <float (*F)(float, float, float, float), float Interpolation::*P>
float oneArg(float t, float b, float c, const Interpolation &i)
{
    return F(t, b, c, i.*P);
}
template <float (*F)(float, float, float, int, float, float), float Interpolation::*P>
float bouncesArgs(float t, float b, float c, const Interpolation &i)
{
    return F(t, b, c, i.bounces, i.*P, i.damping);
}

} // namespace

// A row: the function's own name, the function and its family.
// clang-format off
#define PLAIN(f) {#f, plainArgs<f>, EASING_PLAIN}
#define SLOPE(f) {#f, oneArg<f, &Interpolation::slope>, EASING_SLOPE}
#define ELASTIC(f) {#f, bouncesArgs<f, &Interpolation::amplitude>, EASING_ELASTIC}
#define BACK(f) {#f, oneArg<f, &Interpolation::speed>, EASING_BACK}
#define BOUNCE(f) {#f, bouncesArgs<f, &Interpolation::growth>, EASING_BOUNCE}

// Function codes follow this order (linear is 1, quadIn 2), so moving a row changes what a code
// means. Fewer rows than the declared size would still compile and leave null names for the strcmp
// in c_interpolation.
constexpr EasingFunction easingFunctions[NUM_INTERPOLATION_FUNCTIONS] = {
    PLAIN(linear),
    SLOPE(quadIn), SLOPE(quadOut), SLOPE(quadInOut),
    SLOPE(cubicIn), SLOPE(cubicOut), SLOPE(cubicInOut),
    SLOPE(quartIn), SLOPE(quartOut), SLOPE(quartInOut),
    SLOPE(quintIn), SLOPE(quintOut), SLOPE(quintInOut),
    SLOPE(circleIn), SLOPE(circleOut), SLOPE(circleInOut),
    PLAIN(exponentialIn), PLAIN(exponentialOut), PLAIN(exponentialInOut),
    PLAIN(sineIn), PLAIN(sineOut), PLAIN(sineInOut),
    ELASTIC(elasticIn), ELASTIC(elasticOut), ELASTIC(elasticInOut),
    BACK(backIn), BACK(backOut), BACK(backInOut),
    BOUNCE(bounceIn), BOUNCE(bounceOut), BOUNCE(bounceInOut),
    BOUNCE(fastBounceIn), BOUNCE(fastBounceOut), BOUNCE(fastBounceInOut),
};
// clang-format on

#undef PLAIN
#undef SLOPE
#undef ELASTIC
#undef BACK
#undef BOUNCE

constexpr std::array<const char *, NUM_INTERPOLATION_FUNCTIONS> interpolationFunctions = [] {
    std::array<const char *, NUM_INTERPOLATION_FUNCTIONS> names{};
    for (int i = 0; i < NUM_INTERPOLATION_FUNCTIONS; i++)
        names[i] = easingFunctions[i].name;
    return names;
}();

float interpolateScalar(const Interpolation *inter, float from, float to, float t)
{
    // Every curve meets its ends; taking them as they are keeps them free of
    // rounding in from + (to - from).
    if (t == 0)
        return from;
    if (t == 1)
        return to;
    float c = to - from;
    if (!inter || inter->function < 1 || inter->function > NUM_INTERPOLATION_FUNCTIONS)
        return linear(t, from, c);
    return easingFunctions[inter->function - 1].ease(t, from, c, *inter);
}

int c_interpolation(StringMap *args)
{
    const char *name = lu(args, "name");
    if (dict_contains(&interpolations, name))
        syntaxerror("interpolation %s defined twice", name);

    const char *function = lu(args, "function");
    int code = 0;
    for (int i = 0; i < NUM_INTERPOLATION_FUNCTIONS && !code; i++)
        if (!strcmp(function, interpolationFunctions[i]))
            code = i + 1;
    if (!code)
        syntaxerror("unkown interpolation function %s", function);

    Interpolation inter;
    inter.function = code;
    inter.speed = parseFloat(lu(args, "speed"));
    inter.amplitude = static_cast<float>(parseTwip(lu(args, "amplitude")));
    inter.bounces = parseInt(lu(args, "bounces"));
    inter.growth = parseFloat(lu(args, "growth"));
    inter.damping = parseFloat(lu(args, "damping"));
    inter.slope = parseFloat(lu(args, "slope"));

    // The bounce curves walk their intervals one by one.
    if (easingFunctions[code - 1].family == EASING_BOUNCE) {
        // Checked here although bounce clamps too, so that the script gets an error instead of a
        // silently different curve.
        if (inter.bounces < 0 || inter.bounces > MAX_BOUNCES)
            syntaxerror("bounces must be between 0 and %d (is %s)", MAX_BOUNCES, lu(args, "bounces"));
        if (!(inter.growth > 0) || !std::isfinite(inter.growth))
            syntaxerror("growth must be greater than 0 (is %s)", lu(args, "growth"));
    }

    // Allocated only after the last check, so a refused definition leaves nothing behind.
    Interpolation *stored = static_cast<Interpolation *>(jal_alloc(sizeof(Interpolation)));
    *stored = inter;
    dict_put(&interpolations, name, stored);
    return 0;
}
