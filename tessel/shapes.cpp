/*
 * Turns drawing commands of the script into named outlines, gradients and textures and into shape
 * tags of the movie. The c_ handlers take their arguments from a StringMap, some also read the
 * next token, and pass plain values to the s_ functions. Outlines, gradients and textures are only
 * stored in dictionaries, while box, circle and filled write a DefineShape3 tag at once. A fill is
 * looked up by name when the shape is written, so its definition has to come earlier in the
 * script. The shape functions share the global tag and id: styles and bounds go first, then the
 * records, then the registration, which moves the id on.
 */
#include "tessel/shapes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/mem.h"
#include "base/strings.h"
#include "tessel/commands.h"
#include "tessel/handlers.h"
#include "tessel/movie.h"
#include "tessel/placement.h"
#include "tessel/timeline.h"
#include "tessel/values.h"

namespace
{

const double kPi = 3.141592653589793;

// Gradients hold this many stops; filters and fills share the arrays.
const int kMaxStops = 16;

// Saturates instead of wrapping. Callers widen to 64 bits before they add or multiply, since an
// overflow in int would already have happened by the time the value got here.
S32 clampInt(int64_t v)
{
    return static_cast<S32>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A double truncated toward zero, held to the int range (NaN gives 0).
S32 truncInt(double v)
{
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<S32>(v);
}

// The part of a shape body common to .box, .circle and .filled: a
// DefineShape3 tag with the line and fill styles, the id and the bounds.
// The records follow; finish registers the character.
struct ShapeWriter {
    // Members are initialised in the order of declaration, so owned has to stay ahead of shape,
    // which takes its pointer from it.
    Owned<Shape, swf_ShapeFree> owned{newShape()};
    Shape *shape = owned.get();
    int line = 0; // style index, 0 = none
    int fill = 0;
    Rect bounds = {0, 0, 0, 0};

    static Shape *newShape()
    {
        Shape *s = nullptr;
        swf_ShapeNew(&s);
        return s;
    }

    // Takes the box without its line: the fill is fitted to that box, while the bounds written to
    // the tag are widened by half the line on each side. A linewidth of 60 is written as 40, so
    // the bounds grow by 20 each way.
    ShapeWriter(const Rect &box, RGBA color, int linewidth, const char *filltext)
    {
        movieState.insertTag(TAG_DEFINESHAPE3);
        int written = 0;
        if (linewidth > 0) {
            // line=1 (20 twips) is a hairline, line=2 a line of 20 twips.
            written = linewidth < 20 ? 0 : linewidth - 20;
            // Held here, before the cast to U16, because 65536 would become 0. The bounds below
            // use the same held value and so agree with the line that is written.
            if (written > 0xffff) {
                warning("line width %d twips too large, %d used", written, 0xffff);
                written = 0xffff;
            }
            line = swf_ShapeAddLineStyle(shape, static_cast<U16>(written), &color);
        }
        // A null filltext leaves fill at 0, no fill. Both styles must be in the shape before its
        // header is written below.
        if (filltext)
            fill = addFillStyle(shape, &box, filltext);
        bounds.xmin = clampInt(int64_t{box.xmin} - written / 2);
        bounds.ymin = clampInt(int64_t{box.ymin} - written / 2);
        bounds.xmax = clampInt(int64_t{box.xmax} + written / 2);
        bounds.ymax = clampInt(int64_t{box.ymax} + written / 2);
        swf_SetU16(tag, static_cast<U16>(id));
        swf_SetRect(tag, &bounds);
        swf_SetShapeHeader(tag, shape);
    }

    // Call once, after the last record. The id is moved on only after the character is registered,
    // so the name gets the same id that the constructor wrote into the tag.
    void finish(const char *name)
    {
        s_addcharacter(name, static_cast<U16>(id), tag, bounds);
        incrementid();
    }
};

Rect fromOrigin(int width, int height)
{
    return Rect{0, 0, width, height};
}

} // namespace

// ---------------------------------------------------------------------------
// Fills

// A shape's gradient record holds 8 colours: the ones after them would be
// left out without a word.
static void warnGradientSize(const char *fill, const Gradient &g)
{
    // A gradient may define up to 16 stops, so 9 to 16 of them parse without complaint and are
    // reported only here. With 12 colours the last 4 are named as left out.
    if (g.num > 8)
        warning("gradient %s has %d colours, a shape holds 8: the last %d are left out", fill, g.num,
                g.num - 8);
}

// Resolves fill in a fixed order: a # colour, a texture, an image, a gradient, then a colour
// without #. A texture therefore hides a gradient of the same name. The box matters only for
// images and gradients, as a texture brings its own matrix. Returns the style index for the shape.
int addFillStyle(Shape *shape, const Rect *box, const char *fill)
{
    RGBA color;
    if (fill[0] == '#') {
        if (!parseColor2(fill, &color))
            syntaxerror("not a color/fillstyle: %s", fill);
        return swf_ShapeAddSolidFillStyle(shape, &color);
    }
    if (FillStyle *texture = static_cast<FillStyle *>(dict_lookup(&textures, fill))) {
        if (texture->type == FILL_LINEAR || texture->type == FILL_RADIAL)
            warnGradientSize(fill, texture->gradient);
        return swf_ShapeAddFillStyle2(shape, texture);
    }

    // Taken in double because the difference of two far apart ints may not fit in an int.
    const double width = static_cast<double>(box->xmax) - box->xmin;
    const double height = static_cast<double>(box->ymax) - box->ymin;
    if (Character *image = static_cast<Character *>(dict_lookup(&images, fill))) {
        // Stretched over the box: a bitmap pixel is one twip under the
        // identity.
        Matrix m = {};
        // 1310720 is 20 * 65536, with 65536 as a scale of 1. An image 2000 twips (100 pixels) wide
        // on a box 4000 wide gives 2621440, a scale of 40, and 100 pixels at 40 twips fill the
        // 4000.
        m.sx = truncInt(width * 1310720.0 / image->size.xmax);
        m.sy = truncInt(height * 1310720.0 / image->size.ymax);
        // The box need not start at 0: an outline's bounds can lie anywhere, and the image has to
        // begin at their corner.
        m.tx = box->xmin;
        m.ty = box->ymin;
        return swf_ShapeAddBitmapFillStyle(shape, &m, static_cast<U16>(image->id), 0);
    }
    if (GradientDef *g = static_cast<GradientDef *>(dict_lookup(&gradients, fill))) {
        // The gradient square (32768 twips a side) over the box turned by
        // the gradient's rotation.
        double phi = -static_cast<double>(g->rotate) * 2 * kPi / 360;
        double c = std::cos(phi), s = std::sin(phi);
        Matrix rot = {};
        rot.sx = rot.sy = truncInt(c * 65536);
        rot.r1 = truncInt(-s * 65536);
        rot.r0 = truncInt(s * 65536);
        Rect turned = swf_TurnRect(*box, &rot);
        double dx = static_cast<double>(turned.xmax) - turned.xmin;
        double dy = static_cast<double>(turned.ymax) - turned.ymin;
        Matrix m = {};
        // The factor 2 is 65536 / 32768. Without rotation a box 200 wide gives sx = 400, and 32768
        // * 400 / 65536 is 200 again.
        m.sx = truncInt(dx * 2 * c);
        m.r1 = truncInt(-dx * 2 * s);
        m.r0 = truncInt(dy * 2 * s);
        m.sy = truncInt(dy * 2 * c);
        // The gradient square is centred on its own origin, so it is moved to the middle of the
        // box: 100 to 300 gives 200. The 64-bit steps keep the difference from overflowing.
        m.tx = clampInt(box->xmin + (int64_t{box->xmax} - box->xmin) / 2);
        m.ty = clampInt(box->ymin + (int64_t{box->ymax} - box->ymin) / 2);
        warnGradientSize(fill, g->gradient);
        return swf_ShapeAddGradientFillStyle(shape, &m, &g->gradient, g->radial);
    }
    if (!parseColor2(fill, &color))
        syntaxerror("not a color/fillstyle: %s", fill);
    return swf_ShapeAddSolidFillStyle(shape, &color);
}

// ---------------------------------------------------------------------------
// .box, .circle, .filled

void s_box(const char *name, int width, int height, RGBA color, int linewidth, const char *fill)
{
    ShapeWriter w(fromOrigin(width, height), color, linewidth, fill);
    swf_ShapeSetAll(tag, w.shape, 0, 0, w.line, w.fill, 0);
    // The lines are relative steps that add up to zero, which closes the box at its starting
    // point.
    swf_ShapeSetLine(tag, w.shape, width, 0);
    swf_ShapeSetLine(tag, w.shape, 0, height);
    swf_ShapeSetLine(tag, w.shape, -width, 0);
    swf_ShapeSetLine(tag, w.shape, 0, -height);
    swf_ShapeSetEnd(tag);
    w.finish(name);
}

void s_circle(const char *name, int r, RGBA color, int linewidth, const char *fill)
{
    S32 d = clampInt(int64_t{r} * 2);
    ShapeWriter w(fromOrigin(d, d), color, linewidth, fill);
    swf_ShapeSetAll(tag, w.shape, 0, 0, w.line, w.fill, 0);
    // Centre (r, r) with both radii r, so the circle touches 0 on both axes and matches the bounds
    // that start at the origin.
    swf_ShapeSetCircle(tag, w.shape, r, r, r, r);
    swf_ShapeSetEnd(tag);
    w.finish(name);
}

void s_filled(const char *name, const char *outlinename, RGBA color, int linewidth, const char *fill)
{
    Outline *o = static_cast<Outline *>(dict_lookup(&outlines, outlinename));
    if (!o)
        syntaxerror("outline %s not defined", outlinename);
    // Uses the outline's own bounds, not ones moved to the origin, because the records are copied
    // with their coordinates unchanged.
    ShapeWriter w(o->bbox, color, linewidth, fill);
    // The outline was drawn with fill 1 and line 1; whatever the new widths
    // cannot hold (no fill, no line) becomes 0.
    U8 *data = nullptr;
    U32 bitlen = 0;
    swf_RecodeShapeData(o->shape->data, o->shape->bitlen, o->shape->fillbits, o->shape->linebits, &data,
                        &bitlen, w.shape->fillbits, w.shape->linebits);
    // The length is in bits and is rounded up to whole bytes: 17 bits take 3.
    swf_SetBlock(tag, data, static_cast<int>((bitlen + 7) / 8));
    jal_free(data);
    w.finish(name);
}

int c_primitive(StringMap *args)
{
    const char *command = lu(args, "commandname");
    const char *name = lu(args, "name");
    const char *colortext = lu(args, "color");
    int linewidth = parseTwip(lu(args, "line"));
    RGBA color = parseColor(colortext);
    int width = 0, height = 0, r = 0;
    const char *outline = nullptr;
    // Only the chosen command's arguments are looked up. The others keep 0 or null, so the range
    // check below holds for all three commands.
    if (is(command, "box")) {
        width = parseTwip(lu(args, "width"));
        height = parseTwip(lu(args, "height"));
    } else if (is(command, "circle")) {
        r = parseTwip(lu(args, "r"));
    } else {
        outline = lu(args, "outline");
    }

    const char *fill = lu(args, "fill");
    // The word fill stands for the shape's own colour, so its text is passed on as the fill.
    if (is(fill, "fill"))
        fill = colortext;
    if (is(fill, "none"))
        fill = nullptr;

    // Zero passes; a line of 0 means that no line style is added.
    if (width < 0 || height < 0 || linewidth < 0 || r < 0)
        syntaxerror("values width, height, line, r must be positive");

    if (is(command, "box"))
        s_box(name, width, height, color, linewidth, fill);
    else if (is(command, "circle"))
        s_circle(name, r, color, linewidth, fill);
    else
        s_filled(name, outline, color, linewidth, fill);
    return 0;
}

// ---------------------------------------------------------------------------
// .outline

void s_outline(const char *name, const char *, const char *path)
{
    Drawer draw;
    swf_Shape11DrawerInit(&draw, nullptr);
    draw_string(&draw, path);
    // The drawer must be finished before its shape and bounds are taken, and both are taken before
    // it is released.
    draw.finish(&draw);
    Outline *o = static_cast<Outline *>(jal_calloc(sizeof(Outline)));
    o->shape = swf_ShapeDrawerToShape(&draw);
    o->bbox = swf_ShapeDrawerGetBBox(&draw);
    draw.dealloc(&draw);
    dict_put(&outlines, name, o);
}

int c_outline(StringMap *args)
{
    const char *name = lu(args, "name");
    // The path is the token after the command's arguments; readToken leaves it in type and text.
    readToken();
    if (type != LABEL)
        syntaxerror("colon (:) expected");
    if (dict_contains(&outlines, name))
        syntaxerror("outline %s defined twice", name);
    s_outline(name, lu(args, "format"), text);
    return 0;
}

// ---------------------------------------------------------------------------
// .gradient

namespace
{

// The next word of a gradient text (an empty one at the end).
Owned<char, jal_free> nextWord(const char **cursor)
{
    return Owned<char, jal_free>(gradient_getToken(cursor));
}

} // namespace

// Reads pairs of position and colour until the text ends. The caller owns the result; s_gradient
// hands it to the dictionary.
GradientDef *parseGradient(const char *name, const char *text)
{
    // Freed should the text be wrong.
    Owned<GradientDef, free_gradient> def(static_cast<GradientDef *>(jal_calloc(sizeof(GradientDef))));
    Gradient &g = def->gradient;
    g.ratios = static_cast<U8 *>(jal_calloc(kMaxStops));
    g.rgba = static_cast<RGBA *>(jal_calloc(kMaxStops * static_cast<int>(sizeof(RGBA))));
    const char *cursor = text;
    // No ratio is -1, so a first stop at 0 is not taken for a repeat.
    int last = -1;
    while (true) {
        Owned<char, jal_free> position = nextWord(&cursor);
        if (!*position)
            break;
        // Tested only once another position has been read, so exactly 16 stops pass without the
        // warning.
        if (g.num == kMaxStops) {
            warning("gradient record too big- max size is 16, rest ignored");
            break;
        }
        Owned<char, jal_free> colour = nextWord(&cursor);
        if (!*colour)
            syntaxerror("Error in shape data: Color expected after %s", position.get());
        float p = parsePercent(position.get());
        // Truncates: a p of 0.5 is 127.5 and gives 127. A second stop at 0.5 right after it is
        // moved to 128, which keeps the two apart.
        int ratio = truncInt(static_cast<double>(p) * 255.0);
        if (ratio == last)
            ratio++;
        // A stop past 100% (or two at 100%) would wrap around in the byte.
        ratio = std::clamp(ratio, 0, 255);
        g.ratios[g.num] = static_cast<U8>(ratio);
        g.rgba[g.num] = parseColor(colour.get());
        g.num++;
        last = ratio;
    }
    // A fill of no colours is drawn in whatever the player makes of it.
    if (!g.num)
        warning("gradient %s has no colours", name);
    return def.release();
}

void s_gradient(const char *name, const char *text, int radial, int rotate)
{
    GradientDef *def = parseGradient(name, text);
    def->radial = static_cast<U8>(radial ? 1 : 0);
    def->rotate = rotate;
    dict_put(&gradients, name, def);
}

int c_gradient(StringMap *args)
{
    const char *name = lu(args, "name");
    int radial = is(lu(args, "radial"), "radial");
    int rotate = parseInt(lu(args, "rotate"));
    readToken();
    if (type != LABEL)
        syntaxerror("colon (:) expected");
    if (dict_contains(&gradients, name))
        syntaxerror("gradient %s defined twice", name);
    s_gradient(name, text, radial, rotate);
    // With x or y given, the gradient also becomes a texture of the same name, which addFillStyle
    // finds first. This has to follow s_gradient, because s_texture looks the gradient up.
    if (*lu(args, "x") || *lu(args, "y"))
        texture2(name, name, args, 0);
    return 0;
}

// ---------------------------------------------------------------------------
// .texture

void s_texture(const char *name, const char *object, int x, int y, float scalex, float scaley, float rotate,
               float shear)
{
    if (dict_contains(&textures, name))
        syntaxerror("texture %s defined twice", name);
    Parameters p;
    parameters_clear(&p);
    p.x = x;
    p.y = y;
    p.scalex = scalex;
    p.scaley = scaley;
    p.rotate = rotate;
    p.shear = shear;
    Matrix m;
    makeMatrix(&m, &p);

    FillStyle *fs = static_cast<FillStyle *>(jal_calloc(sizeof(FillStyle)));
    if (Character *image = static_cast<Character *>(dict_lookup(&images, object))) {
        fs->type = FILL_TILED;
        fs->id_bitmap = static_cast<U16>(image->id);
        // Bitmap pixels are twips in the fill's own space: scale them to
        // pixels before the placement, so that a turned or sheared texture
        // keeps its size.
        m.sx = clampInt(int64_t{m.sx} * 20);
        m.r1 = clampInt(int64_t{m.r1} * 20);
        m.r0 = clampInt(int64_t{m.r0} * 20);
        m.sy = clampInt(int64_t{m.sy} * 20);
        fs->m = m;
    } else if (GradientDef *g = static_cast<GradientDef *>(dict_lookup(&gradients, object))) {
        fs->type = g->radial ? FILL_RADIAL : FILL_LINEAR;
        // Copies the struct but not its arrays: ratios and rgba stay shared with the GradientDef,
        // which must live as long as the texture.
        fs->gradient = g->gradient;
        if (!g->radial) {
            // A linear gradient starts at (x, y) instead of being centred
            // there: move it by its square's corner.
            Matrix linear = m;
            // The translation is cleared so that the corner is only scaled and turned; x and y are
            // already in m. At scale 1 without rotation this adds 16384 to both, which puts the
            // square's edge, at -16384, on (x, y).
            linear.tx = linear.ty = 0;
            Point corner = swf_TurnPoint(Point{16384, 16384}, &linear);
            m.tx = clampInt(int64_t{m.tx} + corner.x);
            m.ty = clampInt(int64_t{m.ty} + corner.y);
        }
        fs->m = m;
    } else {
        // A name that is neither an image nor a gradient gives a fully transparent solid fill and
        // no error.
        fs->type = FILL_SOLID;
        fs->color = RGBA{0, 0, 0, 0};
    }
    dict_put(&textures, name, fs);
}

// Arguments that were not given are empty strings, hence the tests on the first character. With
// errors set, the call fails only if x and y are both missing.
void texture2(const char *name, const char *object, StringMap *args, int errors)
{
    const char *x = lu(args, "x");
    const char *y = lu(args, "y");
    const char *width = lu(args, "width");
    const char *height = lu(args, "height");
    const char *scale = lu(args, "scale");
    const char *scalex = lu(args, "scalex");
    const char *scaley = lu(args, "scaley");
    const char *r = lu(args, "r");

    if (errors && !*x && !*y)
        syntaxerror("x and y must be set");
    if (*scale && (*scalex || *scaley))
        syntaxerror("scale and scalex/scaley can't both be set");
    if ((*width || *height) && *r)
        syntaxerror("width/height and radius can't both be set");
    // Done after the conflict check above, which could not otherwise tell r from a given width or
    // height.
    if (*r)
        width = height = r;

    float fx = 1, fy = 1;
    if (*scale) {
        fx = fy = parsePercent(scale);
    } else if (*scalex || *scaley) {
        fx = parsePercent(scalex);
        fy = parsePercent(scaley);
    } else if (*width || *height) {
        int w = 0, h = 0;
        // A wanted size becomes a factor of the object's own size: 2000 twips over a w of 1000
        // gives 2. A side that is not given keeps the factor 1.
        s_getBitmapSize(object, &w, &h);
        if (*width)
            fx = static_cast<float>(parseTwip(width) / static_cast<double>(w));
        if (*height)
            fy = static_cast<float>(parseTwip(height) / static_cast<double>(h));
    }
    // A .gradient may give only one of x and y; the other is 0.
    s_texture(name, object, *x ? parseTwip(x) : 0, *y ? parseTwip(y) : 0, fx, fy,
              parseFloat(lu(args, "rotate")), parseFloat(lu(args, "shear")));
}

int c_texture(StringMap *args)
{
    texture2(lu(args, "instance"), lu(args, "character"), args, 1);
    return 0;
}

// ---------------------------------------------------------------------------
// Placeholders

void fakechar(const char *name)
{
    // Gives the name a real character and id without anything to see: a line of 20 is written with
    // width 0, so the bounds stay empty too.
    s_box(name, 0, 0, RGBA{0, 0, 0, 0}, 20, nullptr);
}

int c_egon(StringMap *args)
{
    fakechar(lu(args, "name"));
    return 0;
}

int c_morphshape(StringMap *args)
{
    fakechar(lu(args, "name"));
    return 0;
}

int c_movie(StringMap *args)
{
    fakechar(lu(args, "name"));
    return 0;
}
