#ifndef TESSEL_EASING_H
#define TESSEL_EASING_H

// Easing curves: how a parameter moves from one key value to the next.
//
// Every function takes the ratio t (0 at the start key, 1 at the end key),
// the start value b and the change c, plus the parameters of its family, and
// returns the value at t. The Out form of a family runs its In form
// backwards, the InOut form runs In over the first half and Out over the
// second. All of them give b at t = 0 and b + c at t = 1.

#include <array>

#include "base/dict.h"
#include "tessel/movie.h"

// Families of easing functions, by the parameters of an Interpolation they
// take besides t, b and c.
enum {
    EASING_PLAIN,   // none
    EASING_SLOPE,   // slope
    EASING_ELASTIC, // bounces, amplitude, damping
    EASING_BACK,    // speed
    EASING_BOUNCE,  // bounces, growth, damping
};

// One easing function: its name in scripts, the function called with the
// parameters of its family, and the family.
struct EasingFunction {
    const char *name;
    float (*ease)(float t, float b, float c, const Interpolation &parameters);
    int family;
};

// Every easing function; an Interpolation's function code is the position in
// this table plus one.
#define NUM_INTERPOLATION_FUNCTIONS 34
extern const EasingFunction easingFunctions[NUM_INTERPOLATION_FUNCTIONS];
// Their names, in the same order.
extern const std::array<const char *, NUM_INTERPOLATION_FUNCTIONS> interpolationFunctions;

// The value between from and to at ratio t, along the interpolation's curve;
// linear with no interpolation or an unknown function code.
float interpolateScalar(const Interpolation *inter, float from, float to, float t);

// The bounce families split [0, 1) into bounces + 1 intervals; beyond this
// many the intervals are too narrow to show and the loop is cut short.
#define MAX_BOUNCES 1000

float linear(float t, float b, float c);

// slope blends a straight line into the curve (0 = the plain curve, 1 = a line).
float quadIn(float t, float b, float c, float slope);
float quadOut(float t, float b, float c, float slope);
float quadInOut(float t, float b, float c, float slope);
float cubicIn(float t, float b, float c, float slope);
float cubicOut(float t, float b, float c, float slope);
float cubicInOut(float t, float b, float c, float slope);
float quartIn(float t, float b, float c, float slope);
float quartOut(float t, float b, float c, float slope);
float quartInOut(float t, float b, float c, float slope);
float quintIn(float t, float b, float c, float slope);
float quintOut(float t, float b, float c, float slope);
float quintInOut(float t, float b, float c, float slope);
float circleIn(float t, float b, float c, float slope);
float circleOut(float t, float b, float c, float slope);
float circleInOut(float t, float b, float c, float slope);

float exponentialIn(float t, float b, float c);
float exponentialOut(float t, float b, float c);
float exponentialInOut(float t, float b, float c);
float sineIn(float t, float b, float c);
float sineOut(float t, float b, float c);
float sineInOut(float t, float b, float c);

// A sine of bounces + 1/4 periods whose amplitude grows by 2^damping per
// unit of t; amplitude is used when it is at least |c|, else c itself.
float elasticIn(float t, float b, float c, int bounces, float amplitude, float damping);
float elasticOut(float t, float b, float c, int bounces, float amplitude, float damping);
float elasticInOut(float t, float b, float c, int bounces, float amplitude, float damping);

// Overshoots backwards by an amount that grows with speed.
float backIn(float t, float b, float c, float speed);
float backOut(float t, float b, float c, float speed);
float backInOut(float t, float b, float c, float speed);

// bounces + 1 parabolas, each growth times wider than the one before and
// 2^damping times higher; the last reaches b + c at t = 1. The fast forms
// end a quarter into the last parabola instead of at its top.
float bounceIn(float t, float b, float c, int bounces, float growth, float damping);
float bounceOut(float t, float b, float c, int bounces, float growth, float damping);
float bounceInOut(float t, float b, float c, int bounces, float growth, float damping);
float fastBounceIn(float t, float b, float c, int bounces, float growth, float damping);
float fastBounceOut(float t, float b, float c, int bounces, float growth, float damping);
float fastBounceInOut(float t, float b, float c, int bounces, float growth, float damping);

// .interpolation name function speed amplitude bounces growth damping slope
int c_interpolation(StringMap *args);

#endif
