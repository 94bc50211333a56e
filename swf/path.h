#ifndef SWF_PATH_H
#define SWF_PATH_H

// Drawing on any Drawer: the path-string language, cubic Bezier curves
// approximated by quadratic splines, and conic (quadratic) curves drawn
// through the same approximation. Coordinates are the drawer's units
// (pixels for the shape drawer); every curve starts at the drawer's pos.

#include "swf/drawer.h"

// Path text: tokens separated by blanks, commas, parentheses, tabs and line
// ends. Commands (by the beginning of their token) and their numbers:
//   moveTo / M x y         lineTo / L x y
//   curveTo, splineTo cx cy x y (one quadratic spline)
//   conic cx cy x y        cubic / C c1x c1y c2x c2y x y
//   circle x y r           box x1 y1 x2 y2
//   z (ignored: paths are closed by the drawer)
// Unknown tokens are reported and skipped; missing numbers read as 0.
void draw_string(Drawer *draw, const char *text);

void draw_cubicTo(Drawer *draw, const DrawPoint *c1, const DrawPoint *c2, const DrawPoint *to);
void draw_conicTo(Drawer *draw, const DrawPoint *control, const DrawPoint *to);
void draw_conicTo2(Drawer *draw, double cx, double cy, double x, double y);
void draw_moveTo2(Drawer *draw, double x, double y);
void draw_lineTo2(Drawer *draw, double x, double y);

struct QPoint {
    double x, y;
};

// A quadratic Bezier spline.
struct QSpline {
    QPoint start, control, end;
};

QPoint qspline_getpoint(const QSpline *spline, double t);

// The path tokenizer and number reader; the cursor moves past what was read.
// getToken returns a new string (jal_free), empty at the end of the text.
char *getToken(const char **cursor);
float getFloat(const char **cursor);

#endif
