/*
 * Turns a number into UTF-8 by choosing the sequence length from its range, then spreading its
 * bits over a lead byte and continuation bytes of 6 bits each. getUTF8 wraps writeUTF8 with one
 * shared buffer, so its result must be used or copied before the next call.
 */
#include "base/utf8.h"

#include <cstdio>
#include <cstring>

static char utf8buf[16];

int writeUTF8(unsigned int c, char *out)
{
    unsigned char *o = reinterpret_cast<unsigned char *>(out);
    int n;
    unsigned char lead;
    if (c < 0x80) {
        o[0] = static_cast<unsigned char>(c);
        o[1] = 0;
        return 1;
    } else if (c < 0x800) {
        n = 2;
        lead = 0xC0;
    } else if (c <= 0xFFFF) {
        n = 3;
        lead = 0xE0;
    } else if (c <= 0x1FFFFF) {
        n = 4;
        lead = 0xF0;
    } else if (c <= 0x3FFFFFF) {
        n = 5;
        lead = 0xF8;
    } else if (c <= 0x7FFFFFFF) {
        n = 6;
        lead = 0xFC;
    } else {
        fprintf(stderr, "Illegal character: 0x%08x\n", c);
        o[0] = 0;
        return 0;
    }
    // 0x20AC takes 3 bytes: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
    o[0] = static_cast<unsigned char>(lead | (c >> (6 * (n - 1))));
    for (int i = 1; i < n; i++)
        o[i] = static_cast<unsigned char>(0x80 | ((c >> (6 * (n - 1 - i))) & 0x3F));
    o[n] = 0;
    return n;
}

char *getUTF8(unsigned int c)
{
    memset(utf8buf, 0, sizeof(utf8buf));
    writeUTF8(c, utf8buf);
    return utf8buf;
}
