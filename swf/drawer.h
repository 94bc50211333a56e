#ifndef SWF_DRAWER_H
#define SWF_DRAWER_H

// The generic path interface and the shape drawer behind it. Path producers
// (path strings, curve approximation, font outlines) draw through a Drawer's
// operation slots without knowing the target; the shape drawer turns the
// calls into shape records in a DefineShape tag and hands out a Shape.
//
// Points on the interface are pixels; the shape drawer works in twips (20
// per pixel).

#include "swf/shapes.h"
#include "swf/types.h"

struct DrawPoint {
    float x, y;
};

struct Drawer {
    void *internal; // the implementation's state
    DrawPoint pos;  // the current point; curves start here
    void (*setLineStyle)(Drawer *draw, void *style);
    void (*setFillStyle)(Drawer *draw, void *style);
    void (*moveTo)(Drawer *draw, const DrawPoint *to);
    void (*lineTo)(Drawer *draw, const DrawPoint *to);
    void (*splineTo)(Drawer *draw, const DrawPoint *control, const DrawPoint *to);
    void (*finish)(Drawer *draw);
    void (*dealloc)(Drawer *draw);
};

struct ShapeDrawerState {
    Shape *shape;       // owned; only its index widths are used
    Tag *tag;           // receives the records
    int tagfree;        // 1 when the drawer made the tag and deletes it
    int firstx, firsty; // start of the current subpath, twips
    int lastx, lasty;   // the current point, twips
    Rect bbox;
    U8 isfinished;
};

// Calling order: init; moveTo, lineTo and splineTo through the slots; finish
// through its slot; swf_ShapeDrawerToShape and swf_ShapeDrawerGetBBox;
// dealloc through its slot.
//
// With a null tag the drawer makes its own DefineShape tag; a given tag
// should be empty. The first record selects line style 1 when linebits is
// not 0 and fill style 0 = 1 when fillbits is not 0. Drawers with a fill
// close every subpath.
int swf_ShapeDrawerInit(Drawer *draw, Tag *tag, int fillbits, int linebits);
int swf_Shape11DrawerInit(Drawer *draw, Tag *tag); // fill and line
int swf_Shape01DrawerInit(Drawer *draw, Tag *tag); // fill only
int swf_Shape10DrawerInit(Drawer *draw, Tag *tag); // line only

// Twips; all 0 for a finished drawer that drew nothing.
Rect swf_ShapeDrawerGetBBox(Drawer *draw);
// A new Shape with the records written so far (finishing the drawer first
// when needed) and no styles.
Shape *swf_ShapeDrawerToShape(Drawer *draw);

// The shape drawer's slots.
void swf_ShapeDrawerSetLineStyle(Drawer *draw, void *style);
void swf_ShapeDrawerSetFillStyle(Drawer *draw, void *style);
void swf_ShapeDrawerMoveTo(Drawer *draw, const DrawPoint *to);
void swf_ShapeDrawerLineTo(Drawer *draw, const DrawPoint *to);
void swf_ShapeDrawerSplineTo(Drawer *draw, const DrawPoint *control, const DrawPoint *to);
void swf_ShapeDrawerFinish(Drawer *draw);
void swf_ShapeDrawerClear(Drawer *draw);

#endif
