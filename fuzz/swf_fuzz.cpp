// Reads arbitrary bytes as an SWF movie and puts it through what the
// compiler does with movies it includes or optimises: accessors, unfolding,
// tag order repair, relocation, folding, duplicate removal, joining, and
// writing it back (plain and compressed) and reading that again.
#include "base/bitio.h"
#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"
#include "swf/jalswf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

static int read_movie(const uint8_t *data, size_t size, Movie *m)
{
    Reader r;
    reader_init_memreader(&r, data, static_cast<int>(size));
    int ret = swf_ReadSWF2(&r, m);
    r.dealloc(&r);
    return ret;
}

static std::vector<uint8_t> write_movie(Movie *m, int *ret)
{
    Writer w;
    writer_init_growingmemwriter(&w, 65536);
    *ret = swf_WriteSWF2(&w, m);
    int len = 0;
    const uint8_t *p = static_cast<const uint8_t *>(writer_growmemwrite_memptr(&w, &len));
    std::vector<uint8_t> out(p, p + len);
    w.finish(&w);
    return out;
}

static void touch_accessors(Movie *m)
{
    for (Tag *t = m->firstTag; t; t = t->next) {
        if (swf_isDefiningTag(t) || swf_isPseudoDefiningTag(t))
            swf_GetDefineID(t);
        swf_GetPlaceID(t);
        swf_GetDepth(t);
        swf_GetName(t);
        swf_GetDefineBBox(t);
        swf_GetNumUsedIDs(t);
    }
    swf_GetSWFBackgroundColor(m);
}

// The same movie with its body compressed must read into the same tags.
static void check_compressed_reads_alike(const uint8_t *data, size_t size, const Movie *plain)
{
    uLongf len = compressBound(size - 8);
    std::vector<uint8_t> packed(8 + len);
    std::memcpy(packed.data(), data, 8);
    packed[0] = 'C';
    // A compressed body ends at the length in its header; a plain one is
    // read to its end, so the copy gives its true length.
    for (int i = 0; i < 4; i++)
        packed[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    if (compress2(packed.data() + 8, &len, data + 8, size - 8, 1) != Z_OK)
        std::abort();
    packed.resize(8 + len);
    Movie m;
    if (read_movie(packed.data(), packed.size(), &m) < 0)
        std::abort();
    const Tag *a = plain->firstTag, *b = m.firstTag;
    for (; a && b; a = a->next, b = b->next)
        if (a->id != b->id || a->len != b->len || (a->len && std::memcmp(a->data, b->data, a->len)))
            std::abort();
    if (a || b || m.fileAttributes != plain->fileAttributes || m.frameCount != plain->frameCount)
        std::abort();
    swf_FreeTags(&m);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    jal_exit_hook = exit_is_a_bug;
    if (size > (1u << 20))
        return 0;
    if (size >= 8 && data[0] == 'C' && !complete_zlib_stream(data + 8, size - 8))
        return 0;

    Movie m;
    if (read_movie(data, size, &m) < 0)
        return 0;
    if (data[0] == 'F')
        check_compressed_reads_alike(data, size, &m);
    touch_accessors(&m);

    // What the compiler does with an included movie: unfold, repair the
    // order, move the ids out of the way of ids already taken.
    swf_UnFoldAll(&m);
    swf_OptimizeTagOrder(&m);
    std::vector<U8> used(65536, 0);
    for (size_t i = 0; i < size && i < 64; i++)
        used[data[i]] = 1;
    swf_Relocate(&m, used.data());
    std::vector<int> map(65536);
    std::memset(map.data(), 0xFF, map.size() * sizeof(int));
    for (int i = 0; i < 65536; i += 7)
        map[i] = (i * 31) & 0xFFFF;
    swf_Relocate2(&m, map.data());
    std::vector<U8> depths(65536, 0);
    depths[size & 0xFFFF] = 1;
    swf_RelocateDepth(&m, depths.data());
    swf_FoldAll(&m);
    swf_UnFoldAll(&m);

    // What -O does, and joining a movie with a copy of itself.
    Movie *copy = swf_CopySWF(&m);
    swf_Optimize(copy);
    touch_accessors(copy);
    Movie *other = swf_CopySWF(&m);
    copy->firstTag = swf_Concatenate(copy->firstTag, other->firstTag);
    other->firstTag = nullptr;
    jal_free(other);

    // Written back plain and compressed, and read again.
    for (U8 compressed : {2, 1}) {
        m.compressed = compressed;
        int ret;
        std::vector<uint8_t> out = write_movie(&m, &ret);
        Movie back;
        if (ret < 0 || read_movie(out.data(), out.size(), &back) < 0)
            std::abort();
        swf_FreeTags(&back);
    }
    copy->compressed = 2;
    int ret;
    write_movie(copy, &ret);

    swf_FreeTags(copy);
    jal_free(copy);
    swf_FreeTags(&m);
    return 0;
}
