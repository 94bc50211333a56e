// Feeds arbitrary bytes to the PNG reader as a file. What it decodes is
// written back with the lossless writer and read again: the pixels must
// survive unchanged.
#include <cstring>

#include "base/png.h"
#include "fuzz/media_file.h"
#include "fuzz/quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    if (size > (1 << 20))
        return 0;
    MemoryFile in(data, size);
    unsigned w = 0, h = 0;
    png_getdimensions(in.path, &w, &h);
    unsigned char *pixels = nullptr;
    if (!png_load(in.path, &w, &h, &pixels))
        return 0;
    if (static_cast<uint64_t>(w) * h <= 65536) {
        MemoryFile out(nullptr, 0);
        if (png_write(out.path, pixels, w, h)) {
            unsigned w2, h2;
            unsigned char *back = nullptr;
            if (!png_load(out.path, &w2, &h2, &back) || w2 != w || h2 != h ||
                memcmp(back, pixels, static_cast<size_t>(w) * h * 4) != 0)
                abort();
            free(back);
        }
    }
    free(pixels);
    return 0;
}
