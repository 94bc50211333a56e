#include "swf/deflate_internal.h"

#include <libdeflate.h>

size_t deflate_bound(size_t n)
{
    return libdeflate_zlib_compress_bound(nullptr, n);
}

size_t deflate_whole(int level, const void *src, size_t n, void *dst, size_t room)
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    if (!c)
        return 0;
    size_t done = libdeflate_zlib_compress(c, src, n, dst, room);
    libdeflate_free_compressor(c);
    return done;
}
