#ifndef TESTS_SWF_SHAPETEST_H
#define TESTS_SWF_SHAPETEST_H

// Helpers for the shape tests: paths drawn into shapes, shape bodies and
// small movies.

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

// The start of a shape body: id, bounds, the styles of s and their index
// widths. The records follow.
inline void begin_shape(Tag *t, U16 id, Rect bounds, Shape *styles)
{
    swf_SetU16(t, id);
    swf_SetRect(t, &bounds);
    swf_SetShapeHeader(t, styles);
}

// A shape body of the records a drawer made, with the styles of s.
inline void drawn_shape(Tag *t, U16 id, const char *path, Shape *styles)
{
    Rect box;
    Shape *records = draw_path(path, styles->numfillstyles ? 1 : 0, styles->numlinestyles ? 1 : 0, &box);
    begin_shape(t, id, box, styles);
    swf_SetBlock(t, records->data, static_cast<int>(records->bitlen / 8));
    swf_ShapeFree(records);
}

// The records of a circle filled with fill style 1 (and outlined with line
// style `line`), closed by the end record.
inline void circle_records(Tag *t, Shape *s, int line, int x, int y, int r)
{
    swf_ShapeSetStyle(t, s, line, 1, 0);
    swf_ShapeSetCircle(t, s, x, y, r, r);
    swf_ShapeSetEnd(t);
}

// A movie of one frame, its tags appended in order.
struct ShapeMovie {
    Movie m{};
    Tag *last = nullptr;
    ShapeMovie(int width, int height)
    {
        m.fileVersion = 8;
        m.movieSize = {0, 0, width * 20, height * 20};
        m.frameRate = 24 * 256;
        m.frameCount = 1;
    }
    ~ShapeMovie() { swf_FreeTags(&m); }
    ShapeMovie(const ShapeMovie &) = delete;
    ShapeMovie &operator=(const ShapeMovie &) = delete;
    Tag *add(U16 id)
    {
        last = swf_InsertTag(last, id);
        if (!m.firstTag)
            m.firstTag = last;
        return last;
    }
    // Places character id at depth id, moved by (x, y) pixels.
    void place(U16 id, int x, int y)
    {
        Matrix mt = {0x10000, 0, x * 20, 0, 0x10000, y * 20};
        swf_ObjectPlace(add(TAG_PLACEOBJECT2), id, id, &mt, nullptr, nullptr);
    }
    // Closes the frame and writes the file.
    bool save(const char *path)
    {
        add(TAG_SHOWFRAME);
        add(TAG_END);
        return swf_SaveSWF(&m, path) == 1;
    }
};

#endif
