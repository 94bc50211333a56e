/*
 * Computes table-driven hashes for byte runs and terminated strings. The 32-bit entry points build
 * their shared table on first use and then feed bytes through one step function; the 64-bit hash
 * has a table and flag of its own. Since the 32-bit state is just the value passed in and
 * returned, hashing in pieces gives the same result as hashing the joined bytes.
 */
#include "base/crc.h"

#include "base/strings.h"

// Tables of the hashing step; internal linkage keeps them apart from zlib's
// crc32 symbol.
static uint32_t crc32[256];
static bool crc32_built = false;
static uint64_t crc64[256];
static bool crc64_built = false;

// Fills whichever table is passed, 32-bit if both are. Entry i is i after eight shift steps: 128
// reaches 1 after seven, and the eighth turns it into poly itself. The 64-bit table receives these
// 32-bit values zero-extended.
static void build_table(uint32_t poly, uint32_t *out32, uint64_t *out64)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ poly : c >> 1;
        if (out32)
            out32[i] = c;
        else
            out64[i] = c;
    }
}

static inline void crc32_init()
{
    if (!crc32_built) {
        build_table(0xEDB88320u, crc32, nullptr);
        crc32_built = true;
    }
}

// The table must be built before this runs, so the callers call crc32_init first.
static inline uint32_t step(uint32_t value, unsigned char b)
{
    return (value >> 8) ^ crc32[(value ^ b) & 0xFF];
}

uint32_t crc32_add_byte(uint32_t value, unsigned char byte)
{
    crc32_init();
    return step(value, byte);
}

uint32_t crc32_add_string(uint32_t value, const char *text)
{
    crc32_init();
    if (!text)
        return value;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
        value = step(value, *p);
    return value;
}

uint32_t crc32_add_bytes(uint32_t value, const void *data, int len)
{
    crc32_init();
    if (!data || len <= 0)
        return value;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (int i = 0; i < len; i++)
        value = step(value, p[i]);
    return value;
}

// For text without an embedded NUL this equals string_hash2. Starting from 0, leading zero bytes
// leave the value at 0.
uint32_t string_hash(const CountedString *str)
{
    if (!str || str->len <= 0)
        return 0;
    return crc32_add_bytes(0, str->str, str->len);
}

uint32_t string_hash2(const char *text)
{
    return crc32_add_string(0, text);
}

uint32_t string_hash3(const char *data, int len)
{
    CountedString s = {data, len};
    return string_hash(&s);
}

uint64_t string_hash64(const char *text)
{
    if (!crc64_built) {
        build_table(0xD7870F42u, nullptr, crc64);
        crc64_built = true;
    }
    uint64_t hash = 0;
    if (!text)
        return 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
        hash = (hash >> 8) ^ crc64[(hash ^ *p) & 0xFF];
    return hash;
}
