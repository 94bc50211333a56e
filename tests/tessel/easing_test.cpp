// Easing curves against the widely published easing equations (written here
// from their published form), against values worked out by hand from the
// curve definitions, at their ends, and with parameters that make no sense;
// and the .interpolation command.
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tessel/commands.h"
#include "tessel/easing.h"
#include "tessel/movie.h"
#include "tests/support/testutil.h"
#include "tests/tessel/inprocess.h"

namespace
{

using inprocess::error;

// Used by the published equations, which are worked out in double so that their own rounding
// doesn't count against the float functions.
const double PI = 3.14159265358979323846;

// The published equations, for duration 1: t in [0, 1], start b, change c.
namespace published
{
// All functions in this namespace share one shape: a curve from 0 to 1, scaled by c and moved by
// b.
double quadIn(double t, double b, double c)
{
    return c * t * t + b;
}
double quadOut(double t, double b, double c)
{
    // For t = 0.25 and c = 100 this is 100 x 0.25 x 1.75 = 43.75, the value the hand-worked table
    // uses as well.
    return -c * t * (t - 2) + b;
}
double quadInOut(double t, double b, double c)
{
    // After doubling, t below 1 is the first half, with its own run from 0 to 1 and half of the
    // change. At t = 0.25 it becomes 0.5 and gives 50 x 0.25 = 12.5.
    t *= 2;
    if (t < 1)
        return c / 2 * t * t + b;
    // Brings the second half back to 0 to 1. The bracket below then goes from -1 to -2, so the
    // value goes from c / 2, where the first half ended, to c.
    t--;
    return -c / 2 * (t * (t - 2) - 1) + b;
}
double cubicIn(double t, double b, double c)
{
    return c * t * t * t + b;
}
double cubicOut(double t, double b, double c)
{
    // Moves t to the range -1 to 0. The cube climbs from -1 to 0 there, and adding 1 gives a curve
    // that flattens towards the end.
    t--;
    return c * (t * t * t + 1) + b;
}
double cubicInOut(double t, double b, double c)
{
    t *= 2;
    if (t < 1)
        return c / 2 * t * t * t + b;
    // Takes the range 1 to 2 to -1 to 0. The bracket goes from 1 to 2, so the two halves meet at c
    // / 2.
    t -= 2;
    return c / 2 * (t * t * t + 2) + b;
}
double quartIn(double t, double b, double c)
{
    return c * t * t * t * t + b;
}
double quartOut(double t, double b, double c)
{
    t--;
    // An even power is positive on both sides of zero, so the sign has to be turned round here,
    // unlike in the cubic and quintic forms: at t = -1 the bracket is 0 and at t = 0 it is -1,
    // which gives c.
    return -c * (t * t * t * t - 1) + b;
}
double quartInOut(double t, double b, double c)
{
    t *= 2;
    if (t < 1)
        return c / 2 * t * t * t * t + b;
    t -= 2;
    // The bracket goes from -1 to -2 for the same reason as in quartOut, and with the minus sign
    // the value rises from c / 2 to c.
    return -c / 2 * (t * t * t * t - 2) + b;
}
double quintIn(double t, double b, double c)
{
    return c * t * t * t * t * t + b;
}
double quintOut(double t, double b, double c)
{
    t--;
    return c * (t * t * t * t * t + 1) + b;
}
double quintInOut(double t, double b, double c)
{
    t *= 2;
    if (t < 1)
        return c / 2 * t * t * t * t * t + b;
    t -= 2;
    return c / 2 * (t * t * t * t * t + 2) + b;
}
double circIn(double t, double b, double c)
{
    // A quarter circle: the root falls from 1 to 0 as t goes from 0 to 1.
    return -c * (std::sqrt(1 - t * t) - 1) + b;
}
double circOut(double t, double b, double c)
{
    t--;
    return c * std::sqrt(1 - t * t) + b;
}
double circInOut(double t, double b, double c)
{
    t *= 2;
    if (t < 1)
        return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
    // Keeps the square at most 1 in the second half, so the root stays real.
    t -= 2;
    return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}
double expoIn(double t, double b, double c)
{
    // The power never reaches zero: at t = 0 it would leave 2^-10, about a thousandth of the
    // change, so the start is returned directly.
    return t == 0 ? b : c * std::pow(2, 10 * (t - 1)) + b;
}
double expoOut(double t, double b, double c)
{
    // The mirrored case, where the end would fall short by 2^-10 of the change.
    return t == 1 ? b + c : c * (-std::pow(2, -10 * t) + 1) + b;
}
double expoInOut(double t, double b, double c)
{
    // Both ends need the exact value here, and the checks have to come before t is doubled.
    if (t == 0)
        return b;
    if (t == 1)
        return b + c;
    t *= 2;
    if (t < 1)
        return c / 2 * std::pow(2, 10 * (t - 1)) + b;
    t--;
    return c / 2 * (-std::pow(2, -10 * t) + 2) + b;
}
double sineIn(double t, double b, double c)
{
    // At t = 0 the cosine is 1, so the first two terms cancel and b is left.
    return -c * std::cos(t * (PI / 2)) + c + b;
}
double sineOut(double t, double b, double c)
{
    return c * std::sin(t * (PI / 2)) + b;
}
double sineInOut(double t, double b, double c)
{
    // The cosine falls from 1 to -1, so the bracket goes from 0 to -2 and half the change is
    // enough.
    return -c / 2 * (std::cos(PI * t) - 1) + b;
}
double backIn(double t, double b, double c, double s)
{
    // The last factor is negative while t is below s / (s + 1), which makes the curve first move
    // away from its goal. A larger s makes it swing out further.
    return c * t * t * ((s + 1) * t - s) + b;
}
double backOut(double t, double b, double c, double s)
{
    // With t running from -1 to 0 the same swing appears at the far end, above b + c.
    t--;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
// The published form widens the overshoot by 1.525 for the two halves.
double backInOut(double t, double b, double c, double s)
{
    s *= 1.525;
    t *= 2;
    if (t < 1)
        return c / 2 * (t * t * ((s + 1) * t - s)) + b;
    t -= 2;
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}
} // namespace published

// Pairs a function under test with its published counterpart. Parameters beyond t, b and c are
// bound by lambdas, so both sides can be called alike.
struct Published {
    const char *name;
    std::function<float(float t, float b, float c)> ours;
    std::function<double(double t, double b, double c)> theirs;
};

// The slope blends a line into the curve, and 0 leaves the pure curve, which is the one that has a
// published form.
TEST(Easing, PublishedEquationsWithSlopeZero)
{
    // Our backInOut uses the overshoot as given, while the published one multiplies it by 1.525.
    // The table therefore passes k / 1.525 to the latter, and the two work with the same value.
    const float k = 1.7f; // back overshoot
    const std::vector<Published> cases = {
        {"quadIn", [](float t, float b, float c) { return quadIn(t, b, c, 0); }, published::quadIn},
        {"quadOut", [](float t, float b, float c) { return quadOut(t, b, c, 0); }, published::quadOut},
        {"quadInOut", [](float t, float b, float c) { return quadInOut(t, b, c, 0); }, published::quadInOut},
        {"cubicIn", [](float t, float b, float c) { return cubicIn(t, b, c, 0); }, published::cubicIn},
        {"cubicOut", [](float t, float b, float c) { return cubicOut(t, b, c, 0); }, published::cubicOut},
        {"cubicInOut", [](float t, float b, float c) { return cubicInOut(t, b, c, 0); },
         published::cubicInOut},
        {"quartIn", [](float t, float b, float c) { return quartIn(t, b, c, 0); }, published::quartIn},
        {"quartOut", [](float t, float b, float c) { return quartOut(t, b, c, 0); }, published::quartOut},
        {"quartInOut", [](float t, float b, float c) { return quartInOut(t, b, c, 0); },
         published::quartInOut},
        {"quintIn", [](float t, float b, float c) { return quintIn(t, b, c, 0); }, published::quintIn},
        {"quintOut", [](float t, float b, float c) { return quintOut(t, b, c, 0); }, published::quintOut},
        {"quintInOut", [](float t, float b, float c) { return quintInOut(t, b, c, 0); },
         published::quintInOut},
        {"circleIn", [](float t, float b, float c) { return circleIn(t, b, c, 0); }, published::circIn},
        {"circleOut", [](float t, float b, float c) { return circleOut(t, b, c, 0); }, published::circOut},
        {"circleInOut", [](float t, float b, float c) { return circleInOut(t, b, c, 0); },
         published::circInOut},
        {"exponentialIn", exponentialIn, published::expoIn},
        {"exponentialOut", exponentialOut, published::expoOut},
        {"exponentialInOut", exponentialInOut, published::expoInOut},
        {"sineIn", sineIn, published::sineIn},
        {"sineOut", sineOut, published::sineOut},
        {"sineInOut", sineInOut, published::sineInOut},
        {"backIn", [k](float t, float b, float c) { return backIn(t, b, c, k); },
         [k](double t, double b, double c) { return published::backIn(t, b, c, k); }},
        {"backOut", [k](float t, float b, float c) { return backOut(t, b, c, k); },
         [k](double t, double b, double c) { return published::backOut(t, b, c, k); }},
        {"backInOut", [k](float t, float b, float c) { return backInOut(t, b, c, k); },
         [k](double t, double b, double c) { return published::backInOut(t, b, c, k / 1.525); }},
    };
    // Includes both ends, the joint of the in-out curves at 0.5 and points close to the ends,
    // where the exponential forms switch to their special cases.
    const float ts[] = {0, 0.05f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 0.97f, 1};
    for (const Published &p : cases) {
        for (float t : ts) {
            // A plain rise, a rise that starts below zero and a fall, so mistakes in the sign of b
            // or c show up.
            for (auto [b, c] :
                 {std::pair{0.0f, 100.0f}, std::pair{-20.0f, 150.0f}, std::pair{300.0f, -250.0f}}) {
                double want = p.theirs(t, b, c);
                // The tolerance grows with the numbers, as float rounding does: 0.02 for a change
                // of 100 from 0, and 0.11 for 300 with a change of -250. Both sides get the same
                // float t, so widening it adds no difference.
                EXPECT_NEAR(p.ours(t, b, c), want, 2e-4 * (std::fabs(c) + std::fabs(b)))
                    << p.name << " t=" << t << " b=" << b << " c=" << c;
            }
        }
    }
}

// got is computed while the table is being built, so a row is only two numbers and a description.
struct HandWorked {
    const char *what;
    float got;
    float want;
};

TEST(Easing, ValuesWorkedOutByHand)
{
    // With growth 1 and two bounces the curve has two full intervals and half of a third, since it
    // ends at the top of the last: 1 / 2.5 = 0.4. Damping 2 makes each top four times the one
    // before, 6.25, 25 and 100. At 0.9 the last parabola is half way to its top in time and so at
    // 1 - 0.5^2 = 0.75 of its height. The fast form ends at just that point, after 2.25 intervals,
    // hence the division by 0.75.
    const HandWorked cases[] = {
        {"linear at a quarter", linear(0.25f, 0, 100), 25},
        {"quadIn", quadIn(0.25f, 0, 100, 0), 6.25f},
        {"quadIn with slope 1 is a line", quadIn(0.25f, 0, 100, 1), 25},
        {"quadIn with slope 0.5: (0.25 x 0.5 + 0.5 x 0.5) x 100", quadIn(0.5f, 0, 100, 0.5f), 37.5f},
        {"quadOut", quadOut(0.25f, 0, 100, 0), 43.75f},
        {"quadInOut", quadInOut(0.25f, 0, 100, 0), 12.5f},
        {"cubicIn with slope 1 is a line", cubicIn(0.3f, 10, 100, 1), 40},
        {"circleIn with slope 0.5: 1 - sqrt(0.5)", circleIn(0.5f, 0, 100, 0.5f), 29.289322f},
        // p = 1 / 2.25; sin(0.5 x 2 pi x 2.25) x 100 x 2^(2 x -0.5)
        {"elasticIn, amplitude below the change uses the change", elasticIn(0.5f, 0, 100, 2, 0, 2),
         35.355339f},
        {"elasticIn, amplitude above the change", elasticIn(0.5f, 0, 100, 2, 200, 2), 70.710678f},
        {"backIn below zero first", backIn(0.5f, 0, 100, 1.5f), -6.25f},
        // bounces 2, growth 1, damping 2: three intervals of 0.4
        {"bounceIn, top of the first bounce", bounceIn(0.2f, 0, 100, 2, 1, 2), 6.25f},
        {"bounceIn, top of the second bounce", bounceIn(0.6f, 0, 100, 2, 1, 2), 25},
        {"bounceIn, between bounces", bounceIn(0.4f, 0, 100, 2, 1, 2), 0},
        {"bounceIn, half way up the last", bounceIn(0.9f, 0, 100, 2, 1, 2), 75},
        // bounces 1, growth 2, damping 1: intervals [0, 0.5) and [0.5, 1.5)
        {"bounceIn with growth, first", bounceIn(0.25f, 0, 100, 1, 2, 1), 50},
        {"bounceIn with growth, second", bounceIn(0.75f, 0, 100, 1, 2, 1), 75},
        // fast: intervals of 1 / 2.25, heights over 0.75
        {"fastBounceIn, top of the first", fastBounceIn(1 / 4.5f, 0, 100, 2, 1, 2), 100 / 0.75f / 16},
        {"bounceOut mirrors bounceIn", bounceOut(0.8f, 0, 100, 2, 1, 2), 100 - 6.25f},
    };
    for (const HandWorked &c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-4) << c.what;
}

// Every easing function by name, with one set of parameters.
const Interpolation kParams = {0, 0.25f, 1.3f, 300, 1.5f, 2, 2};

// Gives every curve the same signature, with the extra parameters taken from kParams, so that the
// tests below can loop over names. b is the start and c the change, not the end value.
float byName(const std::string &name, float t, float b, float c)
{
    // p refers to kParams itself and not to a copy, because the static table outlives the call
    // that builds it.
    const Interpolation &p = kParams;
    // Built on the first call and kept, since the tests look up names many times.
    static const std::vector<std::pair<std::string, std::function<float(float, float, float)>>> table = {
        {"linear", linear},
        {"quadIn", [&](float t, float b, float c) { return quadIn(t, b, c, p.slope); }},
        {"quadOut", [&](float t, float b, float c) { return quadOut(t, b, c, p.slope); }},
        {"quadInOut", [&](float t, float b, float c) { return quadInOut(t, b, c, p.slope); }},
        {"cubicIn", [&](float t, float b, float c) { return cubicIn(t, b, c, p.slope); }},
        {"cubicOut", [&](float t, float b, float c) { return cubicOut(t, b, c, p.slope); }},
        {"cubicInOut", [&](float t, float b, float c) { return cubicInOut(t, b, c, p.slope); }},
        {"quartIn", [&](float t, float b, float c) { return quartIn(t, b, c, p.slope); }},
        {"quartOut", [&](float t, float b, float c) { return quartOut(t, b, c, p.slope); }},
        {"quartInOut", [&](float t, float b, float c) { return quartInOut(t, b, c, p.slope); }},
        {"quintIn", [&](float t, float b, float c) { return quintIn(t, b, c, p.slope); }},
        {"quintOut", [&](float t, float b, float c) { return quintOut(t, b, c, p.slope); }},
        {"quintInOut", [&](float t, float b, float c) { return quintInOut(t, b, c, p.slope); }},
        {"circleIn", [&](float t, float b, float c) { return circleIn(t, b, c, p.slope); }},
        {"circleOut", [&](float t, float b, float c) { return circleOut(t, b, c, p.slope); }},
        {"circleInOut", [&](float t, float b, float c) { return circleInOut(t, b, c, p.slope); }},
        {"exponentialIn", exponentialIn},
        {"exponentialOut", exponentialOut},
        {"exponentialInOut", exponentialInOut},
        {"sineIn", sineIn},
        {"sineOut", sineOut},
        {"sineInOut", sineInOut},
        {"elasticIn",
         [&](float t, float b, float c) { return elasticIn(t, b, c, p.bounces, p.amplitude, p.damping); }},
        {"elasticOut",
         [&](float t, float b, float c) { return elasticOut(t, b, c, p.bounces, p.amplitude, p.damping); }},
        {"elasticInOut",
         [&](float t, float b, float c) { return elasticInOut(t, b, c, p.bounces, p.amplitude, p.damping); }},
        {"backIn", [&](float t, float b, float c) { return backIn(t, b, c, p.speed); }},
        {"backOut", [&](float t, float b, float c) { return backOut(t, b, c, p.speed); }},
        {"backInOut", [&](float t, float b, float c) { return backInOut(t, b, c, p.speed); }},
        {"bounceIn",
         [&](float t, float b, float c) { return bounceIn(t, b, c, p.bounces, p.growth, p.damping); }},
        {"bounceOut",
         [&](float t, float b, float c) { return bounceOut(t, b, c, p.bounces, p.growth, p.damping); }},
        {"bounceInOut",
         [&](float t, float b, float c) { return bounceInOut(t, b, c, p.bounces, p.growth, p.damping); }},
        {"fastBounceIn",
         [&](float t, float b, float c) { return fastBounceIn(t, b, c, p.bounces, p.growth, p.damping); }},
        {"fastBounceOut",
         [&](float t, float b, float c) { return fastBounceOut(t, b, c, p.bounces, p.growth, p.damping); }},
        {"fastBounceInOut",
         [&](float t, float b, float c) { return fastBounceInOut(t, b, c, p.bounces, p.growth, p.damping); }},
    };
    for (const auto &[n, f] : table)
        if (n == name)
            return f(t, b, c);
    // Reached when the program's name table has an entry this one lacks. The failure is recorded
    // and the caller goes on with 0, so the other names are still tested.
    ADD_FAILURE() << "no function " << name;
    return 0;
}

// Loops over the program's own name table, so a new curve is covered as soon as it is listed
// there, and fails in byName until it is added here too.
TEST(Easing, EveryFunctionMeetsItsEnds)
{
    for (const char *name : interpolationFunctions) {
        EXPECT_FLOAT_EQ(byName(name, 0, 10, 90), 10) << name;
        EXPECT_FLOAT_EQ(byName(name, 1, 10, 90), 100) << name;
        // A falling value: from -5 with a change of -40 the end is -45.
        EXPECT_FLOAT_EQ(byName(name, 0, -5, -40), -5) << name;
        EXPECT_FLOAT_EQ(byName(name, 1, -5, -40), -45) << name;
    }
    // The cases where the formula alone would miss the end.
    EXPECT_EQ(exponentialIn(0, 7, 100), 7) << "not 2^-10 of the change";
    // Exact comparison from here on, where the loop above allows a few units of float rounding.
    EXPECT_EQ(circleIn(1, 7, 100, 0), 107);
    EXPECT_EQ(elasticIn(1, 7, 100, 2, 500, 2), 107) << "an amplitude above the change still ends at the end";
    // With no change to make, even an amplitude of 500 must not move the value.
    EXPECT_EQ(elasticIn(0.5f, 7, 0, 2, 500, 2), 7) << "no change, no wobble";
    EXPECT_EQ(bounceIn(0.5f, 7, 0, 2, 1.5f, 2), 7);
}

// A code is the position in the name table plus one, so 1 is linear and 34 is fastBounceInOut.
// Interpolation stores only the number, which means that reordering the names changes what each
// code selects.
TEST(Easing, FunctionCodesFollowTheNameTable)
{
    // Pins both ends of the table first; if they were wrong, the comparisons below would mean
    // little.
    ASSERT_EQ(std::string(interpolationFunctions[0]), "linear");
    ASSERT_EQ(std::string(interpolationFunctions[33]), "fastBounceInOut");
    for (int code = 1; code <= NUM_INTERPOLATION_FUNCTIONS; code++) {
        Interpolation inter = kParams;
        inter.function = code;
        // Only inner times: at 0 and 1 all the curves agree, and a wrong code would go unnoticed.
        // interpolateScalar takes start and end, 10 and 100, while byName takes start and change,
        // 10 and 90.
        for (float t : {0.15f, 0.3f, 0.55f, 0.8f})
            EXPECT_EQ(interpolateScalar(&inter, 10, 100, t),
                      byName(interpolationFunctions[code - 1], t, 10, 90))
                << interpolationFunctions[code - 1] << " t=" << t;
    }
}

// With 0.1 and 0.7, start plus difference may miss the end by a rounding step in float, so the end
// values have to come back as they were given.
TEST(Easing, ScalarEndsAreExactAndUnknownCodesAreLinear)
{
    Interpolation inter = kParams;
    // Runs past the valid codes 1 to 34 on both sides.
    for (int code = 0; code <= 36; code++) {
        inter.function = code;
        EXPECT_EQ(interpolateScalar(&inter, 0.1f, 0.7f, 0), 0.1f) << code;
        EXPECT_EQ(interpolateScalar(&inter, 0.1f, 0.7f, 1), 0.7f) << code;
    }
    // Codes outside the table, negative ones included, give the straight line, and so does a null
    // Interpolation below.
    for (int code : {0, -3, 35, 1000}) {
        inter.function = code;
        EXPECT_EQ(interpolateScalar(&inter, 0, 100, 0.25f), 25) << code;
    }
    EXPECT_EQ(interpolateScalar(nullptr, 0, 100, 0.25f), 25);
}

// Only checks that the calls return and give finite numbers; what value comes out is left open.
TEST(Easing, DegenerateBounceParametersEndAndStayFinite)
{
    struct Degenerate {
        int bounces;
        float growth;
        float damping;
    };
    // Counts of a thousand million and more would take very long if each bounce were a step of a
    // loop. The growth values try zero, negative numbers, NaN and infinity, and 1e30 already
    // exceeds the range of float when squared.
    const Degenerate cases[] = {
        {-5, 1.5f, 2}, {1 << 30, 1.5f, 2}, {0x7fffffff, 1, 0}, {3, 0, 2},        {3, -1, 2},
        {3, -2.5f, 1}, {3, NAN, 2},        {3, INFINITY, 2},   {2000, 1e30f, 2}, {5, 1.5f, -40},
    };
    for (const Degenerate &d : cases) {
        for (float t : {0.01f, 0.3f, 0.5f, 0.99f}) {
            float v = bounceIn(t, 0, 100, d.bounces, d.growth, d.damping);
            float f = fastBounceInOut(t, 0, 100, d.bounces, d.growth, d.damping);
            EXPECT_TRUE(std::isfinite(v) && std::isfinite(f))
                << d.bounces << " " << d.growth << " " << d.damping << " t=" << t;
        }
    }
    EXPECT_TRUE(std::isfinite(elasticIn(0.3f, 0, 100, 1 << 30, 0, 2)));
}

// .interpolation inside an open movie.
class InterpolationCommand : public testing::Test
{
  protected:
    // Called by gtest before each test, and again by the Refusals test to get a new movie after an
    // error has closed the old one.
    void SetUp() override
    {
        do_exports = 0;
        s_swf(dir.file("m.swf").c_str(), Rect{0, 0, 200, 200}, 6, 50 * 256, 2, RGBA{255, 0, 0, 0});
    }
    void TearDown() override { freeDictionaries(); }

    // Builds a new map on every call and hands it to the caller. The values are strings, as the
    // argument parser delivers them, and the defaults are valid, so a test can spoil a single one.
    static StringMap *args(const char *name, const char *function, const char *bounces = "2",
                           const char *growth = "1.5", const char *amplitude = "0")
    {
        return inprocess::arguments({{"name", name},
                                     {"function", function},
                                     {"speed", "1.3"},
                                     {"amplitude", amplitude},
                                     {"bounces", bounces},
                                     {"growth", growth},
                                     {"damping", "2"},
                                     {"slope", "0.5"}});
    }
    // Takes over the map and destroys it, so a map can be passed in only once. Since run reports
    // an exit in its Outcome instead of ending the process, the map is released after a refused
    // command too.
    static inprocess::Outcome define(StringMap *map)
    {
        inprocess::Outcome o = inprocess::run([&] { c_interpolation(map); });
        map_destroy(map);
        return o;
    }

    // A member rather than a local, so the folder exists before SetUp opens the movie and until
    // after TearDown.
    testutil::TempDir dir;
};

TEST_F(InterpolationCommand, StoresEveryParameter)
{
    // ASSERT, because the lookup below makes sense only if the command went through.
    ASSERT_FALSE(define(args("wobble", "elasticOut", "3", "1.5", "5")).exited);
    Interpolation *i = static_cast<Interpolation *>(dict_lookup(&interpolations, "wobble"));
    ASSERT_NE(i, nullptr);
    // elasticOut is the 24th name, and the codes count from 1.
    EXPECT_EQ(i->function, 24);
    EXPECT_FLOAT_EQ(i->speed, 1.3f);
    // There are 20 twips to a pixel, so the 5 in the script becomes 100.
    EXPECT_EQ(i->amplitude, 100) << "amplitude in twips";
    EXPECT_EQ(i->bounces, 3);
    EXPECT_FLOAT_EQ(i->growth, 1.5f);
    EXPECT_FLOAT_EQ(i->damping, 2);
    EXPECT_FLOAT_EQ(i->slope, 0.5f);
}

// Each row spoils one value and leaves the others valid, so the message can only come from the
// check it names.
TEST_F(InterpolationCommand, Refusals)
{
    struct Refused {
        const char *what;
        // Created with the table and used up by define in the loop, one map per row.
        StringMap *map;
        const char *message;
    };
    // The misspelt "unkown" is part of the program's message and has to match. The first row shows
    // that the built-in curves are already defined under their own names once a movie is open.
    const Refused cases[] = {
        {"a built-in name", args("linear", "quadIn"), "interpolation linear defined twice"},
        {"not one of the functions", args("x", "bounceIn2"), "unkown interpolation function bounceIn2"},
        {"names are exact", args("x", "quadin"), "unkown interpolation function quadin"},
        {"negative bounces", args("x", "bounceIn", "-1"), "bounces must be between 0 and 1000 (is -1)"},
        {"too many bounces", args("x", "fastBounceOut", "100000"),
         "bounces must be between 0 and 1000 (is 100000)"},
        {"growth 0", args("x", "bounceInOut", "2", "0"), "growth must be greater than 0 (is 0)"},
        {"negative growth", args("x", "fastBounceIn", "2", "-1.5"),
         "growth must be greater than 0 (is -1.5)"},
    };
    for (const Refused &c : cases) {
        inprocess::Outcome o = define(c.map);
        // A refusal ends the run like any script error, so both the exit and the exact message are
        // checked.
        EXPECT_TRUE(o.exited) << c.what;
        EXPECT_EQ(o.err, error(c.message)) << c.what;
        // The error hook has freed the movie; open a fresh one.
        SetUp();
    }
    // Only the bounce curves walk their bounces.
    EXPECT_FALSE(define(args("wide", "elasticIn", "-1", "0")).exited);
}

} // namespace
