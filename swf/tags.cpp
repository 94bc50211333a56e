/*
 * Holds the tag list and the cursors for writing and reading a tag's data. Writers append at len
 * and grow the buffer as needed; readers advance pos and report on stderr when the data runs out.
 * Bit access keeps a mask of the next bit in writeBit or readBit, where 0 means byte-aligned, and
 * the byte-wise functions first drop whatever is left of a partial byte. Each multi-byte value is
 * assembled byte by byte, lowest first, so the result does not depend on the machine's byte order.
 * Tags own their data, which moves when it grows.
 */
#include "swf/tags.h"

#include "base/mem.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------
// Tag list

static Tag *new_tag(U16 id)
{
    Tag *t = static_cast<Tag *>(jal_calloc(sizeof(Tag)));
    t->id = id;
    return t;
}

static void free_tag(Tag *t)
{
    jal_free(t->data);
    jal_free(t);
}

// With a null after, the result is a tag on its own, which the caller has to store as the head of
// a list.
Tag *swf_InsertTag(Tag *after, U16 id)
{
    Tag *t = new_tag(id);
    if (after) {
        t->prev = after;
        t->next = after->next;
        after->next = t;
        if (t->next)
            t->next->prev = t;
    }
    return t;
}

Tag *swf_InsertTagBefore(Movie *movie, Tag *before, U16 id)
{
    Tag *t = new_tag(id);
    if (before) {
        t->next = before;
        t->prev = before->prev;
        before->prev = t;
        if (t->prev)
            t->prev->next = t;
    }
    // A null before matches an empty movie, whose first tag this then becomes.
    if (movie && movie->firstTag == before)
        movie->firstTag = t;
    return t;
}

// Returns the following tag so that a loop can delete as it walks. The movie matters only when the
// tag may be its first; otherwise null will do.
Tag *swf_DeleteTag(Movie *movie, Tag *tag)
{
    if (!tag)
        return nullptr;
    Tag *next = tag->next;
    if (movie && movie->firstTag == tag)
        movie->firstTag = next;
    if (tag->prev)
        tag->prev->next = next;
    if (next)
        next->prev = tag->prev;
    free_tag(tag);
    return next;
}

void swf_FreeTags(Movie *movie)
{
    if (!movie)
        return;
    Tag *t = movie->firstTag;
    while (t) {
        Tag *next = t->next;
        free_tag(t);
        t = next;
    }
    movie->firstTag = nullptr;
}

// The data is copied, so the two tags share no memory. The copy's cursors start fresh.
Tag *swf_CopyTag(Tag *after, const Tag *source)
{
    Tag *t = swf_InsertTag(after, source->id);
    swf_SetBlock(t, source->data, static_cast<int>(source->len));
    return t;
}

void swf_ClearTag(Tag *tag)
{
    jal_free(tag->data);
    tag->data = nullptr;
    tag->memsize = tag->len = tag->pos = 0;
    tag->readBit = tag->writeBit = 0;
}

// Unlike swf_ClearTag, this keeps the buffer and its capacity, so a tag can be refilled without a
// new allocation.
void swf_ResetTag(Tag *tag, U16 id)
{
    tag->id = id;
    tag->len = tag->pos = 0;
    tag->readBit = tag->writeBit = 0;
}

Tag *swf_NextTag(const Tag *tag)
{
    return tag ? tag->next : nullptr;
}
Tag *swf_PrevTag(const Tag *tag)
{
    return tag ? tag->prev : nullptr;
}
U16 swf_GetTagID(const Tag *tag)
{
    return tag->id;
}
U32 swf_GetTagLen(const Tag *tag)
{
    return tag->len;
}
U32 swf_GetTagPos(const Tag *tag)
{
    return tag->pos;
}
U8 *swf_GetTagLenPtr(const Tag *tag)
{
    return tag->data + tag->len;
}

// Drops a partly read byte. The bit reader never leaves readBit set at
// pos == len, so pos stays within the data.
void swf_ResetReadBits(Tag *tag)
{
    if (tag->readBit) {
        tag->readBit = 0;
        if (tag->pos < tag->len)
            tag->pos++;
    }
}

void swf_ResetWriteBits(Tag *tag)
{
    tag->writeBit = 0;
}

void swf_SetTagPos(Tag *tag, U32 pos)
{
    // Happens even when the position is then refused. A position equal to len is accepted and
    // means that nothing is left to read.
    swf_ResetReadBits(tag);
    if (pos > tag->len) {
        std::fprintf(stderr, "SetTagPos(%d) out of bounds: TagID = %i\n", static_cast<int>(pos), tag->id);
        return;
    }
    tag->pos = pos;
}

// ---------------------------------------------------------------------------
// Writers

// Capacity grows in 128-byte steps and always ends strictly above what is
// needed. Past 64 kB it grows by at least half, so that a tag of megabytes
// written a value at a time is not copied once per step.
static void grow(Tag *tag, U32 needed)
{
    U32 size = (needed & ~127u) + 128;
    U32 wider = tag->memsize + tag->memsize / 2;
    // With a capacity of 131072 and 131073 bytes needed, the plain step gives 131200 but half as
    // much again gives 196736. The limit on memsize keeps the larger size within the int that
    // jal_realloc is given.
    if (size > 65536 && tag->memsize <= 0x40000000u && wider > size)
        size = (wider & ~127u) + 128;
    tag->data = static_cast<U8 *>(jal_realloc(tag->data, static_cast<int>(size)));
    tag->memsize = size;
}

// A null src appends n zero bytes. Even with nothing to append, a partly written byte is closed,
// so the next bits start a new one.
int swf_SetBlock(Tag *tag, const U8 *src, int n)
{
    tag->writeBit = 0;
    if (n <= 0)
        return 0;
    U32 newlen = tag->len + static_cast<U32>(n);
    if (newlen > tag->memsize)
        grow(tag, newlen);
    if (src)
        std::memcpy(tag->data + tag->len, src, static_cast<size_t>(n));
    else
        std::memset(tag->data + tag->len, 0, static_cast<size_t>(n));
    tag->len = newlen;
    return n;
}

// Stores n little-endian bytes of v, in place while the capacity suffices.
static int set_le(Tag *tag, U32 v, int n)
{
    U8 b[4] = {static_cast<U8>(v), static_cast<U8>(v >> 8), static_cast<U8>(v >> 16),
               static_cast<U8>(v >> 24)};
    tag->writeBit = 0;
    if (tag->len + static_cast<U32>(n) <= tag->memsize) {
        std::memcpy(tag->data + tag->len, b, static_cast<size_t>(n));
        tag->len += static_cast<U32>(n);
        return 0;
    }
    return swf_SetBlock(tag, b, n) == n ? 0 : -1;
}

int swf_SetU8(Tag *tag, U8 v)
{
    return set_le(tag, v, 1);
}
int swf_SetU16(Tag *tag, U16 v)
{
    return set_le(tag, v, 2);
}
int swf_SetU32(Tag *tag, U32 v)
{
    return set_le(tag, v, 4);
}

void swf_SetS16(Tag *tag, int v)
{
    // Only warns; the low 16 bits are written all the same, so 40000 reads back as -25536.
    if (v < -32768 || v > 32767)
        std::fprintf(stderr, "Warning: S16 overflow: %d\n", v);
    swf_SetU16(tag, static_cast<U16>(v & 0xFFFF));
}

int swf_SetU24(Tag *tag, U32 v)
{
    // A null tag writes nothing and just reports the size, which lets callers measure first.
    // swf_SetS24 and swf_SetU30 do the same.
    if (!tag)
        return 3;
    if (v > 0xFFFFFF)
        std::fprintf(stderr, "Error: Overflow in swf_SetU24()\n");
    set_le(tag, v & 0xFFFFFF, 3);
    return 3;
}

int swf_SetS24(Tag *tag, int v)
{
    if (!tag)
        return 3;
    U32 u = static_cast<U32>(v);
    U32 top = u >> 24;
    if (top == 0)
        return swf_SetU24(tag, u);
    if (top != 0xFF)
        std::fprintf(stderr, "Error: Overflow in swf_SetS24()\n");
    set_le(tag, u & 0xFFFFFF, 3);
    return 3;
}

// The bits go in whole: first into what is free of the last byte, then as
// many new bytes as the rest takes, the last of them filled from the top.
// Bits beyond the 32 of the value are zeros.
int swf_SetBits(Tag *tag, U32 v, int nbits)
{
    if (nbits <= 0)
        return 0;
    uint64_t value = v;
    // The 64-bit value leaves room for shifting left by up to 7, and shifts of 64 or more, which
    // C++ does not define, give 0.
    auto bitsAt = [&](int shift) { // the bits of value from shift up
        return shift >= 64 ? 0 : shift >= 0 ? value >> shift : value << -shift;
    };
    // The width of the mask is the number of free bits in the last byte. After the 3 bits 101 that
    // byte is 0xA0 and writeBit 0x10, so room is 5. Writing 7 bits of 0x5B then puts the upper
    // five in place, giving 0xB6, and the remaining two open a new byte, 0xC0.
    if (int room = std::bit_width(tag->writeBit)) {
        int k = std::min(room, nbits);
        U8 bits = static_cast<U8>(bitsAt(nbits - k) & ((1u << k) - 1));
        tag->data[tag->len - 1] |= static_cast<U8>(bits << (room - k));
        nbits -= k;
        room -= k;
        tag->writeBit = room ? static_cast<U8>(1 << (room - 1)) : 0;
        if (!nbits)
            return 0;
    }
    U32 bytes = static_cast<U32>(nbits + 7) / 8;
    if (tag->len + bytes > tag->memsize)
        grow(tag, tag->len + bytes);
    U8 *p = tag->data + tag->len;
    // A negative shift in the last byte moves the remaining bits to the top and leaves zeros
    // below, which later calls fill with |=.
    for (U32 i = 0; i < bytes; i++)
        p[i] = static_cast<U8>(bitsAt(nbits - 8 * static_cast<int>(i + 1)));
    tag->len += bytes;
    int rest = nbits % 8;
    tag->writeBit = rest ? static_cast<U8>(0x80 >> rest) : 0;
    return 0;
}

int swf_SetString(Tag *tag, const char *s)
{
    if (!s) {
        swf_SetU8(tag, 0);
        return 0;
    }
    int n = static_cast<int>(std::strlen(s)) + 1;
    swf_SetBlock(tag, reinterpret_cast<const U8 *>(s), n);
    return n;
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02. Zero still takes one byte.
int swf_SetU30(Tag *tag, U32 v)
{
    int n = 0;
    do {
        U8 b = v & 0x7F;
        v >>= 7;
        if (v)
            b |= 0x80;
        if (tag)
            swf_SetU8(tag, b);
        n++;
    } while (v);
    return n;
}

int swf_SetU30String(Tag *tag, const char *bytes, int n)
{
    int len = swf_SetU30(tag, static_cast<U32>(n));
    swf_SetBlock(tag, reinterpret_cast<const U8 *>(bytes), n);
    return n + len;
}

void swf_SetABCU32(Tag *tag, U32 v)
{
    swf_SetU30(tag, v);
}
// Negative values keep all 32 bits and so take five bytes: -1 is FF FF FF FF 0F.
void swf_SetABCS32(Tag *tag, S32 v)
{
    swf_SetU30(tag, static_cast<U32>(v));
}

int swf_SetD64(Tag *tag, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    swf_SetU32(tag, static_cast<U32>(bits));
    swf_SetU32(tag, static_cast<U32>(bits >> 32));
    return 8;
}

// Truncation toward zero that saturates instead of overflowing.
static int64_t trunc_sat(double d)
{
    // NaN is the one value that differs from itself. It has no integer counterpart, and converting
    // it would be undefined.
    if (!(d == d))
        return 0;
    if (d >= 9.2e18)
        return INT64_MAX;
    if (d <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(d);
}

// Two's-complement fixed point: the integer part is the floor, the fraction
// what remains above it. A value beyond what the integer bits hold is
// written as the nearest end of the range, instead of wrapping around into
// the other sign.
static void split_fixed(double d, int scale, int intbits, const char *writer, U32 *frac, U32 *whole)
{
    const double lo = -std::ldexp(1.0, intbits - 1);
    const double hi = -lo - 1.0 / scale;
    if (d < lo || d > hi) {
        double held = d < lo ? lo : hi;
        std::fprintf(stderr, "Warning: %g out of range in %s(), %g written\n", d, writer, held);
        d = held;
    }
    int64_t ip = trunc_sat(d);
    int64_t f = trunc_sat((d - std::trunc(d)) * scale);
    // Truncation rounded a negative value up, so the integer part drops by one and the masked
    // fraction makes up for it. In 8.8, -1.25 first gives -1 and -64, then -2 and 192, and -2 +
    // 192/256 is -1.25 again.
    if (d < 0 && f != 0)
        ip -= 1;
    *frac = static_cast<U32>(f) & static_cast<U32>(scale - 1);
    *whole = static_cast<U32>(ip);
}

void swf_SetFixed(Tag *tag, double d)
{
    U32 frac, whole;
    split_fixed(d, 65536, 16, "swf_SetFixed", &frac, &whole);
    swf_SetU16(tag, static_cast<U16>(frac));
    swf_SetU16(tag, static_cast<U16>(whole));
}

void swf_SetFixed8(Tag *tag, float f)
{
    U32 frac, whole;
    split_fixed(f, 256, 8, "swf_SetFixed8", &frac, &whole);
    swf_SetU8(tag, static_cast<U8>(frac));
    swf_SetU8(tag, static_cast<U8>(whole));
}

// The top mantissa bit is stored explicitly as 0x200, as F16toFloat expects: 1.0 becomes 0x4600
// and reads back as 1.0. Smaller exponents shift the mantissa down until nothing is left and a
// signed zero remains. Too large ones, infinity and NaN included, give 0x7FFF plus the sign.
U16 floatToF16(float f)
{
    U32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    U32 sign = (bits >> 16) & 0x8000;
    U32 e = (bits >> 23) & 0xFF;
    U32 m = bits & 0x7FFFFF;
    if (e <= 100)
        return static_cast<U16>(sign);
    if (e <= 110)
        return static_cast<U16>(sign | (((m >> 13) | 0x400) >> (111 - e)));
    if (e <= 142)
        return static_cast<U16>(sign | (e - 110) << 10 | 0x200 | ((m >> 14) & 0x1FF));
    std::fprintf(stderr, "Exponent overflow in FLOAT16 encoding\n");
    return static_cast<U16>(sign | 0x7FFF);
}

void swf_SetF16(Tag *tag, float f)
{
    swf_SetU16(tag, floatToF16(f));
}

// ---------------------------------------------------------------------------
// Readers

static bool have(Tag *tag, U32 n, const char *what)
{
    // Byte reads start on a byte boundary. If the check fails, pos stays in place and the calling
    // reader returns 0.
    swf_ResetReadBits(tag);
    if (tag->pos + n > tag->len) {
        std::fprintf(stderr, "%s() out of bounds: TagID = %i\n", what, tag->id);
        return false;
    }
    return true;
}

// Gives the number of bytes actually available, which may be less than n. A null dst skips over
// them.
int swf_GetBlock(Tag *tag, U8 *dst, int n)
{
    swf_ResetReadBits(tag);
    if (n <= 0)
        return 0;
    U32 left = tag->len - tag->pos;
    U32 count = static_cast<U32>(n) < left ? static_cast<U32>(n) : left;
    if (dst && count)
        std::memcpy(dst, tag->data + tag->pos, count);
    tag->pos += count;
    return static_cast<int>(count);
}

U8 swf_GetU8(Tag *tag)
{
    if (!have(tag, 1, "GetU8"))
        return 0;
    return tag->data[tag->pos++];
}

U16 swf_GetU16(Tag *tag)
{
    if (!have(tag, 2, "GetU16"))
        return 0;
    const U8 *p = tag->data + tag->pos;
    tag->pos += 2;
    return static_cast<U16>(p[0] | p[1] << 8);
}

U32 swf_GetU32(Tag *tag)
{
    if (!have(tag, 4, "GetU32"))
        return 0;
    const U8 *p = tag->data + tag->pos;
    tag->pos += 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<U32>(p[3]) << 24;
}

U32 swf_GetU24(Tag *tag)
{
    // Separate statements fix the order of the reads, which a single expression would leave open.
    // Bytes past the end count as 0, while those present are still consumed.
    U32 b0 = swf_GetU8(tag);
    U32 b1 = swf_GetU8(tag);
    U32 b2 = swf_GetU8(tag);
    return b0 | b1 << 8 | b2 << 16;
}

int swf_GetS24(Tag *tag)
{
    U32 v = swf_GetU24(tag);
    if (v & 0x800000)
        v |= 0xFF000000;
    return static_cast<int>(v);
}

U32 swf_GetBits(Tag *tag, int nbits)
{
    if (nbits <= 0)
        return 0;
    if (!tag->readBit)
        tag->readBit = 0x80;
    U32 res = 0;
    while (nbits > 0) {
        res <<= 1;
        if (tag->pos >= tag->len) {
            std::fprintf(stderr, "GetBits() out of bounds: TagID = %i, pos=%d, len=%d\n", tag->id,
                         static_cast<int>(tag->pos), static_cast<int>(tag->len));
            U32 shown = tag->len < 10 ? tag->len : 10;
            for (U32 i = 0; i < shown; i++)
                std::fprintf(stderr, "(%d)%02x ", static_cast<int>(i), tag->data[i]);
            std::fprintf(stderr, "\n");
            // Leave the reader aligned at the end so that no later read can
            // step past the data.
            tag->pos = tag->len;
            tag->readBit = 0;
            return res;
        }
        if (tag->data[tag->pos] & tag->readBit)
            res |= 1;
        tag->readBit >>= 1;
        nbits--;
        if (!tag->readBit) {
            tag->pos++;
            // The mask is set again only when more bits are wanted. A finished read therefore
            // leaves the tag aligned after a full byte, also at the very end of the data.
            if (nbits)
                tag->readBit = 0x80;
        }
    }
    return res;
}

S32 swf_GetSBits(Tag *tag, int nbits)
{
    U32 v = swf_GetBits(tag, nbits);
    // Extends the sign bit upward: the 3 bits 101 give -3. A width of 32 needs no extension, and
    // shifting by 32 would be undefined.
    if (nbits > 0 && nbits < 32 && (v >> (nbits - 1)) & 1)
        v |= ~0u << nbits;
    return static_cast<S32>(v);
}

char *swf_GetString(Tag *tag)
{
    swf_ResetReadBits(tag);
    U32 start = tag->pos;
    bool terminated = false;
    while (tag->pos < tag->len) {
        if (swf_GetU8(tag) == 0) {
            terminated = true;
            break;
        }
    }
    if (!terminated) {
        // Terminate the text right behind the data without counting the
        // byte in len.
        if (tag->len >= tag->memsize) {
            U8 wb = tag->writeBit;
            swf_SetU8(tag, 0);
            tag->len--;
            tag->writeBit = wb;
        }
        tag->data[tag->len] = 0;
    }
    // Formed only now because growing may have moved the data. The text lies in the tag's own
    // buffer and lasts only until that is changed or freed.
    return reinterpret_cast<char *>(tag->data + start);
}

U32 swf_GetU30(Tag *tag)
{
    U32 v = 0;
    // Five groups of seven bits cover 32 bits, so the loop ends even if each byte has its top bit
    // set. Past the data swf_GetU8 gives 0, which ends the number.
    for (int k = 0; k < 5; k++) {
        U8 b = swf_GetU8(tag);
        v |= static_cast<U32>(b & 0x7F) << (7 * k);
        if (!(b & 0x80))
            break;
    }
    return v;
}

U32 swf_GetABCU32(Tag *tag)
{
    return swf_GetU30(tag);
}
S32 swf_GetABCS32(Tag *tag)
{
    return static_cast<S32>(swf_GetU30(tag));
}

// A half that lies past the data reads as 0 (with the out-of-bounds message).
double swf_GetD64(Tag *tag)
{
    uint64_t lo = swf_GetU32(tag);
    uint64_t hi = swf_GetU32(tag);
    uint64_t bits = lo | hi << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double swf_GetFixed(Tag *tag)
{
    U16 frac = swf_GetU16(tag);
    S16 whole = static_cast<S16>(swf_GetU16(tag));
    // The whole part is the floor and the fraction is added to it, also for negative values: -2
    // and 0.75 give -1.25.
    return frac / 65536.0 + whole;
}

float swf_GetFixed8(Tag *tag)
{
    U8 frac = swf_GetU8(tag);
    S8 whole = static_cast<S8>(swf_GetU8(tag));
    return static_cast<float>(frac / 256.0 + whole);
}

float F16toFloat(U16 x)
{
    U32 mant = x & 0x3FF;
    if (!mant)
        return 0.0f;
    int shifts = 0;
    // Shifts small mantissas up until the 0x200 bit is set and lowers the exponent to match. The
    // zero test above is what lets this loop end.
    while (!(mant & 0x200)) {
        mant <<= 1;
        shifts++;
    }
    U32 exp = (x >> 10) & 0x1F;
    U32 bits = static_cast<U32>(x & 0x8000) << 16 | (exp - shifts + 110) << 23 | (mant & 0x1FF) << 14;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

float swf_GetF16(Tag *tag)
{
    return F16toFloat(swf_GetU16(tag));
}

// ---------------------------------------------------------------------------
// Field widths

int swf_CountUBits(U32 v, int n)
{
    int bits = std::bit_width(v);
    return bits > n ? bits : n;
}

// Counts the sign bit as well: 5 needs 4 bits and -4 needs 3. Negative values are inverted first
// because their leading ones, apart from the sign, carry no information.
int swf_CountBits(S32 v, int n)
{
    int bits;
    if (v == 0)
        bits = 0;
    else if (v == -1)
        bits = 1;
    else if (v > 0)
        bits = swf_CountUBits(static_cast<U32>(v), 0) + 1;
    else
        bits = swf_CountUBits(~static_cast<U32>(v), 0) + 1;
    return bits > n ? bits : n;
}
