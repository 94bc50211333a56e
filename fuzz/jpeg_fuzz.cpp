// Decodes arbitrary bytes as the body of a DefineBitsJPEG2 or, when the
// first byte is odd, a DefineBitsJPEG3 tag. Fatal JPEG library errors end
// the program through jal_exit; the hook brings them back here.
#include <cstdint>
#include <cstdlib>

#include "base/mem.h"
#include "fuzz/fuzz_exit.h"
#include "fuzz/quiet.h"
#include "swf/bitmaps.h"
#include "swf/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    if (size < 1 || size > (1 << 24))
        return 0;
    Tag *tag = swf_InsertTag(nullptr, data[0] & 1 ? TAG_DEFINEBITSJPEG3 : TAG_DEFINEBITSJPEG2);
    swf_SetBlock(tag, data + 1, static_cast<int>(size - 1));
    jal_exit_hook = jumpExit;
    if (!setjmp(fatal_exit)) {
        int width, height;
        RGBA *image = swf_ExtractImage(tag, &width, &height);
        std::free(image);
    }
    jal_exit_hook = nullptr;
    swf_DeleteTag(nullptr, tag);
    return 0;
}
