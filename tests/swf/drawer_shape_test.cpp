// The shape drawer: pixel points to twips, automatic closing of filled
// subpaths, bounding boxes, finishing and handing out the Shape.
#include "swftest.h"

#include "base/mem.h"

#include <algorithm>
#include <climits>
#include <cmath>

using namespace swftest;

namespace
{

// A segment's type and end point in twips. Control points are left out, so a test that cares about
// them has to read the ShapeLine itself.
struct Pt {
    int type, x, y;
    bool operator==(const Pt &o) const { return type == o.type && x == o.x && y == o.y; }
};
// Lets gtest print the points when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Pt &p)
{
    return os << "{" << p.type << " " << p.x << "," << p.y << "}";
}

// The segments of the drawer's records, as decoded by the shape parser.
std::vector<Pt> points(const Shape *s)
{
    Shape2 *s2 = swf_ShapeToShape2(s);
    std::vector<Pt> out;
    for (ShapeLine *l = s2->lines; l; l = l->next)
        out.push_back({l->type, l->x, l->y});
    // Releases what the Shape2 holds; the struct itself is a separate allocation and is freed
    // after it.
    swf_Shape2Free(s2);
    jal_free(s2);
    return out;
}

const int MOVE = SHAPELINE_MOVETO, LINE = SHAPELINE_LINETO, CURVE = SHAPELINE_SPLINETO;

// Holds the drawer under test and wraps its function slots, which take the drawer as their first
// argument. Each test must call an init function before anything else, since the slots and the
// internal pointer read by the destructor are set there.
struct DrawerFixture : testing::Test {
    Drawer d;
    void move(float x, float y)
    {
        DrawPoint p = {x, y};
        d.moveTo(&d, &p);
    }
    void line(float x, float y)
    {
        DrawPoint p = {x, y};
        d.lineTo(&d, &p);
    }
    void spline(float cx, float cy, float x, float y)
    {
        DrawPoint c = {cx, cy}, p = {x, y};
        d.splineTo(&d, &c, &p);
    }
    // Finishes the drawer and returns its shape's segments.
    std::vector<Pt> finish()
    {
        // Finishing first avoids the warning that swf_ShapeDrawerToShape gives for an open drawer.
        // The returned Shape is separate from the drawer and freed here, while the drawer stays
        // usable for its bounding box and position.
        d.finish(&d);
        Shape *s = swf_ShapeDrawerToShape(&d);
        std::vector<Pt> out = points(s);
        swf_ShapeFree(s);
        return out;
    }
    ~DrawerFixture() override
    {
        // dealloc resets internal to null, so a test that has already released its drawer does not
        // have it freed twice.
        if (d.internal)
            d.dealloc(&d);
    }
};

TEST_F(DrawerFixture, FilledSubpathsAreClosed)
{
    // A pixel is 20 twips, so (1, 1) becomes (20, 20). The last expected line was not drawn by the
    // test: finish adds it to lead back to the start.
    EXPECT_EQ(swf_Shape11DrawerInit(&d, nullptr), 0);
    move(1, 1);
    line(2, 1);
    line(2, 2);
    EXPECT_EQ(finish(), (std::vector<Pt>{{MOVE, 20, 20}, {LINE, 40, 20}, {LINE, 40, 40}, {LINE, 20, 20}}));
    EXPECT_EQ(swf_ShapeDrawerGetBBox(&d), (Rect{20, 20, 40, 40}));
}

TEST_F(DrawerFixture, LineDrawersLeaveSubpathsOpen)
{
    // This drawer has a line style but no fill, so no edge back to (20, 20) may appear, neither at
    // the second move nor at the end.
    swf_Shape10DrawerInit(&d, nullptr);
    move(1, 1);
    line(2, 1);
    line(2, 2);
    move(5, 5);
    line(6, 5);
    EXPECT_EQ(finish(),
              (std::vector<Pt>{
                  {MOVE, 20, 20}, {LINE, 40, 20}, {LINE, 40, 40}, {MOVE, 100, 100}, {LINE, 120, 100}}));
}

TEST_F(DrawerFixture, EachMoveClosesThePreviousSubpath)
{
    // The closing edge of the first subpath, from (200, 400) to (0, 200), must be written before
    // the second move, since the start it returns to is replaced there.
    swf_Shape01DrawerInit(&d, nullptr);
    move(0, 10);
    line(10, 10);
    line(10, 20);
    move(30, 30);
    line(40, 30);
    line(40, 40);
    line(30, 30); // already closed: no further edge
    EXPECT_EQ(finish(), (std::vector<Pt>{{MOVE, 0, 200},
                                         {LINE, 200, 200},
                                         {LINE, 200, 400},
                                         {LINE, 0, 200},
                                         {MOVE, 600, 600},
                                         {LINE, 800, 600},
                                         {LINE, 800, 800},
                                         {LINE, 600, 600}}));
}

TEST_F(DrawerFixture, ClosingEdgeLandsOnTheStartForEveryTwip)
{
    // The start is converted back to pixels and through the lineTo slot
    // again: in single precision that gives the same twips (a
    // double-precision floor would land 7 twips on 6 and leave the path
    // open).
    for (int tw = -3000; tw <= 3000; tw += 7) {
        swf_Shape01DrawerInit(&d, nullptr);
        float start = static_cast<float>(tw) / 20.0f;
        move(start, start);
        line(start + 50, start);
        line(start + 50, start + 50);
        // Four points are expected: the move, the two lines and the closing edge. A start missed
        // by one twip would show up in the last of them.
        std::vector<Pt> p = finish();
        ASSERT_EQ(p.size(), 4u) << tw;
        int expect = tw == 0 ? 1 : tw; // see EndPointsNeverLandOnTheOrigin
        EXPECT_EQ(p[0], (Pt{MOVE, expect, tw})) << tw;
        EXPECT_EQ(p[3], (Pt{LINE, expect, tw})) << tw;
        // The next round's init sets up the drawer anew, so this round's memory has to be released
        // first.
        d.dealloc(&d);
    }
}

TEST_F(DrawerFixture, PixelsToTwipsWithFloor)
{
    swf_Shape10DrawerInit(&d, nullptr);
    move(0.35f, -0.01f); // 7, floor(-0.2) = -1
    line(1.049f, 2.0f);  // floor(20.98) = 20
    // 3.3f lies slightly below 3.3, but the single-precision product with 20 rounds to exactly 66,
    // so the floor keeps 66.
    line(-1.5f, 3.3f);
    EXPECT_EQ(finish(), (std::vector<Pt>{{MOVE, 7, -1}, {LINE, 20, 40}, {LINE, -30, 66}}));
    EXPECT_EQ(d.pos.x, -1.5f) << "pos keeps the pixel point";
    EXPECT_EQ(d.pos.y, 3.3f);
}

TEST_F(DrawerFixture, EndPointsNeverLandOnTheOrigin)
{
    swf_Shape10DrawerInit(&d, nullptr);
    move(0, 0);
    line(0.04f, 0.04f); // below one twip
    // Both coordinates must be zero for an end point to be moved, and then only x changes, to 1.
    // The control point of this curve stays at (0, 0).
    spline(0, 0, 1, 1); // the control point may be the origin
    line(0, 0);
    d.finish(&d);
    Shape *s = swf_ShapeDrawerToShape(&d);
    Shape2 *s2 = swf_ShapeToShape2(s);
    std::vector<int> got;
    // Flattens the segments into type, x, y, with the control point added after a curve's end
    // point.
    for (ShapeLine *l = s2->lines; l; l = l->next) {
        got.insert(got.end(), {l->type, l->x, l->y});
        if (l->type == CURVE)
            got.insert(got.end(), {l->sx, l->sy});
    }
    EXPECT_EQ(got, (std::vector<int>{MOVE, 1, 0, LINE, 1, 0, CURVE, 20, 20, 0, 0, LINE, 1, 0}));
    swf_Shape2Free(s2);
    jal_free(s2);
    swf_ShapeFree(s);
}

TEST_F(DrawerFixture, BoundingBox)
{
    swf_Shape10DrawerInit(&d, nullptr);
    // The box starts inverted, so the first point that counts replaces all four limits.
    EXPECT_EQ(swf_ShapeDrawerGetBBox(&d), (Rect{INT_MAX, INT_MAX, INT_MIN, INT_MIN})) << "nothing drawn yet";
    move(-100, -100); // moves do not count
    move(1, 1);
    spline(10, -3, 2, 2); // the control point counts
    line(3, 1);
    move(100, 100);
    finish();
    // The control point (10, -3) sets the right edge to 200 and the top to -60; the end point (2,
    // 2) sets the bottom to 40. Neither the move to -100 nor the one to 100 widens the box.
    EXPECT_EQ(swf_ShapeDrawerGetBBox(&d), (Rect{20, -60, 200, 40}));
}

TEST_F(DrawerFixture, NothingDrawnGivesAnEmptyBox)
{
    swf_Shape11DrawerInit(&d, nullptr);
    move(5, 5);
    std::vector<Pt> p = finish();
    // Finishing replaces the inverted starting box with zeros when no edge was drawn.
    EXPECT_EQ(swf_ShapeDrawerGetBBox(&d), (Rect{0, 0, 0, 0}));
    EXPECT_TRUE(p.empty() || (p.size() == 1 && p[0].type == MOVE));
}

TEST_F(DrawerFixture, ToShapeFinishesAnOpenDrawerOnce)
{
    // Draws the same figure twice, so that a shape finished by hand can be compared with one
    // finished by swf_ShapeDrawerToShape.
    auto draw = [&] {
        swf_Shape11DrawerInit(&d, nullptr);
        move(1, 1);
        spline(3, 0, 3, 3);
    };
    draw();
    d.finish(&d);
    d.finish(&d); // a second finish writes nothing
    Shape *finished = swf_ShapeDrawerToShape(&d);
    d.dealloc(&d);
    EXPECT_EQ(d.internal, nullptr);

    draw();
    CaptureStderr();
    // The first call finishes the drawer and warns; the second finds it finished. The captured
    // text must hold the warning exactly once.
    Shape *open = swf_ShapeDrawerToShape(&d);
    Shape *again = swf_ShapeDrawerToShape(&d);
    EXPECT_EQ(GetCapturedStderr(), "Warning: you should Finish() your drawer before calling DrawerToShape");
    ASSERT_EQ(open->bitlen, finished->bitlen);
    // Whole bytes can be compared because a finished shape is padded to a byte boundary, which the
    // loop below checks.
    EXPECT_EQ(Bytes(open->data, open->data + open->bitlen / 8),
              Bytes(finished->data, finished->data + finished->bitlen / 8));
    EXPECT_EQ(again->bitlen, open->bitlen);
    for (Shape *s : {finished, open, again}) {
        EXPECT_EQ(s->bitlen % 8, 0u);
        EXPECT_EQ(s->numfillstyles, 0);
        EXPECT_EQ(s->numlinestyles, 0);
        EXPECT_EQ(s->fillstyles, nullptr);
        EXPECT_EQ(s->fillbits, 1);
        EXPECT_EQ(s->linebits, 1);
    }
    // The first record selects fill style 0 = 1 and line style 1.
    EXPECT_EQ(open->data[0], BitString().raw("0 01010 1 1").bytes()[0]);
    EXPECT_FALSE(swf_ShapeIsEmpty(open));
    swf_ShapeFree(finished);
    swf_ShapeFree(open);
    swf_ShapeFree(again);
}

TEST_F(DrawerFixture, DrawsIntoAGivenTagAndLeavesIt)
{
    // With a tag given, the drawer writes into it and does not own it: the tag is read after
    // dealloc and freed by the test.
    Tag *t = make_tag(TAG_DEFINESHAPE3);
    swf_Shape01DrawerInit(&d, t);
    move(1, 1);
    line(2, 1);
    d.finish(&d);
    d.dealloc(&d);
    ASSERT_GT(t->len, 1u);
    EXPECT_EQ(t->data[0], 0) << "the leading byte";
    // fill0 = 1, move to (20, 20), edge, closing edge, end.
    BitString b;
    b.byte(0).raw("0 00010 1").raw("0 00001").field(6, 5).field(20, 6).field(20, 6);
    // Each edge is straight and horizontal. The 4 in its header means 4 + 2 = 6 bits, which hold
    // 20 or -20 with the sign.
    b.raw("11 0100 0 0").field(20, 6).raw("11 0100 0 0").field(-20, 6).raw("000000");
    EXPECT_EQ(tag_bytes(t), b.bytes());
    free_tag(t);
}

TEST_F(DrawerFixture, WithoutStylesTheFirstRecordIsLeftOut)
{
    // A style change without fields would read as the end of the shape.
    EXPECT_EQ(swf_ShapeDrawerInit(&d, nullptr, 0, 0), 0);
    move(1, 1);
    line(2, 2);
    EXPECT_EQ(finish(), (std::vector<Pt>{{MOVE, 20, 20}, {LINE, 40, 40}}));
}

TEST_F(DrawerFixture, FarAndNonFinitePoints)
{
    swf_Shape10DrawerInit(&d, nullptr);
    move(-1e9f, 0);
    line(1e9f, 0); // beyond what a move can hold: clamped, the edge split
    line(NAN, INFINITY);
    CaptureStderr();
    std::vector<Pt> p = finish();
    EXPECT_EQ(GetCapturedStderr(), "");
    // The width of a move's coordinates is a 5-bit number, so they have at most 31 bits: from
    // -2^30 to 2^30 - 1.
    const int far = (1 << 30) - 1;
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[0], (Pt{MOVE, -far - 1, 0}));
    // The edge is longer than one record can hold and arrives in pieces, so its end is searched
    // for instead of expected at a fixed index.
    EXPECT_NE(std::find(p.begin(), p.end(), Pt{LINE, far, 0}), p.end());
    // The NaN coordinate becomes 0 and the infinite one is clamped like a far point.
    EXPECT_EQ(p.back(), (Pt{LINE, 0, far}));
}

} // namespace
