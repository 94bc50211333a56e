// Reads arbitrary bytes as an ABC file and dumps what was read; the constant
// pool at the start of the file is also read and listed on its own. The
// first byte chooses the tag: odd bytes make a DoABC tag (flags and name
// first), even ones a tag that holds a bare file.
#include <cstdint>
#include <cstdio>

#include "as3/abc/abcdump.h"
#include "as3/abc/abcread.h"
#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"
#include "swf/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    jal_exit_hook = exit_is_a_bug;
    if (size < 1 || size > 0x100000)
        return 0;
    Tag *t = swf_InsertTag(nullptr, data[0] & 1 ? TAG_DOABC : TAG_RAWABC);
    swf_SetBlock(t, data + 1, static_cast<int>(size - 1));
    if (AbcFile *f = swf_ReadABC(t)) {
        swf_DumpABC(stdout, f, "  ");
        abc_file_free(f);
    }

    swf_SetTagPos(t, 0);
    if (t->id == TAG_DOABC) {
        swf_GetU32(t);
        swf_GetString(t);
    }
    swf_GetU32(t);
    ConstantPool *pool = pool_new();
    pool_read(pool, t);
    pool_dump(pool, stdout, 3);
    pool_destroy(pool);
    swf_DeleteTag(nullptr, t);
    return 0;
}
