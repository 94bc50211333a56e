// Arbitrary bytes as an SWF movie holding fonts: extraction of any font and
// of each font the movie names, text records walked, and the fonts put
// through layout, sorting, usage, reduction and the tag writers.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/bitio.h"
#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"
#include "swf/jalswf.h"

// The sum is volatile so that the reads of both arrays stay in the program; each of the count
// entries is touched, so an array shorter than count shows up.
static void walk(void *, int *glyphs, int *xpos, int count, int, int, int, int, RGBA *)
{
    volatile unsigned sum = 0;
    for (int i = 0; i < count; i++)
        sum = sum + static_cast<unsigned>(glyphs[i]) + static_cast<unsigned>(xpos[i]);
}

static void use_font(Movie *movie, Font *font)
{
    // The movie's own texts feed the usage data before the font is reduced further down; reducing
    // first would leave these calls working on the smaller font.
    for (Tag *t = movie->firstTag; t; t = t->next) {
        if (t->id == TAG_DEFINETEXT || t->id == TAG_DEFINETEXT2) {
            swf_ParseDefineText(t, walk, nullptr);
            swf_FontUpdateUsage(font, t);
        }
    }
    swf_FontPrepareForEditText(font);
    swf_FontUse(font, "abc\xE9");
    // One tag serves the writers in turn and is reset to the matching kind before each.
    Tag *t = swf_InsertTag(nullptr, TAG_DEFINEFONT3);
    swf_FontSetDefine2(t, font);
    swf_ResetTag(t, TAG_DEFINEFONT);
    swf_FontSetDefine(t, font);
    swf_ResetTag(t, TAG_DEFINEFONTINFO);
    swf_FontSetInfo(t, font);
    swf_ResetTag(t, TAG_DEFINETEXT);
    swf_SetDefineText(t, font, nullptr, "abc\nd\xC3\xA9", 100);
    // From here on the font is the reduced one, so the second swf_FontSetDefine2 writes something
    // else than the first.
    swf_FontReduce_tessel(font);
    swf_ResetTag(t, TAG_DEFINEFONT2);
    swf_FontSetDefine2(t, font);
    swf_DeleteTag(nullptr, t);
}

static void enumerated(void *self, U16 id, U8 *)
{
    // self is the address of the ids vector handed to swf_FontEnumerate, and the cast has to match
    // it.
    static_cast<std::vector<int> *>(self)->push_back(id);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    // Fewer than 8 bytes would make size - 8 wrap below.
    if (size < 8 || size > 1 << 18)
        return 0;
    if (data[0] == 'C' && !complete_zlib_stream(data + 8, size - 8))
        return 0;
    jal_exit_hook = exit_is_a_bug;
    Movie movie;
    Reader r;
    reader_init_memreader(&r, data, static_cast<int>(size));
    int ret = swf_ReadSWF2(&r, &movie);
    r.dealloc(&r);
    if (ret < 0)
        return 0;

    // Id 0 stands first for any font, so the cut to 8 keeps it and the first seven named ones.
    std::vector<int> ids = {0};
    swf_FontEnumerate(&movie, enumerated, &ids);
    if (ids.size() > 8)
        ids.resize(8);
    for (int id : ids) {
        Font *font = nullptr;
        swf_FontExtract(&movie, id, &font);
        if (font) {
            use_font(&movie, font);
            swf_FontFree(font);
        }
    }
    swf_FreeTags(&movie);
    return 0;
}
