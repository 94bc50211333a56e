#ifndef SWF_BITMAPS_INTERNAL_H
#define SWF_BITMAPS_INTERNAL_H

// Helpers shared by the lossless and the JPEG halves of the bitmap code.

#include "swf/types.h"

#include <cstddef>

// Inflates the tag's data from byte `from` into exactly `size` bytes. Gives
// Z_OK when all of them were produced, Z_BUF_ERROR when the data ends short,
// or the zlib error.
int bitmap_inflate(const Tag *tag, U32 from, U8 *out, size_t size);

// Checks the size of an image read from a tag; prints why it is refused.
bool bitmap_size_ok(int id, long long width, long long height);

#endif
