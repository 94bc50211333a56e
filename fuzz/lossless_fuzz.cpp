// Two ways in, chosen by the first byte:
//  - even: the rest is the body of a DefineBitsLossless (or, for 2 mod 4,
//    DefineBitsLossless2) tag, decoded into pixels;
//  - odd: the rest gives a width (one byte) and RGBA pixels, written as a
//    lossless tag and read back; opaque images must come back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/quiet.h"
#include "swf/bitmaps.h"
#include "swf/tags.h"

static void decode(U16 code, const uint8_t *data, size_t size)
{
    Tag *tag = swf_InsertTag(nullptr, code);
    swf_SetBlock(tag, data, static_cast<int>(size));
    int width, height;
    RGBA *image = swf_ExtractImage(tag, &width, &height);
    std::free(image);
    swf_DeleteTag(nullptr, tag);
}

static void round_trip(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    int width = data[0] % 64 + 1;
    size_t count = (size - 1) / 4;
    int height = static_cast<int>(count / static_cast<size_t>(width));
    if (!height)
        return;
    std::vector<RGBA> pixels(static_cast<size_t>(width) * height);
    std::memcpy(pixels.data(), data + 1, pixels.size() * sizeof(RGBA));
    std::vector<RGBA> original = pixels;
    int alpha = swf_ImageHasAlpha(pixels.data(), width, height);

    Tag *tag = swf_InsertTag(nullptr, TAG_DEFINEBITSLOSSLESS);
    swf_SetU16(tag, 1);
    swf_SetLosslessImage(tag, pixels.data(), width, height);
    int w, h;
    RGBA *back = swf_ExtractImage(tag, &w, &h);
    if (!back || w != width || h != height)
        std::abort();
    for (size_t i = 0; i < pixels.size(); i++) {
        const RGBA &a = original[i], &b = back[i];
        if (a.a != b.a && (alpha || b.a != 255))
            std::abort();
        if (!alpha && (a.r != b.r || a.g != b.g || a.b != b.b))
            std::abort();
    }
    std::free(back);
    swf_DeleteTag(nullptr, tag);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet silence;
    if (size < 1 || size > (1 << 22))
        return 0;
    if (data[0] & 1)
        round_trip(data + 1, size - 1);
    else
        decode(data[0] & 2 ? TAG_DEFINEBITSLOSSLESS2 : TAG_DEFINEBITSLOSSLESS, data + 1, size - 1);
    return 0;
}
