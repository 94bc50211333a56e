// Arbitrary bytes as a font file: the TrueType/OpenType loader (through
// FreeType), then what the compiler does with a loaded font: layout and
// sorting, usage, reduction, the font tag, a static text and a text shape.
#include <cstdint>
#include <cstdlib>

#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/media_file.h"
#include "fuzz/quiet.h"
#include "swf/jalswf.h"

// What the compiler does with a font it loaded.
static void use_font(Font *font)
{
    static const char text[] = "ABCOS Hello, W\xC3\xB6rld!\n\xE2\x82\xAC 0123 \xEF\x81\x81";
    swf_FontPrepareForEditText(font);
    swf_FontInitUsage(font);
    swf_FontUseUTF8(font, reinterpret_cast<const U8 *>(text), 100);
    swf_FontReduce_tessel(font);
    font->id = 1;

    Tag *t = swf_InsertTag(nullptr, font->version == 3 ? TAG_DEFINEFONT3 : TAG_DEFINEFONT2);
    swf_FontSetDefine2(t, font);
    Tag *text_tag = swf_InsertTag(t, TAG_DEFINETEXT2);
    swf_SetU16(text_tag, 2);
    RGBA colour = {255, 0, 0, 0};
    swf_SetDefineText(text_tag, font, &colour, text, 150);
    swf_FontExtract_DefineText(1, font, text_tag, 0);

    Drawer d;
    swf_Shape11DrawerInit(&d, nullptr);
    swf_DrawText(&d, font, 200, reinterpret_cast<const U8 *>(text));
    d.finish(&d);
    swf_ShapeFree(swf_ShapeDrawerToShape(&d));
    d.dealloc(&d);
    swf_DeleteTag(nullptr, text_tag);
    swf_DeleteTag(nullptr, t);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    if (size > 1 << 18)
        return 0;
    jal_exit_hook = exit_is_a_bug;
    MemoryFile file(data, size);
    // Both sizes: the plain em square and twenty times it.
    Font *font = swf_LoadTrueTypeFont(file.path, size & 1);
    if (font) {
        use_font(font);
        swf_FontFree(font);
    }
    return 0;
}
