#ifndef TESTS_SWF_SHAPETEST_H
#define TESTS_SWF_SHAPETEST_H

// Helpers for the shape tests.

#include "swf/jalswf.h"

// Draws a path text with a fresh shape drawer of the given index widths and
// returns its records; the drawer's box goes to *box when given.
inline Shape *draw_path(const char *path, int fillbits, int linebits, Rect *box = nullptr)
{
    Drawer d;
    swf_ShapeDrawerInit(&d, nullptr, fillbits, linebits);
    draw_string(&d, path);
    d.finish(&d);
    if (box)
        *box = swf_ShapeDrawerGetBBox(&d);
    Shape *s = swf_ShapeDrawerToShape(&d);
    d.dealloc(&d);
    return s;
}

#endif
