// Shapes written by the shape writer, the drawer and the path language, in a
// movie read by Debian's yaswfp: its styles and its summed edges must be
// what our parser reads, and the movie must hold together.
#include "shapetest.h"
#include "swftest.h"

#include "base/mem.h"
#include "tests/support/testutil.h"

#include <cstdio>
#include <sstream>

using namespace swftest;

namespace
{

const char *shape_name(U16 id)
{
    // The default branch covers any other id, but our_reading drops every tag that is not one of
    // the four shape tags before it asks for a name, so here it can only mean DefineShape4.
    switch (id) {
    case TAG_DEFINESHAPE:
        return "DefineShape";
    case TAG_DEFINESHAPE2:
        return "DefineShape2";
    case TAG_DEFINESHAPE3:
        return "DefineShape3";
    default:
        return "DefineShape4";
    }
}

std::string colour(RGBA c)
{
    // The members are read by name, so the text is red, green, blue, alpha whatever order RGBA
    // declares them in.
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

std::string matrix(const Matrix &m)
{
    std::ostringstream os;
    // The numbers are printed raw, with no conversion from fixed point, so a scale of 0x8000 (one
    // half) appears as 32768. A difference in the lowest bit therefore shows up when the two texts
    // are compared.
    os << "matrix " << m.sx << " " << m.r1 << " " << m.tx << " " << m.r0 << " " << m.sy << " " << m.ty;
    return os.str();
}

void print_segments(std::ostream &os, const ShapeLine *l)
{
    for (; l; l = l->next) {
        const char *kind = l->type == SHAPELINE_MOVETO ? "M" : l->type == SHAPELINE_LINETO ? "L" : "S";
        os << kind << " ";
        if (l->type == SHAPELINE_SPLINETO)
            os << l->sx << " " << l->sy << " ";
        os << l->x << " " << l->y << " f" << l->fillstyle0 << "/" << l->fillstyle1 << " l" << l->linestyle
           << "\n";
    }
}

// The shapes of a tag list in the form that yaswfp_shapes.py prints.
std::string our_reading(Tag *first)
{
    std::ostringstream os;
    for (Tag *t = first; t; t = t->next) {
        if (t->id == TAG_DEFINEFONT2) {
            // id, flags, language, name length, name, glyph count, offsets
            swf_SetTagPos(t, 0);
            U16 id = swf_GetU16(t);
            swf_GetU8(t);
            swf_GetU8(t);
            int namelen = swf_GetU8(t);
            // The name starts at byte 5, after two bytes of id and one each for flags, language
            // and name length. With the one-letter name of build_movie the glyph count is at byte
            // 6.
            swf_SetTagPos(t, 5 + namelen);
            int n = swf_GetU16(t);
            // Offsets in the table count from its own first byte, so this position has to be kept
            // before any seeking.
            U32 table = t->pos;
            for (int i = 0; i < n; i++) {
                swf_SetTagPos(t, table + 2 * i);
                // The inner read takes the 16-bit offset at the current position before the seek
                // happens. Entries are two bytes apart because build_movie leaves the flag for
                // wide offsets unset; the flags byte is skipped above, so a font with wide offsets
                // would be misread here.
                swf_SetTagPos(t, table + swf_GetU16(t));
                Shape *glyph;
                swf_GetSimpleShape(t, &glyph);
                // A glyph holds only packed records. Turning it into a Shape2 gives the same
                // linked segments as a parsed DefineShape, so print_segments serves both.
                Shape2 *s2 = swf_ShapeToShape2(glyph);
                os << "glyph " << id << " " << i << "\n";
                print_segments(os, s2->lines);
                swf_Shape2Free(s2);
                // swf_Shape2Free releases what the structure holds but not the structure, which is
                // why the s2 on the stack further down can go through the same call without this
                // second step.
                jal_free(s2);
                swf_ShapeFree(glyph);
            }
            continue;
        }
        if (t->id != TAG_DEFINESHAPE && t->id != TAG_DEFINESHAPE2 && t->id != TAG_DEFINESHAPE3 &&
            t->id != TAG_DEFINESHAPE4)
            continue;
        Shape2 s2{};
        swf_ParseDefineShape(t, &s2);
        os << "shape " << (t->data[0] | t->data[1] << 8) << " " << shape_name(t->id) << "\n";
        // These are the bounds stored in the tag. The "box" line at the end is computed from the
        // parsed segments instead, so the two may differ.
        os << "bounds " << s2.bbox->xmin << " " << s2.bbox->ymin << " " << s2.bbox->xmax << " "
           << s2.bbox->ymax << "\n";
        for (int i = 0; i < s2.numfillstyles; i++) {
            const FillStyle &f = s2.fillstyles[i];
            char type[8];
            std::snprintf(type, sizeof type, "0x%02x", f.type);
            os << "fill " << type;
            if (f.type == FILL_SOLID)
                os << " " << colour(f.color);
            if (f.type == FILL_LINEAR || f.type == FILL_RADIAL || f.type == FILL_FOCAL) {
                os << " " << matrix(f.m) << " gradient";
                // The cast is needed because a ratio is a U8, which a stream would write as a
                // character and not as a number.
                for (int k = 0; k < f.gradient.num; k++)
                    os << " " << int(f.gradient.ratios[k]) << ":" << colour(f.gradient.rgba[k]);
                if (f.type == FILL_FOCAL)
                    os << " focal " << f.focal;
            }
            // The range test relies on the four bitmap fill types, tiled and clipped, each
            // smoothed or not, having consecutive values.
            if (f.type >= FILL_TILED && f.type <= FILL_CLIPPED_HARD)
                os << " bitmap " << f.id_bitmap << " " << matrix(f.m);
            os << "\n";
        }
        for (int i = 0; i < s2.numlinestyles; i++)
            os << "line " << s2.linestyles[i].width << " " << colour(s2.linestyles[i].color) << "\n";
        print_segments(os, s2.lines);
        Rect box = swf_GetShapeBoundingBox(&s2);
        os << "box " << box.xmin << " " << box.ymin << " " << box.xmax << " " << box.ymax << "\n";
        swf_Shape2Free(&s2);
    }
    return os.str();
}

const RGBA kRed = {255, 255, 0, 0};
const RGBA kBlue = {128, 0, 0, 255};

// Stores a new segment where tail points and returns it, so that the caller can go on with the
// address of its next member. tail is a copy, so a caller that doesn't advance it would overwrite
// the segment just added.
ShapeLine *add_seg(ShapeLine **tail, int type, int x, int y, int f0, int f1, int l, int sx = 0, int sy = 0)
{
    ShapeLine *s = static_cast<ShapeLine *>(jal_calloc(sizeof(ShapeLine)));
    *s = ShapeLine{type, x, y, sx, sy, f0, f1, l, nullptr};
    *tail = s;
    return s;
}

// Adds the tags with ids 1 to 9 in rising order. The test below lists the same ids and the same
// sequence of tag names, so a shape added, removed or moved here has to be changed there as well.
void build_movie(ShapeMovie &mb)
{
    // Rectangles, plain and with a border.
    swf_ShapeSetRectangle(mb.add(TAG_DEFINESHAPE), 1, 400, 300, &kRed);
    swf_ShapeSetRectangleWithBorder(mb.add(TAG_DEFINESHAPE3), 2, 1000, 20, &kBlue, 60, &kRed);

    // A circle with a radial gradient and an outline.
    {
        Tag *t = mb.add(TAG_DEFINESHAPE3);
        static U8 ratios[3] = {0, 128, 255};
        static RGBA colors[3] = {{255, 255, 255, 255}, {128, 0, 255, 0}, {0, 0, 0, 0}};
        Gradient g = {3, ratios, colors};
        // The translation of (1000, 1000) puts the middle of the gradient on the centre of the
        // circle.
        Matrix m = {0x8000, 0x100, 1000, -0x100, 0x8000, 1000};
        Shape *s;
        swf_ShapeNew(&s);
        swf_ShapeAddGradientFillStyle(s, &m, &g, 1);
        swf_ShapeAddLineStyle(s, 40, &kBlue);
        // The styles have to be complete by now, because this writes them into the tag along with
        // the index widths that the records depend on. The bounds are the centre 1000 plus and
        // minus the radius 1000.
        begin_shape(t, 3, Rect{0, 0, 2000, 2000}, s);
        circle_records(t, s, 1, 1000, 1000, 1000);
        swf_ShapeFree(s);
    }

    // A path with every command, drawn with fill and line.
    {
        Shape *s;
        swf_ShapeNew(&s);
        swf_ShapeAddSolidFillStyle(s, &kBlue);
        swf_ShapeAddLineStyle(s, 20, nullptr);
        // One fill and one line make drawn_shape draw with one bit for each index. Those are the
        // widths that the header needs for these styles, so the records can be copied in
        // unchanged.
        drawn_shape(mb.add(TAG_DEFINESHAPE), 4,
                    "M 10 10 L 200 10 curveTo 250 10 250 60 conic 250 150 150 150 "
                    "cubic 100 150 0 300 10 10 circle 100 100 40 box 300 300 350 320 "
                    "moveTo(5.55,7.77) lineTo(-20.3,80.9) C 0 0 400 400 40 0",
                    s);
        swf_ShapeFree(s);
    }

    // A decoded shape with three fills, two lines and changes of every
    // style, written back.
    {
        Shape2 s2{};
        static U8 ratios[2] = {0, 255};
        static RGBA colors[2] = {{255, 255, 0, 0}, {255, 0, 0, 255}};
        s2.numfillstyles = 3;
        s2.fillstyles = static_cast<FillStyle *>(jal_calloc(3 * sizeof(FillStyle)));
        s2.fillstyles[0].type = FILL_SOLID;
        s2.fillstyles[0].color = kRed;
        s2.fillstyles[1].type = FILL_LINEAR;
        s2.fillstyles[1].m = {0x4000, 0, -400, 0, 0x4000, 70};
        s2.fillstyles[1].gradient = {2, ratios, colors};
        s2.fillstyles[2].type = FILL_CLIPPED;
        s2.fillstyles[2].id_bitmap = 77;
        // A scale of 20 in 16.16 fixed point makes one bitmap pixel cover 20 twips, which is one
        // pixel on the stage. No tag has the id 77; only the reference has to survive the round
        // trip.
        s2.fillstyles[2].m = {20 << 16, 0, 0, 0, 20 << 16, 0};
        s2.numlinestyles = 2;
        s2.linestyles = static_cast<LineStyle *>(jal_calloc(2 * sizeof(LineStyle)));
        s2.linestyles[0] = {10, kRed};
        s2.linestyles[1] = {200, kBlue};
        ShapeLine **tail = &s2.lines;
        tail = &add_seg(tail, SHAPELINE_LINETO, 100, 0, 1, 0, 0)->next; // starts with an edge
        // From here the styles change in different combinations: this edge changes the second fill
        // and the line, the next only the first fill, and the one after it all three.
        tail = &add_seg(tail, SHAPELINE_LINETO, 100, 100, 1, 2, 1)->next;
        tail = &add_seg(tail, SHAPELINE_SPLINETO, 0, 100, 0, 2, 1, 50, 150)->next;
        tail = &add_seg(tail, SHAPELINE_LINETO, 0, 0, 3, 0, 2)->next;
        // Two moves in a row, then an edge with neither fill nor line: nothing of this is visible,
        // yet both readers have to report the same segments for it.
        tail = &add_seg(tail, SHAPELINE_MOVETO, -500, -600, 0, 0, 0)->next;
        tail = &add_seg(tail, SHAPELINE_MOVETO, 500, 600, 0, 0, 0)->next;
        tail = &add_seg(tail, SHAPELINE_LINETO, 700, -600, 0, 0, 0)->next;
        // The curve starts at (700, -600), so its control point is 90600 further down. An edge
        // record holds at most 17 signed bits, -65536 to 65535, so this cannot be stored as one
        // curve.
        tail = &add_seg(tail, SHAPELINE_SPLINETO, -70000, 0, 3, 3, 2, 10, 90000)->next; // curve too wide
        add_seg(tail, SHAPELINE_LINETO, 500, 600, 3, 3, 2);
        Tag *t = mb.add(TAG_DEFINESHAPE2);
        // Only the id is written here. The rest of the body, bounds included, comes from
        // swf_SetShape2, although s2.bbox was left null.
        swf_SetU16(t, 5);
        swf_SetShape2(t, &s2);
        swf_Shape2Free(&s2);
    }

    // Long edges, split.
    {
        Tag *t = mb.add(TAG_DEFINESHAPE);
        Shape *s;
        swf_ShapeNew(&s);
        swf_ShapeAddSolidFillStyle(s, &kRed);
        begin_shape(t, 6, Rect{-300000, -300000, 300000, 300000}, s);
        swf_ShapeSetAll(t, s, -250000, 250000, 0, 1, 0);
        // These are distances, not positions. The pen goes to (250001, 249997), (249994, -250003),
        // (118922, -184467) and (-250000, 0), all within the bounds. As one record spans at most
        // 65535 to the right, this first edge needs at least eight.
        swf_ShapeSetLine(t, s, 500001, -3);
        swf_ShapeSetLine(t, s, -7, -500000);
        // Values at the limit: -131072 is exactly twice the lowest storable distance, and 65536 is
        // one more than the highest.
        swf_ShapeSetLine(t, s, -131072, 65536);
        swf_ShapeSetLine(t, s, -368922, 184467);
        swf_ShapeSetEnd(t);
        swf_ShapeFree(s);
    }

    // DefineShape4: focal gradient, unsmoothed bitmaps, version-4 line
    // styles.
    {
        Tag *t = mb.add(TAG_DEFINESHAPE4);
        static U8 ratios[2] = {10, 240};
        static RGBA colors[2] = {{255, 1, 2, 3}, {7, 4, 5, 6}};
        Gradient g = {2, ratios, colors};
        Shape *s;
        swf_ShapeNew(&s);
        FillStyle focal{};
        focal.type = FILL_FOCAL;
        focal.m = {0x10000, 0, 100, 0, 0x10000, 100};
        focal.gradient = g;
        // The focal point is 8.8 fixed point, so -0x80 is -0.5, halfway from the centre to the
        // edge. swf_ShapeAddFillStyle has no argument for it, hence the filled-in FillStyle.
        focal.focal = -0x80;
        swf_ShapeAddFillStyle2(s, &focal);
        swf_ShapeAddFillStyle(s, FILL_TILED_HARD, nullptr, nullptr, 0xffff, nullptr);
        swf_ShapeAddFillStyle(s, FILL_CLIPPED_HARD, nullptr, nullptr, 12, nullptr);
        swf_ShapeAddLineStyle(s, 30, &kBlue);
        swf_SetU16(t, 7);
        Rect r = {0, 0, 300, 300};
        swf_SetRect(t, &r);
        // A rectangle is packed in bits and may end inside a byte, while the next one has to start
        // on a byte boundary. The body is written by hand because begin_shape knows neither the
        // second rectangle nor the flags byte of DefineShape4.
        swf_ResetWriteBits(t);
        swf_SetRect(t, &r); // edge bounds
        swf_SetU8(t, 0);
        swf_SetShapeHeader(t, s);
        swf_ShapeSetAll(t, s, 10, 10, 1, 1, 3);
        swf_ShapeSetLine(t, s, 280, 0);
        swf_ShapeSetStyle(t, s, 0, 2, 0);
        swf_ShapeSetLine(t, s, 0, 280);
        swf_ShapeSetEnd(t);
        swf_ShapeFree(s);
    }

    // An outline's records re-encoded for a shape with more styles.
    {
        Rect box;
        Shape *outline = draw_path("M 0 0 L 50 0 L 50 50 C 40 60 10 60 0 50", 1, 1, &box);
        Shape *s;
        swf_ShapeNew(&s);
        for (int i = 0; i < 5; i++)
            swf_ShapeAddSolidFillStyle(s, &kRed);
        swf_ShapeAddLineStyle(s, 20, &kBlue);
        swf_ShapeAddLineStyle(s, 20, &kRed);
        Tag *t = mb.add(TAG_DEFINESHAPE3);
        begin_shape(t, 8, box, s);
        U8 *data;
        U32 bits;
        // The outline was drawn with one bit for each index, but fill indexes 0 to 5 need three
        // bits and line indexes 0 to 2 need two. Copied as they are, the records would be read at
        // the wrong bit positions.
        swf_RecodeShapeData(outline->data, outline->bitlen, outline->fillbits, outline->linebits, &data,
                            &bits, s->fillbits, s->linebits);
        swf_SetBlock(t, data, static_cast<int>(bits / 8));
        jal_free(data);
        swf_ShapeFree(s);
        swf_ShapeFree(outline);
    }

    // Two glyphs in a DefineFont2.
    {
        Tag *t = mb.add(TAG_DEFINEFONT2);
        Shape *glyphs[2];
        for (int i = 0; i < 2; i++)
            glyphs[i] =
                draw_path(i ? "M 1 1 L 30 1 L 15 -40" : "circle 20 -20 18 M 5 -5 L 10 -5 L 10 -10", 1, 0);
        swf_SetU16(t, 9);
        swf_SetU8(t, 0); // no layout, narrow offsets and codes
        swf_SetU8(t, 1); // language: Latin
        swf_SetU8(t, 1);
        swf_SetU8(t, 'x');
        swf_SetU16(t, 2);
        // Without a tag the call only measures. The sizes are needed first because the offset
        // table precedes the glyphs.
        int size0 = swf_SetSimpleShape(nullptr, glyphs[0]);
        int size1 = swf_SetSimpleShape(nullptr, glyphs[1]);
        // The table has three entries of two bytes, two for glyphs and one for the codes, so the
        // first glyph starts 6 bytes after its beginning.
        swf_SetU16(t, 6);                 // the offsets count from the table
        swf_SetU16(t, 6 + size0);         // second glyph
        swf_SetU16(t, 6 + size0 + size1); // code table
        // The expectation also does the writing, so it can't be dropped. A size other than the
        // measured one would make the offsets above wrong.
        EXPECT_EQ(swf_SetSimpleShape(t, glyphs[0]), size0);
        EXPECT_EQ(swf_SetSimpleShape(t, glyphs[1]), size1);
        swf_SetU16(t, 'a');
        swf_SetU16(t, 'b');
        swf_ShapeFree(glyphs[0]);
        swf_ShapeFree(glyphs[1]);
    }
}

TEST(ShapesInYaswfp, SameStylesSegmentsAndBounds)
{
    ShapeMovie mb(400, 300);
    CaptureStderr(); // the curve that is too wide says so
    build_movie(mb);
    GetCapturedStderr();
    testutil::TempDir dir;
    std::string path = dir.file("shapes.swf");
    // Saving also appends the ShowFrame and End tags. our_reading later passes over them, but the
    // tag list of the last check counts them.
    ASSERT_TRUE(mb.save(path.c_str()));

    std::string script = testutil::source_dir() + "/tests/swf/yaswfp_shapes.py";
    testutil::RunResult r = testutil::run({testutil::python(), script, path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    CaptureStderr();
    std::string ours = our_reading(mb.m.firstTag);
    EXPECT_EQ(GetCapturedStderr(), "");
    // The script reads the saved file and our_reading the tags in memory. The texts are compared
    // whole, so any change of format has to be made on both sides.
    EXPECT_EQ(r.out, ours);
    EXPECT_EQ(r.out.find("unreadable"), std::string::npos);
    // Every shape and both glyphs are there.
    for (const char *s : {"shape 1 ", "shape 2 ", "shape 3 ", "shape 4 ", "shape 5 ", "shape 6 ", "shape 7 ",
                          "shape 8 ", "glyph 9 0", "glyph 9 1"})
        EXPECT_NE(r.out.find(s), std::string::npos) << s;

    // The movie as a whole. Plain yaswfp stops at moves to the origin (0-bit
    // fields), which the reading above has already checked.
    std::string check = testutil::source_dir() + "/tests/tools/swfcheck.py";
    // The names follow the order of the calls in build_movie. DefineShape4 and DefineFont2 are not
    // excused, so yaswfp has to parse those two completely.
    testutil::RunResult c =
        testutil::run({testutil::python(), check, "--version", "8", "--frames", "1", "--tags",
                       "DefineShape DefineShape3 DefineShape3 DefineShape DefineShape2 DefineShape "
                       "DefineShape4 DefineShape3 "
                       "DefineFont2 ShowFrame End",
                       "--allow-unparsed", "DefineShape", "--allow-unparsed", "DefineShape2",
                       "--allow-unparsed", "DefineShape3", path});
    EXPECT_EQ(c.status, 0) << c.out << c.err;
}

} // namespace
