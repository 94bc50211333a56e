#include "swf/deflate_internal.h"

#include "base/mem.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <zlib.h>

size_t deflate_bound(size_t n)
{
    size_t bound = libdeflate_zlib_compress_bound(nullptr, n);
    return n <= DEFLATE_BOTH_BELOW ? std::max<size_t>(bound, compressBound(static_cast<uLong>(n))) : bound;
}

size_t deflate_whole(DeflateLevel level, const void *src, size_t n, void *dst, size_t room)
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(level.libdeflate);
    if (!c)
        jal_out_of_memory(static_cast<long long>(room));
    size_t done = libdeflate_zlib_compress(c, src, n, dst, room);
    libdeflate_free_compressor(c);
    jal_check(done > 0);
    if (n <= DEFLATE_BOTH_BELOW) {
        uLongf zlen = compressBound(static_cast<uLong>(n));
        Owned<Bytef, jal_free> packed(static_cast<Bytef *>(jal_alloc(static_cast<int>(zlen))));
        if (compress2(packed.get(), &zlen, static_cast<const Bytef *>(src), static_cast<uLong>(n),
                      level.zlib) == Z_OK &&
            zlen < done) {
            std::memcpy(dst, packed.get(), zlen);
            done = zlen;
        }
    }
    return done;
}
