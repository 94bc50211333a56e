#include "swf/deflate_internal.h"

#include "base/mem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <libdeflate.h>
#include <zlib.h>

namespace
{

// The two bytes that open a zlib stream: deflate with a 32 kB window, and
// the level class that libdeflate gives its own streams at this level.
void zlib_header(int level, unsigned char out[2])
{
    unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned head = 0x78u << 8 | flevel << 6;
    head += (31 - head % 31) % 31;
    out[0] = static_cast<unsigned char>(head >> 8);
    out[1] = static_cast<unsigned char>(head);
}

// The bit (counted from the first byte's lowest bit, as deflate packs them)
// at which the last block of a raw deflate stream begins, and the bit just
// past its end. zlib's inflate, asked to stop at every block boundary, says
// how many bits of the bytes it took are still unread there, and whether
// the block just finished was the last. False for a stream that is not
// complete.
bool last_block(const unsigned char *data, size_t n, uint64_t *begin, uint64_t *end)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return false;
    std::vector<unsigned char> sink(1 << 16);
    zs.next_in = const_cast<unsigned char *>(data);
    bool done = false;
    *begin = 0;
    size_t fed = 0;
    for (;;) {
        if (!zs.avail_in && fed < n) {
            zs.avail_in = static_cast<uInt>(std::min<size_t>(n - fed, 1u << 30));
            fed += zs.avail_in;
        }
        zs.next_out = sink.data();
        zs.avail_out = static_cast<uInt>(sink.size());
        int ret = inflate(&zs, Z_BLOCK);
        if (ret != Z_OK && ret != Z_BUF_ERROR)
            break;
        uint64_t taken = fed - zs.avail_in;
        if (zs.data_type & 128) {
            uint64_t at = taken * 8 - static_cast<unsigned>(zs.data_type & 63);
            if (zs.data_type & 64) {
                *end = at;
                done = true;
                break;
            }
            *begin = at;
        }
        if (ret == Z_BUF_ERROR && zs.avail_out)
            break; // no more input, and the stream goes on
    }
    inflateEnd(&zs);
    return done;
}

// Makes the raw deflate stream in data[0, n) one that goes on after its end:
// its last block is no longer marked as the last, and an empty stored block
// (three bits of header, the rest of the byte, then lengths 0 and 0xffff)
// follows it. The buffer holds at least n + 6 bytes. The new length.
size_t continue_stream(unsigned char *data, size_t n)
{
    uint64_t begin = 0, end = 0;
    jal_check(last_block(data, n, &begin, &end));
    data[begin / 8] &= static_cast<unsigned char>(~(1u << (begin % 8)));
    size_t at = static_cast<size_t>(end / 8);
    unsigned used = static_cast<unsigned>(end % 8);
    if (used) {
        data[at] &= static_cast<unsigned char>((1u << used) - 1);
        at++;
        if (used > 5)
            data[at++] = 0;
    } else {
        data[at++] = 0;
    }
    static const unsigned char kEmptyStored[4] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(data + at, kEmptyStored, sizeof kEmptyStored);
    return at + sizeof kEmptyStored;
}

} // namespace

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

bool deflate_stream(DeflateLevel level, const void *src, size_t n, size_t segment,
                    const std::function<bool(const void *, size_t)> &emit)
{
    const unsigned char *in = static_cast<const unsigned char *>(src);
    if (n <= segment) {
        size_t room = deflate_bound(n);
        Owned<unsigned char, jal_free> packed(static_cast<unsigned char *>(jal_alloc(static_cast<int>(room))));
        size_t done = deflate_whole(level, in, n, packed.get(), room);
        return emit(packed.get(), done);
    }
    libdeflate_compressor *c = libdeflate_alloc_compressor(level.libdeflate);
    if (!c)
        jal_out_of_memory(static_cast<long long>(segment));
    Owned<libdeflate_compressor, libdeflate_free_compressor> compressor(c);
    size_t room = libdeflate_deflate_compress_bound(c, segment) + 6;
    Owned<unsigned char, jal_free> packed(static_cast<unsigned char *>(jal_alloc(static_cast<int>(room))));
    unsigned char head[2];
    zlib_header(level.libdeflate, head);
    if (!emit(head, sizeof head))
        return false;
    for (size_t at = 0; at < n; at += segment) {
        size_t len = std::min(segment, n - at);
        size_t done = libdeflate_deflate_compress(c, in + at, len, packed.get(), room - 6);
        jal_check(done > 0);
        if (at + len < n)
            done = continue_stream(packed.get(), done);
        if (!emit(packed.get(), done))
            return false;
    }
    uint32_t sum = libdeflate_adler32(1, in, n);
    unsigned char tail[4] = {static_cast<unsigned char>(sum >> 24), static_cast<unsigned char>(sum >> 16),
                             static_cast<unsigned char>(sum >> 8), static_cast<unsigned char>(sum)};
    return emit(tail, sizeof tail);
}
