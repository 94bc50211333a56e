#ifndef BASE_MD5_H
#define BASE_MD5_H

#include <cstdint>

// The MD5 message digest of RFC 1321, fed in pieces or all at once.
struct Md5Context {
    uint32_t a, b, c, d;      // chaining values
    uint32_t count_low;       // message length in bits modulo 2^64,
    uint32_t count_high;      // low word first
    uint32_t used;            // bytes waiting in buffer, 0 to 63
    unsigned char buffer[64]; // the incomplete block
};

// A new context (jal_calloc), freed by finish_md5.
Md5Context *initialize_md5();
void update_md5(Md5Context *ctx, const void *data, int len);
// Writes the 16 bytes of the digest and frees the context.
void finish_md5(Md5Context *ctx, unsigned char *out);
void hash_md5(const void *data, int len, unsigned char *out);

#endif
