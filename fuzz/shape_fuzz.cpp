// Feeds arbitrary bytes to the shape readers and the path language.
//
// The first byte chooses the shape version (tag kind) and the index widths;
// the rest is a DefineShape body, raw shape records and a glyph SHAPE at
// once. Whatever is decoded is encoded again and decoded a second time. With
// the top bit of the first byte set the same bytes are also drawn as path
// text through the shape drawer.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/quiet.h"
#include "swf/jalswf.h"

static const U16 kShapeTags[4] = {TAG_DEFINESHAPE, TAG_DEFINESHAPE2, TAG_DEFINESHAPE3, TAG_DEFINESHAPE4};

static Tag *tag_of(U16 id, const uint8_t *data, size_t size)
{
    Tag *t = swf_InsertTag(nullptr, id);
    swf_SetBlock(t, data, static_cast<int>(size));
    return t;
}

static void reencode(const Shape2 *s2)
{
    Shape s{};
    swf_Shape2ToShape(s2, &s);
    Shape2 *back = swf_ShapeToShape2(&s);
    swf_GetShapeBoundingBox(back);
    swf_Shape2Free(back);
    free(back);
    free(s.fillstyles);
    free(s.linestyles);
    free(s.data);

    Tag *t = swf_InsertTag(nullptr, TAG_DEFINESHAPE3);
    swf_SetU16(t, 1);
    swf_SetShape2(t, s2);
    Shape2 again{};
    swf_ParseDefineShape(t, &again);
    swf_Shape2Free(&again);
    swf_DeleteTag(nullptr, t);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    if (size < 1 || size > 1 << 16)
        return 0;
    int mode = data[0];
    const uint8_t *body = data + 1;
    size_t n = size - 1;
    int version = (mode & 3) + 1;
    int fillbits = (mode >> 2) & 3, linebits = (mode >> 4) & 3;

    // A whole DefineShape tag (or, now and then, a tag of another kind).
    Tag *t = tag_of(mode & 0x40 ? static_cast<U16>(TAG_DEFINEFONT) : kShapeTags[mode & 3], body, n);
    Shape2 s2{};
    swf_ParseDefineShape(t, &s2);
    swf_GetShapeBoundingBox(&s2);
    Shape2 *clone = swf_Shape2Clone(&s2);
    reencode(clone);
    swf_Shape2Free(clone);
    free(clone);
    swf_Shape2Free(&s2);
    swf_DeleteTag(nullptr, t);

    // Bare records, with and without a shape for new styles.
    U32 bits = static_cast<U32>(n * 8);
    Shape2 target{};
    target.lines = swf_ParseShapeData(body, bits, fillbits, linebits, version, &target);
    swf_Shape2Free(&target);
    Shape2 loose{};
    loose.lines = swf_ParseShapeData(body, bits, fillbits, linebits, version, nullptr);
    swf_Shape2Free(&loose);
    U8 *out = nullptr;
    U32 outbits = 0;
    swf_RecodeShapeData(body, bits, fillbits, linebits, &out, &outbits, linebits, fillbits);
    free(out);

    // A glyph.
    t = tag_of(TAG_DEFINEFONT, body, n);
    Shape *glyph = nullptr;
    if (swf_GetSimpleShape(t, &glyph) >= 0) {
        swf_ShapeIsEmpty(glyph);
        Shape2 *g2 = swf_ShapeToShape2(glyph);
        swf_Shape2Free(g2);
        free(g2);
        swf_SetSimpleShape(nullptr, glyph);
        swf_ShapeFree(glyph);
    }
    swf_DeleteTag(nullptr, t);

    // The bytes as path text, for half of the modes. Far points make long
    // edges that are split into thousands of records each, so the text is
    // kept short.
    if (!(mode & 0x80))
        return 0;
    std::string text(reinterpret_cast<const char *>(body), n < 64 ? n : 64);
    Drawer d;
    swf_ShapeDrawerInit(&d, nullptr, fillbits & 1, linebits & 1);
    draw_string(&d, text.c_str());
    d.finish(&d);
    swf_ShapeDrawerGetBBox(&d);
    Shape *drawn = swf_ShapeDrawerToShape(&d);
    d.dealloc(&d);
    Shape2 *parsed = swf_ShapeToShape2(drawn);
    swf_Shape2Free(parsed);
    free(parsed);
    swf_ShapeFree(drawn);
    return 0;
}
