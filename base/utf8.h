#ifndef BASE_UTF8_H
#define BASE_UTF8_H

// Writes the UTF-8 bytes of the code point (1 to 6) and a NUL to out, which
// must hold 7 bytes; returns the byte count. Values from 0x80000000 on are
// reported and give the empty string and 0.
int writeUTF8(unsigned int c, char *out);

// The UTF-8 form in a static buffer, overwritten by the next call.
char *getUTF8(unsigned int c);

#endif
