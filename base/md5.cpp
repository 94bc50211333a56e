/*
 * Computes MD5 digests, either over data fed in pieces or in one call. md5_loop gathers input into
 * 64-byte blocks and passes them to md5_calc, which mixes them into the four chaining values.
 * md5_pad then completes the last block, and md5_result writes the values out as 16 bytes. Padding
 * must come before the result and changes the context, so no more data can be added after it.
 */
#include "base/md5.h"

#include <cstring>

#include "base/mem.h"

namespace
{

// The padding source: one set bit, then zeros.
const unsigned char md5_paddat[64] = {0x80};

// n must be from 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
uint32_t rotl(uint32_t x, int n)
{
    return x << n | x >> (32 - n);
}

uint32_t le32(const unsigned char *p)
{
    // The top byte is cast before shifting, because as an int a value of 0x80 or more would shift
    // into the sign bit. Reading bytewise also makes the result independent of the host's byte
    // order.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void put_le32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The sine-derived constants and the shift amounts of the four rounds.
const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// The row is the round, the column the step modulo 4.
const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void md5_init(Md5Context *ctx)
{
    ctx->a = 0x67452301;
    ctx->b = 0xefcdab89;
    ctx->c = 0x98badcfe;
    ctx->d = 0x10325476;
    ctx->count_low = ctx->count_high = 0;
    ctx->used = 0;
}

// One 64-byte block, read as sixteen little-endian words.
void md5_calc(Md5Context *ctx, const unsigned char *block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; i++)
        x[i] = le32(block + 4 * i);
    uint32_t a = ctx->a, b = ctx->b, c = ctx->c, d = ctx->d;
    for (int i = 0; i < 64; i++) {
        int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Visits the sixteen words in another order: steps 16, 17 and 18 take words 1, 6 and
            // 11. The multipliers 5, 3 and 7 are odd, so a round uses each word once.
            k = (5 * i + 1) & 15;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) & 15;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) & 15;
            break;
        }
        uint32_t next = b + rotl(a + f + kSine[i] + x[k], kShift[round][i & 3]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the old chaining values, not stored over them; this links the
    // blocks.
    ctx->a += a;
    ctx->b += b;
    ctx->c += c;
    ctx->d += d;
}

void md5_loop(Md5Context *ctx, const unsigned char *data, uint32_t len)
{
    // Counts bits in 64 bits over two words. A smaller sum means the low word wrapped, and len >>
    // 29 supplies the bits lost by the shift: 0x20000000 bytes add 0 to the low word and 1 to the
    // high one.
    uint32_t low = ctx->count_low + (len << 3);
    if (low < ctx->count_low)
        ctx->count_high++;
    ctx->count_low = low;
    ctx->count_high += len >> 29;

    // Strictly less, so a buffer that becomes full is processed at once and used stays at 63 or
    // below.
    if (len < 64 - ctx->used) {
        memcpy(ctx->buffer + ctx->used, data, len);
        ctx->used += len;
        return;
    }
    uint32_t fill = 64 - ctx->used;
    memcpy(ctx->buffer + ctx->used, data, fill);
    md5_calc(ctx, ctx->buffer);
    data += fill;
    len -= fill;
    // Whole blocks are read straight from the input without passing through the buffer.
    for (; len >= 64; data += 64, len -= 64)
        md5_calc(ctx, data);
    memcpy(ctx->buffer, data, len);
    ctx->used = len;
}

// 0x80 and zeros up to 56 bytes modulo 64, then the bit count as it was
// before the padding.
void md5_pad(Md5Context *ctx)
{
    unsigned char bits[8];
    // Saved before padding, because md5_loop would add the padding to the count.
    put_le32(bits, ctx->count_low);
    put_le32(bits + 4, ctx->count_high);
    // Leaves 8 bytes for the count: 55 waiting bytes need 1 byte of padding, while 56 need 64 and
    // spill into a further block.
    md5_loop(ctx, md5_paddat, ctx->used < 56 ? 56 - ctx->used : 120 - ctx->used);
    md5_loop(ctx, bits, 8);
}

void md5_result(const Md5Context *ctx, unsigned char *out)
{
    put_le32(out, ctx->a);
    put_le32(out + 4, ctx->b);
    put_le32(out + 8, ctx->c);
    put_le32(out + 12, ctx->d);
}

} // namespace

Md5Context *initialize_md5()
{
    Md5Context *ctx = static_cast<Md5Context *>(jal_calloc(sizeof(Md5Context)));
    md5_init(ctx);
    return ctx;
}

void update_md5(Md5Context *ctx, const void *data, int len)
{
    if (len > 0)
        md5_loop(ctx, static_cast<const unsigned char *>(data), static_cast<uint32_t>(len));
}

void finish_md5(Md5Context *ctx, unsigned char *out)
{
    md5_pad(ctx);
    md5_result(ctx, out);
    jal_free(ctx);
}

void hash_md5(const void *data, int len, unsigned char *out)
{
    // Lives on the stack, so finish_md5, which frees its context, must not be used here.
    Md5Context ctx;
    md5_init(&ctx);
    update_md5(&ctx, data, len);
    md5_pad(&ctx);
    md5_result(&ctx, out);
}
