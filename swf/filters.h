#ifndef SWF_FILTERS_H
#define SWF_FILTERS_H

// Surface filters of PlaceObject3 records. Every filter record begins with
// its type byte, which selects the layout of the rest; a Filter pointer is
// cast to the record of its type.

#include "swf/types.h"

enum {
    FILTERTYPE_DROPSHADOW = 0,
    FILTERTYPE_BLUR = 1,
    FILTERTYPE_GLOW = 2,
    FILTERTYPE_BEVEL = 3,
    FILTERTYPE_GRADIENTGLOW = 4,
    FILTERTYPE_CONVOLUTION = 5,
    FILTERTYPE_COLORMATRIX = 6,
    FILTERTYPE_GRADIENTBEVEL = 7,
};

struct Filter {
    U8 type;
};

struct DropShadowFilter {
    U8 type;
    RGBA color;
    double blurx, blury, angle, distance;
    float strength;
    U8 innershadow, knockout, composite;
    int passes;
};

struct BlurFilter {
    U8 type;
    double blurx, blury;
    int passes;
};

struct GlowFilter {
    U8 type;
    RGBA rgba;
    double blurx, blury;
    double strength;
    int passes;
    U8 innerglow, knockout, composite;
};

struct BevelFilter {
    U8 type;
    RGBA shadow, highlight;
    double blurx, blury, angle, distance;
    float strength;
    U8 innershadow, knockout, composite, ontop;
    int passes;
};

struct GradientGlowFilter {
    U8 type;
    Gradient *gradient; // not owned: swf_DeleteFilter leaves it alone
    double blurx, blury, angle, distance;
    float strength;
    U8 innershadow, knockout, composite, ontop;
    int passes;
};

struct FilterList {
    int num; // at most 8
    Filter *filter[8];
};

// Names by type, then a null entry.
extern const char *filtername[9];

// A zero-filled filter of the type; drop shadow, blur, bevel and gradient
// glow only, else a message and null.
Filter *swf_NewFilter(U8 type);
// Frees the record itself (not a gradient glow's gradient).
void swf_DeleteFilter(Filter *filter);
// Size of the in-memory record of a type that has one (drop shadow, blur,
// glow, bevel, gradient glow), 0 for the others.
int swf_FilterSize(U8 type);
// One filter record at the read position, or null for an unsupported type.
Filter *swf_GetFilter(Tag *tag);
// Appends one filter record. Pass counts are not masked: callers keep them
// below 32 (16 for bevel and gradient glow).
void swf_SetFilter(Tag *tag, Filter *filter);

// Steps over one filter record of any of the eight published kinds without
// decoding it; 0 when the type is unknown or the record runs past the data
// (the read position then stands at the end of the data).
int swf_SkipFilter(Tag *tag);

#endif
