#ifndef SWF_DEFLATE_INTERNAL_H
#define SWF_DEFLATE_INTERNAL_H

// Compression of a whole block in one call (libdeflate), in the zlib
// format. Movie bodies and lossless bitmaps are compressed this way, a large
// body in segments of one stream; zlib inflates everything and streams
// where the data comes in pieces.

#include <cstddef>
#include <functional>

// Movie bodies take libdeflate's highest level, unless they are mostly data
// compressed already (see movie_level in movie.cpp); lossless bitmaps a
// level at which libdeflate is faster than zlib and its streams no longer
// than zlib's at its default level.
struct DeflateLevel {
    int libdeflate;
    int zlib; // for the small blocks that zlib compresses as well
};
constexpr DeflateLevel DEFLATE_MOVIE = {12, 9};
constexpr DeflateLevel DEFLATE_PACKED_MOVIE = {9, 9};
constexpr DeflateLevel DEFLATE_BITMAP = {6, 6};

// The most bytes that compressing n bytes can give.
size_t deflate_bound(size_t n);

// Blocks up to this size are compressed by zlib as well.
constexpr size_t DEFLATE_BOTH_BELOW = 65536;

// Compresses n bytes of src into dst, which holds at least deflate_bound(n)
// bytes, and gives the compressed size. A block of up to 64 kB is
// compressed by zlib as well, and the shorter stream kept: at a few
// kilobytes libdeflate's comes out some bytes longer now and then.
size_t deflate_whole(DeflateLevel level, const void *src, size_t n, void *dst, size_t room);

// Bodies up to this size are compressed in one call; a larger one in pieces
// of this size, so that its compressed copy is never held whole beside it.
constexpr size_t DEFLATE_SEGMENT = size_t{8} << 20;

// Compresses n bytes of src into one zlib stream and hands the stream to
// emit piece by piece, each as soon as it is made; false as soon as emit
// gives false. Up to segment bytes, the stream is the one deflate_whole
// makes. A longer input is compressed segment by segment, each on its own
// (a segment does not refer back into the one before), and the pieces are
// joined into one stream: the last block of every segment but the last is
// marked as not the last, and an empty stored block brings it to a byte
// boundary, where the next segment starts.
bool deflate_stream(DeflateLevel level, const void *src, size_t n, size_t segment,
                    const std::function<bool(const void *, size_t)> &emit);

#endif
