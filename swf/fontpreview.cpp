// The preview movie of a font: every glyph in a scrolling text bar, and each
// glyph enlarged on its own when clicked.

#include "swf/text.h"

#include "base/mem.h"
#include "swf/actions.h"
#include "swf/fonts_internal.h"
#include "swf/movie.h"
#include "swf/objects.h"
#include "swf/records.h"
#include "swf/shapes.h"
#include "swf/tags.h"
#include "swf/tagtools.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// DefineFont3 glyph units per em square.
const int kEm3 = 20480;

const int kStageWidth = 20480, kStageHeight = 15360;

// A sprite of one frame holding the character at depth 1.
Tag *sprite_of(Tag *tag, U16 spriteid, U16 id)
{
    Tag *sprite = swf_InsertTag(tag, TAG_DEFINESPRITE);
    swf_SetU16(sprite, spriteid);
    swf_SetU16(sprite, 0);
    tag = swf_InsertTag(sprite, TAG_PLACEOBJECT2);
    swf_ObjectPlace(tag, id, 1, nullptr, nullptr, nullptr);
    tag = swf_InsertTag(tag, TAG_SHOWFRAME);
    tag = swf_InsertTag(tag, TAG_END);
    swf_FoldSprite(sprite);
    return sprite;
}

Tag *place(Tag *tag, U16 id, U16 depth, int x, int y, const char *name)
{
    Matrix m = {65536, 0, x, 0, 65536, y};
    tag = swf_InsertTag(tag, TAG_PLACEOBJECT2);
    swf_ObjectPlace(tag, id, depth, &m, nullptr, name);
    return tag;
}

ShapeLine *add_line(ShapeLine **last, int type, int x, int y, int line)
{
    ShapeLine *l = static_cast<ShapeLine *>(jal_calloc(sizeof(ShapeLine)));
    l->type = type;
    l->x = x;
    l->y = y;
    l->linestyle = line;
    (*last)->next = l;
    *last = l;
    return l;
}

// The outline of a glyph scaled by factor, filled black, with the lines of
// its alignment zones in red.
void glyph_shape(Tag *tag, const Font *font, int g, double factor)
{
    static const RGBA kBlack = {255, 0, 0, 0};
    static const RGBA kRed = {255, 255, 0, 0};
    Shape2 *s2 = font->glyph[g].shape ? swf_ShapeToShape2(font->glyph[g].shape) : nullptr;
    if (!s2)
        s2 = static_cast<Shape2 *>(jal_calloc(sizeof(Shape2)));
    jal_free(s2->fillstyles);
    jal_free(s2->linestyles);
    s2->fillstyles = static_cast<FillStyle *>(jal_calloc(sizeof(FillStyle)));
    s2->fillstyles[0].type = FILL_SOLID;
    s2->fillstyles[0].color = kBlack;
    s2->numfillstyles = 1;
    s2->linestyles = static_cast<LineStyle *>(jal_calloc(sizeof(LineStyle)));
    s2->linestyles[0] = LineStyle{20, kRed};
    s2->numlinestyles = 1;
    auto at = [&](int v) { return static_cast<int>(std::lround(v * factor)); };
    ShapeLine head{};
    head.next = s2->lines;
    ShapeLine *last = &head;
    for (ShapeLine *l = s2->lines; l; l = l->next) {
        l->x = at(l->x);
        l->y = at(l->y);
        l->sx = at(l->sx);
        l->sy = at(l->sy);
        l->fillstyle0 = std::min(l->fillstyle0, 1);
        l->fillstyle1 = std::min(l->fillstyle1, 1);
        l->linestyle = 0;
        last = l;
    }
    if (font->alignzones && font->layout) {
        const AlignZone &z = font->alignzones[g];
        const Rect &b = font->layout->bounds[g];
        // Zone values are fractions of the em square.
        auto em = [&](U16 bits) { return static_cast<int>(F16toFloat(bits) * kEm3 * factor); };
        if (z.x != 0xFFFF) {
            for (int x : {em(z.x), em(z.x) + em(z.dx)}) {
                add_line(&last, SHAPELINE_MOVETO, x, at(b.ymin), 1);
                add_line(&last, SHAPELINE_LINETO, x, at(b.ymax), 1);
            }
        }
        if (z.y != 0xFFFF) {
            for (int y : {-em(z.y), -em(z.y) - em(z.dy)}) {
                add_line(&last, SHAPELINE_MOVETO, at(b.xmin), y, 1);
                add_line(&last, SHAPELINE_LINETO, at(b.xmax), y, 1);
            }
        }
    }
    s2->lines = head.next;
    swf_SetShape2(tag, s2);
    swf_Shape2Free(s2);
    jal_free(s2);
}

// The preview's behaviour. A click in the text bar (the top 256 pixels)
// shows the glyph under the mouse enlarged below the bar, framed by
// marker2; the mouse near either end of the bar scrolls it; marker follows
// the glyph under the mouse. xpos holds each glyph's x in the bar.
const char kPreviewScript[] = R"(
var shown = 0;
var speed = 0;
function glyphAt(x) {
    var p = x - _root.textbar._x;
    for (var i = xpos.length - 1; i >= 0; i--) {
        if (xpos[i] <= p)
            return i;
    }
    return -1;
}
function away(clip) {
    clip._x = 0;
    clip._y = 4000;
}
// Enlarged glyphs reach far above their baseline: park them out of sight.
for (var k = 1; k <= xpos.length; k++)
    away(_root["char" + k]);
var listener = new Object();
listener.onMouseDown = function() {
    if (_root._ymouse >= 256)
        return;
    var i = glyphAt(_root._xmouse);
    if (i < 0)
        return;
    if (shown)
        away(_root["char" + shown]);
    shown = xpos.length - i;
    var c = _root["char" + shown];
    c._x = 16;
    c._y = 256;
    var b = c.getBounds(_root);
    c._x += 16 - b.xMin;
    c._y += 272 - b.yMin;
    b = c.getBounds(_root);
    _root.marker2._x = b.xMin;
    _root.marker2._y = b.yMin;
    _root.marker2._width = b.xMax - b.xMin;
    _root.marker2._height = b.yMax - b.yMin;
};
listener.onMouseMove = function() {
    var d = _root._xmouse - 512;
    if (_root._ymouse < 256 && (d > 256 || d < -256))
        speed = (d > 0 ? d - 256 : d + 256) / 16;
    else
        speed = 0;
};
Mouse.addListener(listener);
function tick() {
    var bar = _root.textbar;
    bar._x -= speed;
    var left = 1024 - bar._width;
    if (left > 0)
        left = 0;
    if (bar._x < left)
        bar._x = left;
    if (bar._x > 0)
        bar._x = 0;
    var i = _root._ymouse < 256 ? glyphAt(_root._xmouse) : -1;
    if (i < 0) {
        away(_root.marker);
    } else {
        _root.marker._x = bar._x + xpos[i];
        _root.marker._y = 236;
    }
}
setInterval(tick, 20);
)";

// The font as the preview's font 1: DefineFont3 and its glyph names.
Tag *font_tags(Tag *tag, Font *font, int n)
{
    int oldid = font->id;
    font->id = 1;
    tag = swf_InsertTag(tag, TAG_DEFINEFONT3);
    swf_FontSetDefine2(tag, font);
    if (font->glyphnames) {
        tag = swf_InsertTag(tag, TAG_GLYPHNAMES);
        swf_SetU16(tag, 1);
        swf_SetU16(tag, static_cast<U16>(n));
        for (int i = 0; i < n; i++)
            swf_SetString(tag, font->glyphnames[i] ? font->glyphnames[i] : "");
    }
    font->id = oldid;
    return tag;
}

// Where the glyphs go in the text bar.
struct Bar {
    Rect all;                  // the overall glyph box, in glyph units
    int textheight;            // of the text record, twips
    double scale;              // of the text matrix
    double unit;               // twips (before the text matrix) per glyph unit
    std::vector<int> xpos;     // of each glyph, in pixels of the stage
    std::vector<int> advances; // of each glyph, twips
    int pen;                   // the width of the whole text, twips
    int baseline;
};

Bar layout_bar(const Font *font, int n)
{
    Bar bar;
    bar.all = Rect{0, 0, 0, 0};
    for (int i = 0; i < n && font->layout->bounds; i++)
        swf_ExpandRect2(&bar.all, &font->layout->bounds[i]);
    int64_t height = (int64_t{bar.all.ymax} - bar.all.ymin) * 1024 / kEm3;
    // A font without glyphs, or with empty ones only, still gets a text bar.
    if (height <= 0)
        height = 1024;
    int64_t full = 262144 / height * 20;
    if (full <= 0)
        full = 1;
    bar.textheight = static_cast<int>(std::min<int64_t>(full, 32767));
    bar.scale = static_cast<double>(full) / bar.textheight;
    bar.unit = static_cast<double>(bar.textheight) / kEm3;

    bar.pen = 0;
    bar.advances.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; i++) {
        bar.xpos.push_back(static_cast<int>(bar.pen * bar.scale / 20));
        const Rect &b = font->layout->bounds[i];
        int next = i + 1 < n ? font->layout->bounds[i + 1].xmin : 0;
        int gap = static_cast<int>(std::fabs((b.xmax - next) * bar.unit)) + 60;
        bar.advances[i] = std::min(gap, 16383);
        bar.pen += bar.advances[i];
    }
    bar.baseline = static_cast<int>(-bar.all.ymin * bar.unit);
    return bar;
}

// Text 2: every glyph of font 1 in a row.
Tag *bar_text(Tag *tag, const Font *font, int n, const Bar &bar)
{
    tag = swf_InsertTag(tag, TAG_DEFINETEXT);
    swf_SetU16(tag, 2);
    Rect textbox = {0, 0, std::max(bar.pen, 20),
                    std::max(static_cast<int>((bar.all.ymax - bar.all.ymin) * bar.unit), 20)};
    swf_SetRect(tag, &textbox);
    Matrix tm = {static_cast<S32>(bar.scale * 65536), 0, 0, 0, static_cast<S32>(bar.scale * 65536), 0};
    swf_SetMatrix(tag, &tm);
    U8 gbits = static_cast<U8>(swf_CountUBits(static_cast<U32>(n), 0));
    swf_SetU8(tag, gbits);
    swf_SetU8(tag, 15);
    RGBA black = {255, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        if (i == 0) {
            Font f = *font;
            f.id = 1;
            swf_TextSetInfoRecord(tag, &f, static_cast<U16>(bar.textheight), &black, INT_MIN,
                                  bar.baseline ? bar.baseline : INT_MIN);
        } else {
            swf_TextSetInfoRecord(tag, nullptr, 0, nullptr, 0, 0);
        }
        swf_SetU8(tag, 1);
        swf_SetBits(tag, static_cast<U32>(i), gbits);
        swf_SetBits(tag, static_cast<U32>(bar.advances[i]), 15);
        swf_ResetWriteBits(tag);
    }
    swf_SetU8(tag, 0);
    return tag;
}

// Shape 4: the ascent and descent lines across the stage, placed.
Tag *metric_lines(Tag *tag, const Font *font, const Bar &bar, U16 depth)
{
    static const RGBA kBlue = {255, 0, 0, 192};
    tag = swf_InsertTag(tag, TAG_DEFINESHAPE);
    swf_SetU16(tag, 4);
    int width = kStageWidth;
    int ya = static_cast<int>((bar.baseline - font->layout->ascent * bar.unit) * bar.scale);
    int yd = static_cast<int>((bar.baseline + font->layout->descent * bar.unit) * bar.scale);
    Rect r = {0, std::min(ya, yd) - 20, width, std::max(ya, yd) + 20};
    swf_SetRect(tag, &r);
    Shape *s;
    swf_ShapeNew(&s);
    int line = swf_ShapeAddLineStyle(s, 20, &kBlue);
    swf_SetShapeHeader(tag, s);
    swf_ShapeSetAll(tag, s, 0, ya, line, 0, 0);
    swf_ShapeSetLine(tag, s, width, 0);
    swf_ShapeSetMove(tag, s, 0, yd);
    swf_ShapeSetLine(tag, s, width, 0);
    swf_ShapeSetEnd(tag);
    swf_ShapeFree(s);
    return place(tag, 4, depth, 0, 0, nullptr);
}

// The array xpos of the glyphs' places in the bar, then the behaviour.
Tag *preview_actions(Tag *tag, const std::vector<int> &xpos)
{
    int n = static_cast<int>(xpos.size());
    tag = swf_InsertTag(tag, TAG_DOACTION);
    ActionRecord *a = action_PushString(nullptr, "xpos");
    for (int i = n - 1; i >= 0; i--)
        a = action_PushInt(a, xpos[i]);
    a = action_PushInt(a, n);
    a = action_InitArray(a);
    a = action_SetVariable(a);
    swf_ActionSet(tag, a);
    swf_ActionFree(a);
    if (ActionRecord *program = swf_ActionCompile(kPreviewScript, 6)) {
        swf_ActionSet(tag, program);
        swf_ActionFree(program);
    } else {
        swf_SetU8(tag, 0);
    }
    return tag;
}

} // namespace

void swf_WriteFont(Font *font, const char *path)
{
    if (!font || !path)
        return;
    if (!font->layout)
        swf_FontCreateLayout(font);
    int n = std::clamp(font->numchars, 0, 0xFFFF);

    Movie movie;
    std::memset(&movie, 0, sizeof movie);
    movie.fileVersion = 8;
    movie.compressed = 2; // never
    movie.movieSize = Rect{0, 0, kStageWidth, kStageHeight};
    movie.frameRate = 64 << 8;

    Tag *tag = swf_InsertTag(nullptr, TAG_SETBACKGROUNDCOLOR);
    movie.firstTag = tag;
    swf_SetU8(tag, 224);
    swf_SetU8(tag, 224);
    swf_SetU8(tag, 255);
    tag = font_tags(tag, font, n);

    Bar bar = layout_bar(font, n);
    tag = bar_text(tag, font, n, bar);
    U16 depth = 1;
    if (font->layout)
        tag = metric_lines(tag, font, bar, depth++);
    tag = sprite_of(tag, 3, 2);
    tag = place(tag, 3, depth++, 0, 0, "textbar");

    static const RGBA kMarker = {128, 255, 0, 0};
    U16 next = 5;
    // The frame of the enlarged glyph lies under the glyphs.
    static const RGBA kClear = {0, 255, 255, 255};
    U16 marker2shape = next++, marker2 = next++;
    tag = swf_InsertTag(tag, TAG_DEFINESHAPE2);
    swf_ShapeSetRectangleWithBorder(tag, marker2shape, 100 * 20, 100 * 20, &kClear, 20, &kMarker);
    tag = sprite_of(tag, marker2, marker2shape);
    tag = place(tag, marker2, depth++, 0, 20000, "marker2");

    for (int i = 0; i < n; i++) {
        U16 shapeid = next++, spriteid = next++;
        tag = swf_InsertTag(tag, TAG_DEFINESHAPE3);
        swf_SetU16(tag, shapeid);
        glyph_shape(tag, font, i, 2 * bar.unit * bar.scale);
        tag = sprite_of(tag, spriteid, shapeid);
        std::string name = "char" + std::to_string(n - i);
        tag = place(tag, spriteid, depth++, 0, 20000, name.c_str());
    }

    U16 markershape = next++, marker = next++;
    tag = swf_InsertTag(tag, TAG_DEFINESHAPE);
    swf_ShapeSetRectangle(tag, markershape, 20 * 20, 20 * 20, &kMarker);
    tag = sprite_of(tag, marker, markershape);
    tag = place(tag, marker, depth++, 0, 20000, "marker");

    tag = preview_actions(tag, bar.xpos);
    tag = swf_InsertTag(tag, TAG_SHOWFRAME);
    tag = swf_InsertTag(tag, TAG_END);
    swf_SaveSWF(&movie, path);
    swf_FreeTags(&movie);
}
