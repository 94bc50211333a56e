// Includes arbitrary bytes as a movie with .swf: read, ids moved out of the
// way of the including movie's, tags copied and folded into a sprite that is
// placed, and the movie finished (written to /dev/null). A script error ends
// the input through the exit hook, which throws here.
#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/media_file.h"
#include "fuzz/quiet.h"
#include "swf/jalswf.h"
#include "tessel/commands.h"
#include "tessel/media.h"
#include "tessel/movie.h"
#include "tessel/placement.h"
#include "tessel/tessel.h"

namespace
{

// Whether the zlib body of a compressed movie inflates to its end. The
// inflating reader ends the program on a broken stream; here that exit
// would leave the reader's state behind, so such inputs are not run.
bool inflates(const uint8_t *data, size_t size)
{
    if (size < 8 || data[0] != 'C')
        return true;
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::vector<unsigned char> out(65536);
    zs.next_in = const_cast<Bytef *>(data + 8);
    zs.avail_in = static_cast<uInt>(size - 8);
    int ret;
    do {
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        ret = inflate(&zs, Z_FINISH);
    } while (ret == Z_BUF_ERROR && zs.avail_out == 0);
    inflateEnd(&zs);
    return ret == Z_STREAM_END;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    static bool ready = [] {
        jal_exit_hook = throwExit;
        filename = "fuzz.tes";
        return true;
    }();
    (void)ready;
    if (!inflates(data, size))
        return 0;
    MemoryFile movie(data, size);
    try {
        s_swf("/dev/null", Rect{0, 0, 2000, 2000}, 8, 12 * 256, 0, RGBA{255, 0, 0, 0});
        // A character before the include, so that its ids must move.
        tag = swf_InsertTag(tag, TAG_DEFINESHAPE);
        RGBA red = {255, 255, 0, 0};
        swf_ShapeSetRectangle(tag, static_cast<U16>(id), 200, 200, &red);
        s_addcharacter("box", static_cast<U16>(id), tag, Rect{0, 0, 200, 200});
        incrementid();
        s_includeswf("inc", movie.path, "");
        Parameters p;
        parameters_clear(&p);
        s_put("inc", "inc", p);
        s_end();
    } catch (const Exited &) {
    }
    if (stackpos)
        freeDictionaries();
    return 0;
}
