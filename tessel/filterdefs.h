#ifndef TESSEL_FILTERDEFS_H
#define TESSEL_FILTERDEFS_H

// Named display filters: .blur, .dropshadow, .bevel and .gradientglow each
// store one filter record in the filters dictionary, where placement
// commands find them by name (filter=a,b,...). Blur radii are pixels,
// angles are given in degrees and kept in radians.

#include "base/dict.h"
#include "swf/jalswf.h"

int c_blur(StringMap *args);
int c_dropshadow(StringMap *args);
int c_bevel(StringMap *args);
int c_gradientglow(StringMap *args);

// Filter names are the items of comma-separated filter lists, so they
// cannot hold a comma.
void checkFiltername(const char *name);

void s_blur(const char *name, double blurx, double blury, int passes);
void s_dropshadow(const char *name, RGBA color, double blurx, double blury, double angle, double distance,
                  float strength, char innershadow, char knockout, char composite, int passes);
void s_bevel(const char *name, RGBA shadow, RGBA highlight, double blurx, double blury, double angle,
             double distance, float strength, char innershadow, char knockout, char composite, char ontop,
             int passes);
// The filter shares the gradient of the .gradient named gradient.
void s_gradientglow(const char *name, const char *gradient, double blurx, double blury, double angle,
                    double distance, float strength, char innershadow, char knockout, char composite,
                    char ontop, int passes);

#endif
