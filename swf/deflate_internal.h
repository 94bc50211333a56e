#ifndef SWF_DEFLATE_INTERNAL_H
#define SWF_DEFLATE_INTERNAL_H

// Compression of a whole block in one call (libdeflate), in the zlib
// format. Movie bodies and lossless bitmaps are compressed this way; zlib
// inflates everything and streams where the data comes in pieces.

#include <cstddef>

// Movie bodies take libdeflate's highest level.
constexpr int DEFLATE_LEVEL_MOVIE = 12;

// The most bytes that compressing n bytes can give.
size_t deflate_bound(size_t n);

// Compresses n bytes of src at the level into dst, which holds at least
// deflate_bound(n) bytes. Gives the compressed size; 0 when no compressor
// could be made.
size_t deflate_whole(int level, const void *src, size_t n, void *dst, size_t room);

#endif
