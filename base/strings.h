#ifndef BASE_STRINGS_H
#define BASE_STRINGS_H

#include "base/crc.h"

// A string given by pointer and length; str need not be NUL-terminated.
// The heap form (string_new3, string_new4, string_dup3) is one block: the
// record followed by len bytes and a NUL, with str pointing at those bytes.
struct CountedString {
    const char *str;
    int len;
};

CountedString string_new(const char *text, int len);
CountedString string_new2(const char *text); // null gives {null, 0}
void string_set(CountedString *str, const char *text);
void string_set2(CountedString *str, const char *text, int len);

CountedString *string_new3(const char *text, int len); // malloc; null text gives {null, 0}
CountedString *string_new4(const char *text);
CountedString *string_dup3(const CountedString *str); // null gives null
void string_free(CountedString *str);

char *string_cstr(const CountedString *str);
char *string_dup2(CountedString *str, const char *text, int len);
char *string_dup(CountedString *str, const char *text);
bool string_equals(const CountedString *str, const char *text);
bool string_equals2(const CountedString *a, const CountedString *b);

// Whether text is word, to the letter.
bool is(const char *text, const char *word);

char *strdup_n(const char *text, int len);
char *qstrndup(const char *text, int len);
char *qstrdup(const char *text);
char *concat2(const char *a, const char *b);
char *concat3(const char *a, const char *b, const char *c);
char *allocprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Copy in which every control byte and every byte 0x80-0xFF becomes a
// backslash and two lower-case hex digits.
char *string_escape(const CountedString *str);

// The value of a hexadecimal digit (either case), -1 for other characters.
int hex_digit_value(int c);

// jal_free as a value release callback.
void freestring(void *ptr);

#endif
