// The values of literal tokens: numbers, strings with their escapes, and
// raw pieces of XML. Each handler takes the token's text, leaves the value
// in a3_lval and returns the token number.
#ifndef AS3_LITERALS_H
#define AS3_LITERALS_H

// The number text in a 64-byte buffer; 64 bytes or more end the run.
char *nrbuf(const char *text, int len);

// A decimal integer, with an optional '-': T_INT, or T_FLOAT beyond 32 bits.
int handleint(const char *text, int len);
// "0x" and hexadecimal digits, with an optional '-': T_INT, or T_FLOAT when
// bit 31 is set or there are more than 8 digits.
int handlehex(const char *text, int len);
// A decimal number with a fraction or an exponent: T_FLOAT.
int handlefloat(const char *text, int len);
// A hexadecimal number with a fraction ("0x1.8"): T_FLOAT.
int handlehexfloat(const char *text, int len);

// Resolves the escapes of a string's body into `out` and returns the byte
// count; with a null `out` it only counts.
int do_unescape(const char *start, const char *end, char *out);
// A whole string literal, quotes included: T_STRING with the body unescaped.
int handlestring(const char *text, int len);
// A copy of the text as the T_STRING value.
void handleRaw(const char *text, int len);

#endif
