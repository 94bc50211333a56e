#ifndef TESSEL_SHAPES_H
#define TESSEL_SHAPES_H

// Shapes and fills: .box, .circle and .filled define DefineShape3
// characters with an optional outline and fill; .outline keeps a path for
// .filled to paint; .gradient and .texture define named fills. .egon,
// .morphshape and .movie only register the empty placeholder shape.
//
// A fill text names, in this order of lookup, a texture, an image, a
// gradient or a colour; "#rrggbb" and "#rrggbbaa" are always colours.
// Sizes are twips.

#include "base/dict.h"
#include "swf/jalswf.h"

struct GradientDef;

// .box name width height color line fill (and .circle, .filled)
int c_primitive(StringMap *args);
// fill: null for none.
void s_box(const char *name, int width, int height, RGBA color, int linewidth, const char *fill);
void s_circle(const char *name, int r, RGBA color, int linewidth, const char *fill);
void s_filled(const char *name, const char *outline, RGBA color, int linewidth, const char *fill);

// Adds the fill named by the text, laid over the box, to the shape; returns
// its style index.
int addFillStyle(Shape *shape, const Rect *box, const char *fill);

// .outline name format, followed by the path as a label
int c_outline(StringMap *args);
void s_outline(const char *name, const char *format, const char *path);

// .gradient name radial rotate ..., followed by the stops as a label
int c_gradient(StringMap *args);
// The stops "position% colour ..." of a gradient text, at most 16, into a
// new definition with room for 16 stops.
GradientDef *parseGradient(const char *name, const char *text);
void s_gradient(const char *name, const char *text, int radial, int rotate);

// .texture <i> x y width height scale scalex scaley r shear rotate
int c_texture(StringMap *args);
// The positioning parameters of .texture (and of a .gradient given x or y)
// for the source object; errors = 0 does not insist on x and y.
void texture2(const char *name, const char *object, StringMap *args, int errors);
void s_texture(const char *name, const char *object, int x, int y, float scalex, float scaley, float rotate,
               float shear);

// The placeholder: a 0 x 0 box with a hairline in the all-zero colour.
void fakechar(const char *name);
int c_egon(StringMap *args);
int c_morphshape(StringMap *args);
int c_movie(StringMap *args);

#endif
